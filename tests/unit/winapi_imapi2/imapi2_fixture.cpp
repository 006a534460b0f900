/*
 * Puts each disc recording test on a virtual clock with a machine free of drives, and supplies the
 * helpers that create, bind and listen to the COM objects. Install fills the machine from
 * descriptions, Recorder binds a recorder to a drive through the id the disc master lists, and
 * Format attaches that recorder to a writer. DispatchOnlySink turns each well-formed Update of a
 * writer into a Report. The clock, the drives and the environment variable belong to the whole
 * process, so they are reset both before and after a test.
 */
#include "imapi2_fixture.h"

#include <winapi/optical/devices.h>

#include <string.h>

namespace zzimapi2 {

// The bytes a PatternStream of this size delivers in full, for comparison with a written image.
// Byte 2048, for example, is 1 * 13 + 2048 % 251 = 13 + 40 = 53.
std::string Pattern(uint64_t size) {
  std::string data(size, '\0');
  for (uint64_t i = 0; i < size; ++i) data[i] = PatternByte(i);
  return data;
}

STDMETHODIMP PatternStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  // Cleared first, so a failing read reports no bytes.
  if (pcbRead) *pcbRead = 0;
  // With size_ 4096 and short_by 96 the data stops at 4000 while Stat still says 4096. short_by
  // must not exceed size_, as the unsigned subtraction would wrap.
  const uint64_t end = size_ - short_by;
  // Judged by the bytes asked for, and refused whole. With fail_at 3000 and reads of 2048, the
  // first succeeds, and the second would reach 4096, so it fails and leaves the position at 2048.
  if (position_ + cb > fail_at) return failure;
  // Seek may have moved past the end, where end - position_ would wrap; such a read yields zero
  // bytes and, like any short read here, still returns S_OK.
  const uint64_t n = position_ >= end ? 0 : std::min<uint64_t>(cb, end - position_);
  char* out = static_cast<char*>(pv);
  for (uint64_t i = 0; i < n; ++i) out[i] = PatternByte(position_ + i);
  position_ += n;
  if (pcbRead) *pcbRead = static_cast<ULONG>(n);
  return S_OK;
}

STDMETHODIMP PatternStream::Seek(LARGE_INTEGER move, DWORD origin,
                                 ULARGE_INTEGER* position) {
  // Any origin other than SET or CUR counts from the end, and that end is the full size_, not the
  // one reduced by short_by.
  int64_t base = origin == STREAM_SEEK_SET ? 0
                 : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(position_)
                                             : static_cast<int64_t>(size_);
  // A target before the start is refused and the position stays as it was; a target past the end
  // is accepted.
  if (base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<uint64_t>(base + move.QuadPart);
  if (position) position->QuadPart = position_;
  return S_OK;
}

STDMETHODIMP PatternStream::Stat(STATSTG* stat, DWORD) {
  // Zeroing also leaves the name pointer null, so a caller has no name to free.
  memset(stat, 0, sizeof *stat);
  stat->type = STGTY_STREAM;
  stat->cbSize.QuadPart = size_;
  return S_OK;
}

namespace {

// A property of the progress object, read as a script reads it.
LONG GetByName(IDispatch* object, const wchar_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID dispid = 0;
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), S_OK)
      << zztest::Utf8(name);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(object->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                           &value, nullptr, nullptr),
            S_OK)
      << zztest::Utf8(name);
  EXPECT_EQ(value.vt, VT_I4) << zztest::Utf8(name);
  return value.lVal;
}

}  // namespace

// Arguments arrive last to first: rgvarg[1] is the writer and rgvarg[0] the progress object. A
// call of any other shape is counted and refused without a report.
STDMETHODIMP DispatchOnlySink::Invoke(DISPID dispid, REFIID, LCID, WORD,
                                      DISPPARAMS* params, VARIANT*,
                                      EXCEPINFO*, UINT*) {
  if (dispid != DISPID_DDISCFORMAT2DATAEVENTS_UPDATE || params == nullptr ||
      params->cArgs != 2 || params->rgvarg[0].vt != VT_DISPATCH ||
      params->rgvarg[1].vt != VT_DISPATCH) {
    ++malformed;
    return DISP_E_MEMBERNOTFOUND;
  }
  // Both pointers are borrowed from the caller for the length of this call, so neither is released
  // here.
  IDispatch* progress = params->rgvarg[0].pdispVal;
  IDispatch* writer = params->rgvarg[1].pdispVal;
  Report report;
  report.action = static_cast<IMAPI_FORMAT2_DATA_WRITE_ACTION>(
      GetByName(progress, L"CurrentAction"));
  report.start_lba = GetByName(progress, L"StartLba");
  report.sector_count = GetByName(progress, L"SectorCount");
  report.last_written_lba = GetByName(progress, L"LastWrittenLba");
  report.elapsed = GetByName(progress, L"ElapsedTime");
  report.remaining = GetByName(progress, L"RemainingTime");
  report.total = GetByName(progress, L"TotalTime");
  report.at = winapi::clock::Now();
  {
    // The lock covers only the append. on_update runs outside it, so a callback that makes the
    // writer report again does not deadlock on this mutex.
    std::lock_guard<std::mutex> hold(mutex_);
    reports.push_back(report);
  }
  if (on_update) on_update(report, writer);
  return S_OK;
}

void Imapi2Test::SetUp() {
  winapi::clock::UseVirtualTime(winapi::clock::FromUnixSeconds(1700000000));
  // A drives file named in the surrounding environment would otherwise bring its own drives into
  // the tests.
  unsetenv(optical::kDrivesEnvironmentVariable);
  optical::Machine::Get().Clear();
  optical::ClearRealDevices();
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
}

// Takes COM down before the drives it worked on and returns to real time last. The variable is
// unset again because a test may have set it.
void Imapi2Test::TearDown() {
  CoUninitialize();
  optical::Machine::Get().Clear();
  optical::ClearRealDevices();
  unsetenv(optical::kDrivesEnvironmentVariable);
  winapi::clock::UseRealTime();
}

optical::DriveDescription Imapi2Test::Dvd(wchar_t letter) const {
  optical::DriveDescription drive = optical::DescribeDrive(letter, dir_.path());
  drive.medium = optical::kProfileDvdDashRecordable;
  return drive;
}

void Imapi2Test::Install(const std::vector<optical::DriveDescription>& drives) {
  optical::DrivesFileError error;
  // A failed ASSERT leaves only this function; the calling test is marked as failed but runs on.
  ASSERT_TRUE(optical::Machine::Get().Install(drives, &error))
      << zztest::Utf8(error.message);
}

ComPtr<IDiscMaster2> Imapi2Test::Master() {
  ComPtr<IDiscMaster2> master;
  EXPECT_EQ(CoCreateInstance(CLSID_MsftDiscMaster2, nullptr, CLSCTX_ALL,
                             IID_IDiscMaster2, master.GetVoidAddressOf()),
            S_OK);
  return master;
}

// `index` counts in the disc master's order, which follows drive letters and not the order given
// to Install. Without a master the result is a null pointer.
ComPtr<IDiscRecorder2> Imapi2Test::Recorder(LONG index) {
  ComPtr<IDiscMaster2> master = Master();
  ComPtr<IDiscRecorder2> recorder;
  if (!master) return recorder;
  BSTR id = nullptr;
  EXPECT_EQ(master->get_Item(index, &id), S_OK);
  EXPECT_EQ(CoCreateInstance(CLSID_MsftDiscRecorder2, nullptr, CLSCTX_ALL,
                             IID_IDiscRecorder2, recorder.GetVoidAddressOf()),
            S_OK);
  if (recorder) {
    EXPECT_EQ(recorder->InitializeDiscRecorder(id), S_OK);
  }
  // Also reached when get_Item failed, where `id` is still null, which SysFreeString accepts.
  SysFreeString(id);
  return recorder;
}

ComPtr<IDiscFormat2Data> Imapi2Test::Format(IDiscRecorder2* recorder) {
  ComPtr<IDiscFormat2Data> format;
  EXPECT_EQ(CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_ALL,
                             IID_IDiscFormat2Data, format.GetVoidAddressOf()),
            S_OK);
  if (!format) return format;
  EXPECT_EQ(format->put_Recorder(recorder), S_OK);
  BSTR name = SysAllocString(L"ZARAZOD");
  EXPECT_EQ(format->put_ClientName(name), S_OK);
  SysFreeString(name);
  return format;
}

DWORD Imapi2Test::Advise(IDiscFormat2Data* format, IUnknown* sink) {
  ComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(format->QueryInterface(IID_IConnectionPointContainer,
                                   container.GetVoidAddressOf()),
            S_OK);
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(IID_DDiscFormat2DataEvents,
                                           point.GetAddressOf()),
            S_OK);
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
  return cookie;
}

namespace {

// The elements of a VARIANT array, each of type `vt`, as `value` reads
// them; the array is destroyed.
template <class T, class Value>
std::vector<T> Elements(SAFEARRAY* array, VARTYPE vt, Value value_of) {
  std::vector<T> values;
  // A null array and an empty one both give an empty vector; a test that must tell them apart
  // checks the pointer first.
  if (array == nullptr) return values;
  // These defaults make the loop run zero times if the bounds cannot be read.
  LONG low = 0, high = -1;
  SafeArrayGetLBound(array, 1, &low);
  SafeArrayGetUBound(array, 1, &high);
  for (LONG i = low; i <= high; ++i) {
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(SafeArrayGetElement(array, &i, &value), S_OK);
    EXPECT_EQ(value.vt, vt);
    values.push_back(value_of(value));
    // Frees the element's own copy, so `value_of` must return something that does not point into
    // the VARIANT.
    VariantClear(&value);
  }
  SafeArrayDestroy(array);
  return values;
}

}  // namespace

std::vector<LONG> Longs(SAFEARRAY* array) {
  return Elements<LONG>(array, VT_I4, [](const VARIANT& v) { return v.lVal; });
}

std::vector<std::wstring> Texts(SAFEARRAY* array) {
  return Elements<std::wstring>(array, VT_BSTR, [](const VARIANT& v) {
    return std::wstring(v.bstrVal ? v.bstrVal : L"");
  });
}

std::wstring Take(BSTR text) {
  std::wstring value = text ? text : L"";
  SysFreeString(text);
  return value;
}

}  // namespace zzimapi2
