// settings_lock.h - the named mutex of a settings file: its name and the guard
// that holds it for one scope.
#pragma once

#include <zelkutil/TStr.h>

#include <string>
#include <string_view>

class ZelkMutex;

namespace zelk::settings {

// lockNameText - the lock name of the file at `path` (drive form, UTF-8): the
// current user's unique name (GetUserNameExW, NameUniqueId: a buffer of 100
// units first, then one of the size the call reports on ERROR_MORE_DATA)
// directly followed by the path's base name (the text after its last "\" or
// "/", or after a drive's "X:"). Empty when the path or its base name is
// empty or the system gives no unique name: the file is then read and written
// without a lock. False only when memory ran out; the caller then fails
// rather than go on unlocked.
bool lockNameText(std::string_view path, std::string& name);

// ZelkMutexGuard - holds the named mutex `name` from construction to
// destruction: a new ZelkMutex, Open(name) and, when that succeeded, Lock(-1)
// (waiting without limit; the result is not checked). The destructor unlocks
// what is held and deletes the mutex. An empty name, or one the system
// refuses, gives a guard that holds nothing.
class ZelkMutexGuard {
 public:
  explicit ZelkMutexGuard(std::string_view name);
  ~ZelkMutexGuard();
  ZelkMutexGuard(const ZelkMutexGuard&) = delete;
  ZelkMutexGuard& operator=(const ZelkMutexGuard&) = delete;
  // Whether the mutex is held.
  bool locked() const;
  // True when memory ran out before the mutex could be asked for: the caller
  // fails instead of going on unlocked.
  bool failed() const { return mFailed; }

 private:
  ZelkMutex* mMutex = nullptr;
  bool mFailed = false;
};

}  // namespace zelk::settings
