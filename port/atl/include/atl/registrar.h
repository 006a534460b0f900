// The registrar: runs registry scripts (".rgs" text) to register and
// unregister a COM server's keys.
//
// A script names root keys (HKCR / HKEY_CLASSES_ROOT, HKCU, HKLM, HKU and
// their long names), each followed by a block "{ ... }" of keys. Inside a
// block:
//
//   [NoRemove | ForceRemove | Delete] name [= type 'data'] [{ ... }]
//   val name = type 'data'
//
// Tokens are separated by blanks; '...' quotes a token that has blanks or
// is a keyword ('' inside stands for one quote). "{", "}" and "=" are
// tokens of their own only when they stand alone, so "{790586A4-...}" is a
// key name. Types: s (REG_SZ), e (REG_EXPAND_SZ), d (REG_DWORD, decimal or
// 0x hex), b (REG_BINARY, hex pairs). "= type 'data'" after a key sets its
// default value; "val" sets a named value. %NAME% in any token is replaced
// by the replacement NAME (names compare without case), %% by one "%"; an
// unknown name is an error.
//
// Registration creates every key and sets its values. ForceRemove deletes
// the key with everything below it first, so the script's content replaces
// it instead of being merged into it; Delete deletes the key (nothing is
// created). Unregistration deletes the named values, a ForceRemove key
// with everything below it, and any other key that has no subkeys left
// once its own block was undone; NoRemove keys are kept (their blocks are
// still undone), and so are keys that other servers still use below them.
//
// A script is parsed whole before the registry is touched: a malformed
// script fails with DISP_E_EXCEPTION, writes nothing and leaves a message
// naming the line in error_text(). A registry failure part-way through a
// registration undoes that script (unregisters it) and returns the failure
// as an HRESULT; an unregistration goes on past keys that are already gone.
#ifndef ZARAZOD_PORT_ATL_REGISTRAR_H_
#define ZARAZOD_PORT_ATL_REGISTRAR_H_

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace atl {

// One registrar per operation; not for use by several threads at once.
class CRegObject final {
 public:
  CRegObject() = default;
  CRegObject(const CRegObject&) = delete;
  CRegObject& operator=(const CRegObject&) = delete;

  // Adds or replaces %key%. E_INVALIDARG for a null or empty key or a null
  // item.
  HRESULT AddReplacement(LPCWSTR key, LPCWSTR item);
  HRESULT ClearReplacements();

  // Run script text.
  HRESULT StringRegister(LPCWSTR script);
  HRESULT StringUnregister(LPCWSTR script);

  // Run the script held by resource `id` of `type` (e.g. L"REGISTRY") of
  // `module`: UTF-8 text, or UTF-16LE after the mark FF FE. A missing
  // resource gives HRESULT_FROM_WIN32 of FindResourceW's error.
  HRESULT ResourceRegister(HMODULE module, UINT id, LPCWSTR type);
  HRESULT ResourceUnregister(HMODULE module, UINT id, LPCWSTR type);

  // Why the last call failed, for the log; empty after a success.
  const std::wstring& error_text() const { return error_text_; }

 private:
  HRESULT Run(const std::wstring& script, bool do_register);
  HRESULT RunResource(HMODULE module, UINT id, LPCWSTR type,
                      bool do_register);

  std::vector<std::pair<std::wstring, std::wstring>> replacements_;
  std::wstring error_text_;
};

}  // namespace atl

#endif  // ZARAZOD_PORT_ATL_REGISTRAR_H_
