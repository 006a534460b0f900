/*
 * Answers QueryInterface by a linear search of an object's interface map, where the first row with
 * a matching IID wins.
 */
#include <atl/com_object.h>

namespace atl {

HRESULT QueryInterfaceOverMap(void* object, const InterfaceMapEntry* map,
                              REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (map == nullptr || map[0].iid == nullptr) return E_NOINTERFACE;
  const InterfaceMapEntry* found = nullptr;
  if (IsEqualIID(riid, IID_IUnknown)) {
    found = &map[0];
  } else {
    for (const InterfaceMapEntry* entry = map; entry->iid != nullptr;
         ++entry) {
      if (IsEqualIID(riid, *entry->iid)) {
        found = entry;
        break;
      }
    }
  }
  if (found == nullptr) return E_NOINTERFACE;
  // The cast yields the IUnknown base inside the requested interface, so the address stored in
  // *ppv can be used as that interface.
  IUnknown* unknown = found->cast(object);
  unknown->AddRef();
  *ppv = unknown;
  return S_OK;
}

}  // namespace atl
