/* Compiled as strict C99: the flat header must be plain C, and its functions
 * must link and run from a C program. */
#include <zelkutil/zelkutil.h>

#include <stdio.h>

int main(void) {
  int32_t before = memory_allocated();
  void* p = memory_allocate(10);
  if (p == NULL || memory_allocated() != before + 14) {
    fputs("memory_allocate did not count its block\n", stderr);
    return 1;
  }
  if (memory_free(p) != 14 || memory_allocated() != before) {
    fputs("memory_free did not return the block\n", stderr);
    return 1;
  }
  return 0;
}
