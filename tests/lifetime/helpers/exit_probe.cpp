// exit_probe - shows the order in which the library's state goes at the exit of
// a process that links it. Registers an exit hook, then builds the cached
// application directory (TPath::appPath). Prints
//   before appPath: N
//   after appPath: M
// from main, and from the hook, which runs while the library shuts down,
//   at unload: K
// (tracked memory in bytes). K equals N when the cache was destroyed before the
// hooks ran.
#include <zelkutil/CZelkUtilObjectManager.h>
#include <zelkutil/TPath.h>
#include <zelkutil/zelkutil.h>

#include <cstdio>

namespace {

void report(void*, void*) { std::printf("at unload: %d\n", static_cast<int>(memory_allocated())); }

}  // namespace

int main() {
  if (CZelkUtilObjectManager::at_exit(nullptr, report, nullptr) != 0) return 2;
  std::printf("before appPath: %d\n", static_cast<int>(memory_allocated()));
  if (TPath::appPath().isEmpty()) return 2;
  std::printf("after appPath: %d\n", static_cast<int>(memory_allocated()));
  return 0;
}
