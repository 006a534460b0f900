/*
 * Owns the drive manager and looks up its writers by letter; the writers are cleared with the
 * manager, so pointers from Find must not outlive the Session.
 */
#include "session.h"

#include <cctype>
#include <string>

namespace zarazod {

Session::Session()
    : manager_(_QV_Factory_Creation_Function_CQVODDManager()), created_(E_FAIL) {
  created_ = manager_->CreateManager();
  if (created_ >= 0) manager_->Create();
}

Session::~Session() {
  manager_->ClearWriters();
  manager_->Release();
  delete manager_;
}

const std::vector<qvlib::CQVWriter*>& Session::writers() const {
  // Callers can loop over the result unchecked: in any other state it is an empty list.
  return manager_->m_nState == 2 ? manager_->m_writers : none_;
}

qvlib::CQVWriter* Session::Find(char letter) const {
  for (qvlib::CQVWriter* writer : writers()) {
    if (writer == nullptr) continue;
    if (letter == 0) return writer;
    // Only the writer's letter is raised to upper case, so a lower-case argument matches nothing.
    if (std::toupper(static_cast<int>(writer->m_cDriveLetter)) == letter) return writer;
  }
  return nullptr;
}

std::string Session::Letters() const {
  std::string out;
  for (qvlib::CQVWriter* writer : writers()) {
    if (writer == nullptr) continue;
    if (!out.empty()) out += " ";
    out += std::string(1, static_cast<char>(writer->m_cDriveLetter)) + ":";
  }
  return out.empty() ? "none" : out;
}

}  // namespace zarazod
