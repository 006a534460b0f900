// CQVFormatDataEvents2: the sink that listens to a data write's progress
// and turns it into the writer's WRITER_EVENT_WRITE_PROGRESS events, and
// that stops the write once the writer asked for a cancel.
#ifndef ZARAZOD_SRC_IMAPI_QVFORMATDATAEVENTS2_H_
#define ZARAZOD_SRC_IMAPI_QVFORMATDATAEVENTS2_H_

#include <windows.h>
#include <objbase.h>
#include <imapi2.h>

#include <atomic>

#include <atl/com_object.h>
#include <atl/dispatch.h>
#include <zarazod/qvwritercallback.h>

// The library's type library and the sink's own dual interface.
DEFINE_GUID(LIBID_ZARAZODLib, 0x194DA2DC, 0x536D, 0x4189, 0x8C, 0xD9, 0xD3,
            0x0B, 0x98, 0xE0, 0xEF, 0xAF);
DEFINE_GUID(IID_IQVFormatDataEvents2, 0xD04D2C48, 0x118F, 0x4E5A, 0x84, 0xBE,
            0x5B, 0x69, 0x25, 0x13, 0xCB, 0xE7);

// A dual interface without members of its own: the class's identity for
// scripts and the type library.
struct IQVFormatDataEvents2 : public IDispatch {};

namespace qvlib {

// Version 1.0 of each: the library's own (IQVFormatDataEvents2) and the
// disc recording one as far as the sink answers it (DDiscFormat2DataEvents,
// whose Update is DISPID 0x200 with two IDispatch arguments).
extern const atl::TypeLibrary kZarazodTypeLibrary;
extern const atl::TypeLibrary kImapi2EventsTypeLibrary;

// Lives in one apartment (a plain count). IUnknown is the
// IQVFormatDataEvents2 part; IDispatch is the DDiscFormat2DataEvents part,
// so a connection point that asks a dispinterface sink for IDispatch
// reaches Update.
class CQVFormatDataEvents2
    : public atl::CComObjectRootEx<atl::CComSingleThreadModel>,
      public atl::IDispatchImpl<IQVFormatDataEvents2, &IID_IQVFormatDataEvents2,
                                &kZarazodTypeLibrary>,
      public atl::IDispatchImpl<DDiscFormat2DataEvents,
                                &IID_DDiscFormat2DataEvents,
                                &kImapi2EventsTypeLibrary> {
 public:
  CQVFormatDataEvents2() = default;

  BEGIN_COM_MAP(CQVFormatDataEvents2)
    COM_INTERFACE_ENTRY(IQVFormatDataEvents2)
    COM_INTERFACE_ENTRY2(IDispatch, DDiscFormat2DataEvents)
    COM_INTERFACE_ENTRY(DDiscFormat2DataEvents)
  END_COM_MAP()

  // One progress report of the write in progress: `object` must answer
  // IDiscFormat2Data and `progress` IDiscFormat2DataEventArgs, else that
  // failure comes back and nothing is sent. Writing reports send their
  // percentage only when it is higher than every one sent before (a report
  // of 0 sectors sends nothing); finalization reports send 100 %. Once
  // m_bCancel is set, every report also cancels the write and sends the
  // aborted phase. Returns CurrentAction's result.
  STDMETHODIMP Update(IDispatch* object, IDispatch* progress) override;

  HRESULT InvokeDispatchMember(REFIID part,
                               const atl::DispatchMember& member,
                               WORD kind, VARIANT* args, UINT count,
                               VARIANT* result) override;

  // Where the events go; not owned. NULL sends nothing.
  CQVWriterCallBack* m_pWriterCallBack = nullptr;
  // 1 once the writer asked for a cancel; only ever goes from 0 to 1, and
  // may be set from another thread while a report is handled.
  std::atomic<LONG> m_bCancel{0};
  // The highest percentage sent so far.
  LONG m_lastPercent = 0;

 protected:
  ~CQVFormatDataEvents2() = default;

 private:
  void Send(LONG status, LONG current, LONG remaining, LONG total);
};

typedef atl::CComObject<CQVFormatDataEvents2> CQVFormatDataEvents2Object;

// Makes a new sink and connects it to `pIDiscFormat`'s progress events;
// on success *cookie holds the connection and *sink a counted reference
// for the caller. A sink that cannot be connected is discarded. Returns
// the failing step's result or S_OK.
HRESULT AdviseProgressSink(IDiscFormat2Data* pIDiscFormat, DWORD* cookie,
                           CQVFormatDataEvents2** sink);

// Disconnects connection `dwCookie` from `pIDiscFormat` and then releases
// the caller's reference on `pIDiscFormat` whatever the disconnection
// gave. Returns the disconnection's result.
HRESULT FreeObject(IDiscFormat2Data* pIDiscFormat, DWORD dwCookie);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_IMAPI_QVFORMATDATAEVENTS2_H_
