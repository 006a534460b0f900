// IDispatch over a type description: names, argument order, conversions
// and the errors a late-bound caller sees.
#include <string>
#include <vector>

#include <objbase.h>
#include <winapi/com_ptr.h>
#include <winapi/type_description.h>

#include <gtest/gtest.h>

namespace {

using winapi::ComPtr;
using winapi::DispatchMember;
using winapi::TypeDescription;

// Checks late-bound calls on an object whose members are described by a static table. Progress
// derives from DispatchImpl, which resolves names, checks the kind of call and converts arguments
// from that table before calling InvokeMember, where Progress records what arrived. The Dispatch
// fixture gives each test a fresh Progress, and the tests build DISPPARAMS by hand and compare
// results and recorded values. The last test uses a second object whose Invoke goes through its
// own type information, to show that such a loop ends in an error.
DEFINE_GUID(DIID_Progress, 0x3C1D2E4F, 0x5061, 0x4728, 0x93, 0xA4, 0xB5, 0xC6,
            0xD7, 0xE8, 0xF9, 0x0A);

// Listed in declaration order, the reverse of how DISPPARAMS stores the arguments.
const VARTYPE kUpdateTypes[] = {VT_DISPATCH, VT_I4, VT_BSTR};
// By reference: the argument carries the address of a LONG, and the member writes through it.
const VARTYPE kOutTypes[] = {VT_BYREF | VT_I4};
// Each row gives name, dispid, permitted kinds of call, parameter count, parameter types and value
// type. Speed lists 0 parameters although a put passes one argument: that argument is the new
// value and is converted to the last column, VT_I4.
const DispatchMember kMembers[] = {
    {L"Update", 0x200, DISPATCH_METHOD, 3, kUpdateTypes, VT_EMPTY},
    {L"Speed", 0x101, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, 0, nullptr,
     VT_I4},
    {L"Count", 0x102, DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"Fill", 0x103, DISPATCH_METHOD, 1, kOutTypes, VT_EMPTY},
};
// The size quotient gives 4 rows. The type information test expects that number as cFuncs, so
// adding a member means changing it there too.
const TypeDescription kProgress(DIID_Progress, L"DProgress", kMembers,
                                sizeof kMembers / sizeof kMembers[0]);

// Records what reaches the object once Invoke has done its checks.
class Progress final : public winapi::DispatchImpl<IDispatch> {
 public:
  Progress() : DispatchImpl(kProgress) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG refs = --refs_;
    if (refs == 0) delete this;
    return refs;
  }

  // The arguments come in declaration order, already counted and converted, which is why the cases
  // below index args without looking at count. text copies its string, while sender is stored
  // without AddRef and is only good for comparing addresses.
  HRESULT InvokeMember(const DispatchMember& member, WORD kind, VARIANT* args,
                       UINT count, VARIANT* result) override {
    last_kind = kind;
    last_types.clear();
    for (UINT i = 0; i < count; ++i) last_types.push_back(args[i].vt);
    switch (member.dispid) {
      case 0x200:
        sender = args[0].pdispVal;
        number = args[1].lVal;
        // A null BSTR stands for an empty string, but building a wstring from a null pointer is
        // undefined.
        text = args[2].bstrVal ? args[2].bstrVal : L"";
        return S_OK;
      case 0x101:
        if (kind == DISPATCH_PROPERTYPUT) {
          speed = args[0].lVal;
        } else if (result) {
          // Reached only with a result to fill; a get whose caller passes none still succeeds.
          result->vt = VT_I4;
          result->lVal = speed;
        }
        return S_OK;
      case 0x103:
        *args[0].plVal = 99;
        return S_OK;
      default:
        // Count (0x102) is in the table but has no case here, so a call to it that got past the
        // checks would show up as E_FAIL.
        return E_FAIL;
    }
  }

  IDispatch* sender = nullptr;
  LONG number = 0;
  std::wstring text;
  LONG speed = 0;
  WORD last_kind = 0;
  std::vector<VARTYPE> last_types;

 private:
  ~Progress() = default;
  ULONG refs_ = 1;
};

class Dispatch : public ::testing::Test {
 protected:
  // Drops the creator's reference, which deletes the object unless a test left one of its own
  // behind.
  void TearDown() override { object_->Release(); }
  Progress* object_ = new Progress();
};

TEST_F(Dispatch, NamesToDispidsIgnoreCase) {
  struct Case {
    const wchar_t* name;
    DISPID id;
  } cases[] = {{L"Update", 0x200}, {L"UPDATE", 0x200}, {L"speed", 0x101},
               {L"cOUNT", 0x102}};
  for (const Case& c : cases) {
    // The interface takes non-const strings, hence the cast on a literal.
    LPOLESTR name = const_cast<LPOLESTR>(c.name);
    DISPID id = 0;
    EXPECT_EQ(object_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, c.id);
  }
  // Unknown names, and parameter names (which are not described), are
  // marked one by one.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"Speed"),
                      const_cast<LPOLESTR>(L"value")};
  DISPID ids[2] = {};
  // One unknown name makes the whole call fail, but the ids that were found are still filled in:
  // ids[0] is valid here.
  EXPECT_EQ(object_->GetIDsOfNames(IID_NULL, names, 2, 0, ids),
            DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 0x101);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  // One letter longer than "Update", so a match on the prefix alone would wrongly succeed.
  LPOLESTR unknown = const_cast<LPOLESTR>(L"Updates");
  EXPECT_EQ(object_->GetIDsOfNames(IID_NULL, &unknown, 1, 0, ids),
            DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  // The riid parameter is reserved and must be IID_NULL, whatever the names are.
  EXPECT_EQ(object_->GetIDsOfNames(IID_IDispatch, &unknown, 1, 0, ids),
            DISP_E_UNKNOWNINTERFACE);
}

TEST_F(Dispatch, ArgumentsArriveInDeclarationOrderAndConverted) {
  // DISPPARAMS keeps them last first: rgvarg[2] is the first argument.
  VARIANT args[3];
  for (VARIANT& arg : args) VariantInit(&arg);
  args[2].vt = VT_DISPATCH;
  args[2].pdispVal = object_;
  args[1].vt = VT_BSTR;  // "41" converts to the declared VT_I4
  args[1].bstrVal = SysAllocString(L"41");
  args[0].vt = VT_I2;  // and 7 to the declared VT_BSTR
  args[0].iVal = 7;
  // Three arguments, none of them named.
  DISPPARAMS params = {args, nullptr, 3, 0};
  EXPECT_EQ(object_->Invoke(0x200, IID_NULL, 0, DISPATCH_METHOD, &params,
                            nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(object_->sender, object_);
  EXPECT_EQ(object_->number, 41);
  EXPECT_EQ(object_->text, L"7");
  EXPECT_EQ(object_->last_types,
            (std::vector<VARTYPE>{VT_DISPATCH, VT_I4, VT_BSTR}));
  // The caller's arguments are left as they were.
  EXPECT_EQ(args[1].vt, VT_BSTR);
  EXPECT_STREQ(args[1].bstrVal, L"41");
  // Only args[1] owns memory. args[2] holds object_ without a reference of its own, so clearing it
  // would release one that the fixture still needs.
  VariantClear(&args[1]);
}

TEST_F(Dispatch, PropertiesAndReferences) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_R8;
  value.dblVal = 12.5;  // rounds half to even
  // A property put passes its new value as a named argument with this id, so both counts in put
  // are 1.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put = {&value, &named, 1, 1};
  EXPECT_EQ(object_->Invoke(0x101, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put,
                            nullptr, nullptr, nullptr),
            S_OK);
  // 12.5 lies midway between 12 and 13, and the even neighbour is taken.
  EXPECT_EQ(object_->speed, 12);
  // Scripts ask METHOD | PROPERTYGET for "obj.Speed".
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(object_->Invoke(0x101, IID_NULL, 0,
                            DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                            &result, nullptr, nullptr),
            S_OK);
  // Speed does not permit METHOD, so the combined flags reach the object reduced to the one kind
  // that fits.
  EXPECT_EQ(object_->last_kind, DISPATCH_PROPERTYGET);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 12);

  LONG out = 0;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &out;
  DISPPARAMS fill = {&ref, nullptr, 1, 0};
  EXPECT_EQ(object_->Invoke(0x103, IID_NULL, 0, DISPATCH_METHOD, &fill, nullptr,
                            nullptr, nullptr),
            S_OK);
  // The 99 landed in the caller's own variable, so the reference was passed on rather than
  // replaced by a converted copy.
  EXPECT_EQ(out, 99);
}

TEST_F(Dispatch, InvokeErrors) {
  VARIANT one[1];
  VariantInit(&one[0]);
  one[0].vt = VT_I4;
  VARIANT bad[3];
  for (VARIANT& arg : bad) VariantInit(&arg);
  bad[2].vt = VT_DISPATCH;
  bad[1].vt = VT_BSTR;
  // Text that is not a number, in the slot of the second parameter, which is declared VT_I4.
  bad[1].bstrVal = SysAllocString(L"forty");
  bad[0].vt = VT_I4;
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPID other_id = 5;
  struct Case {
    const char* what;
    DISPID id;
    const IID* iid;
    WORD flags;
    DISPPARAMS params;
    HRESULT expected;
  } cases[] = {
      {"unknown member", 0x999, &IID_NULL, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
      {"method on a property", 0x102, &IID_NULL, DISPATCH_METHOD, {},
       DISP_E_MEMBERNOTFOUND},
      {"put on a read-only property", 0x102, &IID_NULL, DISPATCH_PROPERTYPUT,
       {one, &put_id, 1, 1}, DISP_E_MEMBERNOTFOUND},
      {"too few", 0x200, &IID_NULL, DISPATCH_METHOD, {one, nullptr, 1, 0},
       DISP_E_BADPARAMCOUNT},
      {"argument to a get", 0x102, &IID_NULL, DISPATCH_PROPERTYGET,
       {one, nullptr, 1, 0}, DISP_E_BADPARAMCOUNT},
      {"named method argument", 0x200, &IID_NULL, DISPATCH_METHOD,
       {one, &other_id, 1, 1}, DISP_E_NONAMEDARGS},
      {"not a number", 0x200, &IID_NULL, DISPATCH_METHOD, {bad, nullptr, 3, 0},
       DISP_E_TYPEMISMATCH},
      {"reference of another type", 0x103, &IID_NULL, DISPATCH_METHOD,
       {one, nullptr, 1, 0}, DISP_E_TYPEMISMATCH},
      {"riid not IID_NULL", 0x200, &IID_IDispatch, DISPATCH_METHOD, {},
       DISP_E_UNKNOWNINTERFACE},
  };
  for (Case& c : cases) {
    // The 77 is a marker that shows whether Invoke wrote an index at all.
    UINT arg_err = 77;
    EXPECT_EQ(object_->Invoke(c.id, *c.iid, 0, c.flags, &c.params, nullptr,
                              nullptr, &arg_err),
              c.expected)
        << c.what;
    // Picks out the "not a number" row alone; the other type mismatch is on 0x103. The second of
    // three parameters sits at rgvarg[3 - 1 - 1], so index 1 is expected.
    if (c.expected == DISP_E_TYPEMISMATCH && c.id == 0x200) {
      EXPECT_EQ(arg_err, 1u) << "the index in rgvarg";
    }
  }
  EXPECT_EQ(object_->number, 0) << "no failing call reached the object";
  VariantClear(&bad[1]);
}

TEST_F(Dispatch, TypeInfoDescribesTheInterface) {
  UINT count = 0;
  EXPECT_EQ(object_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  // Non-null on purpose, to prove that the failing call clears it.
  ITypeInfo* none = reinterpret_cast<ITypeInfo*>(1);
  // With a count of 1, index 0 is the only valid one.
  EXPECT_EQ(object_->GetTypeInfo(1, 0, &none), DISP_E_BADINDEX);
  EXPECT_EQ(none, nullptr);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(object_->GetTypeInfo(0, 0, info.GetAddressOf()), S_OK);

  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, DIID_Progress));
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  // One per table row: Speed counts once although it can be both read and written.
  EXPECT_EQ(attr->cFuncs, 4);
  // The attributes belong to the type information and go back to the same object, not to a general
  // free function.
  info->ReleaseTypeAttr(attr);

  BSTR name = nullptr;
  // MEMBERID_NIL asks about the type itself instead of a member; the outputs passed as null are
  // not wanted.
  EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr,
                                   nullptr),
            S_OK);
  EXPECT_STREQ(name, L"DProgress");
  // The caller owns the returned string and must free it before the variable is reused for the
  // next name.
  SysFreeString(name);
  UINT got = 0;
  EXPECT_EQ(info->GetNames(0x101, &name, 1, &got), S_OK);
  EXPECT_EQ(got, 1u);
  EXPECT_STREQ(name, L"Speed");
  SysFreeString(name);
  EXPECT_EQ(info->GetNames(0x999, &name, 1, &got), TYPE_E_ELEMENTNOTFOUND);

  // Invoke through the type information reaches the object's Invoke.
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = 3;
  // Unlike the put in the earlier test, the value is not named DISPID_PROPERTYPUT, and the call is
  // still expected to work.
  DISPPARAMS put = {&value, nullptr, 1, 0};
  EXPECT_EQ(info->Invoke(static_cast<IDispatch*>(object_), 0x101,
                         DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(object_->speed, 3);
  FUNCDESC* desc = nullptr;
  // Function descriptions are not offered, even for index 0, which is within cFuncs.
  EXPECT_EQ(info->GetFuncDesc(0, &desc), E_NOTIMPL);
}

// A dispatch object written for type libraries hands its Invoke to
// ITypeInfo::Invoke; over a description that would come straight back.
class LoopsThroughTypeInfo final : public winapi::DispatchImpl<IDispatch> {
 public:
  LoopsThroughTypeInfo() : DispatchImpl(kProgress) {}
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts, because the object lives on the stack and must not delete itself.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* info, UINT* arg) override {
    ++calls;
    ComPtr<ITypeInfo> type;
    GetTypeInfo(0, 0, type.GetAddressOf());
    // Passes the object itself as the instance, so the type information calls this same Invoke
    // again.
    return type->Invoke(static_cast<IDispatch*>(this), id, flags, params,
                        result, info, arg);
  }
  HRESULT InvokeMember(const DispatchMember&, WORD, VARIANT*, UINT,
                       VARIANT*) override {
    // Present because the base needs it; the overridden Invoke never gets this far.
    return S_OK;
  }
  int calls = 0;
};

TEST(DispatchTypeInfo, InvokeThatComesBackIsRefused) {
  LoopsThroughTypeInfo object;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(object.Invoke(0x102, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                          nullptr, nullptr, nullptr),
            E_NOTIMPL);
  // The test's call is the first and the one coming back through the type information is the
  // second. The type information then refuses to go round again, and E_NOTIMPL returns through
  // both levels.
  EXPECT_EQ(object.calls, 2);
}

}  // namespace
