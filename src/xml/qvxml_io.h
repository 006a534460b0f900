// Moving documents between libxml2 and files or memory.
//
// Files are read and written through the system's file API, never by name
// inside the library, so that every path means what it means to the rest
// of the module. gzip is handled here, in the same way the library's own
// file layer does it: a stream that begins with the gzip signature is
// inflated (concatenated members included), anything else is read as it is.
#ifndef ZARAZOD_SRC_XML_QVXML_IO_H_
#define ZARAZOD_SRC_XML_QVXML_IO_H_

#include <windows.h>

#include <libxml/tree.h>

#include <string>

namespace qvlib {

// Parses the rest of the open file `file` (from its current position) with
// the layer's parse options. *was_gzip tells whether it was a gzip stream.
// Null when the text is not well-formed, the stream is damaged or the file
// cannot be read.
xmlDocPtr XmlParseFile(HANDLE file, bool* was_gzip);

// Parses `size` bytes. With `allow_gzip`, bytes that begin with the gzip
// signature are inflated first. `encoding` overrides what the text
// declares (null: as declared).
xmlDocPtr XmlParseBytes(const void* bytes, size_t size, bool allow_gzip,
                        const char* encoding);

// The document serialised as libxml2 writes it to a file, without added
// indentation, in `encoding` (null: the document's own). False when the
// library produced nothing.
bool XmlDumpDocument(xmlDocPtr doc, const char* encoding, std::string* out);

// `in` as a gzip stream compressed at `level` (1 to 9).
bool XmlGzipBytes(const std::string& in, int level, std::string* out);

// A new file that takes the place of `target` in one rename once it is
// complete, so that the old file survives any failure before that. The
// temporary file lives beside the target and is removed when the object
// goes without a successful Commit.
class XmlFileReplacement {
 public:
  explicit XmlFileReplacement(const wchar_t* target);
  XmlFileReplacement(const XmlFileReplacement&) = delete;
  XmlFileReplacement& operator=(const XmlFileReplacement&) = delete;
  ~XmlFileReplacement();

  // Creates the temporary file. False with the thread's last error set.
  bool Create();
  bool Write(const void* data, size_t size);
  // Closes the file, makes a read-only target writable and renames the new
  // file over it. False (the target untouched) with the last error set.
  bool Commit();

 private:
  std::wstring target_;
  std::wstring temporary_;
  HANDLE file_;
  bool committed_;
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVXML_IO_H_
