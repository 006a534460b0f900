// The classes port/winapi serves itself (the standard ones, IMAPI2,
// IMAPI2FS, the DOM), found by CoCreateInstance and CoGetClassObject before
// the registry is asked.
//
// Adding a class: declare its creator in the owner's header (for example
// winapi/imapi2_classes.h), include that header in
// port/winapi/com/builtin_classes.cpp and add one row to the table there.
// The table's reference to the creator is what keeps the class's object
// file in the link: classes never register themselves from static objects.
#ifndef ZARAZOD_PORT_WINAPI_COM_CLASSES_H_
#define ZARAZOD_PORT_WINAPI_COM_CLASSES_H_

#include <stddef.h>

#include <unknwn.h>

namespace winapi {

// Makes a new object and answers QueryInterface(riid, ppv) on it, leaving
// one reference (the caller's) on success and *ppv NULL on failure.
// `outer` is non-null only for classes marked aggregatable, and then riid
// is IID_IUnknown and *ppv receives the inner (non-delegating) IUnknown.
// Called from any thread, in any apartment.
using ClassCreator = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

struct BuiltinClass {
  CLSID clsid;
  ClassCreator create;
  bool aggregatable;
  const wchar_t* name;  // for diagnostics
};

// The whole table, in its order; `*count` rows.
const BuiltinClass* BuiltinClasses(size_t* count);
// The row for a class, or NULL.
const BuiltinClass* FindBuiltinClass(REFCLSID clsid);

// The standard classes the COM runtime serves itself.
HRESULT CreateStdGlobalInterfaceTable(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_COM_CLASSES_H_
