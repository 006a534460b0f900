// The drive manager for the length of one command: made through the
// module's exported factory, created and filled with the writers on
// construction, cleared and released on destruction (on the same thread,
// as the manager requires).
#ifndef ZARAZOD_TOOLS_ZARAZOD_SESSION_H_
#define ZARAZOD_TOOLS_ZARAZOD_SESSION_H_

#include <vector>

#include <zarazod/zarazod.h>

namespace zarazod {

class Session final {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // CreateManager's result; when it failed there are no writers.
  HRESULT created() const { return created_; }
  const std::vector<qvlib::CQVWriter*>& writers() const;
  // The writer of drive `letter` (upper case), or the first one for 0;
  // null when there is none.
  qvlib::CQVWriter* Find(char letter) const;
  // "E: F:" for messages; "none" without writers.
  std::string Letters() const;

 private:
  qvlib::CQVODDManager* manager_;
  HRESULT created_;
  std::vector<qvlib::CQVWriter*> none_;
};

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_SESSION_H_
