// Memory probes through a pipe: the kernel copies a byte out of (write(2))
// or into (read(2)) the probed page and reports EFAULT instead of
// faulting, so an unmapped or protected page never raises a signal.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>

#include <mutex>

#include <winapi/memory.h>

namespace winapi {
namespace {

class ProbePipe {
 public:
  ProbePipe() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  }

  // Whether the byte at `address` could be copied out, and, when
  // `write_back`, copied back into place.
  bool Probe(const uint8_t* address, bool write_back) {
    std::lock_guard<std::mutex> guard(lock_);
    if (fds_[0] < 0) return false;
    ssize_t n = Retry([&] { return write(fds_[1], address, 1); });
    if (n != 1) return false;
    bool ok = true;
    if (write_back) {
      n = Retry([&] { return read(fds_[0], const_cast<uint8_t*>(address), 1); });
      ok = n == 1;
    }
    Drain();
    return ok;
  }

 private:
  template <typename Call>
  static ssize_t Retry(Call call) {
    ssize_t n;
    do {
      n = call();
    } while (n < 0 && errno == EINTR);
    return n;
  }

  // A failed read leaves the byte in the pipe; the next probe must start
  // from an empty one.
  void Drain() {
    uint8_t scratch[16];
    while (Retry([&] { return read(fds_[0], scratch, sizeof scratch); }) > 0) {
    }
  }

  std::mutex lock_;
  int fds_[2];
};

// Never destroyed: probes may run while statics are torn down at exit.
ProbePipe& Pipe() {
  static ProbePipe* pipe = new ProbePipe;
  return *pipe;
}

bool ProbeRange(const void* address, size_t size, bool writable) {
  if (!address) return false;
  if (size == 0) return true;
  uintptr_t begin = reinterpret_cast<uintptr_t>(address);
  if (size - 1 > UINTPTR_MAX - begin) return false;
  uintptr_t last = begin + (size - 1);
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  ProbePipe& pipe = Pipe();
  // The first byte, then the first byte of every following page the range
  // touches.
  for (uintptr_t p = begin;;) {
    if (!pipe.Probe(reinterpret_cast<const uint8_t*>(p), writable)) return false;
    uintptr_t next_page = (p & ~(page - 1)) + page;
    if (next_page == 0 || next_page > last) return true;
    p = next_page;
  }
}

}  // namespace

bool IsReadableMemory(const void* address, size_t size) {
  return ProbeRange(address, size, false);
}

bool IsWritableMemory(void* address, size_t size) {
  return ProbeRange(address, size, true);
}

}  // namespace winapi
