// Compiled as strict C++17: every public header must be usable by a C++17 program.
#include <zelkutil/zelkutil.h>
#include <zelkutil/TStr.h>
#include <zelkutil/TPath.h>
#include <zelkutil/TTimer.h>
#include <zelkutil/CZelkUtilObjectManager.h>
#include <zelkutil/ZelkUtil.h>
#include <zelkutil/TLock.h>
#include <zelkutil/TProcess.h>
#include <zelkutil/ZelkMutex.h>
#include <zelkutil/ZelkSettings.h>

#include <cstdio>

int main() {
  const int32_t before = memory_allocated();
  void* p = memory_allocate(3);
  const bool counted = p != nullptr && memory_allocated() == before + 7;
  memory_free(p);
  if (!counted || memory_allocated() != before) {
    std::fputs("tracked memory did not balance\n", stderr);
    return 1;
  }
  return 0;
}
