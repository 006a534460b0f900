// Automation: VARIANT, SAFEARRAY, IDispatch and the type description
// interfaces behind it.
//
// VARIANT members are reached as on Windows (v.vt, v.lVal, v.bstrVal): the
// unions are anonymous.
#ifndef ZARAZOD_PORT_OAIDL_H_
#define ZARAZOD_PORT_OAIDL_H_

#include <objidl.h>
#include <wtypes.h>

// Declares the data layouts and interface tables through which Automation describes and makes
// late-bound calls. A caller turns a member name into a DISPID with IDispatch::GetIDsOfNames,
// packs its arguments as VARIANTs into a DISPPARAMS and passes both to Invoke, which answers
// through a result VARIANT or an EXCEPINFO. ITypeLib leads to ITypeInfo objects, which describe
// the types behind such calls. Field order, enumerator values and method order are the binary
// contract, so inserting or reordering anything breaks code built against the old layout.
DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_ITypeInfo, 0x00020401, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_ITypeLib, 0x00020402, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IEnumVARIANT, 0x00020404, 0x0000, 0x0000, 0xC0, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x46);

// VARIANT and the interfaces refer to each other before they are defined. Pointers are the only
// use made of them until then, so the names are enough.
struct IDispatch;
struct ITypeInfo;
struct ITypeLib;
struct ITypeComp;
struct IRecordInfo;

// ---- SAFEARRAY --------------------------------------------------------------

typedef struct tagSAFEARRAYBOUND {
  // The upper bound is lLbound + cElements - 1: 5 elements from lower bound 1 run from 1 to 5. A
  // count of 0 puts the upper bound one below the lower.
  ULONG cElements;
  LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

// rgsabound holds cDims bounds, the last dimension first (as Windows
// stores them); use SafeArrayGetLBound/GetUBound rather than reading it.
typedef struct tagSAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  // Declared with one bound but sized by cDims: a 3-dimensional array needs sizeof(SAFEARRAY) plus
  // 2 more SAFEARRAYBOUNDs, so sizeof alone, or a plain struct copy, covers a single dimension.
  SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY, *LPSAFEARRAY;

// Bits combined in fFeatures. The named features add up to 0x0FF7 and FADF_RESERVED holds the
// remaining 0xF008, so together they fill the 16-bit field and leave no bit for a new flag.
#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800
#define FADF_RESERVED 0xF008

// ---- VARIANT ----------------------------------------------------------------

typedef struct tagVARIANT VARIANT;
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;

struct tagVARIANT {
  union {
    struct {
      // Selects the valid member of the union below. VT_BYREF added to a type means the matching
      // pointer member, VT_ARRAY means parray.
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      // The members share their bytes, and storing a narrow one leaves the rest as they were:
      // after writing lVal, the upper half of llVal is still old data.
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        // VARIANT_TRUE is -1, not 1, so compare with VARIANT_FALSE instead of testing for 1.
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        DECIMAL* pdecVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        // Two pointers wide, which makes this the member that sets the size of the value part in
        // 64-bit builds.
        struct {
          PVOID pvRecord;
          IRecordInfo* pRecInfo;
        } brecVal;
      };
    };
    // Overlays the whole VARIANT, vt included, because both start at offset 0. Store decVal first
    // and set vt to VT_DECIMAL afterwards, or the tag is overwritten.
    DECIMAL decVal;
  };
};
// The 8 bytes are vt and the three reserved words, the two pointers are brecVal: 8 + 2 * 4 = 16
// and 8 + 2 * 8 = 24. A wider union member stops the build here.
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*),
              "VARIANT keeps Windows' size: 16 bytes, 24 in 64-bit builds");

// These take a pointer and expand to the member itself, so they can also be assigned to. None of
// them checks vt first.
#define V_VT(X) ((X)->vt)
// Yields the masked bit, not 0 or 1, so test it for non-zero only. The same holds for V_ISARRAY.
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
#define V_I2(X) ((X)->iVal)
#define V_I4(X) ((X)->lVal)
#define V_I8(X) ((X)->llVal)
#define V_UI1(X) ((X)->bVal)
#define V_UI4(X) ((X)->ulVal)
#define V_R8(X) ((X)->dblVal)
#define V_BOOL(X) ((X)->boolVal)
#define V_BSTR(X) ((X)->bstrVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_ARRAY(X) ((X)->parray)
#define V_VARIANTREF(X) ((X)->pvarVal)
#define V_ERROR(X) ((X)->scode)

// ---- Dispatch ---------------------------------------------------------------

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
// In a property put the new value is passed as a named argument with this DISPID: cNamedArgs is 1
// and rgdispidNamedArgs[0] is -3.
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPID_CONSTRUCTOR (-6)
#define DISPID_DESTRUCTOR (-7)
#define DISPID_COLLECT (-8)

// rgvarg holds the arguments last first: rgvarg[cArgs - 1] is the first
// positional argument. Named arguments come first in rgvarg, their DISPIDs
// in rgdispidNamedArgs.
typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  // Counts named and positional arguments together. With cArgs 3 and cNamedArgs 1, rgvarg[0] is
  // the named one, and the positional ones are rgvarg[2], then rgvarg[1].
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

// Filled in when Invoke returns DISP_E_EXCEPTION; the caller then frees the three strings.
typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  // When not null, the caller runs it on this structure before reading the strings, which may not
  // be filled in until then.
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

// Separate bits, because wFlags of Invoke may combine them: 3 asks for a method call or a property
// read where the syntax cannot tell them apart.
typedef enum tagINVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;

typedef enum tagTYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  // Equals 8, the number of kinds before it, and is not a kind itself.
  TKIND_MAX
} TYPEKIND;

typedef enum tagSYSKIND {
  SYS_WIN16 = 0,
  SYS_WIN32,
  SYS_MAC,
  SYS_WIN64
} SYSKIND;

typedef struct tagARRAYDESC ARRAYDESC;
typedef struct tagTYPEDESC {
  // vt chooses the member: lptdesc for VT_PTR and VT_SAFEARRAY, lpadesc for VT_CARRAY, hreftype
  // for VT_USERDEFINED. A pointer to a LONG is thus VT_PTR whose lptdesc has VT_I4.
  union {
    struct tagTYPEDESC* lptdesc;
    ARRAYDESC* lpadesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
} TYPEDESC;

typedef struct tagIDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
} IDLDESC;

typedef struct tagTYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  // This and the next two counts limit the index arguments of ITypeInfo: with cImplTypes 2,
  // GetRefTypeOfImplType takes 0 and 1.
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  // Meaningful only when typekind is TKIND_ALIAS.
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
} TYPEATTR, *LPTYPEATTR;

typedef struct tagTLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
} TLIBATTR, *LPTLIBATTR;

// Member descriptions are not described here: our type descriptions answer
// GetFuncDesc and GetVarDesc with E_NOTIMPL.
typedef struct tagFUNCDESC FUNCDESC;
typedef struct tagVARDESC VARDESC;

struct IDispatch : public IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) PURE;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) PURE;
  // riid must be IID_NULL. Unknown names give DISP_E_UNKNOWNNAME and
  // DISPID_UNKNOWN in their slots.
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                           LCID lcid, DISPID* rgDispId) PURE;
  // puArgErr receives an index into rgvarg, so it counts in that array's reversed order.
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                    DISPPARAMS* pDispParams, VARIANT* pVarResult,
                    EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
};
typedef IDispatch* LPDISPATCH;

struct ITypeInfo : public IUnknown {
  STDMETHOD(GetTypeAttr)(TYPEATTR** ppTypeAttr) PURE;
  STDMETHOD(GetTypeComp)(ITypeComp** ppTComp) PURE;
  STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** ppFuncDesc) PURE;
  STDMETHOD(GetVarDesc)(UINT index, VARDESC** ppVarDesc) PURE;
  STDMETHOD(GetNames)(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                      UINT* pcNames) PURE;
  // The handle has meaning only for the ITypeInfo that gave it; GetRefTypeInfo on the same object
  // turns it into the type description.
  STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* pRefType) PURE;
  STDMETHOD(GetImplTypeFlags)(UINT index, INT* pImplTypeFlags) PURE;
  STDMETHOD(GetIDsOfNames)(LPOLESTR* rgszNames, UINT cNames,
                           MEMBERID* pMemId) PURE;
  STDMETHOD(Invoke)(PVOID pvInstance, MEMBERID memid, WORD wFlags,
                    DISPPARAMS* pDispParams, VARIANT* pVarResult,
                    EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
  STDMETHOD(GetDocumentation)(MEMBERID memid, BSTR* pBstrName,
                              BSTR* pBstrDocString, DWORD* pdwHelpContext,
                              BSTR* pBstrHelpFile) PURE;
  STDMETHOD(GetDllEntry)(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName,
                         BSTR* pBstrName, WORD* pwOrdinal) PURE;
  STDMETHOD(GetRefTypeInfo)(HREFTYPE hRefType, ITypeInfo** ppTInfo) PURE;
  STDMETHOD(AddressOfMember)(MEMBERID memid, INVOKEKIND invKind,
                             PVOID* ppv) PURE;
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid,
                            PVOID* ppvObj) PURE;
  STDMETHOD(GetMops)(MEMBERID memid, BSTR* pBstrMops) PURE;
  STDMETHOD(GetContainingTypeLib)(ITypeLib** ppTLib, UINT* pIndex) PURE;
  // Structures obtained from GetTypeAttr go back to the same object through this call and are not
  // freed directly.
  STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* pTypeAttr) PURE;
  STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* pFuncDesc) PURE;
  STDMETHOD_(void, ReleaseVarDesc)(VARDESC* pVarDesc) PURE;
};
typedef ITypeInfo* LPTYPEINFO;

struct ITypeLib : public IUnknown {
  STDMETHOD_(UINT, GetTypeInfoCount)() PURE;
  STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** ppTInfo) PURE;
  STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* pTKind) PURE;
  STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** ppTinfo) PURE;
  STDMETHOD(GetLibAttr)(TLIBATTR** ppTLibAttr) PURE;
  STDMETHOD(GetTypeComp)(ITypeComp** ppTComp) PURE;
  STDMETHOD(GetDocumentation)(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                              DWORD* pdwHelpContext, BSTR* pBstrHelpFile) PURE;
  STDMETHOD(IsName)(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) PURE;
  // pcFound works both ways: on entry the room in ppTInfo and rgMemId, on return the number of
  // matches stored.
  STDMETHOD(FindName)(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo,
                      MEMBERID* rgMemId, USHORT* pcFound) PURE;
  STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* pTLibAttr) PURE;
};
typedef ITypeLib* LPTYPELIB;

// ---- Error information ------------------------------------------------------
//
// A failing call may leave words about its failure in the calling thread's
// error object (SetErrorInfo); the caller takes them with GetErrorInfo when
// the object says, through ISupportErrorInfo, that the interface it called
// sets them.

DEFINE_GUID(IID_IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00,
            0x2B, 0x2B, 0xD1, 0x19);
// The writing side of an error object: fill it in here, query it for IErrorInfo, then hand that to
// SetErrorInfo.
DEFINE_GUID(IID_ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, 0x8E, 0x65,
            0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
DEFINE_GUID(IID_ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65,
            0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);

// The getters hand out copies (the caller frees each BSTR); a text never
// set is a null BSTR.
struct IErrorInfo : public IUnknown {
  STDMETHOD(GetGUID)(GUID* pGUID) PURE;
  STDMETHOD(GetSource)(BSTR* pBstrSource) PURE;
  STDMETHOD(GetDescription)(BSTR* pBstrDescription) PURE;
  STDMETHOD(GetHelpFile)(BSTR* pBstrHelpFile) PURE;
  STDMETHOD(GetHelpContext)(DWORD* pdwHelpContext) PURE;
};
typedef IErrorInfo* LPERRORINFO;

// The setters copy what they are given; null clears a text.
struct ICreateErrorInfo : public IUnknown {
  STDMETHOD(SetGUID)(REFGUID rguid) PURE;
  STDMETHOD(SetSource)(LPOLESTR szSource) PURE;
  STDMETHOD(SetDescription)(LPOLESTR szDescription) PURE;
  STDMETHOD(SetHelpFile)(LPOLESTR szHelpFile) PURE;
  STDMETHOD(SetHelpContext)(DWORD dwHelpContext) PURE;
};
typedef ICreateErrorInfo* LPCREATEERRORINFO;

// S_OK when calls through riid set the thread's error object, S_FALSE
// otherwise.
struct ISupportErrorInfo : public IUnknown {
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) PURE;
};
typedef ISupportErrorInfo* LPSUPPORTERRORINFO;

struct IEnumVARIANT : public IUnknown {
  // S_FALSE means fewer than celt items were left; pCeltFetched then tells how many slots of rgVar
  // are filled. The caller clears each VARIANT received.
  STDMETHOD(Next)(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumVARIANT** ppEnum) PURE;
};

#endif  // ZARAZOD_PORT_OAIDL_H_
