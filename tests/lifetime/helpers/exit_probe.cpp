// exit_probe - shows the order in which the library's state goes at the exit of
// a process that links it. Registers an exit hook, then builds the cached
// application directory (TPath::appPath). Prints
//   before appPath: N
//   after appPath: M
// from main, and from the hook, which runs while the library shuts down,
//   at unload: K
//   timer at unload: yes
// (tracked memory in bytes). K equals N when the cache was destroyed before the
// hooks ran; the timer, registered first, is still there while they run.
#include <zelkutil/CZelkUtilObjectManager.h>
#include <zelkutil/TPath.h>
#include <zelkutil/TTimer.h>
#include <zelkutil/zelkutil.h>

#include <cstdio>

namespace {

int gTimer = 0;

int noop(void*) { return 0; }

void report(void*, void*) {
  std::printf("at unload: %d\n", static_cast<int>(memory_allocated()));
  std::printf("timer at unload: %s\n", TTimer::getTimer(gTimer) != nullptr ? "yes" : "no");
}

}  // namespace

int main() {
  TTimer::setManualClock(true, 0);
  gTimer = TTimer::add(60, noop, nullptr, true);
  if (gTimer <= 0) return 2;
  if (CZelkUtilObjectManager::at_exit(nullptr, report, nullptr) != 0) return 2;
  std::printf("before appPath: %d\n", static_cast<int>(memory_allocated()));
  if (TPath::appPath().isEmpty()) return 2;
  std::printf("after appPath: %d\n", static_cast<int>(memory_allocated()));
  return 0;
}
