// The tool's private folder under $TMPDIR: the drives file of --emulate,
// throwaway media and the temporary image live there, and go with it.
#ifndef ZARAZOD_TOOLS_ZARAZOD_WORK_DIR_H_
#define ZARAZOD_TOOLS_ZARAZOD_WORK_DIR_H_

#include <string>
#include <utility>

namespace zarazod {

class WorkDir final {
 public:
  WorkDir() = default;
  // A folder in `base` instead of $TMPDIR.
  explicit WorkDir(std::string base) : base_(std::move(base)) {}
  // Removes the folder and everything in it, unless Keep was called.
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  // The folder's POSIX path, made on first use; empty when it cannot be
  // made.
  const std::string& path();
  // Leaves the folder in place (it holds something the user keeps).
  void Keep() { keep_ = true; }

 private:
  std::string base_;
  std::string path_;
  bool keep_ = false;
};

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_WORK_DIR_H_
