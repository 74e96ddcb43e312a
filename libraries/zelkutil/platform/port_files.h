// port_files.h - paths in drive form and the wide-character file calls of the
// runtime library (_wfopen, _wstat64i32, _waccess, _wmkdir, _wrmdir, _wunlink,
// _wchdir, _wgetcwd) with the attribute query GetFileAttributesW, and the two
// queries in one.
//
// The library names files as Windows does: `C:\dir\file` (absolute on a drive),
// `\dir\file` (rooted) and `dir\file` (relative), every path a zero-terminated
// UTF-16 string. The calls below take such paths, map them onto the native file
// system and give the results the Windows runtime gives.
//
// Sections:
//   1. UTF-16 <-> UTF-8 for path text
//   2. Drive form <-> native form
//   3. The wide runtime calls
//   4. The attribute query, alone and with the status record
//
// Failures follow the runtime library: -1 or a null pointer, with errno set (the
// runtime's errno is the C library's errno here). GetFileAttributesW reports its
// error through errno as well; the port has no GetLastError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <zelkutil/flat/path.h>

namespace zelk::port {

// ---------------------------------------------------------------------------
// 1. UTF-16 <-> UTF-8 for path text
// ---------------------------------------------------------------------------

// pathToUtf8 - the UTF-8 form of a zero-terminated UTF-16 path.
//
// Replaces `out` with the exact UTF-8 encoding of `text` (up to, not including,
// its terminator) and returns true. An unpaired surrogate has no UTF-8 form: the
// result is then false and `out` is left empty; a path holding one names nothing.
// A null `text` is false as well.
bool pathToUtf8(const char16_t* text, std::string& out);

// pathFromUtf8 - the UTF-16 form of native (UTF-8) text.
//
// Well-formed UTF-8 is converted exactly. Native names are byte strings and need
// not be UTF-8; each maximal ill-formed subpart becomes one U+FFFD, so such a
// name can be shown but not named again. Returns an empty string if memory runs
// out.
std::u16string pathFromUtf8(std::string_view text);

// ---------------------------------------------------------------------------
// 2. Drive form <-> native form
//
//   C:\a\b     ->  /a/b               drive C is the native root
//   \a\b       ->  /a/b               a rooted path is on drive C
//   a\b        ->  a/b                relative paths stay relative (the OS resolves
//                                     them against the working directory)
//   D:\a       ->  <dir of D>/a       drives D..Z (and A, B) through ZELK_PORT_DRIVES
//   C:a        ->  a or /a            drive-relative: against the working directory
//                                     when it is on that drive, else the drive's root
//   Q:\a, \\server\share\a, \\?\..., an empty path  ->  names nothing (ENOENT)
//
// Both "\" and "/" separate components, as they do for the Windows calls. Drive
// letters are case-insensitive; names are compared by the native file system
// (case-sensitive on most). A native name holding a backslash cannot be named:
// every backslash of a path in drive form becomes a separator.
// ---------------------------------------------------------------------------

// The environment variable that maps drive letters to native directories, e.g.
//   ZELK_PORT_DRIVES="D=/srv/data;E=/mnt/x"
// Entries are separated by ";", each a letter (either case), "=", and an absolute
// native directory. Its text is compared at every call and the table parsed again
// only when the text has changed, so a change takes effect at once. Malformed
// entries, relative directories and entries for C (always the root) are ignored;
// a later entry for a letter replaces an earlier one. The resolved form of a
// mapped directory (for driveFormPath) is taken when the table is parsed; one
// that cannot be resolved then is resolved again at each use.
inline constexpr const char kDrivesVariable[] = "ZELK_PORT_DRIVES";

// nativePath - the native path that a path in drive form names.
//
// On success `native` holds the native path (UTF-8, "/" separators) and the result
// is true. When the path names nothing (unmapped drive, UNC or device path, empty
// path, unpaired surrogate, null pointer) the result is false, errno is ENOENT (or
// ENOMEM) and `native` is left empty. Nothing on disk is consulted, except the
// working directory for the drive-relative form `C:a`.
bool nativePath(const char16_t* path, std::string& native);

// driveFormPath - the drive form of a native path.
//
// An absolute native path takes the letter of the longest mapped directory that
// holds it (component-wise: /srv/data holds /srv/data/x, not /srv/database; a
// mapped directory is also matched in its resolved form, as getcwd reports it),
// else C:; the rest follows with "\" separators (`/srv/data` -> `D:\`,
// `/home/me` -> `C:\home\me`). A relative native path stays relative with "\"
// separators. Equal directories go to the first letter in the alphabet. Returns
// an empty string for empty input or if memory runs out.
std::u16string driveFormPath(std::string_view native);

// ---------------------------------------------------------------------------
// 3. The wide runtime calls
// ---------------------------------------------------------------------------

// Stat64i32 - the runtime's `struct _stat64i32` (64-bit times, a 32-bit size), the
// record of the public header <zelkutil/flat/path.h>: on Windows the runtime's
// own, elsewhere declared there with the same fields, widths and layout.
using Stat64i32 = struct _stat64i32;
#if !defined(_WIN32)
static_assert(sizeof(Stat64i32) == 48 && offsetof(Stat64i32, st_rdev) == 16 &&
                  offsetof(Stat64i32, st_size) == 20,
              "the layout of struct _stat64i32");
#endif

// st_mode bits, as the Windows runtime gives them. The permission bits of the
// owner are repeated for group and others (>> 3, >> 6), as Windows does.
inline constexpr uint16_t kStatModeRegular = 0x8000;    // _S_IFREG
inline constexpr uint16_t kStatModeDirectory = 0x4000;  // _S_IFDIR
inline constexpr uint16_t kStatModeCharDevice = 0x2000; // _S_IFCHR
inline constexpr uint16_t kStatModePipe = 0x1000;       // _S_IFIFO
inline constexpr uint16_t kStatModeRead = 0x0100;       // _S_IREAD
inline constexpr uint16_t kStatModeWrite = 0x0080;      // _S_IWRITE
inline constexpr uint16_t kStatModeExecute = 0x0040;    // _S_IEXEC

// wfopen - _wfopen(path, mode).
//
// Opens the file that `path` names and returns a stream that the caller closes
// with fclose (the C library's), or null with errno set. `mode` is the runtime's
// notation: "r", "w" or "a", then in any order at most one each of "+", "b"/"t",
// "c"/"n" (commit), "S"/"R" (caching), "T" (short-lived), "D" (temporary), "N"
// (not inherited), "x" (with "w": fail if the file exists), optionally followed
// by ", ccs=UTF-8" / "UTF-16LE" / "UNICODE". Anything else is EINVAL. Meaningful
// here: the base mode, "+" and "x". "b" and "t" are the same (no newline
// translation); the hints, "D" and ccs= are accepted and have no effect. Every
// stream is close-on-exec: no open file reaches a child process. A directory is
// not a file: opening one fails with EACCES, as on Windows.
FILE* wfopen(const char16_t* path, const char16_t* mode);

// wstat64i32 - _wstat64i32(path, record).
//
// Clears `*record`, then fills it for the file or directory that `path` names
// (symbolic links followed) and returns 0. On failure returns -1 with errno set
// (ENOENT for a missing path or a path that names nothing, EINVAL for a null
// record); the record stays cleared. st_mode: kStatModeDirectory or
// kStatModeRegular (or the device and pipe bits), kStatModeRead and
// kStatModeWrite when the process may read or write the entry, kStatModeExecute
// for a directory or a file the process may execute.
int wstat64i32(const char16_t* path, Stat64i32* record);

// waccess - _waccess(path, mode).
//
// Mode 0: the path exists; 2: it may be written; 4: read; 6: both. Returns 0 when
// it holds, -1 otherwise with errno set (ENOENT missing, EACCES refused). Any
// other mode is EINVAL.
int waccess(const char16_t* path, int mode);

// wmkdir - _wmkdir(path). Creates one directory (permissions 0777 less the umask).
// 0 on success; -1 with errno (EEXIST when the path exists, ENOENT when its parent
// is missing or the path names nothing).
int wmkdir(const char16_t* path);

// wrmdir - _wrmdir(path). Removes an empty directory. 0 on success; -1 with errno
// (ENOENT missing, ENOTEMPTY not empty, ENOTDIR not a directory).
int wrmdir(const char16_t* path);

// wunlink - _wunlink(path). Deletes a file. 0 on success; -1 with errno (ENOENT
// missing, EACCES for a directory, as on Windows).
int wunlink(const char16_t* path);

// wchdir - _wchdir(path). Makes `path` the process's working directory. 0 on
// success; -1 with errno. `D:` alone goes to the working directory if it is on
// drive D, else to the root of D.
int wchdir(const char16_t* path);

// wgetcwd - _wgetcwd(buffer, maxChars).
//
// The working directory in drive form (see driveFormPath), zero-terminated.
// With a buffer: `maxChars` is its size in characters, terminator included; the
// result is `buffer`, or null with ERANGE when the text does not fit (the buffer
// is then left untouched) or EINVAL when maxChars is 0 or less. With a null
// buffer: a block of max(maxChars, length + 1) characters is allocated with the C
// library's malloc and returned; the caller releases it with free (not
// memory_free). Null with errno also when the directory cannot be read.
char16_t* wgetcwd(char16_t* buffer, int maxChars);

// ---------------------------------------------------------------------------
// 4. The attribute query
// ---------------------------------------------------------------------------

inline constexpr uint32_t kFileAttributeReadonly = 0x1;   // FILE_ATTRIBUTE_READONLY
inline constexpr uint32_t kFileAttributeDirectory = 0x10; // FILE_ATTRIBUTE_DIRECTORY
inline constexpr uint32_t kFileAttributeNormal = 0x80;    // FILE_ATTRIBUTE_NORMAL
inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;  // INVALID_FILE_ATTRIBUTES

// getFileAttributesW - GetFileAttributesW(path).
//
// The attributes of what `path` names (symbolic links followed):
// kFileAttributeDirectory for a directory; for anything else
// kFileAttributeReadonly when the process may not write it, otherwise
// kFileAttributeNormal. kInvalidFileAttributes when the path is missing or names
// nothing, with errno set.
uint32_t getFileAttributesW(const char16_t* path);

// fileAttributesAndStat - GetFileAttributesW(path) and, when `record` is not null,
// _wstat64i32(path, record), in one query.
//
// Returns what getFileAttributesW(path) returns and fills `*record` as
// wstat64i32(path, record) does: cleared first, and left cleared when the path is
// missing or names nothing (the result is then kInvalidFileAttributes, with errno
// set). The POSIX backend reads the file system once for both; the Windows backend
// makes the two calls.
uint32_t fileAttributesAndStat(const char16_t* path, Stat64i32* record);

}  // namespace zelk::port
