// The progress object a data write hands to its sinks' Update: one fixed
// snapshot of the write per report (IDiscFormat2DataEventArgs and its base
// IWriteEngine2EventArgs), so a sink that keeps it sees what it was told.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2_DATA_EVENT_ARGS_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2_DATA_EVENT_ARGS_H_

#include <imapi2.h>

namespace winapi {
namespace imapi2 {

struct WriteProgress {
  IMAPI_FORMAT2_DATA_WRITE_ACTION action =
      IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA;
  // Sectors of the session: its first address and its length.
  LONG start_lba = 0;
  LONG sector_count = 0;
  // The address after the last sector read from the stream and after the
  // last one written: (last_written_lba - start_lba) sectors are on the
  // medium, so a sink's percentage reaches 100 with the last block.
  LONG last_read_lba = 0;
  LONG last_written_lba = 0;
  // Bytes of the write's buffer and how many of them hold data not yet
  // written.
  LONG total_system_buffer = 0;
  LONG used_system_buffer = 0;
  // Seconds of the port clock since Write began, and the estimate of what
  // is left and of the whole.
  LONG elapsed_time = 0;
  LONG remaining_time = 0;
  LONG total_time = 0;
};

// A new progress object (one reference, the caller's) as its IDispatch.
HRESULT CreateDataEventArgs(const WriteProgress& progress, IDispatch** out);

}  // namespace imapi2
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_DATA_EVENT_ARGS_H_
