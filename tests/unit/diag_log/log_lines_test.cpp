// Line operations: bodies, the trace's indentation and call-name stack,
// level bits, the error text, the stream variants.
#include <windows.h>

#include <sstream>

#include <zarazod/qverror.h>

#include "log_fixture.h"

namespace zztest {
namespace {

using qvlib::CQVLog;

// Holds only while the virtual clock stands still, as it does throughout these tests; a line
// logged after an Advance would carry another stamp.
std::wstring Stamped(const std::wstring& body) { return kStartStamp + body; }

// Each case is a lambda without captures, so it converts to a plain function pointer and the table
// can hold calls with quite different arguments.
TEST_F(LogTest, BodiesOfTheLineOperations) {
  struct Case {
    const char* what;
    int (*write)(CQVLog&);
    const wchar_t* body;
  };
  const Case cases[] = {
      {"info", [](CQVLog& l) { return l.LogInfo(L"%s has %d", L"drive E", 2); },
       L"Info:    drive E has 2"},
      {"warning", [](CQVLog& l) { return l.LogWarning(L"low %S", "space"); },
       L"Warning: low space"},
      {"error", [](CQVLog& l) {
         // LogError adds the system's text when the thread has an error pending, so the code is
         // cleared to get the bare body.
         SetLastError(0);
         return l.LogError(L"Open FAILED %d", 7);
       }, L"  |-> Open FAILED 7"},
      {"variable", [](CQVLog& l) { return l.LogVariable(L"count", -3, 0, 0); },
       L"Variable count=-3"},
      {"variable hex", [](CQVLog& l) { return l.LogVariable(L"hr", static_cast<int>(0x8000FFFF), 1, 0); },
       L"Variable hr=0x8000ffff"},
      {"unformattable", [](CQVLog& l) { return l.LogInfo(L"%n", nullptr); }, L"Info:    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case replaces the file of the one before: same time, count 1.
    auto log = OpenLog();
    EXPECT_EQ(c.write(*log), 1);
    // LogText reads the file this log has open. BodyLines would not do in a loop like this, as it
    // expects a single log file in the folder.
    std::vector<std::wstring> lines = SplitLines(LogText(*log));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[8], Stamped(c.body));
  }
}

// A NUL in a line's text ends what is written of it, but never its line
// end: the next line still starts on a line of its own, with or without
// size rotation (which writes the line end apart).
TEST_F(LogTest, NulInsideALineStillEndsTheLine) {
  // The empty string stands for no INI and has to come first, since an INI once written stays in
  // the folder for the next pass.
  for (const char* ini : {"", "[log]\nloglevel=63\nrotateBySize=1\nMaxFileSize=5\n"}) {
    SCOPED_TRACE(ini);
    if (*ini) WriteIni(ini);
    auto log = OpenLog();
    // %c with a zero character puts a NUL in the middle of the formatted text, so "after" is cut
    // off while the call still counts as written.
    EXPECT_EQ(log->LogInfo(L"before%cafter", L'\0'), 1);
    EXPECT_EQ(log->LogInfo(L"next"), 1);
    std::vector<std::wstring> lines = SplitLines(LogText(*log));
    // The limit of 5 MiB is far from reached, so both passes give one file with eight header lines
    // and two lines of text.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[8], Stamped(L"Info:    before"));
    EXPECT_EQ(lines[9], Stamped(L"Info:    next"));
  }
}

// An entry is written at the current depth and then raises it; an exit lowers the depth first.
// Both lines of a call therefore stand in the same column, and what is logged inside it is two
// blanks further in.
TEST_F(LogTest, TraceOfACallingBIndentsByDepth) {
  auto log = OpenLog();
  EXPECT_EQ(log->LogEnter(L"CQVWriter::A(Drive:%c , Files:%d)", L'E', 3), 1);
  EXPECT_EQ(log->LogEnter(L"CQVWriter::B()"), 1);
  EXPECT_EQ(log->LogInfo(L"inside B"), 1);
  // The exit calls take no name: it comes from the top of the stack, here B. A function that
  // enters without exiting would give its name to its caller's exit line.
  EXPECT_EQ(log->LogExitReturnHex(0), 0u);
  // The same value is printed in decimal here and in hex by LogExitReturnHex, and both return it
  // unchanged.
  EXPECT_EQ(log->LogExitReturn(-5), -5);
  EXPECT_EQ(log->m_depth, 0u);
  EXPECT_TRUE(log->m_callNames.empty());
  EXPECT_EQ(BodyLines(), (std::vector<std::wstring>{
                             Stamped(L"Entering  CQVWriter::A : Drive:E , Files:3"),
                             Stamped(L"  Entering  CQVWriter::B : "),
                             Stamped(L"    Info:    inside B"),
                             Stamped(L"  Exiting   CQVWriter::B RETURNED 0x0"),
                             Stamped(L"Exiting   CQVWriter::A RETURNED -5"),
                         }));
}

// The name is what stands before the first opening parenthesis, and the arguments run to the last
// closing one. "F(a(%d)) tail" gives the name F and the format a(%d), which becomes a(1); " tail"
// is dropped.
TEST_F(LogTest, SignatureParsing) {
  struct Case {
    const wchar_t* signature;
    const wchar_t* name;
    const wchar_t* body;
  };
  const Case cases[] = {
      {L"CQVIMAPIWriter : BurnISOImage(FileName:%s , CloseDisc:%d)",
       L"CQVIMAPIWriter : BurnISOImage",
       L"Entering  CQVIMAPIWriter : BurnISOImage : FileName:C:\\a.iso , CloseDisc:1"},
      {L"DWORD_PTR CQVIsoGHImpl::CreateDirTreeEx(straInFilePaths, lpDirTreeOut)",
       L"DWORD_PTR CQVIsoGHImpl::CreateDirTreeEx",
       L"Entering  DWORD_PTR CQVIsoGHImpl::CreateDirTreeEx : straInFilePaths, lpDirTreeOut"},
      // No parenthesis and no percent sign: the whole text is the name.
      {L"Plain", L"Plain", L"Entering  Plain : "},
      {L"Count %s", L"Count %s", L"Entering  Count %s : Count C:\\a.iso"},
      // Cut at the last closing parenthesis; an unclosed one keeps the rest.
      {L"F(a(%d)) tail", L"F", L"Entering  F : a(1)"},
      {L"G(x:%d", L"G", L"Entering  G : x:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.signature));
    auto log = OpenLog();
    // A format with %s must be given a string first and one with only %d a number first, as the
    // variadic call cannot check the types. Arguments the format does not use are ignored.
    if (std::wstring(c.signature).find(L"%s") != std::wstring::npos) {
      EXPECT_EQ(log->LogEnter(c.signature, L"C:\\a.iso", 1), 1);
    } else {
      EXPECT_EQ(log->LogEnter(c.signature, 1), 1);
    }
    ASSERT_EQ(log->m_callNames.size(), 1u);
    // The stack holds the name as it was passed, before formatting: "Count %s" keeps its percent
    // sign there although the line shows the path.
    EXPECT_EQ(log->m_callNames.back(), c.name);
    EXPECT_EQ(log->m_depth, 1u);
    std::vector<std::wstring> lines = SplitLines(LogText(*log));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[8], Stamped(c.body));
  }
}

// Exits that outnumber the entries must do no harm, because the depth is unsigned and lowering it
// below 0 would wrap.
TEST_F(LogTest, ExitFamilyFormsAndEmptyStack) {
  auto log = OpenLog();
  // Nothing on the stack: nothing written, the argument comes back.
  EXPECT_EQ(log->LogExitReturnHex(0x80004005), 0x80004005u);
  EXPECT_EQ(log->LogExitReturn(9), 9);
  EXPECT_EQ(log->LogExit(), 0);
  const wchar_t* text = L"done";
  // Compares the pointers and not the characters: the caller gets back the very string it passed.
  EXPECT_EQ(log->LogExitReturnString(text), text);
  EXPECT_TRUE(BodyLines().empty());

  log->LogEnter(L"A()");
  log->LogEnter(L"B()");
  log->LogEnter(L"C()");
  // C was entered last, so it leaves first. The return value 1 means a line was written, unlike
  // the 0 for the empty stack above.
  EXPECT_EQ(log->LogExit(), 1);
  EXPECT_EQ(log->LogExitReturnString(text), text);
  // Trace bit off: the argument comes back, nothing is written, the stack
  // keeps its name.
  log->SetLevel(0x3F & ~qvlib::LOG_LEVEL_TRACE);
  EXPECT_EQ(log->LogExitReturnHex(0xABC), 0xABCu);
  // A remains from the three entries after C and B have left; switching the trace off and on again
  // between entry and exit does not lose it.
  EXPECT_EQ(log->m_callNames.size(), 1u);
  EXPECT_EQ(log->m_depth, 1u);
  std::vector<std::wstring> lines = BodyLines();
  // Three entries and two exits; the calls on the empty stack and the one with the trace bit off
  // add nothing.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], Stamped(L"    Exiting   C ")) << "LogExit ends in a blank";
  EXPECT_EQ(lines[4], Stamped(L"  Exiting   B RETURNED done"));
}

// With only the error bit set, the other families return 0 before they touch the depth, the stack
// or the stored error.
TEST_F(LogTest, LevelBitsSwitchFamiliesOff) {
  auto log = OpenLog();
  log->SetLevel(qvlib::LOG_LEVEL_ERROR | 0x100);  // bits above the low byte mean nothing
  // The extra bit is kept and returned as it was set, 0x1 | 0x100 = 0x101; it is only left out of
  // account when a line is checked.
  EXPECT_EQ(log->GetLevel(), 0x101u);
  SetLastError(0);
  EXPECT_EQ(log->LogWarning(L"w"), 0);
  EXPECT_EQ(log->LogInfo(L"i"), 0);
  EXPECT_EQ(log->LogEnter(L"F()"), 0);
  // Asking for a forced flush does not get a line past its level bit.
  EXPECT_EQ(log->LogVariable(L"v", 1, 0, 1), 0);
  std::wostringstream stream;
  EXPECT_EQ(log->LogEnterToStream(stream, L"S"), 0);
  EXPECT_EQ(log->m_depth, 0u);
  EXPECT_TRUE(log->m_callNames.empty());
  EXPECT_EQ(log->m_error.m_code, 0u) << "a level bit that is off stores nothing";
  EXPECT_EQ(log->LogError(L"e"), 1);
  EXPECT_EQ(BodyLines(), std::vector<std::wstring>{Stamped(L"  |-> e")});
}

TEST_F(LogTest, ErrorLineCarriesTheLastErrorText) {
  auto log = OpenLog();
  // After a successful call an empty message writes nothing.
  SetLastError(0);
  // The return value 1 means that the call did not fail, not that there is a line in the file.
  EXPECT_EQ(log->LogError(L""), 1);
  EXPECT_EQ(log->LogError(L"%n"), 1) << "unformattable and no error: nothing";
  // After a failing system call.
  HANDLE missing = CreateFileW(dir_.WinPath("missing.txt").c_str(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_EQ(missing, INVALID_HANDLE_VALUE);
  // Read at once, before any other call can replace the code.
  const DWORD code = GetLastError();
  ASSERT_EQ(code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(log->LogError(L""), 1);
  // The system's code is stored in the log's own error as well, so 10 is not the only value a line
  // call can leave there.
  EXPECT_EQ(log->m_error.m_code, code);
  // The caller still reads its own failure after logging it.
  EXPECT_EQ(GetLastError(), code);
  qvlib::CQVError error;
  error.m_code = code;
  // The expected text is built from the same code through CQVError, so the test does not depend on
  // the wording or language of the system message.
  const std::wstring system_text = error.GetErrorText().str();
  ASSERT_FALSE(system_text.empty());
  std::wstring text = Text(LogFiles()[0]);
  const std::wstring expected =
      Stamped(L"  |-> . GetLastError() Returned : ") + system_text + L"\r\n";
  ASSERT_GE(text.size(), expected.size());
  // The raw end of the file is compared instead of split lines, so line breaks inside the system
  // text do not matter. The dot after the arrow follows the message, which is empty here.
  EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
}

// Writing a line goes through system calls that may set the thread's error. An odd value such as
// 1234 would show if any of the three calls let such a change through.
TEST_F(LogTest, LineOperationsKeepTheCallersLastError) {
  auto log = OpenLog();
  SetLastError(1234);
  EXPECT_EQ(log->LogInfo(L"x"), 1);
  EXPECT_EQ(log->LogEnter(L"F()"), 1);
  EXPECT_EQ(log->LogExitReturnHex(1), 1u);
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(LogTest, ClosedLogStoresCode10) {
  CQVLog log;
  log.SetLevel(0x3F);
  EXPECT_EQ(log.LogInfo(L"before open"), 0);
  EXPECT_EQ(log.m_error.m_code, 10u);
  // Reset so that the next 10 can only come from LogEnter.
  log.m_error.m_code = 0;
  EXPECT_EQ(log.LogEnter(L"F()"), 0);
  EXPECT_EQ(log.m_error.m_code, 10u);
  // A refused entry leaves no name and no depth behind, so the matching exit finds an empty stack
  // and just returns its argument.
  EXPECT_TRUE(log.m_callNames.empty());
  EXPECT_EQ(log.m_depth, 0u);
  EXPECT_EQ(log.LogExitReturnHex(5), 5u);
  EXPECT_TRUE(LogFiles().empty());
}

// In the default mode the stream passed in is left empty and the lines go to the file. Both
// variants share the depth with the other line calls, so "mid" is indented by one step.
TEST_F(LogTest, StreamVariantsWriteToTheFile) {
  auto log = OpenLog();
  std::wostringstream caller;
  std::wostringstream value;
  value << 42;
  EXPECT_EQ(log->LogEnterToStream(caller, L"Parse"), 1);
  EXPECT_EQ(log->LogInfo(L"mid"), 1);
  EXPECT_EQ(log->LogExitToStream(caller, L"Parse", value), 1);
  EXPECT_TRUE(caller.str().empty());
  EXPECT_EQ(BodyLines(), (std::vector<std::wstring>{
                             Stamped(L"Entering Parse"),
                             Stamped(L"  Info:    mid"),
                             Stamped(L"Exiting  Parse return value: 42"),
                         }));
}

// With the option on, entry and exit lines go to the caller's stream and not to the file, while
// ordinary lines still go to the file.
TEST_F(LogTest, LogOnlyLatestFunctionDivertsStreamVariants) {
  WriteIni("[log]\nloglevel=63\nLogOnlyLatestFunction=1\n");
  auto log = OpenLog();
  ASSERT_EQ(log->m_logOnlyLatestFunction, 1);
  std::wostringstream caller;
  std::wstringstream value;
  value << L"S_OK";
  EXPECT_EQ(log->LogEnterToStream(caller, L"Outer"), 1);
  // Diverted entries raise the depth too: Outer stands at 0, Inner at 1 and "between" at 2, hence
  // its four blanks in the file.
  EXPECT_EQ(log->LogEnterToStream(caller, L"Inner"), 1);
  EXPECT_EQ(log->LogInfo(L"between"), 1);
  EXPECT_EQ(log->LogExitToStream(caller, L"Inner", value), 1);
  EXPECT_EQ(log->LogExitToStream(caller, L"Outer", value), 1);
  EXPECT_EQ(log->LogInfo(L"after"), 1);
  // The diverted exits bring the depth back to 0, so "after" is not indented.
  EXPECT_EQ(log->m_depth, 0u);
  EXPECT_EQ(BodyLines(), (std::vector<std::wstring>{Stamped(L"    Info:    between"),
                                                    Stamped(L"Info:    after")}));
  // The caller's stream gets the same stamps, indentation and line ends as the file would. The
  // exit lines differ, as the value follows the name directly, without the " return value: " of
  // the file form.
  EXPECT_EQ(caller.str(), Stamped(L"Entering Outer") + L"\r\n" +
                              Stamped(L"  Entering Inner") + L"\r\n" +
                              Stamped(L"  Exiting  InnerS_OK") + L"\r\n" +
                              Stamped(L"Exiting  OuterS_OK") + L"\r\n");
}

}  // namespace
}  // namespace zztest
