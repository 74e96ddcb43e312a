// commands.h - the subcommands of the zelk tool, listed in main.cpp's table.
//
// A subcommand is a pair of functions:
//   run   takes the arguments after its name and returns the exit status
//         (0, 1 for a failure, 2 for a usage error; see output.h). It writes
//         only through the helpers of output.h; main flushes and checks the
//         output afterwards, so `run` need not.
//   help  writes the description that follows the usage line of
//         'zelk COMMAND --help' to standard output.
// Adding one: a source file with the two functions, their declarations here,
// one line in the table in main.cpp.
#pragma once

int convertRun(int argc, char** argv);
void convertHelp();

int pathRun(int argc, char** argv);
void pathHelp();
