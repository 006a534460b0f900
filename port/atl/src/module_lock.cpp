#include <atl/module_lock.h>

#include <atomic>

namespace atl {
namespace {

// A constant-initialised atomic: usable by objects made during static
// initialisation, before any constructor of this file could have run.
std::atomic<LONG> g_lock_count{0};

}  // namespace

LONG ModuleLock::Lock() { return ++g_lock_count; }

LONG ModuleLock::Unlock() { return --g_lock_count; }

LONG ModuleLock::GetLockCount() { return g_lock_count.load(); }

}  // namespace atl
