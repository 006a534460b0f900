// A host built outside the tree against an installed ZARAZOD2: it links the
// module, formats with the shared string class, reads an XML document and
// frees the strings it hands back, names a result, reaches the media space
// query and writes one log line.
#include <zarazod/zarazod.h>

#include <cstdio>
#include <cwchar>

int main() {
  qvlib::CQVString text;
  if (!text.Format(L"%s has %d drives", L"host", 0)) return 1;

  qvlib::IQVXml* xml = GetLibXmlInterface();
  if (xml == nullptr) return 3;
  qvlib::IQVXmlNode* root = nullptr;
  if (FAILED(xml->LoadFromText(L"<disc label=\"DATA\">two files</disc>")) ||
      FAILED(xml->GetRootNode(&root))) {
    return 4;
  }
  BSTR body = root->GetText();
  const bool body_ok = body != nullptr && SysStringLen(body) == 9 &&
                       std::wcscmp(body, L"two files") == 0;
  SysFreeString(body);
  BSTR saved = nullptr;
  const bool saved_ok = SUCCEEDED(xml->SaveToText(&saved)) && saved != nullptr &&
                        std::wcsstr(saved, L"label=\"DATA\"") != nullptr;
  SysFreeString(saved);
  root->Release();
  xml->Release();
  if (!body_ok || !saved_ok) return 5;

  if (std::wcscmp(QVGetResultName(static_cast<HRESULT>(0xC0AA0202)),
                  L"E_IMAPI_RECORDER_MEDIA_NO_MEDIA") != 0 ||
      qvlib::QV_TRAY_CLOSED_LOADED != 3) {
    return 6;
  }
  ULONGLONG total = 1, free = 1;
  if (QVGetMediaSpace(nullptr, &total, &free) != E_POINTER || total != 0 || free != 0) return 7;
  if (QVEraseMedia(nullptr, FALSE) != E_POINTER) return 8;
  QVSourceTotals totals = {1, 1, 1, 1};
  const wchar_t* none[] = {nullptr};
  if (QVSurveySources(none, none, 0, nullptr, nullptr, &totals) != E_INVALIDARG ||
      totals.files != 0 || QVSurveySources(none, none, 1, nullptr, nullptr, nullptr) != E_POINTER) {
    return 9;
  }

  qvlib::CQVLog* log = qvlib::CQVLog::GetInstance();
  if (!log->LogInfo(L"%s", text.GetString())) return 2;
  std::printf("%ls\n", log->GetFileName().GetString());
  return 0;
}
