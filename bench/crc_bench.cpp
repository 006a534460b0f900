// The check-value helper and the verifier as commands for crc_bench.sh,
// which times them against cksum and cat on the same files:
//
//   crc_bench sum FILE...           GetFileCRC of each file (POSIX paths)
//   crc_bench image SOURCE_DIR ISO  burns SOURCE_DIR's contents into ISO
//                                   (the image builder, destination \)
//   crc_bench verify SOURCE_DIR ISO verifies the files of SOURCE_DIR
//                                   against a closed disc holding ISO in
//                                   emulated drive E
//
// Prints what it did on one line and exits 0 on success. Without arguments
// it only says where the figures come from, so that running every
// benchmark stays cheap.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <winapi/optical/drive_description.h>
#include <winapi/optical/machine.h>
#include <winapi/path.h>

#include "iso/qviso.h"
#include "verify/crchelper.h"
#include "verify/qvcrc32.h"
#include "verify/qvverif.h"

namespace {

int Sum(int count, char** files) {
  unsigned long long combined = 0;
  for (int i = 0; i < count; ++i) {
    const std::wstring path = winapi::PosixToWindowsPath(files[i]);
    combined += qvlib::CCRCHelper::GetFileCRC(path.c_str());
  }
  printf("crc_bench: %d files, kernel %s, sum of values %llx\n", count,
         qvlib::crc32::KernelName(), combined);
  return 0;
}

int Image(const char* source, const char* iso) {
  qviso::IQVIso* builder = qviso::CreateIsoBuilder(1, nullptr, nullptr);
  if (builder == nullptr) return 1;
  HRESULT hr = builder->AddPath(winapi::PosixToWindowsPath(source), L"\\");
  if (hr >= 0) hr = builder->RegisterVolumeName(L"CRCBENCH");
  if (hr >= 0) hr = builder->BuildIso(winapi::PosixToWindowsPath(iso), L"");
  builder->Release();
  if (hr < 0) fprintf(stderr, "crc_bench: build failed, 0x%08x\n", static_cast<unsigned>(hr));
  return hr < 0 ? 1 : 0;
}

int CALLBACK CountOk(int event, const wchar_t* path, int /*value*/, void* context) {
  if (event == qvlib::VERIF_EVENT_FILE_OK) ++*static_cast<int*>(context);
  if (event == qvlib::VERIF_EVENT_FILE_ERROR) {
    fprintf(stderr, "crc_bench: file error %s\n",
            path ? winapi::NameToUtf8(path).c_str() : "?");
    return 1;
  }
  return 1;
}

int Verify(const char* source, const char* iso) {
  winapi::optical::DriveDescription drive;
  drive.letter = L'E';
  drive.medium = winapi::optical::kProfileDvdDashRecordable;
  drive.capacity = 1u << 24;
  drive.state = winapi::optical::MediumState::kClosed;
  drive.image = iso;
  if (!winapi::optical::Machine::Get().Install({drive})) {
    fprintf(stderr, "crc_bench: cannot install drive E\n");
    return 1;
  }
  // The directory's contents were burned into the root: verify each entry
  // of it against "\".
  std::vector<std::wstring> sources, destinations;
  WIN32_FIND_DATAW found;
  const std::wstring dir = winapi::PosixToWindowsPath(source) + L"\\";
  HANDLE search = FindFirstFileW((dir + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 1;
  do {
    if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
    sources.push_back(dir + found.cFileName);
    destinations.push_back(L"\\");
  } while (FindNextFileW(search, &found));
  FindClose(search);
  int ok = 0;
  qvlib::CQVVerif verif;
  const HRESULT hr = verif.VerifyBurning(L'E', &CountOk, &ok, sources, destinations);
  winapi::optical::Machine::Get().Clear();
  printf("crc_bench: verified %d of %d files, 0x%08x\n", ok, verif.m_total,
         static_cast<unsigned>(hr));
  return hr == S_OK && ok == verif.m_total ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    printf("crc_bench: the check-value figures come from crc_bench.sh\n");
    return 0;
  }
  const std::string mode = argv[1];
  if (mode == "sum") return Sum(argc - 2, argv + 2);
  if (mode == "image" && argc == 4) return Image(argv[2], argv[3]);
  if (mode == "verify" && argc == 4) return Verify(argv[2], argv[3]);
  fprintf(stderr, "usage: crc_bench sum FILE... | image DIR ISO | verify DIR ISO\n");
  return 2;
}
