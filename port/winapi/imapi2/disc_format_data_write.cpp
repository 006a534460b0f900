// The data writer's Write: the stream, block by block, into a write session
// of the drive, with progress to the connected sinks.

#include "disc_format_data.h"

#include <algorithm>

#include <winapi/clock.h>
#include <winapi/native_file.h>
#include <winapi/optical/profiles.h>
#include <winapi/optical/device.h>

#include "drive_results.h"

namespace winapi {
namespace imapi2 {
namespace {

using optical::DriveResult;
using optical::kSectorSize;

// Large enough that the drive's file writes stay efficient, small enough
// that a cancel takes effect soon.
constexpr uint64_t kMaxBlockSectors = 2048;
// Pieces of a file shorter than this are read with the bytes around them:
// a copy call of its own would cost more than it saves.
constexpr uint64_t kMinimumCopy = 128u << 10;

LONG Seconds(clock::Ticks ticks) {
  return static_cast<LONG>(ticks / clock::kTicksPerSecond);
}

// Sectors per block: at most 1 % of the stream and at most one second's
// worth at the drive's speed, so that a report after every block keeps
// both promises.
uint64_t BlockSectors(uint64_t sectors, uint64_t speed) {
  uint64_t block = std::clamp<uint64_t>(sectors / 100, 1, kMaxBlockSectors);
  if (speed > 0) block = std::min(block, std::max<uint64_t>(speed, 1));
  return block;
}

// Reads up to `size` bytes, as many Reads as it takes; fewer only at the
// stream's end.
HRESULT ReadFully(IStream* stream, unsigned char* buffer, ULONG size,
                  ULONG* got) {
  *got = 0;
  while (*got < size) {
    ULONG chunk = 0;
    const HRESULT hr = stream->Read(buffer + *got, size - *got, &chunk);
    if (FAILED(hr)) return hr;
    if (chunk == 0) break;
    *got += chunk;
  }
  return S_OK;
}

// A stream of ours over a POSIX file, whose blocks the drive can then take
// straight from the file: the descriptor, or -1. `keep` holds the interface
// (and so the descriptor) for the write's length.
int NativeSource(IStream* stream, ComPtr<INativeFileStream>* keep) {
  if (FAILED(stream->QueryInterface(IID_INativeFileStream,
                                    keep->GetVoidAddressOf()))) {
    return -1;
  }
  return (*keep)->NativeReadDescriptor();
}

// Where a block of a stream laid out over files (an image built on the fly)
// lies wholly in one of them: its descriptor, with the file's offset in
// *file_offset; -1 when the block is to be read.
int BlockInOneFile(INativeExtentStream* extents, uint64_t offset, uint64_t size,
                   uint64_t* file_offset) {
  if (extents == nullptr) return -1;
  ULONGLONG length = size;
  ULONGLONG in_file = 0;
  const int fd = extents->NativeExtent(offset, &length, &in_file);
  if (fd < 0 || length != size) return -1;
  *file_offset = in_file;
  return fd;
}

// The thread's error object after a failed Write: the drive's words, or
// none, so that no earlier failure's words pass for this one's.
void LeaveErrorInfo(const std::string& words) {
  ComPtr<IErrorInfo> info;
  if (!words.empty()) {
    std::wstring text(words.size(), L'\0');
    const int length = MultiByteToWideChar(
        CP_UTF8, 0, words.data(), static_cast<int>(words.size()), &text[0],
        static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    ComPtr<ICreateErrorInfo> made;
    if (!text.empty() && SUCCEEDED(CreateErrorInfo(made.GetAddressOf()))) {
      made->SetGUID(IID_IDiscFormat2Data);
      made->SetSource(const_cast<LPOLESTR>(L"IMAPI2.MsftDiscFormat2Data"));
      made->SetDescription(&text[0]);
      made.As(IID_IErrorInfo, &info);
    }
  }
  SetErrorInfo(0, info.Get());
}

}  // namespace

STDMETHODIMP DiscFormatData::Write(IStream* data) {
  if (data == nullptr) return E_POINTER;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (writing_) return E_IMAPI_DF2DATA_WRITE_IN_PROGRESS;
    writing_ = true;
    cancel_requested_ = false;
  }
  std::string words;
  const HRESULT hr = WriteStream(data, &words);
  if (FAILED(hr)) LeaveErrorInfo(words);
  std::lock_guard<std::mutex> hold(mutex_);
  writing_ = false;
  cancel_requested_ = false;
  return hr;
}

void DiscFormatData::Report(const WriteProgress& progress) {
  ComPtr<IDispatch> args;
  if (FAILED(CreateDataEventArgs(progress, args.GetAddressOf()))) return;
  // Automation passes arguments last first: rgvarg[0] is the progress
  // object, rgvarg[1] this writer.
  VARIANTARG argv[2];
  VariantInit(&argv[0]);
  VariantInit(&argv[1]);
  argv[0].vt = VT_DISPATCH;
  argv[0].pdispVal = args.Get();
  argv[1].vt = VT_DISPATCH;
  argv[1].pdispVal = static_cast<IDiscFormat2Data*>(this);
  DISPPARAMS params = {argv, nullptr, 2, 0};
  // A failing sink does not stop the write: the burn is under way whatever
  // a listener thinks of it.
  events_.FireDispatch(DISPID_DDISCFORMAT2DATAEVENTS_UPDATE, &params);
}

HRESULT DiscFormatData::WriteStream(IStream* data, std::string* words) {
  HRESULT hr;
  std::shared_ptr<optical::Device> drive = RecorderDrive(&hr);
  if (!drive) return hr;
  bool overwrite;
  bool close;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (client_name_.empty()) return E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID;
    overwrite = force_overwrite_;
    close = force_media_to_be_closed_;
  }
  STATSTG stat;
  if (FAILED(data->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart == 0) {
    return E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED;
  }
  const uint64_t size = stat.cbSize.QuadPart;
  const uint64_t sectors = (size + kSectorSize - 1) / kSectorSize;
  if (sectors > 0x7FFFFFFF) {
    return E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA;
  }
  // The session takes the stream from its first byte; a stream that cannot
  // seek is read from where it stands.
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER origin;
  origin.QuadPart = 0;
  const bool at_start = SUCCEEDED(data->Seek(zero, STREAM_SEEK_SET, &origin));
  // Blocks are copied from the file only where the stream's position is
  // known, so that a Read after them goes on where they stopped.
  ComPtr<INativeFileStream> native;
  const int source_fd = at_start ? NativeSource(data, &native) : -1;
  ComPtr<INativeExtentStream> extents;
  if (at_start && source_fd < 0 &&
      FAILED(data->QueryInterface(IID_INativeExtentStream,
                                  extents.GetVoidAddressOf()))) {
    extents = nullptr;
  }

  const clock::Ticks started = clock::Now();
  WriteProgress progress;
  progress.sector_count = static_cast<LONG>(sectors);
  auto report = [&](IMAPI_FORMAT2_DATA_WRITE_ACTION action) {
    progress.action = action;
    progress.elapsed_time = Seconds(clock::Now() - started);
    progress.total_time = progress.elapsed_time + progress.remaining_time;
    Report(progress);
  };

  report(IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA);
  const optical::MediumInfo medium = drive->Medium();
  std::unique_ptr<optical::DeviceSession> session;
  // Whichever way the write fails from here, the drive may have said why.
  struct Words {
    std::string* out;
    const std::unique_ptr<optical::DeviceSession>& session;
    ~Words() {
      if (session) *out = session->failure_text();
    }
  } failure_words{words, session};
  optical::WriteOptions options;
  options.overwrite = overwrite;
  options.close = close;
  const DriveResult begun = drive->BeginWrite(sectors, options, &session);
  // This object is not writing (Write checked), so the session is another
  // client's.
  if (begun == DriveResult::kSessionActive) return E_IMAPI_RECORDER_LOCKED;
  if (begun != DriveResult::kOk) {
    *words = drive->refusal_text();
    return FromDriveResult(begun);
  }

  // A blank medium of the kinds rewritten in place is formatted before its
  // first use.
  if (medium.state == optical::MediumState::kBlank &&
      optical::IsOverwriteOnlyProfile(medium.profile)) {
    report(IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA);
  }
  report(IMAPI_FORMAT2_DATA_WRITE_ACTION_INITIALIZING_HARDWARE);
  report(IMAPI_FORMAT2_DATA_WRITE_ACTION_CALIBRATING_POWER);

  const uint64_t speed = drive->speed();
  const uint64_t block_bytes = BlockSectors(sectors, speed) * kSectorSize;
  progress.total_system_buffer = static_cast<LONG>(block_bytes);

  const clock::Ticks writing_started = clock::Now();
  uint64_t written = 0;
  uint64_t read_bytes = 0;
  auto report_writing = [&]() {
    // A device that buffers lags behind what it was handed; the report after
    // the last block is at 100 % all the same, as the finalization that
    // follows waits for the rest.
    const uint64_t landed =
        written == sectors ? written
                           : std::min(session->sectors_on_medium(), written);
    const uint64_t left = sectors - landed;
    if (speed > 0) {
      progress.remaining_time = static_cast<LONG>((left + speed - 1) / speed);
    } else {
      const clock::Ticks spent = clock::Now() - writing_started;
      progress.remaining_time =
          landed > 0 ? Seconds(static_cast<clock::Ticks>(
                           static_cast<double>(spent) * left / landed))
                     : 0;
    }
    progress.last_written_lba = static_cast<LONG>(landed);
    progress.last_read_lba =
        static_cast<LONG>((read_bytes + kSectorSize - 1) / kSectorSize);
    progress.used_system_buffer = 0;
    report(IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA);
  };
  report_writing();

  while (written < sectors) {
    if (cancel_requested_) {
      session->Abort();
      return E_IMAPI_REQUEST_CANCELLED;
    }
    const uint64_t want =
        std::min<uint64_t>(block_bytes, size - written * kSectorSize);
    DriveResult put;
    uint64_t block_offset = origin.QuadPart + read_bytes;
    int block_fd = source_fd;
    if (extents) {
      block_fd = BlockInOneFile(extents.Get(), block_offset, want, &block_offset);
    }
    if (session->WriteFrom(block_fd, block_offset, static_cast<size_t>(want),
                           &put)) {
      read_bytes += want;
      LARGE_INTEGER next;
      next.QuadPart = static_cast<LONGLONG>(origin.QuadPart + read_bytes);
      hr = data->Seek(next, STREAM_SEEK_SET, nullptr);
      if (FAILED(hr)) {
        if (!session->ended()) session->Abort();
        return hr;
      }
    } else {
      HRESULT read = S_OK;
      auto fill = [&](void* piece, size_t n) {
        ULONG got = 0;
        read = ReadFully(data, static_cast<unsigned char*>(piece),
                         static_cast<ULONG>(n), &got);
        read_bytes += got;
        return SUCCEEDED(read) && got == n;
      };
      // Within a block that is not all one file's, the large pieces of
      // files still go by copy.
      optical::WriteSession::BlockFiles files;
      files.find = [&](size_t left, uint64_t* offset, size_t* n) {
        ULONGLONG length = left;
        ULONGLONG in_file = 0;
        const int fd = extents->NativeExtent(origin.QuadPart + read_bytes,
                                             &length, &in_file);
        if (fd < 0 || length < kMinimumCopy) return -1;
        *offset = in_file;
        *n = static_cast<size_t>(length);
        return fd;
      };
      files.skip = [&](size_t n) {
        read_bytes += n;
        LARGE_INTEGER next;
        next.QuadPart = static_cast<LONGLONG>(origin.QuadPart + read_bytes);
        read = data->Seek(next, STREAM_SEEK_SET, nullptr);
        return SUCCEEDED(read);
      };
      if (!session->WriteFilled(static_cast<size_t>(want), fill, &put,
                                extents ? &files : nullptr)) {
        session->Abort();
        // A stream that promised more than it gave: the drive would run dry
        // in mid-session, as a real one does on a buffer underrun.
        return FAILED(read) ? read : E_IMAPI_LOSS_OF_STREAMING;
      }
    }
    if (put != DriveResult::kOk) {
      const DWORD io_error = session->io_error();
      if (!session->ended()) session->Abort();
      return FromDriveResult(put, io_error);
    }
    written = session->sectors_written();
    report_writing();
  }

  // A cancel that came with the last block still counts: the user asked
  // for no finished disc, so the session is not closed.
  if (cancel_requested_) {
    session->Abort();
    return E_IMAPI_REQUEST_CANCELLED;
  }
  progress.remaining_time = 0;
  report(IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION);
  const DriveResult finished = session->Finish(close);
  if (finished != DriveResult::kOk) {
    return FromDriveResult(finished, session->io_error());
  }
  report(IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED);
  return S_OK;
}

}  // namespace imapi2
}  // namespace winapi
