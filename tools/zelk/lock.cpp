// zelk lock - runs a command while holding a named ZelkMutex, as flock(1) does
// with a file, so that scripts take the same mutex as the product's programs.
#include <zelkutil/ZelkMutex.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"

int zelkRunCommand(int argc, char** argv);  // run.cpp

namespace {

const char kUsage[] =
    "usage: zelk lock NAME [-w MS] -- COMMAND [ARGS...]\n"
    "\n"
    "Takes the named mutex NAME (a ZelkMutex: shared by every process of this\n"
    "user that opens the same name), runs COMMAND as 'zelk run' does (its input\n"
    "and output relayed), releases the mutex and exits with COMMAND's status.\n"
    "\n"
    "  -w MS   give up after MS milliseconds (0: try once) with a message and\n"
    "          exit status 1; without -w, wait as long as it takes\n"
    "\n"
    "NAME is at most 260 UTF-16 units; \"Global\\\" or \"Local\\\" may start it, and it\n"
    "holds no other backslash. If zelk dies while holding the mutex, the next\n"
    "process that waits for it gets it.\n"
    "\n"
    "Exit status: COMMAND's; 1 when -w ran out; 127 when COMMAND could not be\n"
    "launched; 2 for a usage error or a name that cannot be opened.\n";

int usageError(const char* message) {
  if (message != nullptr) std::fprintf(stderr, "zelk lock: %s\n", message);
  std::fputs(kUsage, stderr);
  return 2;
}

// A time-out in milliseconds: digits only, at most INT_MAX; -1 when malformed.
int parseMilliseconds(const char* text) {
  if (*text == '\0') return -1;
  long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
    if (value > INT_MAX) return -1;
  }
  return static_cast<int>(value);
}

}  // namespace

int zelkLock(int argc, char** argv) {
  if (argc < 1 || !std::strcmp(argv[0], "--")) return usageError("missing NAME");
  const char* name = argv[0];
  int timeout = -1;
  int i = 1;
  if (i < argc && !std::strcmp(argv[i], "-w")) {
    if (i + 1 >= argc || (timeout = parseMilliseconds(argv[i + 1])) < 0)
      return usageError("-w needs a number of milliseconds");
    i += 2;
  }
  if (i >= argc || std::strcmp(argv[i], "--") != 0) return usageError("missing -- before COMMAND");
  ++i;
  if (i >= argc) return usageError("missing COMMAND");

  ZelkMutex mutex;
  if (!mutex.Open(name)) {
    std::fprintf(stderr, "zelk lock: cannot open the mutex '%s'\n", name);
    return 2;
  }
  if (!mutex.Lock(timeout)) {
    if (timeout >= 0)
      std::fprintf(stderr, "zelk lock: '%s' still held by another after %d ms\n", name, timeout);
    else
      std::fprintf(stderr, "zelk lock: cannot lock '%s'\n", name);
    return 1;
  }
  const int status = zelkRunCommand(argc - i, argv + i);
  mutex.UnLock();
  return status;
}

void zelkLockUsage() { std::fputs(kUsage, stdout); }
