// The two ways a burn job writes a file set, as commands for
// onthefly_bench.sh, which times them and measures their memory:
//
//   onthefly_bench fly   SOURCE_DIR DRIVE_DIR   burn on the fly
//   onthefly_bench image SOURCE_DIR DRIVE_DIR   build DRIVE_DIR/Image.iso,
//                                              then write that file
//   onthefly_bench idle  SOURCE_DIR DRIVE_DIR   everything but the burn
//                                              (the memory baseline)
//
// Each burns SOURCE_DIR (a POSIX folder, into the disc's root) to an
// unthrottled emulated BD-R whose medium image is DRIVE_DIR/E.iso, and
// exits 0 on success. Without arguments it only says where the figures
// come from, so that running every benchmark stays cheap.
#include <stdio.h>
#include <string.h>

#include <objbase.h>

#include <string>

#include <winapi/optical/machine.h>
#include <winapi/path.h>

#include "core/qvimapimanager.h"
#include "imapi/qvimapiwriter.h"
#include "iso/qviso.h"

namespace {

namespace optical = winapi::optical;

// The image-file write wants a receiver for its progress; nobody looks.
class QuietCallBack : public qvlib::CQVWriterCallBack {
 public:
  int OnEvent(int, qvlib::WriterEventInfo*) override { return 0; }
};

int Fail(const char* what, HRESULT hr) {
  fprintf(stderr, "onthefly_bench: %s failed, 0x%08x\n", what, static_cast<unsigned>(hr));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    printf("onthefly_bench: the on-the-fly figures come from onthefly_bench.sh\n");
    return argc == 1 ? 0 : 2;
  }
  const std::string mode = argv[1];
  const std::wstring source = winapi::PosixToWindowsPath(argv[2]);
  const std::string drive_dir = argv[3];

  optical::DriveDescription drive = optical::DescribeDrive(L'E', drive_dir);
  drive.medium = optical::kProfileBdRSequential;
  if (!optical::Machine::Get().Install({drive})) return Fail("installing the drive", E_FAIL);
  qvlib::CQVIMAPIManager manager;
  HRESULT hr = manager.CreateManager();
  if (hr >= 0) hr = manager.Create();
  if (hr < 0 || manager.m_writers.empty()) return Fail("detecting the drive", hr);
  auto* writer = static_cast<qvlib::CQVIMAPIWriter*>(manager.m_writers[0]);
  QuietCallBack callback;
  writer->m_pCallBack = &callback;

  if (mode == "fly") {
    hr = writer->DoBurnOnTheFly({source}, {L"\\"}, L"", L"BENCH");
    if (hr < 0) return Fail("the on-the-fly burn", hr);
  } else if (mode == "image") {
    const std::wstring iso = winapi::PosixToWindowsPath(drive_dir + "/Image.iso");
    qviso::IQVIso* builder = qviso::CreateIsoBuilder(1, nullptr, nullptr);
    if (builder == nullptr) return Fail("making the builder", E_FAIL);
    hr = builder->AddPath(source, L"\\");
    if (hr >= 0) hr = builder->RegisterVolumeName(L"BENCH");
    if (hr >= 0) hr = builder->BuildIso(iso, L"");
    builder->Release();
    if (hr < 0) return Fail("the image build", hr);
    hr = writer->DoBurnISOImage(iso.c_str(), true);
    if (hr < 0) return Fail("the image write", hr);
  } else if (mode != "idle") {
    fprintf(stderr, "onthefly_bench: unknown mode %s\n", mode.c_str());
    return 2;
  }
  manager.Release();
  return 0;
}
