// SurveySources: a burn job's sources walked once, before anything is
// built, as both burn methods will put them on the disc: which names the
// disc cannot hold and what they become, what is left out and why, what
// cannot be read, and how many bytes the files come to.
#ifndef ZARAZOD_SRC_ISO_QVSOURCESURVEY_H_
#define ZARAZOD_SRC_ISO_QVSOURCESURVEY_H_

#include <windows.h>

#include <string>
#include <vector>

#include "iso/qviso.h"

class DirectoryTree;

namespace qviso {

struct QVSourceSurvey {
  // "C:\src\x;1 -> \Backup\x_11": every source the disc holds under
  // another name.
  std::vector<std::wstring> renamed;
  // "C:\src\pipe: a FIFO": every source left out on purpose.
  std::vector<std::wstring> leftOut;
  // "C:\src\secret: cannot be read (system error 5)": sources that must
  // fail the burn, since the disc would not hold what was asked for.
  std::vector<std::wstring> unreadable;
  DWORD firstUnreadableError = 0;  // Win32 code of the first of them
  ULONGLONG fileBytes = 0;     // all files together
  // What the files' data alone takes of a medium, each file from a sector
  // of its own: less than any image of them needs.
  ULONGLONG fileSectors = 0;
  ULONGLONG files = 0;
  ULONGLONG folders = 0;       // the disc's root not counted
  ULONGLONG largestFile = 0;   // bytes
  std::wstring largestSource;  // its path
};

// Walks every pair (source, destination folder on the disc) by the rules
// of the image builder and fills *survey. A missing source is passed over:
// each burn method refuses it with its own result. E_INVALIDARG for lists
// of different lengths, else S_OK.
HRESULT SurveySources(const std::vector<std::wstring>& sources,
                      const std::vector<std::wstring>& destinations, QVSourceSurvey* survey);

// While one lives on a thread, the tree SurveySources walks there is kept
// for the image build that follows (TakeSurveyedTree), so that the build
// puts on the disc exactly what was checked, without walking the sources a
// second time. Scopes nest; the outermost one's end drops a tree no build
// took. Only a burn that builds an image opens one: on the fly, nothing
// would take the tree.
class KeepSurveyedTree {
 public:
  KeepSurveyedTree();
  ~KeepSurveyedTree();
  KeepSurveyedTree(const KeepSurveyedTree&) = delete;
  KeepSurveyedTree& operator=(const KeepSurveyedTree&) = delete;
};

// The tree kept on this thread by a survey of exactly these pairs (in this
// order), handed over once; null when there is none (no scope, another
// survey, different pairs) and the caller walks the sources itself.
DirectoryTree* TakeSurveyedTree(const QVIsoPathPairs& pairs);

}  // namespace qviso

#endif  // ZARAZOD_SRC_ISO_QVSOURCESURVEY_H_
