// CCRCHelper: the check value of a whole file that verification compares
// between a source and its copy on the disc.
//
// The file is read in blocks of 16 KiB; each block gets its own
// CRC-32/BZIP2 and the block values are added modulo 2^32. A file whose
// size is a multiple of 16 KiB ends with an empty block (value 0), and an
// empty file gives 0. Only equality of two values means anything.
#ifndef ZARAZOD_SRC_VERIFY_CRCHELPER_H_
#define ZARAZOD_SRC_VERIFY_CRCHELPER_H_

#include <windows.h>

namespace qvlib {

class CCRCHelper {
 public:
  // The block size that defines the value.
  static constexpr DWORD kBlockSize = 0x4000;
  // What a file that cannot be opened gives.
  static constexpr DWORD kUnopenable = 0xFFFFFFFF;

  CCRCHelper() = default;
  virtual ~CCRCHelper();

  // Fills the 256 entries of the byte-wise CRC table (entry 1 is the
  // polynomial 0x04C11DB7). A null table is left alone.
  static void BuildTable(DWORD* table);

  // The check value of the file at `path`, opened for reading with read
  // sharing. kUnopenable when it cannot be opened (nothing is logged). A
  // read that fails logs "::ReadFile failed, LastError:0x%x" once and ends
  // the sum with the blocks before it.
  static DWORD GetFileCRC(const wchar_t* path);

  // GetFileCRC, telling also whether the value covers the whole file: 1
  // when the file was opened and read to its end, 0 when it could not be
  // opened or a read failed (then `*crc` is what GetFileCRC gives). A
  // verifier needs this: an unreadable file must never match another one.
  static int GetFileCRCChecked(const wchar_t* path, DWORD* crc);
  // GetFileCRCChecked without the log line, for a value read ahead on
  // another thread: a failure is read again the ordinary way.
  static int GetFileCRCQuiet(const wchar_t* path, DWORD* crc);
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_VERIFY_CRCHELPER_H_
