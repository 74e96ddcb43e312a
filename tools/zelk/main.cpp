// zelk - a command-line tool over the zelkutil library, for support engineers and
// scripts. Built on the library's public interface, except that `zelk env`
// reads the reason a custom environment file failed from the library itself.
//
// main dispatches on the first argument through the table below, answers
// --help for the tool and for each subcommand, and checks the output of
// whatever ran (output.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "output.h"

namespace {

struct Command {
  const char* name;      // the first argument
  const char* synopsis;  // its usage line
  const char* summary;   // its line in 'zelk --help'
  int (*run)(int argc, char** argv);
  void (*help)();
  // True for a command that passes its arguments on to another program: only
  // its first argument can ask for its help.
  bool passesArguments = false;
};

const Command kCommands[] = {
    {"convert", "zelk convert --from ENC --to ENC [FILE]",
     "convert text between the six encodings", convertRun, convertHelp},
    {"path", "zelk path info PATH...",
     "show how the library sees a path (parts, file system, native path)", pathRun, pathHelp},
    {"env", "zelk env [--locale NAME]",
     "show the custom environment and every product location", envRun, envHelp},
    {"locale", "zelk locale [NAME...]",
     "show the default locale and how locale names normalise", localeRun, localeHelp},
    {"run", "zelk run PROGRAM [ARGS...] | zelk run --split TEXT",
     "launch a program as the library does, relaying its input and output", runRun, runHelp, true},
    {"lock", "zelk lock NAME [-w MS] -- COMMAND [ARGS...]",
     "run a command while holding a named mutex", lockRun, lockHelp, true},
    {"settings", "zelk settings [--shared] FILE [get SECTION NAME | set SECTION NAME VALUE | remove SECTION NAME | remove-section SECTION]",
     "list, read and change a settings file, merging with other processes", settingsRun, settingsHelp},
};

// The commands, one line each, for the help and for the usage errors.
std::string commandList() {
  std::string list = "commands:\n";
  for (const Command& c : kCommands) {
    std::string name = c.name;
    if (name.size() < 10) name.resize(10, ' ');
    list += "  " + name + " " + c.summary + "\n";
  }
  return list;
}

void toolHelp() {
  tool::write("usage: zelk COMMAND [ARGS...]\n\n");
  tool::write(commandList());
  tool::write(
      "\n'zelk COMMAND --help' describes a command.\n"
      "Exit status: 0 success; 1 the command failed, or its output (this help\n"
      "included) could not be written; 2 usage error.\n");
}

// A usage error of the tool itself, with the list of commands after it.
int toolUsageError(const char* what, const char* arg = nullptr) {
  const int code = tool::usageError(what, arg);
  std::fputs(commandList().c_str(), stderr);
  return code;
}

bool isHelp(const char* arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }

// True when --help or -h comes among `args` before a "--".
bool asksForHelp(int argc, char** argv) {
  for (int i = 0; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (isHelp(argv[i])) return true;
  }
  return false;
}

int dispatch(int argc, char** argv) {
  if (argc < 2) return toolUsageError("no command given");
  if (isHelp(argv[1])) {
    toolHelp();
    return 0;
  }
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    tool::setCommand(c.name, c.synopsis);
    if (c.passesArguments ? argc > 2 && isHelp(argv[2]) : asksForHelp(argc - 2, argv + 2)) {
      tool::print("usage: %s\n\n", c.synopsis);
      c.help();
      return 0;
    }
    return c.run(argc - 2, argv + 2);
  }
  return toolUsageError("unknown command", argv[1]);
}

}  // namespace

int main(int argc, char** argv) {
  tool::guardStandardStreams();
  return tool::finish(dispatch(argc, argv));
}
