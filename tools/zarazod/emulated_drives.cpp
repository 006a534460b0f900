/*
 * Builds a new drives file from an old one and a list of requested drives, and looks up a drive's
 * image in such a file. WriteDrivesFile copies the old text line by line into a buffer, rewriting
 * image lines so that they hold from another folder and noting the letters in use, then adds a
 * section for each new drive. The target is opened only after all this has succeeded, so an
 * earlier error leaves it untouched. MediumImageOf reads the same format through the same helpers.
 */
#include "emulated_drives.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <zarazod/qvposixpath.h>

namespace zarazod {
namespace {

// A '\r' counts as a blank, so lines with Windows line ends parse like the others.
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// A drives file may be UTF-16LE with FF FE; the copy is UTF-8.
std::string AsUtf8(const std::string& bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') return bytes;
  std::wstring wide;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = static_cast<unsigned char>(bytes[i]) |
                    (static_cast<unsigned char>(bytes[i + 1]) << 8);
    // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600, and the extra step skips the low half. A half without its partner is passed on as
    // it stands.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                     (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    wide.push_back(static_cast<wchar_t>(unit));
  }
  return qvlib::posixpath::Utf8FromWide(wide);
}

// The file's bytes; false when it cannot be read (a folder opens, then
// fails on the first read).
bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, n);
  // ferror has to be asked before fclose, after which the stream may not be used.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".", so a caller can append "/" and a
// name.
std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// A path that names its drive ("C:\\data\\E.iso", "c:/x") stands on its own,
// as a POSIX path from the root does.
bool IsAbsolute(const std::string& path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
         path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// The value of an "image = ..." line: quotes kept together, a ';' after a
// blank starting a comment. False for a quote that is not closed.
bool ImageValue(const std::string& after_equals, std::string* image) {
  std::string value = Trim(after_equals);
  if (!value.empty() && value[0] == '"') {
    size_t close = value.find('"', 1);
    if (close == std::string::npos) return false;
    *image = value.substr(1, close - 1);
    return true;
  }
  *image = value;
  // Starts at 1 because the test looks at the character before; "a;b.iso ; old" is cut to
  // "a;b.iso".
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
      *image = Trim(value.substr(0, i));
      break;
    }
  }
  return true;
}

}  // namespace

bool WriteDrivesFile(const std::string& existing_file, std::vector<EmulatedDrive>* drives,
                     const std::string& path, std::string* error) {
  std::ostringstream out;
  std::set<char> used;
  if (!existing_file.empty()) {
    std::string bytes;
    if (!ReadWholeFile(existing_file, &bytes)) {
      *error = "cannot read the drives file " + existing_file;
      return false;
    }
    std::string text = AsUtf8(bytes);
    std::string base = Folder(existing_file);
    char section = 0;
    bool has_image = false;
    // A section without an image line means an image beside its own file, so that path is spelled
    // out before the text moves elsewhere. Runs at each header and once after the last line;
    // section is 0 until the first header.
    auto end_section = [&]() {
      if (section != 0 && !has_image) {
        out << "image = " << Quoted(base + "/" + section + ".iso") << "\n";
      }
    };
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
      ++number;
      std::string trimmed = Trim(line);
      if (trimmed.size() >= 3 && trimmed[0] == '[' && trimmed.back() == ']') {
        end_section();
        std::string name = Trim(trimmed.substr(1, trimmed.size() - 2));
        // Upper case, to compare with the candidate letters below; '?' stands for a name that is
        // not one character and matches none of them.
        section = name.size() == 1 ? static_cast<char>(std::toupper(
                                         static_cast<unsigned char>(name[0])))
                                   : '?';
        used.insert(section);
        has_image = false;
        out << line << "\n";
        continue;
      }
      size_t equals = trimmed.find('=');
      std::string key = equals == std::string::npos ? "" : Trim(trimmed.substr(0, equals));
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (key == "image") {
        std::string image;
        if (!ImageValue(trimmed.substr(equals + 1), &image)) {
          *error = existing_file + ":" + std::to_string(number) + ": image: the quote is not closed";
          return false;
        }
        if (!image.empty() && !IsAbsolute(image)) image = base + "/" + image;
        out << "image = " << Quoted(image) << "\n";
        has_image = true;
        continue;
      }
      // Blank lines, comments and other keys are copied as they are.
      out << line << "\n";
    }
    end_section();
  }
  for (EmulatedDrive& drive : *drives) {
    if (drive.letter == 0) {
      // E to Z are tried first and D last; A, B and C are not handed out.
      for (char letter : std::string("EFGHIJKLMNOPQRSTUVWXYZD")) {
        if (used.count(letter) == 0) {
          drive.letter = letter;
          break;
        }
      }
      if (drive.letter == 0) {
        *error = "no drive letter is left for another emulated drive";
        return false;
      }
    }
    used.insert(drive.letter);
    // The path is stored in the drive as well, so the caller learns where the medium is.
    if (drive.image.empty()) drive.image = Folder(path) + "/" + drive.letter + ".iso";
    char profile[16];
    std::snprintf(profile, sizeof profile, "0x%02X", drive.profile);
    out << "\n[" << drive.letter << "]\nmedium = " << profile
        << "\nimage = " << Quoted(drive.image) << "\n";
    if (drive.closed) out << "state = closed\n";
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << out.str();
  // Closing flushes the buffer, so a full disk shows in the test that follows.
  file.close();
  if (!file) {
    *error = "cannot write the drives file " + path;
    return false;
  }
  return true;
}

std::string MediumImageOf(const std::string& drives_file, char letter) {
  std::string bytes;
  if (drives_file.empty() || !ReadWholeFile(drives_file, &bytes)) return std::string();
  std::istringstream lines(AsUtf8(bytes));
  const std::string base = Folder(drives_file);
  bool inside = false;
  std::string image;
  std::string line;
  while (std::getline(lines, line)) {
    std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed[0] == '[') {
      // The next header ends the wanted section. inside stays true, which is how the test after
      // the loop tells a found drive from a missing one.
      if (inside) break;
      std::string name = Trim(trimmed.substr(1, trimmed.find(']') - 1));
      inside = name.size() == 1 &&
               std::toupper(static_cast<unsigned char>(name[0])) == std::toupper(letter);
      continue;
    }
    size_t equals = trimmed.find('=');
    if (!inside || equals == std::string::npos) continue;
    std::string key = Trim(trimmed.substr(0, equals));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A later image line replaces an earlier one; an unclosed quote gives up with an empty path.
    if (key == "image" && !ImageValue(trimmed.substr(equals + 1), &image)) return std::string();
  }
  if (!inside) return std::string();
  if (image.empty()) return base + "/" + std::string(1, letter) + ".iso";
  // A path with a drive letter or a leading backslash is in Windows form and has to be mapped to a
  // POSIX path first.
  if (image[0] != '/' && IsAbsolute(image)) {
    return qvlib::posixpath::ToPosix(qvlib::posixpath::WideFromUtf8(image));
  }
  return image[0] == '/' ? image : base + "/" + image;
}

}  // namespace zarazod
