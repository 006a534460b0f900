// The demo host: loading the module opened its log; this writes a few lines
// through the shared log and shows where they went.
#include <zarazod/zarazod.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The log is UTF-16LE with a byte-order mark; print it as UTF-8.
std::string Utf8FromUtf16File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  // Starting at 2 steps over the byte-order mark, and the bound drops an odd last byte. An empty
  // or unreadable file gives an empty string.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    uint32_t cp = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      // Each half of a surrogate pair carries ten bits above 0x10000. For D83D DE00 that is
      // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80. The extra step of
      // 2 keeps the low half from being read again as a character of its own.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// C:\a\b -> /a/b: the module speaks Windows paths.
std::string PosixPath(const std::wstring& windows_path) {
  std::string out;
  // A colon in second place marks a drive, so the copy starts after it; a path without one is
  // copied from its first character.
  for (size_t i = windows_path.size() > 1 && windows_path[1] == L':' ? 2 : 0; i < windows_path.size(); ++i) {
    wchar_t c = windows_path[i];
    out += c == L'\\' ? '/' : static_cast<char>(c);
  }
  return out;
}

}  // namespace

int main() {
  qvlib::CQVLog* log = qvlib::CQVLog::GetInstance();
  // An empty name is how a log that did not open shows itself; m_error then holds the reason, and
  // the demo ends with status 1.
  std::wstring file = log->GetFileName().GetString();
  if (file.empty()) {
    std::fprintf(stderr, "demo: the module's log is not open (code %u)\n", log->m_error.m_code);
    return 1;
  }
  log->LogInfo(L"demo host says hello to %s", L"ZARAZOD2");
  log->LogEnter(L"Demo::Burn(Drive:%c , Files:%d)", L'E', 3);
  log->LogWarning(L"no drives on this machine yet");
  log->LogExitReturnHex(0);
  std::printf("log file: %ls\n\n", file.c_str());
  // The log has not been closed at this point, so the file is read back while the log still has it
  // in use.
  std::printf("%s", Utf8FromUtf16File(PosixPath(file)).c_str());
  return 0;
}
