// LoadFile on arbitrary file content, framed forms first: the input is the
// whole file, saved under one fixed name (the key of the encrypted forms,
// so the seeds decrypt). A load that succeeds is walked and written back to
// text, to reach whatever a damaged payload may have left in the tree.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <zarazod/qvxml.h>

#include "xml/qvxml.h"

namespace {

using qvlib::IQVXmlAttribute;
using qvlib::IQVXmlNode;

struct Target {
  std::string posix;
  std::wstring windows;
};

const Target& FuzzFile() {
  static const Target target = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base ? base : "/tmp") + "/zzfuzz.XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) abort();
    Target t;
    t.posix = pattern + "/fuzz.xml";
    t.windows = L"C:";
    for (char c : t.posix) t.windows += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return t;
  }();
  return target;
}

void Walk(IQVXmlNode* node, int depth, int* budget) {
  if (--*budget < 0 || depth > 64) return;
  SysFreeString(node->GetName());
  SysFreeString(node->GetText());
  IQVXmlAttribute* attribute = nullptr;
  for (HRESULT hr = node->GetFirstAttribute(&attribute); hr == S_OK;
       hr = node->GetNextAttribute(&attribute)) {
    SysFreeString(attribute->GetStringValue());
    attribute->GetLongValue();
    attribute->Release();
  }
  IQVXmlNode* child = nullptr;
  for (HRESULT hr = node->GetFirstChild(&child); hr == S_OK;
       hr = node->GetNextChild(&child)) {
    Walk(child, depth + 1, budget);
    child->Release();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Target& file = FuzzFile();
  FILE* out = std::fopen(file.posix.c_str(), "wb");
  if (out == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, out);
  std::fclose(out);

  qvlib::CQVXml* doc = new qvlib::CQVXml();
  if (doc->LoadFile(file.windows.c_str()) == S_OK) {
    IQVXmlNode* root = nullptr;
    if (doc->GetRootNode(&root) == S_OK) {
      int budget = 2000;
      Walk(root, 0, &budget);
      root->Release();
    }
    BSTR text = nullptr;
    if (doc->SaveToText(&text) == S_OK) SysFreeString(text);
  }
  doc->Release();
  return 0;
}
