// output.h - what every zelk subcommand writes, and how it fails.
//
// Standard output is written only through write() and print(). A failed write
// is remembered (with its errno) and main's finish() turns it into a message
// and exit status 1, after the final flush, which can fail too (a full disk
// shows only there). So no subcommand reports success for output that was
// lost: a full device (>/dev/full) and a closed standard output (>&-) both
// end in "zelk CMD: cannot write the output: ..." and status 1.
//
// Messages go to standard error, prefixed with the name of the command that
// runs ("zelk convert: "). Text that came from outside (arguments, paths, file
// names) goes through shown() before it is printed anywhere, so that a line
// feed or an escape sequence inside it cannot forge lines or reach a terminal.
//
// Exit status: 0 success, 1 failure (fail(), an output error), 2 usage error
// (usageError()).
#pragma once

#include <string>
#include <string_view>

namespace tool {

// Occupies standard input, output and error with /dev/null when they are
// closed: input opened write-only and output read-only, so that reads and
// writes on them still fail (and are reported), and no file the tool opens
// later takes their place. Called first thing in main.
void guardStandardStreams();

// The subcommand whose messages follow: its `name` ("convert"; they start
// "zelk convert: ") and its `synopsis` as usage errors show it ("zelk convert
// --from ENC --to ENC [FILE]", kept as a pointer: pass a string literal).
void setCommand(const char* name, const char* synopsis);

// Writes `text` to standard output. A failure is remembered for finish().
void write(std::string_view text);
// printf to standard output, the same way.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Flushes standard output now (a relay that must keep pace); a failure is
// remembered for finish().
void flush();
// True once a write to standard output has failed; a subcommand producing
// much output stops early when it sees this.
bool outputFailed();
// Flushes standard output. Returns `code` when the output is complete;
// otherwise reports the failed write and returns 1 (or `code` when that is
// already a failure).
int finish(int code);

// Reports a failure on standard error ("zelk CMD: " + the formatted text +
// line feed) and returns 1. Arguments from outside go through shown() first.
int fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports a usage error: `what`, then `arg` in quotes when given (shown()
// applies), then the synopsis and where the help is. Returns 2.
int usageError(const char* what, const char* arg = nullptr);

// `text` as it may be printed. Well-formed UTF-8 without control characters
// (U+0000 to U+001F, U+007F, U+0080 to U+009F) that does not start with a
// double quote is returned as it is. Any other text is returned in double
// quotes with the C escapes: \" and \\ for the quote and the backslash, \n,
// \r and \t, and \xHH for every other byte of a control character and for
// every byte outside a well-formed UTF-8 sequence. So a shown value is one
// line of UTF-8 that holds no control character, and one that starts with a
// double quote is always a quoted one.
std::string shown(std::string_view text);

// shown(text), or `none` when `text` is null or empty: the value of a field
// that may have nothing to show ("(none)").
std::string shownOr(const char* text, std::string_view none = "(none)");

}  // namespace tool
