// The image builder as a command for iso_build_bench.sh, which times it
// against its peers on the same trees:
//
//   iso_build_bench SOURCE_DIR TARGET_ISO
//
// builds TARGET_ISO from the contents of SOURCE_DIR (POSIX paths) exactly as
// the burn job does, and exits 0 on success. Without arguments it only says
// where the figures come from, so that running every benchmark stays cheap.
#include <stdio.h>

#include <string>

#include <winapi/path.h>

#include "iso/qviso.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    printf("iso_build_bench: the image-build figures come from iso_build_bench.sh\n");
    return argc == 1 ? 0 : 2;
  }
  const std::wstring source = winapi::PosixToWindowsPath(argv[1]);
  const std::wstring target = winapi::PosixToWindowsPath(argv[2]);
  qviso::IQVIso* builder = qviso::CreateIsoBuilder(1, nullptr, nullptr);
  if (builder == nullptr) return 1;
  HRESULT hr = builder->AddPath(source, L"\\");
  if (hr >= 0) hr = builder->RegisterVolumeName(L"BENCH");
  if (hr >= 0) hr = builder->BuildIso(target, L"");
  builder->Release();
  if (hr < 0) fprintf(stderr, "iso_build_bench: build failed, 0x%08x\n", static_cast<unsigned>(hr));
  return hr < 0 ? 1 : 0;
}
