// CQVIni over any file content (the log's QV_LOG.INI is whatever a user
// left beside the program), read in the "C" locale and in a UTF-8 one.
// Every section and key the reader kept must be found again by the name it
// kept, and the log must read its configuration from whatever it is.
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <zarazod/qvlog.h>

#include "diag/qvini.h"

namespace {

using qvlib::CQVIni;
using qvlib::QVIniSection;
using qvlib::QVIniValue;

constexpr size_t kMaxInput = 64 * 1024;

void Check(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "qvini_fuzz: %s\n", what);
  abort();
}

struct Target {
  std::string posix;
  std::wstring windows;
};

const Target& FuzzFile() {
  static const Target target = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base ? base : "/tmp") + "/zzini.XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) abort();
    Target t;
    t.posix = pattern + "/QV_LOG.INI";
    t.windows = L"C:";
    for (char c : t.posix) t.windows += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return t;
  }();
  return target;
}

// The log reads QV_LOG.INI beside the program; the copy there lives only
// while one input runs.
const std::string& LogConfigFile() {
  static const std::string path = [] {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) abort();
    std::string exe(self, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/')) + "/QV_LOG.INI";
  }();
  return path;
}

void ReadLogConfig(const uint8_t* data, size_t size) {
  FILE* out = std::fopen(LogConfigFile().c_str(), "wb");
  if (out == nullptr) return;
  if (size != 0) std::fwrite(data, 1, size, out);
  std::fclose(out);
  qvlib::CQVLog log;
  if (log.ReadConfig()) {
    Check(log.m_savedFlush == log.m_flush, "the flush setting is not kept");
    Check(log.m_rotateByDate <= 1 && log.m_rotateBySize <= 1 &&
              log.m_logOnlyLatestFunction <= 1,
          "a flag that is neither 0 nor 1");
  }
  unlink(LogConfigFile().c_str());
}

void CheckKept(const CQVIni& ini) {
  int budget = 4000;
  for (const auto& entry : ini.m_sections) {
    const QVIniSection& section = entry.second;
    Check(ini.HasSection(section.m_name.c_str()), "a kept section is not found by its name");
    for (const QVIniValue& value : section.m_values) {
      if (--budget < 0) return;
      if (value.m_name == L";") continue;
      std::wstring found;
      Check(ini.GetString(section.m_name.c_str(), value.m_name.c_str(), found) == 1,
            "a kept key is not found by its name");
      Check(found == value.m_value, "a key's lookup gives another entry's value");
      LONG number = 0;
      bool flag = false;
      Check(ini.GetLong(section.m_name.c_str(), value.m_name.c_str(), number) == 1,
            "GetLong misses a kept key");
      Check(ini.GetBool(section.m_name.c_str(), value.m_name.c_str(), flag) == 1,
            "GetBool misses a kept key");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const Target& file = FuzzFile();
  FILE* out = std::fopen(file.posix.c_str(), "wb");
  if (out == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, out);
  std::fclose(out);

  for (const char* locale : {"C", "C.UTF-8"}) {
    setlocale(LC_ALL, locale);
    CQVIni ini;
    bool unicode = false;
    Check(ini.Load(file.windows.c_str(), &unicode), "an existing file does not load");
    Check(unicode == (size >= 2 && data[0] == 0xFF && data[1] == 0xFE),
          "UTF-16 told wrongly");
    CheckKept(ini);
    ReadLogConfig(data, size);
  }
  setlocale(LC_ALL, "C");
  return 0;
}
