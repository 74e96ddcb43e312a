// A program outside the source tree that uses the installed library as a user would.
#include <zelkutil/zelkutil.h>

#include <cstdio>

int main() {
  const int32_t before = memory_allocated();
  void* block = memory_allocate(16);
  if (block == nullptr) return 1;
  memory_free(block);
  if (memory_allocated() != before) {
    std::fputs("tracked memory did not balance\n", stderr);
    return 1;
  }
  std::puts("consumer ok");
  return 0;
}
