#include <winapi/resources.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <winapi/errors.h>

namespace winapi {
namespace {

using Text = std::shared_ptr<const std::wstring>;

struct Registry {
  std::mutex lock;
  std::map<std::pair<HMODULE, UINT>, Text> strings;
  // LoadStringW with a buffer size of 0 hands out pointers into the texts,
  // which must stay valid as resource memory does on Windows: replaced and
  // removed texts are kept here until the process ends.
  std::vector<Text> retired;

  void Retire(std::map<std::pair<HMODULE, UINT>, Text>::iterator it) {
    retired.push_back(std::move(it->second));
  }
};

// Never destroyed: strings may be loaded while statics are torn down.
Registry& Strings() {
  static Registry* registry = new Registry;
  return *registry;
}

HMODULE Resolve(HMODULE module) { return module ? module : GetModuleHandleW(nullptr); }

}  // namespace

void RegisterStringResource(HMODULE module, UINT id, std::wstring text) {
  Registry& registry = Strings();
  auto key = std::make_pair(Resolve(module), id);
  std::lock_guard<std::mutex> guard(registry.lock);
  auto it = registry.strings.find(key);
  if (it != registry.strings.end()) {
    registry.Retire(it);
    registry.strings.erase(it);
  }
  if (!text.empty())
    registry.strings.emplace(key, std::make_shared<const std::wstring>(std::move(text)));
}

void ClearStringResources(HMODULE module) {
  Registry& registry = Strings();
  HMODULE resolved = Resolve(module);
  std::lock_guard<std::mutex> guard(registry.lock);
  auto it = registry.strings.lower_bound(std::make_pair(resolved, UINT{0}));
  while (it != registry.strings.end() && it->first.first == resolved) {
    registry.Retire(it);
    it = registry.strings.erase(it);
  }
}

}  // namespace winapi

extern "C" int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer,
                           int cchBufferMax) {
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  winapi::Registry& registry = winapi::Strings();
  winapi::Text text;
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.strings.find(std::make_pair(winapi::Resolve(hInstance), uID));
    if (it != registry.strings.end()) text = it->second;
  }
  if (!text) {
    if (cchBufferMax > 0) lpBuffer[0] = L'\0';
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (cchBufferMax == 0) {
    // The Win32 read-only form: lpBuffer receives a pointer to the text
    // itself (terminated here, unlike Windows' resource memory).
    *reinterpret_cast<LPCWSTR*>(lpBuffer) = text->c_str();
    return static_cast<int>(text->size());
  }
  // Truncated to the buffer, always terminated, as Win32 does.
  size_t copied = text->size() < static_cast<size_t>(cchBufferMax - 1)
                      ? text->size()
                      : static_cast<size_t>(cchBufferMax - 1);
  text->copy(lpBuffer, copied);
  lpBuffer[copied] = L'\0';
  return static_cast<int>(copied);
}
