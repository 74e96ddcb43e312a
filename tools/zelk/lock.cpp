// zelk lock - runs a command while holding a named ZelkMutex, as flock(1) does
// with a file, so that scripts take the same mutex as the product's programs.
#include <zelkutil/ZelkMutex.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "output.h"

int zelkRunCommand(int argc, char** argv);  // run.cpp

namespace {

const char kHelp[] =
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
    "launched; 2 for a usage error or a name that cannot be opened.\n"
    "Arguments after --, --help among them, go to COMMAND.\n";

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

int lockRun(int argc, char** argv) {
  if (argc < 1 || !std::strcmp(argv[0], "--")) return tool::usageError("missing NAME");
  const char* name = argv[0];
  int timeout = -1;
  int i = 1;
  if (i < argc && !std::strcmp(argv[i], "-w")) {
    if (i + 1 >= argc || (timeout = parseMilliseconds(argv[i + 1])) < 0)
      return tool::usageError("-w needs a number of milliseconds");
    i += 2;
  }
  if (i >= argc || std::strcmp(argv[i], "--") != 0) return tool::usageError("missing -- before COMMAND");
  ++i;
  if (i >= argc) return tool::usageError("missing COMMAND");

  ZelkMutex mutex;
  if (!mutex.Open(name)) {
    tool::fail("cannot open the mutex %s", tool::shown(name).c_str());
    return 2;
  }
  if (!mutex.Lock(timeout)) {
    if (timeout >= 0)
      return tool::fail("%s still held by another after %d ms", tool::shown(name).c_str(), timeout);
    return tool::fail("cannot lock %s", tool::shown(name).c_str());
  }
  const int status = zelkRunCommand(argc - i, argv + i);
  mutex.UnLock();
  return status;
}

void lockHelp() { tool::write(kHelp); }
