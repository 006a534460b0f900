// What the variant and safe-array code knows about each VARTYPE.
#ifndef ZARAZOD_PORT_WINAPI_COM_VARIANT_TYPES_H_
#define ZARAZOD_PORT_WINAPI_COM_VARIANT_TYPES_H_

#include <stddef.h>

#include <oleauto.h>

namespace winapi {
namespace com_internal {

// Bytes of a value of a base type (no VT_ARRAY/VT_BYREF bits) as a
// variant or an array element holds it; 0 for a type we do not keep.
// VT_VARIANT is sizeof(VARIANT), VT_DECIMAL 16.
size_t ElementSize(VARTYPE base);

// Whether `vt` may stand in a VARIANT: a base type with data, or VT_ARRAY
// or VT_BYREF over one (VT_BYREF | VT_VARIANT and VT_ARRAY | VT_VARIANT
// included, VT_VARIANT alone not).
bool IsValidVariantType(VARTYPE vt);

}  // namespace com_internal
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_COM_VARIANT_TYPES_H_
