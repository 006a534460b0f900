// A writer whose burn job, image building and verification are the base's
// own, over a back end that writes the image file straight onto an
// emulated drive, so that the real builder and the real verifier meet a
// real medium. Plus a callback that records every event.
#ifndef ZARAZOD_TESTS_UNIT_CORE_BURNJOB_JOB_WRITER_H_
#define ZARAZOD_TESTS_UNIT_CORE_BURNJOB_JOB_WRITER_H_

#include <functional>
#include <string>
#include <vector>

#include <winapi/optical/drive_description.h>
#include <zarazod/qvwriter.h>

namespace zztest {

class JobWriter : public qvlib::CQVWriter {
 public:
  // What a back-end write saw when it was called.
  struct Write {
    std::string name;  // "DoBurnISOImage" or "DoBurnOnTheFly"
    LONG operation_state;
    std::wstring path;  // the image, for DoBurnISOImage
    bool close_disc = false;
    bool image_existed = false;
    PathList sources;
    PathList destinations;
  };

  explicit JobWriter(wchar_t letter);
  ~JobWriter() override = default;

  HRESULT SupportsBurnOnTheFly() override { return on_the_fly; }
  // Copies the image file to the drive's medium, from sector 0, closing it
  // when asked; answers `write_result` instead when that is negative.
  HRESULT DoBurnISOImage(const wchar_t* path, bool closeDisc) override;
  // Only records the call and answers `write_result`.
  HRESULT DoBurnOnTheFly(const PathList& sources, const PathList& destinations,
                         const wchar_t* bootImage,
                         const wchar_t* volumeName) override;

  HRESULT on_the_fly = S_OK;
  HRESULT write_result = S_OK;
  std::vector<Write> writes;
};

// Keeps "code/status" of every event, and "code/status@state" with the
// writer's operation state when the event arrived; `hook` runs for each,
// after it was recorded (it may set the writer's m_bAbort).
class EventLog : public qvlib::CQVWriterCallBack {
 public:
  explicit EventLog(const qvlib::CQVWriter* writer) : writer_(writer) {}
  int OnEvent(int nEvent, qvlib::WriterEventInfo* pInfo) override;

  // The traces with runs of one repeated trace folded into one, for
  // sequences whose progress counts depend on the image's size.
  std::vector<std::string> Folded() const;
  int Count(const std::string& code) const;
  void Clear();

  std::vector<std::string> codes;
  std::vector<std::string> traces;
  std::vector<qvlib::WriterEventInfo> records;
  std::function<void(int code, const qvlib::WriterEventInfo& info)> hook;

 private:
  const qvlib::CQVWriter* const writer_;
};

// A blank DVD-R in drive `letter` whose data is `image` (a POSIX path).
winapi::optical::DriveDescription BlankDisc(wchar_t letter,
                                            const std::string& image);

}  // namespace zztest

#endif  // ZARAZOD_TESTS_UNIT_CORE_BURNJOB_JOB_WRITER_H_
