// zelk - a command-line tool over the zelkutil library, for support engineers and
// scripts. Built on the library's public interface only.
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

struct Command {
  const char* name;
  const char* summary;
  int (*run)(int, char**);
  void (*usage)();
};

const Command kCommands[] = {
    {"convert", "convert text between the six encodings", zelkConvert, zelkConvertUsage},
    {"path", "show how the library sees a path (parts, file system, native path)", zelkPath, zelkPathUsage},
    {"run", "launch a program as the library does, relaying its input and output", zelkRun, zelkRunUsage},
    {"lock", "run a command while holding a named mutex", zelkLock, zelkLockUsage},
};

void usage(std::FILE* out) {
  std::fputs("usage: zelk COMMAND [ARGS...]\n\ncommands:\n", out);
  for (const Command& c : kCommands) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
  std::fputs("\n'zelk COMMAND --help' describes a command.\n", out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const Command& c : kCommands) {
    if (!std::strcmp(argv[1], c.name)) {
      for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
          c.usage();
          return 0;
        }
      }
      return c.run(argc - 2, argv + 2);
    }
  }
  std::fprintf(stderr, "zelk: unknown command '%s'\n", argv[1]);
  usage(stderr);
  return 2;
}
