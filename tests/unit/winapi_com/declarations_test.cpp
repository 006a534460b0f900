// The COM declarations keep the layouts and numbers hosts and servers
// built elsewhere rely on.
#include <stddef.h>

#include <objbase.h>
#include <olectl.h>
#include <winapi/com_classes.h>
#include <winapi/com_ptr.h>
#include <winapi/connection_point.h>
#include <winapi/memory_stream.h>
#include <winapi/type_description.h>

#include <gtest/gtest.h>

namespace {

// Pins structure layouts at compile time and result codes and identifiers at run time, so a
// changed declaration stops the build or fails the test.
static_assert(sizeof(GUID) == 16, "");
static_assert(offsetof(VARIANT, lVal) == 8, "the value follows four WORDs");
static_assert(offsetof(VARIANT, vt) == 0, "");
// Two 2-byte and two 4-byte fields come first, 12 bytes in all; 8-byte pointer alignment pads that
// to 16 on 64-bit targets.
static_assert(offsetof(SAFEARRAY, pvData) == (sizeof(void*) == 8 ? 16 : 12),
              "");
// Two pointers, the arguments and the named ids, precede the counts.
static_assert(offsetof(DISPPARAMS, cArgs) == 2 * sizeof(void*), "");
static_assert(CONNECT_E_NOCONNECTION == SELFREG_E_TYPELIB, "shared number");
// In-process server 1, in-process handler 2, local server 4 and remote server 0x10 add up to 0x17.
static_assert(CLSCTX_ALL == 0x17, "");
static_assert(CLSCTX_INPROC_SERVER == 1, "");

TEST(ComDeclarations, PublishedNumbers) {
  struct Row {
    HRESULT value;
    uint32_t expected;
  };
  const Row rows[] = {
      {CO_E_NOTINITIALIZED, 0x800401F0u},  {RPC_E_CHANGED_MODE, 0x80010106u},
      {CLASS_E_NOAGGREGATION, 0x80040110u}, {REGDB_E_CLASSNOTREG, 0x80040154u},
      {CONNECT_E_NOCONNECTION, 0x80040200u}, {CONNECT_E_ADVISELIMIT, 0x80040201u},
      {CONNECT_E_CANNOTCONNECT, 0x80040202u}, {DISP_E_MEMBERNOTFOUND, 0x80020003u},
      {DISP_E_TYPEMISMATCH, 0x80020005u},   {DISP_E_UNKNOWNNAME, 0x80020006u},
      {DISP_E_BADPARAMCOUNT, 0x8002000Eu},  {DISP_E_BADINDEX, 0x8002000Bu},
      {SELFREG_E_CLASS, 0x80040201u},
  };
  for (const Row& row : rows) {
    // HRESULT is signed and failure codes are negative, so they are compared as unsigned values.
    EXPECT_EQ(static_cast<uint32_t>(row.value), row.expected);
  }
  EXPECT_EQ(IID_IDispatch.Data1, 0x00020400u);
  EXPECT_EQ(IID_IConnectionPoint.Data1, 0xB196B286u);
  EXPECT_EQ(CLSID_StdGlobalInterfaceTable.Data1, 0x00000323u);
  EXPECT_EQ(IID_IGlobalInterfaceTable.Data4[7], 0x46);
  EXPECT_TRUE(IsEqualGUID(IID_NULL, GUID{}));
  EXPECT_FALSE(IsEqualIID(IID_IUnknown, IID_IClassFactory));
}

}  // namespace
