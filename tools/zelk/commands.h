// commands.h - the subcommands of the zelk tool, listed in main.cpp's table.
//
// A subcommand is a pair of functions:
//   run   takes the arguments after its name (argv[0] is the first of them)
//         and returns the exit status: 0, 1 for a failure (tool::fail), 2 for
//         a usage error (tool::usageError). It writes standard output only
//         through tool::write and tool::print (output.h) and passes text from
//         outside through tool::shown; main flushes and checks the output
//         afterwards, so `run` need not. Messages carry the command's name.
//   help  writes the description that follows the usage line of
//         'zelk COMMAND --help' (main answers --help and -h before `run`).
//
// Adding a subcommand, say `zelk lock`:
//   1. tools/zelk/lock.cpp defining lockRun and lockHelp (the build takes
//      every .cpp file of this folder);
//   2. their declarations below;
//   3. one entry in kCommands in main.cpp:
//        {"lock", "zelk lock ...", "one-line summary", lockRun, lockHelp},
//   4. tests in tests/tools/lock.sh (every script there is registered) and its
//      rows in the table of tests/tools/output.sh.
#pragma once

int convertRun(int argc, char** argv);
void convertHelp();

int pathRun(int argc, char** argv);
void pathHelp();

int envRun(int argc, char** argv);
void envHelp();

int localeRun(int argc, char** argv);
void localeHelp();

int runRun(int argc, char** argv);
void runHelp();

int lockRun(int argc, char** argv);
void lockHelp();

int settingsRun(int argc, char** argv);
void settingsHelp();
