#include "writer_fixture.h"

#include <stdlib.h>

#include <objbase.h>

#include "fakes.h"

namespace zzwriter {

SAFEARRAY* MakeProfileArray(const std::vector<ProfileElement>& elements) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0,
                                           static_cast<ULONG>(elements.size()));
  for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
    VARIANT value;
    VariantInit(&value);
    const ProfileElement& element = elements[i];
    if (element.type == VT_BSTR) {
      value.vt = VT_BSTR;
      value.bstrVal = SysAllocString(std::to_wstring(element.value).c_str());
    } else {
      value.vt = element.type;
      value.lVal = element.value;
    }
    SafeArrayPutElement(array, &i, &value);
    VariantClear(&value);
  }
  return array;
}

STDMETHODIMP FakeRecorder::get_VolumePathNames(SAFEARRAY** value) {
  SAFEARRAY* array = SafeArrayCreateVector(
      VT_VARIANT, 0, static_cast<ULONG>(volume_paths.size()));
  for (LONG i = 0; i < static_cast<LONG>(volume_paths.size()); ++i) {
    VARIANT path;
    VariantInit(&path);
    path.vt = VT_BSTR;
    path.bstrVal = SysAllocString(volume_paths[i].c_str());
    SafeArrayPutElement(array, &i, &path);
    VariantClear(&path);
  }
  *value = array;
  return S_OK;
}

int RecordingCallBack::OnEvent(int nEvent, qvlib::WriterEventInfo* pInfo) {
  events.push_back({nEvent, *pInfo});
  if (hook) hook(events.back());
  return 0;
}

std::vector<std::string> RecordingCallBack::Codes(
    const std::vector<int>& only) const {
  std::vector<std::string> codes;
  for (const Event& event : events) {
    bool wanted = only.empty();
    for (int code : only) wanted = wanted || code == event.code;
    if (wanted) {
      codes.push_back(std::to_string(event.code) + "/" +
                      std::to_string(event.info.nStatus));
    }
  }
  return codes;
}

void WriterTest::SetUp() {
  winapi::clock::UseVirtualTime(winapi::clock::FromUnixSeconds(1700000000));
  start_ = winapi::clock::Now();
  unsetenv(optical::kDrivesEnvironmentVariable);
  optical::Machine::Get().Clear();
}

void WriterTest::TearDown() {
  manager_.Release();
  optical::Machine::Get().Clear();
  winapi::clock::UseRealTime();
}

optical::DriveDescription WriterTest::Drive(wchar_t letter) const {
  optical::DriveDescription drive = optical::DescribeDrive(letter, dir_.path());
  drive.medium = optical::kProfileDvdDashRecordable;
  return drive;
}

void WriterTest::Detect(const std::vector<optical::DriveDescription>& drives) {
  optical::DrivesFileError error;
  ASSERT_TRUE(optical::Machine::Get().Install(drives, &error))
      << zztest::Utf8(error.message);
  ASSERT_EQ(S_OK, manager_.CreateManager());
  ASSERT_EQ(S_OK, manager_.Create());
}

qvlib::CQVIMAPIWriter* WriterTest::Writer(size_t index) {
  if (index >= manager_.m_writers.size()) {
    ADD_FAILURE() << "no writer " << index;
    return nullptr;
  }
  auto* writer = static_cast<qvlib::CQVIMAPIWriter*>(manager_.m_writers[index]);
  writer->m_pCallBack = &callback_;
  return writer;
}

std::shared_ptr<optical::Drive> WriterTest::DriveAt(wchar_t letter) const {
  return optical::Machine::Get().FindByLetter(letter);
}

winapi::clock::Ticks WriterTest::Elapsed() const {
  return winapi::clock::Now() - start_;
}

}  // namespace zzwriter
