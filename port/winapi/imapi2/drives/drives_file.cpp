// Reading the drives file: INI text to drive descriptions, refusing
// anything it does not understand.
#include <winapi/optical/drives_file.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>

#include <winapi/utf16.h>

namespace winapi {
namespace optical {
namespace {

// The first call measures and the second fills. Empty input returns early because the conversion
// reports a length of zero as an error.
std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      &text[0], n);
  return text;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                              static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      &utf8[0], n, nullptr, nullptr);
  return utf8;
}

// FF FE selects UTF-16LE and EF BB BF selects UTF-8; without a mark the bytes are read as UTF-8.
// The mark has to be dropped, or a first line such as "[E]" would not begin with its bracket and
// would not be seen as a section.
std::wstring Decode(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    return FromUtf16Le(bytes.data() + 2, bytes.size() - 2);
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    return Widen(bytes.substr(3));
  }
  return Widen(bytes);
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring Trim(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Folds ASCII letters only, so keys and keywords compare the same in every locale.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

// Splits at blanks and commas, dropping empty pieces.
std::vector<std::wstring> Items(const std::wstring& value) {
  // For "0x12, 0x43" the comma stores "0x12" and the blank after it finds nothing collected, so no
  // empty piece appears.
  std::vector<std::wstring> items;
  std::wstring current;
  for (wchar_t c : value) {
    if (IsBlank(c) || c == L',') {
      if (!current.empty()) items.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) items.push_back(current);
  return items;
}

// A whole unsigned number, "0x..." hex or decimal.
bool ParseNumber(const std::wstring& text, uint64_t* value) {
  size_t i = 0;
  unsigned base = 10;
  // Asking for more than two characters means that a bare "0x" is read as decimal and refused at
  // the 'x'.
  if (text.size() > 2 && text[0] == L'0' &&
      (text[1] == L'x' || text[1] == L'X')) {
    base = 16;
    i = 2;
  }
  if (i >= text.size()) return false;
  uint64_t result = 0;
  for (; i < text.size(); ++i) {
    wchar_t c = text[i];
    unsigned digit;
    if (c >= L'0' && c <= L'9')
      digit = static_cast<unsigned>(c - L'0');
    else if (base == 16 && c >= L'a' && c <= L'f')
      digit = static_cast<unsigned>(c - L'a' + 10);
    else if (base == 16 && c >= L'A' && c <= L'F')
      digit = static_cast<unsigned>(c - L'A' + 10);
    else
      return false;
    // Tests for overflow before multiplying. In decimal, 1844674407370955161 followed by 5 is
    // exactly UINT64_MAX and passes; followed by 6 the limit drops to 1844674407370955160 and the
    // number is refused.
    if (result > (UINT64_MAX - digit) / base) return false;
    result = result * base + digit;
  }
  *value = result;
  return true;
}

// Seconds with an optional fraction ("3", "0.25") to milliseconds.
bool ParseSeconds(const std::wstring& text, uint64_t* ms) {
  // Without a dot, substr takes the whole text and the fraction stays empty. ".5" is accepted as
  // 500 ms, while "3." and "." are refused.
  size_t dot = text.find(L'.');
  std::wstring whole = text.substr(0, dot);
  std::wstring fraction =
      dot == std::wstring::npos ? L"" : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return false;
  uint64_t seconds = 0;
  // Digits are checked here because ParseNumber would otherwise accept a hex whole part such as
  // "0x10".
  for (wchar_t c : whole) {
    if (c < L'0' || c > L'9') return false;
  }
  if (!whole.empty() && !ParseNumber(whole, &seconds)) return false;
  if (dot != std::wstring::npos && fraction.empty()) return false;
  // The scale falls from 100 to 10 to 1 and then to 0: "0.25" gives 200 + 50 = 250. Digits after
  // the third must still be digits but add nothing, so "0.0019" gives 1.
  uint64_t millis = 0, scale = 100;
  for (wchar_t c : fraction) {
    if (c < L'0' || c > L'9') return false;
    millis += static_cast<uint64_t>(c - L'0') * scale;
    scale /= 10;
  }
  // Leaves room for the multiplication and for up to 999 ms of fraction, so the sum below cannot
  // wrap.
  if (seconds > UINT64_MAX / 1000 - 1) return false;
  *ms = seconds * 1000 + millis;
  return true;
}

bool ParseFlag(const std::wstring& text, bool* flag) {
  std::wstring word = Lower(text);
  if (word == L"1" || word == L"true" || word == L"yes")
    *flag = true;
  else if (word == L"0" || word == L"false" || word == L"no")
    *flag = false;
  else
    return false;
  return true;
}

// "/etc/drives.ini" gives "/etc", "/drives.ini" gives "/" and a bare "drives.ini" gives ".", so
// the result is never empty for JoinPath.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // The root already ends in a slash; joining it the usual way would give "//name".
  if (folder == "/") return "/" + name;
  return folder + "/" + name;
}

// The image's POSIX path: a Windows path on C: is the POSIX tree, a
// relative one starts at the drives file's folder.
bool ImagePath(const std::wstring& value, const std::string& folder,
               std::string* path) {
  std::wstring text = value;
  // Only a letter before the colon names a drive: "/:x" is a POSIX path
  // (one that "C:\\:x" also gives).
  const bool drive = text.size() >= 2 && text[1] == L':' &&
                     ((text[0] >= L'A' && text[0] <= L'Z') ||
                      (text[0] >= L'a' && text[0] <= L'z'));
  if (drive) {
    // Only C: maps to the POSIX tree, so "C:\isos\a.iso" becomes "/isos/a.iso". Other letters are
    // refused, and so is "C:a.iso", which has no slash after the colon.
    if (text[0] != L'C' && text[0] != L'c') return false;
    text = text.substr(2);
    if (text.empty() || (text[0] != L'\\' && text[0] != L'/')) return false;
  }
  std::replace(text.begin(), text.end(), L'\\', L'/');
  // A trailing slash names a folder, not a file. Refusing empty text here also makes it possible
  // to look at the first character below.
  if (text.empty() || text.back() == L'/') return false;
  std::string narrow = Narrow(text);
  *path = narrow[0] == '/' ? narrow : JoinPath(folder, narrow);
  return true;
}

std::wstring Unquote(const std::wstring& value) {
  // Removes one pair of quotes. The size test keeps a single quote character from counting as both
  // the opening and the closing one.
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The value without a trailing comment: a ';' after a blank, outside
// quotes.
std::wstring StripComment(const std::wstring& value) {
  // "a.iso ; old" becomes "a.iso", while "a;b.iso" stays whole because no blank precedes the
  // semicolon. The test for i > 0 keeps the look back inside the string.
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == L'"') quoted = !quoted;
    if (value[i] == L';' && !quoted && i > 0 && IsBlank(value[i - 1])) {
      return Trim(value.substr(0, i));
    }
  }
  return value;
}

// Turns the decoded text into sections line by line, then checks each section as a whole, since
// its keys may come in any order. The first problem ends the work and leaves its text in message_.
// Sections accumulate in the object, so one parser serves one text.
class Parser {
 public:
  explicit Parser(const std::string& file_path)
      : file_(Widen(file_path)), folder_(FolderOf(file_path)) {}

  bool Parse(const std::wstring& text,
             std::vector<DriveDescription>* descriptions) {
    size_t start = 0;
    int line_number = 0;
    // The last line needs no newline: when none is found, the line runs to the end of the text.
    // Line numbers start at 1, and blank lines count.
    while (start <= text.size()) {
      size_t end = text.find(L'\n', start);
      if (end == std::wstring::npos) end = text.size();
      std::wstring line = text.substr(start, end - start);
      start = end + 1;
      ++line_number;
      // Files with CRLF line ends leave a carriage return here, and Trim does not remove it
      // because IsBlank knows only spaces and tabs.
      if (!line.empty() && line.back() == L'\r') line.pop_back();
      if (!ParseLine(Trim(line), line_number)) return false;
      if (end == text.size()) break;
    }
    for (Section& section : sections_) {
      // A bound letter is a real drive: there is nothing to emulate.
      if (!section.description.device.empty() && section.key_lines.size() > 1) {
        // The map is ordered by key, so the line reported is that of the alphabetically first key
        // other than "device", not of the first one in the file.
        for (const auto& key : section.key_lines) {
          if (key.first == L"device") continue;
          return Fail(key.second,
                      key.first + L": not for a section with a device");
        }
      }
      std::wstring problem = CheckDescription(section.description);
      if (!problem.empty()) {
        // The text before the colon is the key at fault, so "unreadable: a range ends before it
        // starts" points at the line of "unreadable". A key that was not given, or the letter,
        // which is no key, falls back to the section header's line.
        std::wstring key = problem.substr(0, problem.find(L':'));
        auto at = section.key_lines.find(key);
        int line = at != section.key_lines.end() ? at->second : section.line;
        return Fail(line, problem);
      }
    }
    // The result is in letter order whatever the order in the file. Letters are unique by now,
    // because ParseLine refuses a second section for the same drive.
    std::sort(sections_.begin(), sections_.end(),
              [](const Section& a, const Section& b) {
                return a.description.letter < b.description.letter;
              });
    for (Section& section : sections_) {
      descriptions->push_back(std::move(section.description));
    }
    return true;
  }

  const std::wstring& message() const { return message_; }

 private:
  // line is where the header stands. key_lines maps each accepted key, in lower case, to its line;
  // it serves both to refuse repeated keys and to place later errors.
  struct Section {
    DriveDescription description;
    int line = 0;
    std::map<std::wstring, int> key_lines;
  };

  // Always returns false, so callers can record the message and leave in one statement. The text
  // has the form "file:line: what".
  bool Fail(int line, const std::wstring& what) {
    message_ = file_ + L":" + std::to_wstring(line) + L": " + what;
    return false;
  }

  bool ParseLine(const std::wstring& line, int number) {
    // Comment lines are recognised by their first character, so the line must arrive already
    // trimmed.
    if (line.empty() || line[0] == L';' || line[0] == L'#') return true;
    if (line[0] == L'[') {
      // The closing bracket must be the last character, so a comment after a section header is
      // refused.
      if (line.size() < 2 || line.back() != L']') {
        return Fail(number, line + L": a section needs its ']'");
      }
      std::wstring name = Trim(line.substr(1, line.size() - 2));
      // A name that is not exactly one character becomes 0, which the range test below refuses.
      // "[e]" and "[E]" name the same drive.
      wchar_t letter = name.size() == 1 ? name[0] : 0;
      if (letter >= L'a' && letter <= L'z')
        letter = static_cast<wchar_t>(letter - L'a' + L'A');
      if (letter < L'D' || letter > L'Z') {
        return Fail(number, line + L": not a drive letter from D to Z");
      }
      for (const Section& section : sections_) {
        if (section.description.letter == letter) {
          return Fail(number, line + L": the drive is described twice");
        }
      }
      Section section;
      // The defaults go in first, with the image beside the drives file, and the keys that follow
      // replace them one at a time.
      section.description = DescribeDrive(letter, folder_);
      section.line = number;
      sections_.push_back(std::move(section));
      return true;
    }
    // The first '=' separates key and value, so a value may itself contain one.
    size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) {
      return Fail(number, line + L": not a 'key = value' line");
    }
    std::wstring key = Lower(Trim(line.substr(0, eq)));
    std::wstring value = StripComment(Trim(line.substr(eq + 1)));
    // Taken as it stands, a quote left open would become part of a file
    // name, and the medium would be looked for where no one put it.
    if (!value.empty() && value.front() == L'"' &&
        (value.size() < 2 || value.back() != L'"')) {
      return Fail(number, key + L": " + value + L": the quote is not closed");
    }
    if (sections_.empty()) {
      return Fail(number, key + L": outside any [drive] section");
    }
    Section& section = sections_.back();
    if (section.key_lines.count(key)) {
      return Fail(number, key + L": given twice in the section");
    }
    std::wstring problem = Apply(key, value, &section.description);
    if (!problem.empty()) return Fail(number, key + L": " + problem);
    // Recorded only once the value was accepted, so the entries here match what the description
    // holds.
    section.key_lines[key] = number;
    return true;
  }

  // Stores one key's value; the reason it cannot, else empty.
  std::wstring Apply(const std::wstring& key, const std::wstring& value,
                     DriveDescription* d) {
    const std::wstring quoted = L"'" + value + L"'";
    uint64_t number = 0;
    if (key == L"vendor") {
      d->vendor = Unquote(value);
    } else if (key == L"product") {
      d->product = Unquote(value);
    } else if (key == L"revision") {
      d->revision = Unquote(value);
    } else if (key == L"profiles") {
      // The list replaces the default profiles instead of adding to them; an empty value leaves
      // the drive without any.
      d->profiles.clear();
      for (const std::wstring& item : Items(value)) {
        if (!ParseNumber(item, &number))
          return quoted + L" is not a list of profile numbers";
        // The size is tested before the cast, so a number beyond 16 bits is refused whatever the
        // cast would make of it.
        if (number > 0xFFFF || number == 0 ||
            !IsKnownProfile(static_cast<Profile>(number))) {
          return L"unknown profile " + item;
        }
        d->profiles.push_back(static_cast<Profile>(number));
      }
    } else if (key == L"can_load") {
      if (!ParseFlag(value, &d->can_load)) return quoted + L" is not 0 or 1";
    } else if (key == L"init_fails") {
      if (!ParseFlag(value, &d->init_fails)) return quoted + L" is not 0 or 1";
    } else if (key == L"tray") {
      std::wstring word = Lower(value);
      if (word == L"open")
        d->tray_open = true;
      else if (word == L"closed")
        d->tray_open = false;
      else
        return quoted + L" is not 'open' or 'closed'";
    } else if (key == L"medium") {
      if (Lower(value) == L"none") {
        d->medium = kProfileNone;
      } else {
        if (!ParseNumber(value, &number))
          return quoted + L" is not a profile number or 'none'";
        if (number > 0xFFFF || number == 0 ||
            !IsKnownProfile(static_cast<Profile>(number))) {
          return L"unknown profile " + value;
        }
        d->medium = static_cast<Profile>(number);
      }
    } else if (key == L"state") {
      std::wstring word = Lower(value);
      if (word == L"blank")
        d->state = MediumState::kBlank;
      else if (word == L"appendable")
        d->state = MediumState::kAppendable;
      else if (word == L"closed")
        d->state = MediumState::kClosed;
      else
        return quoted + L" is not 'blank', 'appendable' or 'closed'";
    } else if (key == L"capacity") {
      // Zero is refused because a description uses a capacity of 0 to mean the standard size.
      if (!ParseNumber(value, &number) || number == 0) {
        return quoted + L" is not a number of sectors above 0";
      }
      d->capacity = number;
    } else if (key == L"image") {
      // The quotes come off before the path is examined; they let a name contain a blank followed
      // by a semicolon, which StripComment would otherwise cut.
      if (!ImagePath(Unquote(value), folder_, &d->image)) {
        return quoted +
               L" is not a file path (relative, /posix or C:\\windows)";
      }
    } else if (key == L"speed") {
      if (!ParseNumber(value, &number))
        return quoted + L" is not a number of sectors per second";
      d->speed = number;
    } else if (key == L"busy") {
      // The bound keeps the cast to 32 bits below from losing digits.
      if (!ParseNumber(value, &number) || number > UINT32_MAX) {
        return quoted + L" is not a number of write attempts";
      }
      d->busy = static_cast<uint32_t>(number);
    } else if (key == L"fail_at") {
      if (Lower(value) == L"none") {
        d->fail_at.reset();
      } else {
        if (!ParseNumber(value, &number))
          return quoted + L" is not a sector number";
        d->fail_at = number;
      }
    } else if (key == L"insert_after") {
      if (Lower(value) == L"none") {
        d->insert_after_ms.reset();
      } else {
        if (!ParseSeconds(value, &number))
          return quoted + L" is not a number of seconds";
        d->insert_after_ms = number;
      }
    } else if (key == L"unreadable") {
      d->unreadable.clear();
      if (Lower(value) == L"none") return std::wstring();
      for (const std::wstring& item : Items(value)) {
        SectorRange range;
        size_t dash = item.find(L'-');
        // "16-20" gives 16 to 20, and a lone "7" becomes 7 to 7. A range must be written without
        // blanks: Items splits "16 - 20" into three pieces, and the "-" has no numbers to parse.
        bool ok = dash == std::wstring::npos
                      ? ParseNumber(item, &range.first)
                      : ParseNumber(item.substr(0, dash), &range.first) &&
                            ParseNumber(item.substr(dash + 1), &range.last);
        if (dash == std::wstring::npos) range.last = range.first;
        if (!ok)
          return quoted + L" is not a list of sectors or ranges like 16-20";
        if (range.last < range.first)
          return L"range " + item + L" ends before it starts";
        d->unreadable.push_back(range);
      }
    } else if (key == L"device") {
      return BindDevice(Unquote(value), d);
    } else {
      return L"unknown key";
    }
    return std::wstring();
  }

  // A libburn address: a device node, or "stdio:" and a file (relative to
  // this file's folder, like images).
  std::wstring BindDevice(const std::wstring& value, DriveDescription* d) {
    const std::wstring stdio = L"stdio:";
    // The file part follows the same rules as an image path: with the drives file in "/etc",
    // "stdio:disc.img" becomes "stdio:/etc/disc.img". A bare "/dev/" is refused by the length test
    // further down.
    if (value.compare(0, stdio.size(), stdio) == 0) {
      std::string path;
      if (!ImagePath(value.substr(stdio.size()), folder_, &path)) {
        return L"'" + value + L"' does not name a file after stdio:";
      }
      d->device = "stdio:" + path;
    } else if (value.compare(0, 5, L"/dev/") == 0 && value.size() > 5) {
      d->device = Narrow(value);
    } else {
      return L"'" + value + L"' is neither /dev/... nor stdio:FILE";
    }
    return std::wstring();
  }

  const std::wstring file_;
  const std::string folder_;
  std::vector<Section> sections_;
  std::wstring message_;
};

}  // namespace

bool ParseDrivesText(const std::string& text, const std::string& file_path,
                     std::vector<DriveDescription>* descriptions,
                     DrivesFileError* error) {
  // The output is emptied first and filled by a swap only after the whole text has passed, so a
  // failure leaves an empty list, never part of one. error may be null; on success it is reset.
  descriptions->clear();
  Parser parser(file_path);
  std::vector<DriveDescription> parsed;
  if (!parser.Parse(Decode(text), &parsed)) {
    if (error) {
      error->code = ERROR_INVALID_DATA;
      error->message = parser.message();
    }
    return false;
  }
  descriptions->swap(parsed);
  if (error) *error = DrivesFileError();
  return true;
}

bool LoadDrivesFile(const std::string& file_path,
                    std::vector<DriveDescription>* descriptions,
                    DrivesFileError* error) {
  descriptions->clear();
  // The 'e' in the mode is the glibc flag for close-on-exec, so a program started meanwhile does
  // not inherit the file.
  FILE* file = fopen(file_path.c_str(), "rbe");
  if (!file) {
    // Saved at once, because later library calls may change errno before the message is built.
    int saved = errno;
    if (error) {
      error->code = saved == ENOENT   ? ERROR_FILE_NOT_FOUND
                    : saved == EACCES ? ERROR_ACCESS_DENIED
                                      : ERROR_OPEN_FAILED;
      error->message = Widen(file_path) + L": cannot be read (" +
                       Widen(strerror(saved)) + L")";
    }
    return false;
  }
  std::string text;
  char buffer[8192];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, n);
  // A folder opens, and then reads nothing: no drives is not what it says.
  const int failed = ferror(file) ? errno : 0;
  // The read error was taken from errno before this call, since fclose may overwrite it. The file
  // is closed on both outcomes.
  fclose(file);
  if (failed != 0) {
    if (error) {
      error->code = failed == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT;
      error->message = Widen(file_path) + L": cannot be read (" +
                       Widen(strerror(failed)) + L")";
    }
    return false;
  }
  // An empty file parses without error and yields no drives.
  return ParseDrivesText(text, file_path, descriptions, error);
}

}  // namespace optical
}  // namespace winapi
