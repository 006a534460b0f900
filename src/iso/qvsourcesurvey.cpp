/*
 * Walks a burn's sources ahead of the build and reports what cannot be read, what is left out,
 * what is renamed, and how much there is to write. SurveySources merges one tree per source and,
 * inside a KeepSurveyedTree scope, leaves the result in thread-local storage. TakeSurveyedTree
 * then hands it to an image build of the same pairs, sparing a second walk. For that, the scope
 * must enclose both survey and build, and both must run on one thread.
 */
#include "iso/qvsourcesurvey.h"

#include <shlwapi.h>

#include <memory>

#include <kit/directory_tree.h>
#include <kit/disc_report.h>
#include <zarazod/qverror.h>
#include <zarazod/qvstring.h>

namespace qviso {
namespace {

// The flags the image builder walks with (CQVIsoGHImpl::CreateDirTreeEx):
// the same walk gives the same entries.
DWORD WalkFlags(const std::wstring& source) {
  DWORD flags = DT_HIDDEN | DT_SYSTEM | DT_MIRROR_PATH;
  if (PathIsDirectoryW(source.c_str())) flags |= DT_RECURSE;
  return flags;
}

// "\"C:\\src\\secret\" cannot be read: Access is denied. (system error 5)":
// the reason in words, and the code for whoever looks it up.
std::wstring UnreadableLine(const std::wstring& source, DWORD error) {
  qvlib::CQVError record;
  record.m_code = error;
  std::wstring reason = record.GetErrorText().str();
  // System error texts usually end in a line break, which would split the line before the code.
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                             reason.back() == L' ')) {
    reason.pop_back();
  }
  qvlib::CQVString line;
  line.Format(L"\"%s\" cannot be read: %s (system error %u)", source.c_str(),
              reason.empty() ? L"the system gives no reason" : reason.c_str(),
              static_cast<unsigned>(error));
  return line.str();
}

std::wstring Formatted(const wchar_t* format, const std::wstring& a, const std::wstring& b) {
  qvlib::CQVString text;
  text.Format(format, a.c_str(), b.c_str());
  return text.str();
}

// What a KeepSurveyedTree scope holds on its thread.
struct SurveyedTree {
  std::vector<std::wstring> sources;
  std::vector<std::wstring> destinations;
  std::unique_ptr<DirectoryTree> tree;
};
// Counts the open scopes of this thread, so that nested ones share a kept tree and only the
// outermost drops it.
thread_local int t_keep_depth = 0;
thread_local SurveyedTree* t_kept = nullptr;

void DropKept() {
  delete t_kept;
  t_kept = nullptr;
}

}  // namespace

KeepSurveyedTree::KeepSurveyedTree() { ++t_keep_depth; }

KeepSurveyedTree::~KeepSurveyedTree() {
  if (--t_keep_depth == 0) DropKept();
}

// The caller owns the tree it gets. Sources and destinations must match one by one in the same
// order; otherwise the answer is null, the kept tree stays, and the caller walks the sources
// itself.
DirectoryTree* TakeSurveyedTree(const QVIsoPathPairs& pairs) {
  if (t_kept == nullptr || t_kept->sources.size() != pairs.size()) return nullptr;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (t_kept->sources[i] != pairs[i].first || t_kept->destinations[i] != pairs[i].second) {
      return nullptr;
    }
  }
  // Detached before DropKept, which would otherwise delete the tree with its record. A second call
  // therefore finds nothing.
  DirectoryTree* tree = t_kept->tree.release();
  DropKept();
  return tree;
}

HRESULT SurveySources(const std::vector<std::wstring>& sources,
                      const std::vector<std::wstring>& destinations, QVSourceSurvey* survey) {
  *survey = QVSourceSurvey();
  if (sources.size() != destinations.size()) return E_INVALIDARG;
  auto walked = std::make_unique<DirectoryTree>();
  DirectoryTree& tree = *walked;
  for (size_t i = 0; i < sources.size(); ++i) {
    std::unique_ptr<DirectoryTree> one(DirectoryTreeFromPathSpec(
        sources[i].c_str(), destinations[i].c_str(), WalkFlags(sources[i])));
    if (!one) {
      // A failure without an error code counts as file not found, and is passed over like a
      // missing source.
      const DWORD error = GetLastError() != 0 ? GetLastError() : ERROR_FILE_NOT_FOUND;
      // A missing source is each burn method's own refusal, with its own
      // result; the survey has nothing to add.
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
      survey->unreadable.push_back(UnreadableLine(sources[i], error));
      if (survey->unreadable.size() == 1) survey->firstUnreadableError = error;
      continue;
    }
    tree.Merge(one.get());
  }
  // These entries were skipped within a walk that still gave a tree, unlike the sources that
  // failed as a whole above.
  for (const DirectoryTreeSkip& skip : tree.skipped()) {
    qvlib::CQVString line;
    if (skip.reason == DT_SKIP_UNREADABLE) {
      // A skip without a code gets a read fault, so firstUnreadableError is not 0 when something
      // was unreadable.
      const DWORD error = skip.error != 0 ? skip.error : ERROR_READ_FAULT;
      // Tested before the line is added, so an error already recorded for a whole source is kept
      // as the first.
      if (survey->unreadable.empty()) survey->firstUnreadableError = error;
      survey->unreadable.push_back(UnreadableLine(skip.source, error));
    } else {
      line.Format(L"\"%s\" is left out: %s", skip.source.c_str(),
                  DirectoryTreeSkipText(skip.reason));
      survey->leftOut.push_back(line.str());
    }
  }
  DiscReport report;
  ReportDiscTree(tree, &report);
  for (const DiscRename& rename : report.renamed) {
    survey->renamed.push_back(
        Formatted(L"\"%s\" is written to the disc as \"%s\"", rename.source, rename.disc_path));
  }
  survey->files = report.files;
  survey->folders = report.folders;
  survey->fileBytes = report.file_bytes;
  survey->fileSectors = report.file_sectors;
  survey->largestFile = report.largest_file;
  survey->largestSource = report.largest_source;
  if (t_keep_depth > 0) {
    // An earlier survey's tree goes even when this one keeps nothing, so a build cannot pick up an
    // outdated walk.
    DropKept();
    // Unreadable sources fail the burn before any build; nothing to keep.
    if (survey->unreadable.empty()) {
      t_kept = new SurveyedTree{sources, destinations, std::move(walked)};
    }
  }
  // Unreadable sources do not change the result; the caller has to look at survey->unreadable.
  return S_OK;
}

}  // namespace qviso
