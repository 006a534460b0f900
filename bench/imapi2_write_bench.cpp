// The data writer as a command for imapi2_write_bench.sh, which times it
// against cp on the same file:
//
//   imapi2_write_bench SOURCE_FILE WORK_DIR
//
// burns SOURCE_FILE (a POSIX path) to a blank DVD-R in an unthrottled
// emulated drive whose medium image is WORK_DIR/E.iso, through a file
// stream and MsftDiscFormat2Data::Write as the library does, and exits 0 on
// success. Without arguments it only says where the figures come from, so
// that running every benchmark stays cheap.
#include <stdio.h>

#include <objbase.h>
#include <imapi2.h>
#include <shlwapi.h>

#include <string>

#include <winapi/com_ptr.h>
#include <winapi/optical/machine.h>
#include <winapi/path.h>

namespace {

HRESULT Burn(const std::wstring& source) {
  winapi::ComPtr<IDiscMaster2> master;
  HRESULT hr = CoCreateInstance(CLSID_MsftDiscMaster2, nullptr, CLSCTX_ALL,
                                IID_IDiscMaster2, master.GetVoidAddressOf());
  if (FAILED(hr)) return hr;
  BSTR id = nullptr;
  hr = master->get_Item(0, &id);
  if (FAILED(hr)) return hr;
  winapi::ComPtr<IDiscRecorder2> recorder;
  hr = CoCreateInstance(CLSID_MsftDiscRecorder2, nullptr, CLSCTX_ALL,
                        IID_IDiscRecorder2, recorder.GetVoidAddressOf());
  if (SUCCEEDED(hr)) hr = recorder->InitializeDiscRecorder(id);
  SysFreeString(id);
  if (FAILED(hr)) return hr;
  winapi::ComPtr<IDiscFormat2Data> format;
  hr = CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_ALL,
                        IID_IDiscFormat2Data, format.GetVoidAddressOf());
  if (FAILED(hr)) return hr;
  BSTR client = SysAllocString(L"ZARAZOD");
  hr = format->put_Recorder(recorder.Get());
  if (SUCCEEDED(hr)) hr = format->put_ClientName(client);
  SysFreeString(client);
  if (SUCCEEDED(hr)) hr = format->put_ForceMediaToBeClosed(VARIANT_TRUE);
  if (FAILED(hr)) return hr;
  winapi::ComPtr<IStream> stream;
  hr = SHCreateStreamOnFileEx(source.c_str(), STGM_READ | STGM_SHARE_DENY_NONE,
                              FILE_ATTRIBUTE_NORMAL, FALSE, nullptr,
                              stream.GetAddressOf());
  if (FAILED(hr)) return hr;
  return format->Write(stream.Get());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    printf("imapi2_write_bench: the write figures come from imapi2_write_bench.sh\n");
    return argc == 1 ? 0 : 2;
  }
  winapi::optical::DriveDescription drive =
      winapi::optical::DescribeDrive(L'E', argv[2]);
  drive.medium = winapi::optical::kProfileDvdDashRecordable;
  winapi::optical::DrivesFileError error;
  if (!winapi::optical::Machine::Get().Install({drive}, &error)) {
    fprintf(stderr, "imapi2_write_bench: no drive\n");
    return 1;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const HRESULT hr = Burn(winapi::PosixToWindowsPath(argv[1]));
  CoUninitialize();
  if (FAILED(hr)) {
    fprintf(stderr, "imapi2_write_bench: write failed, 0x%08x\n",
            static_cast<unsigned>(hr));
  }
  return FAILED(hr) ? 1 : 0;
}
