/*
 * Parses XML from a file handle or memory, serialises and compresses documents, and replaces files
 * on disk. For parsing, libxml2 pulls its input through ReadCallback from a chain of byte sources:
 * a file or memory source at the bottom and, where gzip is allowed, a GzipFilter on top that must
 * be started before it is read. Saving goes the other way: a document is dumped to a string,
 * optionally compressed, and written through XmlFileReplacement, whose calls run Create, Write,
 * Commit.
 */
#include "xml/qvxml_io.h"

#include <libxml/parser.h>
#include <zlib.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

#include "xml/qvxml_library.h"

namespace qvlib {
namespace {

constexpr unsigned char kGzipSignature[2] = {0x1F, 0x8B};
constexpr size_t kChunk = 64 * 1024;

// A stream of bytes for the parser: Read answers how many bytes it put into
// `buffer` (0 at the end, -1 on an error).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int Read(char* buffer, int size) = 0;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(HANDLE file) : file_(file) {}
  int Read(char* buffer, int size) override {
    DWORD read = 0;
    // At the end of a file ReadFile succeeds with a count of 0, which is just what Read has to
    // answer there.
    if (!ReadFile(file_, buffer, static_cast<DWORD>(size), &read, nullptr)) {
      return -1;
    }
    return static_cast<int>(read);
  }

 private:
  const HANDLE file_;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* bytes, size_t size)
      : next_(static_cast<const char*>(bytes)), left_(size) {}
  int Read(char* buffer, int size) override {
    const size_t n = left_ < static_cast<size_t>(size) ? left_ : size;
    if (n != 0) std::memcpy(buffer, next_, n);
    next_ += n;
    left_ -= n;
    return static_cast<int>(n);
  }

 private:
  const char* next_;
  size_t left_;
};

// Inflates its source when that begins with the gzip signature and passes
// it through untouched otherwise. After a member ends another member may
// follow; anything else after the last member is ignored, as gzip readers
// do. A stream that ends inside a member is damaged.
class GzipFilter final : public ByteSource {
 public:
  // The zeroed stream matters before zlib sees it: null allocator fields select zlib's defaults,
  // and Start and Fill already rely on avail_in being 0.
  explicit GzipFilter(ByteSource* source) : source_(source), input_(kChunk) {
    std::memset(&stream_, 0, sizeof(stream_));
  }
  GzipFilter(const GzipFilter&) = delete;
  GzipFilter& operator=(const GzipFilter&) = delete;
  ~GzipFilter() override {
    if (inflating_) inflateEnd(&stream_);
  }

  // Reads far enough to tell the two kinds apart. False on a read error or
  // a gzip stream zlib refuses to start.
  bool Start() {
    // A source may deliver a single byte at a time, so this repeats until both signature bytes are
    // there. Input shorter than two bytes counts as plain.
    while (stream_.avail_in < 2 && !source_eof_) {
      if (!Fill()) return false;
    }
    gzip_ = stream_.avail_in >= 2 &&
            std::memcmp(stream_.next_in, kGzipSignature, 2) == 0;
    if (!gzip_) return true;
    // Adding 16 to the window bits makes zlib expect a gzip wrapper. The bytes read for the
    // signature test stay in next_in and are inflated first.
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) return false;
    inflating_ = true;
    return true;
  }

  bool gzip() const { return gzip_; }

  int Read(char* buffer, int size) override {
    if (failed_) return -1;
    if (!gzip_) return Pass(buffer, size);
    if (finished_) return 0;
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = static_cast<uInt>(size);
    // Runs until at least one byte has come out, because answering 0 would tell the parser that
    // the document has ended. Input that yields no output yet, such as a gzip header or an empty
    // member, therefore just goes round again.
    while (stream_.avail_out == static_cast<uInt>(size)) {
      if (stream_.avail_in == 0) {
        if (source_eof_) return Fail();  // the member was cut short
        if (!Fill()) return Fail();
        continue;
      }
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        if (!NextMember()) break;
      } else if (status != Z_OK) {
        return Fail();
      }
    }
    return size - static_cast<int>(stream_.avail_out);
  }

 private:
  // Moves what is left of the input to the front and reads more after it.
  bool Fill() {
    // Callers come here with fewer than two bytes left, so there is always room to read into. With
    // a full buffer the read would ask for 0 bytes, and its answer of 0 would be mistaken for the
    // end of the source.
    if (stream_.avail_in != 0 && stream_.next_in != input_.data()) {
      std::memmove(input_.data(), stream_.next_in, stream_.avail_in);
    }
    stream_.next_in = input_.data();
    const size_t room = input_.size() - stream_.avail_in;
    const int read = source_->Read(
        reinterpret_cast<char*>(input_.data()) + stream_.avail_in,
        static_cast<int>(room));
    if (read < 0) return false;
    if (read == 0) source_eof_ = true;
    stream_.avail_in += static_cast<uInt>(read);
    return true;
  }

  // After a member: true when another one follows (and was started).
  bool NextMember() {
    while (stream_.avail_in < 2 && !source_eof_) {
      if (!Fill()) {
        failed_ = true;
        return false;
      }
    }
    if (stream_.avail_in < 2 ||
        std::memcmp(stream_.next_in, kGzipSignature, 2) != 0) {
      finished_ = true;
      return false;
    }
    // The reset keeps next_in and avail_in, so the next member starts from bytes that are already
    // buffered.
    if (inflateReset(&stream_) != Z_OK) {
      failed_ = true;
      return false;
    }
    return true;
  }

  // Hands out the bytes buffered by Start before reading the source directly; the other order
  // would scramble the text. With 65536 bytes buffered and a size of 4000, sixteen calls return
  // 4000 bytes, the next returns 1536, and later ones go to the source.
  int Pass(char* buffer, int size) {
    if (stream_.avail_in != 0) {
      const uInt n = stream_.avail_in < static_cast<uInt>(size)
                         ? stream_.avail_in
                         : static_cast<uInt>(size);
      std::memcpy(buffer, stream_.next_in, n);
      stream_.next_in += n;
      stream_.avail_in -= n;
      return static_cast<int>(n);
    }
    return source_eof_ ? 0 : source_->Read(buffer, size);
  }

  int Fail() {
    failed_ = true;
    return -1;
  }

  ByteSource* const source_;
  std::vector<Bytef> input_;
  z_stream stream_;
  bool source_eof_ = false;
  bool gzip_ = false;
  bool inflating_ = false;
  bool finished_ = false;
  bool failed_ = false;
};

int ReadCallback(void* context, char* buffer, int size) {
  return static_cast<ByteSource*>(context)->Read(buffer, size);
}

// The sources are locals of the functions that call Parse, so there is nothing to free when the
// parser closes its input.
int CloseCallback(void* /*context*/) { return 0; }

xmlDocPtr Parse(ByteSource* source, const char* encoding) {
  XmlLibraryInit();
  XmlQuietScope quiet;
  return xmlReadIO(ReadCallback, CloseCallback, source, nullptr, encoding,
                   kXmlParseOptions);
}

}  // namespace

// The handle stays open and remains the caller's, with its position moved. *was_gzip is set before
// parsing, so it holds even when a gzip stream turns out not to contain well-formed XML.
xmlDocPtr XmlParseFile(HANDLE file, bool* was_gzip) {
  FileSource source(file);
  GzipFilter filter(&source);
  *was_gzip = false;
  if (!filter.Start()) return nullptr;
  *was_gzip = filter.gzip();
  return Parse(&filter, nullptr);
}

xmlDocPtr XmlParseBytes(const void* bytes, size_t size, bool allow_gzip,
                        const char* encoding) {
  MemorySource source(bytes, size);
  if (!allow_gzip) return Parse(&source, encoding);
  GzipFilter filter(&source);
  if (!filter.Start()) return nullptr;
  return Parse(&filter, encoding);
}

bool XmlDumpDocument(xmlDocPtr doc, const char* encoding, std::string* out) {
  XmlLibraryInit();
  XmlQuietScope quiet;
  xmlChar* text = nullptr;
  int size = 0;
  // This call returns no status, so a text pointer that is still null is the only sign of failure.
  // The buffer belongs to libxml2's allocator and has to go back through xmlFree.
  xmlDocDumpFormatMemoryEnc(doc, &text, &size, encoding, 0);
  if (text == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(text),
              size > 0 ? static_cast<size_t>(size) : 0);
  xmlFree(text);
  return true;
}

bool XmlGzipBytes(const std::string& in, int level, std::string* out) {
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  if (deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  out->clear();
  stream.next_in =
      reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  size_t left = in.size();
  char chunk[kChunk];
  int status = Z_OK;
  // Each pass drains up to 64 KiB of output. Z_FINISH is passed from the last slice on and
  // repeated until zlib reports the end; empty input starts with it and still gives a complete
  // gzip stream.
  do {
    // zlib counts in 32 bits: feed very large documents in slices.
    if (stream.avail_in == 0 && left != 0) {
      // deflate advances next_in itself, so only the count is refilled. An input of 3000000000
      // bytes goes in as 2147483647 and then 852516353.
      const uInt slice = left > UINT_MAX / 2 ? UINT_MAX / 2 : left;
      stream.avail_in = slice;
      left -= slice;
    }
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof(chunk);
    status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) break;
    out->append(chunk, sizeof(chunk) - stream.avail_out);
  } while (status != Z_STREAM_END);
  deflateEnd(&stream);
  return status == Z_STREAM_END;
}

XmlFileReplacement::XmlFileReplacement(const wchar_t* target)
    : target_(target != nullptr ? target : L""),
      file_(INVALID_HANDLE_VALUE),
      committed_(false) {}

XmlFileReplacement::~XmlFileReplacement() {
  // The handle was opened without sharing, so the file could not be deleted while it is still
  // open.
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  if (!temporary_.empty() && !committed_) {
    // Keeps the error of the step that failed visible to the caller, since deleting the file may
    // set another one.
    const DWORD saved = GetLastError();
    DeleteFileW(temporary_.c_str());
    SetLastError(saved);
  }
}

bool XmlFileReplacement::Create() {
  if (target_.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // Beside the target, so that the rename stays within one file system;
  // the process id and a counter keep concurrent saves apart.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::wstring name = target_ + L"." +
                        std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(counter.fetch_add(1)) + L".tmp";
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      file_ = file;
      temporary_ = name;
      return true;
    }
    // Only a name already taken, perhaps left behind by an earlier process with the same id, is
    // worth another try with the next counter value. Any other error would recur, so it ends the
    // attempts.
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

bool XmlFileReplacement::Write(const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size != 0) {
    // WriteFile counts in 32 bits, so larger data goes out in pieces of at most 1 GiB.
    const DWORD slice = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file_, next, slice, &written, nullptr)) return false;
    // A successful write of 0 bytes would otherwise keep this loop running forever.
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    next += written;
    size -= written;
  }
  return true;
}

bool XmlFileReplacement::Commit() {
  if (file_ == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Flushing comes before the rename so that the target's name is not given to content the system
  // has yet to write out. The error is saved because CloseHandle may change it.
  const BOOL flushed = FlushFileBuffers(file_);
  const DWORD flush_error = GetLastError();
  // The file was opened without delete sharing, so the rename below would fail while this handle
  // is open.
  CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  if (!flushed) {
    SetLastError(flush_error);
    return false;
  }
  // MoveFileExW refuses to replace a read-only file, so that attribute is cleared first.
  const DWORD attributes = GetFileAttributesW(target_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  if (!MoveFileExW(temporary_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    return false;
  }
  // From here the temporary name no longer exists, and the destructor must not try to delete it.
  // After a failed move the flag stays false and the destructor removes the file.
  committed_ = true;
  return true;
}

}  // namespace qvlib
