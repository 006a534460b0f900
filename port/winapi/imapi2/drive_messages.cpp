#include <winapi/optical/drive_messages.h>

#include <mutex>

#include <winapi/com_ptr.h>
#include <winapi/path.h>

namespace winapi {
namespace optical {
namespace {

std::mutex& SinkLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

// Never destroyed: a backend thread may still send while the process ends.
ComPtr<IDriveMessageSink>& Sink() {
  static ComPtr<IDriveMessageSink>* sink = new ComPtr<IDriveMessageSink>();
  return *sink;
}

}  // namespace

void SetDriveMessageSink(IDriveMessageSink* sink) {
  ComPtr<IDriveMessageSink> earlier;
  {
    std::lock_guard<std::mutex> hold(SinkLock());
    earlier = Sink();
    Sink() = ComPtr<IDriveMessageSink>(sink);
  }
  // The earlier sink is released outside the lock, whatever its end does.
}

void SendDriveMessage(DRIVE_MESSAGE_SEVERITY severity, const wchar_t* origin,
                      const std::wstring& drive, std::string_view text) {
  ComPtr<IDriveMessageSink> sink;
  {
    std::lock_guard<std::mutex> hold(SinkLock());
    sink = Sink();
  }
  if (!sink) return;
  const std::wstring words = TextFromUtf8(text);
  sink->OnDriveMessage(severity, origin, drive.c_str(), words.c_str());
}

}  // namespace optical
}  // namespace winapi
