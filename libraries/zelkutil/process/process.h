// process.h - the process record under TProcess: a program, its argument string,
// the pid of the child once launched, and a table of named descriptors.
//
// Not exported; only TProcess calls these. Every record and entry comes from
// memory_allocate and goes back through memory_free; strings are str_t objects.
//
// Results: 0 success; -1 child launched (process_execute) or no exit status
// (process_wait); -3 null record; -5 a pipe, the child or a table entry could not
// be made; -6 the pid names no process that can be opened.
#pragma once

#include <zelkutil/flat/str.h>

#include <cstdint>

// One entry of the descriptor table. The table owns its entries but none of the
// handles in them.
struct process_descriptor_t {
  void* local;   // the parent's end
  void* remote;  // the child's end; the invalid handle value once closed
  int32_t direction;  // 0 "stdin" (the parent writes), 1 "stdout" (the parent reads)
  char name[16];      // zero-terminated, at most 15 bytes; all zero without a name
  process_descriptor_t* next;
};

struct process_t {
  str_t* program;    // full path of the program (drive form, UTF-8); null from a pid
  str_t* arguments;  // argument string, UTF-8; null from a pid
  int32_t pid;       // 0 until a launch succeeds, or the pid the record was made from
  process_descriptor_t* descriptors;  // in insertion order; null when empty
};

inline constexpr int32_t kProcessOk = 0;
inline constexpr int32_t kProcessLaunched = -1;
inline constexpr int32_t kProcessNoRecord = -3;
inline constexpr int32_t kProcessLaunchFailed = -5;
inline constexpr int32_t kProcessNoSuchProcess = -6;

// A new record holding copies of `program` and `arguments` (a null argument
// stays null); pid 0, empty table. Null when memory runs out.
process_t* process_init(const str_t* program, const str_t* arguments);

// A new record with no program or arguments and the given pid; null when memory
// runs out.
process_t* process_from_pid(int32_t pid);

// Frees the strings, every table entry and the record (no handle is closed);
// null is ignored.
void process_uninit(process_t* process);

// The pid field; -1 for a null record (no process has that id).
int32_t process_pid(const process_t* process);

// Launches the program as a child with its standard input on one pipe and its
// standard output and error on another, and enters the parent's ends as "stdin"
// (write end) and "stdout" (read end), replacing the table. The command line is
// the program's file name (the text after its last backslash), a blank and the
// arguments. The parent's copies of the child's ends are closed once the child
// has started (a reader of "stdout" sees end of file when the child ends); the
// entries' remote fields then hold the invalid handle value. The flags have no
// effect.
//
// Returns -1 when launched, -3 for null, -5 when a pipe, the child or the
// entries cannot be made (a record without program included); after a failure
// the pid and the table are unchanged and every handle the call made is closed.
int32_t process_execute(process_t* process, bool flag1, bool flag2);

// 0 when a process with the record's pid exists, -6 when not, -3 for null.
int32_t process_status(const process_t* process);

// -1 for a record (nothing can be waited on), -3 for null.
int32_t process_wait(const process_t* process);

// Updates the direction of the entry holding exactly (local, remote), or
// appends an entry; `name` (UTF-8, may be null) is cut to 15 bytes. Returns 0,
// -3 for a null record, -5 when memory for a new entry runs out (table
// unchanged).
int32_t process_map_descriptor(process_t* process, void* local, void* remote, int32_t direction,
                               const char* name);

// The local handle of the first entry whose name equals `name` over at most 16
// bytes: 1 and `*out` set, else 0 with `*out` untouched (also for a null record,
// name or out).
int32_t process_local_descriptor(const process_t* process, const char* name, void** out);

// Frees every entry; the table becomes empty. Null is ignored.
void process_clear_descriptors(process_t* process);

// A new string holding the tokens of `text` joined by single carriage returns:
// blanks and tabs separate; a token may be double- or single-quoted (the quotes
// are dropped, an unclosed quote runs to the end); quotes inside a plain token
// are ordinary bytes; empty tokens are dropped. Tokens of any length are kept
// whole. A null or empty text gives a string in the null state. Null when memory
// runs out.
str_t* process_split_arguments(const str_t* text);
