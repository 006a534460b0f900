// A host built outside the tree against an installed ZARAZOD2: it links the
// module, formats with the shared string class and writes one log line.
#include <zarazod/zarazod.h>

#include <cstdio>

int main() {
  qvlib::CQVString text;
  if (!text.Format(L"%s has %d drives", L"host", 0)) return 1;
  qvlib::CQVLog* log = qvlib::CQVLog::GetInstance();
  if (!log->LogInfo(L"%s", text.GetString())) return 2;
  std::printf("%ls\n", log->GetFileName().GetString());
  return 0;
}
