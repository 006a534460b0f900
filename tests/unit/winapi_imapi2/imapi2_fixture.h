// What the disc recording tests share: a COM apartment on the virtual
// clock, emulated drives installed from descriptions, the three classes
// made through CoCreateInstance, a pattern stream that can be told to fail,
// and a progress sink that answers IDispatch alone.
#ifndef ZARAZOD_TESTS_UNIT_WINAPI_IMAPI2_IMAPI2_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_WINAPI_IMAPI2_IMAPI2_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <objbase.h>
#include <imapi2.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <winapi/clock.h>
#include <winapi/com_object.h>
#include <winapi/com_ptr.h>
#include <winapi/optical/machine.h>

#include "test_support.h"

namespace zzimapi2 {

using winapi::ComPtr;
namespace optical = winapi::optical;

// Byte i of a pattern stream: tells where it belongs, so a misplaced block
// shows.
inline char PatternByte(uint64_t i) {
  return static_cast<char>((i / 2048) * 13 + i % 251);
}
std::string Pattern(uint64_t size);

// The IStream calls a read-only test stream refuses or ignores, over
// `Base` (IStream itself, or a class that also gives it IUnknown).
template <class Base>
class ReadOnlyStream : public Base {
 public:
  STDMETHODIMP Write(const void*, ULONG, ULONG*) override {
    return STG_E_ACCESSDENIED;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                      ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }
};

// An IStream of `size` pattern bytes, produced as it is read. With
// fail_at, the Read that would pass that offset fails with `failure`;
// with short_by, the stream ends that many bytes before the size Stat
// reports.
class PatternStream final
    : public ReadOnlyStream<
          winapi::ComObject<IStream, IID_ISequentialStream, IID_IStream>> {
 public:
  explicit PatternStream(uint64_t size) : size_(size) {}
  uint64_t fail_at = UINT64_MAX;
  HRESULT failure = E_FAIL;
  uint64_t short_by = 0;

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin,
                    ULARGE_INTEGER* position) override;
  STDMETHODIMP Stat(STATSTG* stat, DWORD) override;

 private:
  ~PatternStream() override = default;
  const uint64_t size_;
  uint64_t position_ = 0;
};

// One Update as a sink saw it.
struct Report {
  IMAPI_FORMAT2_DATA_WRITE_ACTION action;
  LONG start_lba, sector_count, last_written_lba;
  LONG elapsed, remaining, total;
  winapi::clock::Ticks at;  // the port clock when it came
};

// A sink that answers only IUnknown and IDispatch, as a script's does, and
// reads the progress object through its IDispatch by name.
class DispatchOnlySink final : public winapi::ComObject<IDispatch, IID_IDispatch> {
 public:
  std::vector<Report> reports;
  // Called with each report and the writer, after it is recorded.
  std::function<void(const Report&, IDispatch* writer)> on_update;
  // Update calls that were not DISPID 0x200 with two VT_DISPATCH arguments.
  int malformed = 0;

  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID,
                             DISPID*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags,
                      DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                      UINT* arg_error) override;

 private:
  std::mutex mutex_;
};

class Imapi2Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A DVD-R writer at E: with a blank medium whose image is in dir_.
  optical::DriveDescription Dvd(wchar_t letter = L'E') const;
  void Install(const std::vector<optical::DriveDescription>& drives);

  ComPtr<IDiscMaster2> Master();
  // A recorder bound to drive `index` of the disc master.
  ComPtr<IDiscRecorder2> Recorder(LONG index = 0);
  // A format object with that recorder and the client name set.
  ComPtr<IDiscFormat2Data> Format(IDiscRecorder2* recorder);
  // Advises `sink` on the format's DDiscFormat2DataEvents point.
  DWORD Advise(IDiscFormat2Data* format, IUnknown* sink);

  zztest::TempDir dir_;
};

std::vector<LONG> Longs(SAFEARRAY* array);  // destroys the array
std::vector<std::wstring> Texts(SAFEARRAY* array);  // destroys the array
std::wstring Take(BSTR text);  // frees the text

}  // namespace zzimapi2

#endif  // ZARAZOD_TESTS_UNIT_WINAPI_IMAPI2_IMAPI2_FIXTURE_H_
