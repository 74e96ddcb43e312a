// port_cmdline.h - the process's command line: GetCommandLineW and
// CommandLineToArgvW, the quoting that joins arguments into a command line, and
// the executable suffix of the platform.
//
// A command line is one UTF-16 string; splitting follows the rules of today's
// Windows (CommandLineToArgvW):
//   - blanks and tabs separate arguments; an argument begins at the first other
//     character;
//   - the program name (the first argument) is special: if the line starts with a
//     quote, the name runs to the next quote (no backslash rules, an unclosed quote
//     runs to the end) and the next argument may follow at once; otherwise the
//     first blank or tab ends it; leading blanks give an empty name;
//   - in later arguments, 2n backslashes before a quote give n backslashes and the
//     quote opens or closes a quoted part; 2n+1 give n backslashes and a literal
//     quote; other backslashes are literal; inside a quoted part, `""` gives a
//     literal quote and ends the quoted part; an unclosed quote runs to the end.
//
//   prog "a b c" d e          ->  [prog] [a b c] [d] [e]
//   prog "ab\"c" "\\" d       ->  [prog] [ab"c] [\] [d]
//   prog a\\\"b c d           ->  [prog] [a\"b] [c] [d]
#pragma once

#include <string>
#include <vector>

namespace zelk::port {

// The suffix that names an executable file of this platform, with its dot, for
// code that adds one to a program name: ".exe" on Windows, "" on POSIX.
#if defined(_WIN32)
inline constexpr const char kExecutableSuffix[] = ".exe";
#else
inline constexpr const char kExecutableSuffix[] = "";
#endif

// getCommandLineW - GetCommandLineW().
//
// The command line of this process, built once from its real arguments
// (/proc/self/cmdline): argument 0 in drive form (see driveFormPath in
// port_files.h, with the drive table in force at the first call), then every
// argument, each quoted by buildCommandLine so that commandLineToArgvW gives the
// arguments back exactly. Argument bytes that are not UTF-8 become U+FFFD. The
// string is owned by the port and stays valid, unchanged, for the life of the
// process; the caller does not free it. Never null: an empty string when the
// arguments cannot be read.
const char16_t* getCommandLineW();

// commandLineToArgvW - CommandLineToArgvW(commandLine, &count).
//
// Splits `commandLine` by the rules above. The result always holds at least the
// program name (possibly empty) and belongs to the caller; nothing is to be
// released through the port (it stands in for the array and its GlobalFree). An
// empty line gives one element, this process's executable in drive form (from
// /proc/self/exe). An empty vector means failure: a null `commandLine`, or memory
// ran out.
std::vector<std::u16string> commandLineToArgvW(const char16_t* commandLine);

// buildCommandLine - the command line that commandLineToArgvW splits into `argv`.
//
// The program name argv[0] is put in quotes as it stands (no backslash rules
// apply to it). A name holding a quote, which no Windows file name holds, cannot
// be quoted: it is written bare when it has no blank or tab and does not start
// with a quote (and then splits back exactly), otherwise with its quotes removed.
// Every later argument is quoted: backslashes that precede a quote or the closing
// quote are doubled and each quote becomes \" ; the arguments are separated by
// one blank. An empty `argv` gives an empty string, as does lack of memory.
std::u16string buildCommandLine(const std::vector<std::u16string>& argv);

}  // namespace zelk::port
