// Settings files in a private folder, with the process log captured there,
// for the finder and the log location lookup.
#ifndef ZARAZOD_TESTS_UNIT_XML_FINDER_FINDER_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_XML_FINDER_FINDER_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <zarazod/qvxml.h>

#include "process_log.h"
#include "test_support.h"
#include "xml/cxmlfinder.h"
#include "xml_test_base.h"

namespace zztest {

// What libxml2 writes for a document parsed without a declaration.
inline std::string Saved(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n" + body + "\n";
}

class FinderTest : public ::testing::Test {
 protected:
  std::wstring Path(const std::string& name) const { return dir_.WinPath(name); }
  void Write(const std::string& name, const std::string& bytes) const {
    WriteFileBytes(dir_.File(name), bytes);
  }
  std::string Bytes(const std::string& name) const {
    return ReadFileBytes(dir_.File(name));
  }
  bool Exists(const std::string& name) const { return FileExists(dir_.File(name)); }

  TempDir dir_;
  ProcessLogCapture log_;
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_UNIT_XML_FINDER_FINDER_FIXTURE_H_
