/**
 * @file
 * Windows-style paths held in str_t strings, and the file system.
 *
 * A path is a str_t (see flat/str.h) holding UTF-8 text whose components are
 * separated by ONE BACKSLASH: `C:\dir\file.txt` (absolute), `\dir` (rooted,
 * on drive C) or `dir\file` (relative to the working directory). There is no
 * parsed form; every function works on the text.
 *
 * Separators. Only `\` separates components. A forward slash is an ordinary
 * character until path_localise turns it into a backslash. The functions
 * marked "Localises" below do that FIRST, IN PLACE, on the caller's own
 * object, even the pure queries: after path_exists(p) the text of p holds
 * backslashes only. The component functions (path_pop, path_push,
 * path_shift, path_unshift, path_absolute, path_is_absolute) and the access
 * tests (path_is_readable, path_is_writable) leave the text as it is.
 * Joining puts exactly one separator at the seam; nothing else is
 * normalised ("..", doubled separators and letter case stay), and
 * comparisons elsewhere are byte-exact.
 *
 * Results. 1 is success (or true) and 0 failure (or false), except:
 * path_rmdir and path_unlink return 0 for success and -1 for failure (the
 * runtime's convention); path_size returns a size; the functions returning
 * str_t* return null on failure. Nothing is logged and no error code is kept.
 *
 * Ownership. A str_t* result is a new object; the caller releases it with
 * str_uninit. A FILE* from path_fopen is closed with the C library's fclose.
 * Temporary wide copies of the path live only inside one call.
 *
 * Threads. No locks. path_cwd, path_absolute and path_chdir use the
 * process-wide working directory. Because localising writes into the
 * caller's object, one path object must not be used by two threads at once,
 * not even for queries.
 *
 * Example:
 *
 * @code{.c}
 *   str_t* p = str_from_utf8("C:/data/report.txt");
 *   str_t* ext = path_ext(p);        // "txt"; p now reads C:\data\report.txt
 *   if (path_is_file(p)) { FILE* f = path_fopen(p, "rb"); ... fclose(f); }
 *   str_uninit(ext);
 *   str_uninit(p);
 * @endcode
 */
#ifndef ZELKUTIL_FLAT_PATH_H
#define ZELKUTIL_FLAT_PATH_H

#include <stdint.h>
#include <stdio.h>
#include <zelkutil/zelk_export.h>
#include <zelkutil/flat/str.h>

/*
 * The runtime's file status record, struct _stat64i32: 64-bit times and a
 * 32-bit size (48 bytes). On Windows it is the runtime's own; elsewhere it is
 * declared here with the same fields, widths and layout.
 *
 *   st_mode  0x8000 a regular file, 0x4000 a directory (0x2000 a character
 *            device, 0x1000 a pipe); 0x0100 / 0x0080 / 0x0040 when the
 *            process may read / write / execute it, repeated >> 3 and >> 6
 *   st_size  bytes, signed 32-bit; 0 for a directory; 2147483647 for a file
 *            of 2 GiB or more
 *   st_atime, st_mtime, st_ctime  seconds since 1970-01-01 UTC (st_ctime:
 *            the status change time; on Windows the creation time)
 *   st_dev, st_rdev  the drive number (0 = A, 2 = C, ...); st_ino, st_uid,
 *            st_gid are 0; st_nlink the number of links
 *
 * Where <sys/stat.h> defines st_atime, st_mtime and st_ctime as macros, this
 * declaration keeps the plain names; a caller that includes <sys/stat.h> too
 * reads the times after `#undef st_atime` (and the others).
 */
#if defined(_WIN32)
#  include <sys/types.h>
#  include <sys/stat.h>
#else
#  if defined(__GNUC__) || defined(__clang__)
#    pragma push_macro("st_atime")
#    pragma push_macro("st_mtime")
#    pragma push_macro("st_ctime")
#  endif
#  undef st_atime
#  undef st_mtime
#  undef st_ctime
/** The runtime's file status record (fields described above). */
struct _stat64i32 {
  uint32_t st_dev; /**< drive number, 0 = A, 2 = C */
  uint16_t st_ino; /**< 0 */
  uint16_t st_mode; /**< kind bits and access bits for this process */
  int16_t st_nlink; /**< number of links */
  int16_t st_uid; /**< 0 */
  int16_t st_gid; /**< 0 */
  uint32_t st_rdev; /**< drive number, as st_dev */
  int32_t st_size; /**< bytes; 0 for a directory, 2147483647 from 2 GiB on */
  int64_t st_atime; /**< last access, seconds since 1970-01-01 UTC */
  int64_t st_mtime; /**< last change of the contents, seconds since 1970-01-01 UTC */
  int64_t st_ctime; /**< last status change (creation on Windows), seconds since 1970-01-01 UTC */
};
#  if defined(__GNUC__) || defined(__clang__)
#    pragma pop_macro("st_ctime")
#    pragma pop_macro("st_mtime")
#    pragma pop_macro("st_atime")
#  endif
#endif

ZELK_EXTERN_C_BEGIN

/* ---- Separators ------------------------------------------------------------ */

/**
 * Turns every `/` of the text into `\`, in place.
 *
 * Nothing else changes: doubled or trailing separators, "." and "..", case.
 *
 * @param path  the path; a null pointer, a null-state string and an empty
 *              string are left alone
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API void path_localise(str_t* path);

/* ---- Components (none of these localises) ------------------------------------ */

/**
 * Removes and returns the last component.
 *
 * The path loses the component and the backslash before it (one at offset 0
 * does not count): `C:\a\b` gives 'b' and leaves `C:\a`; `C:\dir\` gives ''
 * and leaves `C:\dir`; `C:\` gives '' and leaves 'C:'. Without a backslash the
 * whole text is returned and the path becomes null-state.
 *
 * @param path  the path, shortened in place
 * @return a new string with the component; null for a null pointer or a
 *         null-state path, or when memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: the path is unchanged.
 */
ZELK_API str_t* path_pop(str_t* path);

/**
 * Appends a component with exactly one backslash at the seam.
 *
 * `C:\` + 'sub' gives `C:\sub`; `C:\dir` + 'sub' gives `C:\dir\sub`;
 * `C:\dir\` + `\sub` gives `C:\dir\sub`. A null-state path becomes a copy of
 * the component; an empty (not null) one gets a backslash in front.
 *
 * @param path       the path, extended in place
 * @param component  the text appended; null or empty changes nothing. A
 *                   leading backslash of it is dropped when the path ends with
 *                   one.
 * @return 1 when the path changed; 0 when it did not: a null path, a
 *         component that adds nothing, or memory running out
 *
 * Ownership: nothing changes hands.
 * After a failure: the path is unchanged. For a path and a non-empty
 * component 0 means that memory ran out.
 */
ZELK_API int32_t path_push(str_t* path, const str_t* component);

/**
 * Removes and returns the first component.
 *
 * The path loses the component and the backslash after it. Without a
 * backslash the whole text is returned and the path becomes null-state.
 *
 * @param path  the path, shortened in place
 * @return a new string with the text before the first backslash ('' for a
 *         rooted path); null for a null pointer or a null-state path, or when
 *         memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: the path is unchanged.
 */
ZELK_API str_t* path_shift(str_t* path);

/**
 * Puts a component in front with exactly one backslash at the seam: the
 * mirror image of path_push.
 *
 * @param path       the path, extended in place at its front
 * @param component  the text put in front; null or empty changes nothing
 * @return 1 when the path changed; 0 when it did not: a null path, a
 *         component that adds nothing, or memory running out
 *
 * Ownership: nothing changes hands.
 * After a failure: the path is unchanged. For a path and a non-empty
 * component 0 means that memory ran out.
 */
ZELK_API int32_t path_unshift(str_t* path, const str_t* component);

/* ---- Parts of a path (these localise the argument) ----------------------------- */

/**
 * Returns the extension of the last component, without the dot. Localises.
 *
 * The extension is the text after the last "." when no backslash follows it
 * (`C:\dir\archive.tar.gz` gives 'gz'); it is empty when there is none
 * (`C:\dir\file`, `C:\dir.d\file`), when the text ends with the dot ('name.')
 * and when the only dot is the first byte ('.profile').
 *
 * @param path  the path
 * @return a new string; null if memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: the path is localised, otherwise unchanged.
 */
ZELK_API str_t* path_ext(str_t* path);

/**
 * Returns the last component. Localises.
 *
 * The text after the last backslash, or the whole text when there is none
 * ('C:/dir/file.txt' gives 'file.txt').
 *
 * @param path  the path
 * @return a new string; null if memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: the path is localised, otherwise unchanged.
 */
ZELK_API str_t* path_basename(str_t* path);

/**
 * Returns everything before the last component. Localises.
 *
 * `C:\dir\file` gives `C:\dir`, `C:\file` gives 'C:'; a path without
 * backslash ('file.txt') gives a null-state string.
 *
 * @param path  the path
 * @return a new string; null if memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: the path is localised, otherwise unchanged.
 */
ZELK_API str_t* path_dirname(str_t* path);

/* ---- Working directory and absolute paths ---------------------------------------- */

/**
 * Returns the process's working directory in drive form (`C:\home\me`).
 *
 * @return a new string; empty when the directory does not fit 2048 UTF-16
 *         units or cannot be read; null when memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated.
 */
ZELK_API str_t* path_cwd(void);

/**
 * Makes the path the process's working directory. Localises.
 *
 * @param path  the directory
 * @return 1 when the working directory was changed, else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: the working directory is unchanged; the path is localised.
 */
ZELK_API int32_t path_chdir(str_t* path);

/**
 * Tells whether the path starts with a drive. Not localised.
 *
 * @param path  the path
 * @return 1 exactly when the text is longer than two bytes and its second
 *         character is ":" (`C:\x`, 'C:x' and 'C:/x'); 0 otherwise ('C:',
 *         `\dir`, `\\server\share`, `dir\x`, a null pointer)
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; the call only reads.
 */
ZELK_API int32_t path_is_absolute(const str_t* path);

/**
 * Returns the path made absolute against the working directory. Not
 * localised.
 *
 * An absolute path is copied; any other gets path_cwd() with the path pushed
 * onto it (`sub\f` in `C:\work` gives `C:\work\sub\f`, in `C:\` gives
 * `C:\sub\f`). No "." or ".." is resolved and nothing is checked on disk.
 *
 * A working directory that cannot be read (path_cwd gives an empty text: it
 * was removed, or it is too long) leaves a relative path nothing to be made
 * absolute against: the result is null, never the path with a backslash in
 * front, which would name another file.
 *
 * @param path  the path
 *
 * @return a new string; null when memory runs out, or for a relative path
 *         when the working directory cannot be read
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated; the path is unchanged.
 */
ZELK_API str_t* path_absolute(const str_t* path);

/* ---- Queries (all but the access tests localise) ------------------------------------ */

/**
 * Reads the file status of what the path names. Localises.
 *
 * @param path    the path
 * @param record  receives the status; it is cleared first and stays cleared
 *                when the status cannot be read. Null: only existence is
 *                tested.
 * @return 1 when the path exists (the attribute query found it), else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: `record` is zero-filled; the path is localised. A 0 result
 * also comes when memory for the native path runs out, which cannot be told
 * apart from a missing path.
 */
ZELK_API int32_t path_stat(str_t* path, struct _stat64i32* record);

/**
 * Tells whether the path names a file or directory. Localises.
 *
 * @param path  the path
 * @return 1 when it does, else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: the path is localised. There is no failure value: 0 also
 * comes when memory runs out, which cannot be told apart from a missing path.
 */
ZELK_API int32_t path_exists(str_t* path);

/**
 * Tells whether the path names a regular file. Localises.
 *
 * @param path  the path
 * @return 1 when it does, else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: the path is localised. There is no failure value: 0 also
 * comes when memory runs out, which cannot be told apart from "not a file".
 */
ZELK_API int32_t path_is_file(str_t* path);

/**
 * Tells whether the path names a directory. Localises.
 *
 * @param path  the path
 * @return 1 when it does, else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: the path is localised. There is no failure value: 0 also
 * comes when memory runs out, which cannot be told apart from "not a
 * directory".
 */
ZELK_API int32_t path_is_dir(str_t* path);

/**
 * Returns the size in bytes of what the path names. Localises.
 *
 * @param path  the path
 * @return the size (signed 32-bit); 0 for a missing path and for a directory;
 *         2147483647 for a file of 2 GiB or more
 *
 * Ownership: nothing changes hands.
 * After a failure: the path is localised. There is no failure value: 0 also
 * comes when the status cannot be read or memory runs out.
 */
ZELK_API int32_t path_size(str_t* path);

/**
 * Tells whether the process may read what the path names. Not localised: the
 * file system understands both separators.
 *
 * @param path  the path
 * @return 1 when it may, else 0 (also for a missing path)
 *
 * Ownership: nothing changes hands.
 * After a failure: the path is unchanged; 0 also comes when memory runs out.
 */
ZELK_API int32_t path_is_readable(const str_t* path);

/**
 * Tells whether the process may write what the path names. Not localised: the
 * file system understands both separators.
 *
 * @param path  the path
 * @return 1 when it may, else 0 (also for a missing path)
 *
 * Ownership: nothing changes hands.
 * After a failure: the path is unchanged; 0 also comes when memory runs out.
 */
ZELK_API int32_t path_is_writable(const str_t* path);

/**
 * Localises the path and reads nothing.
 *
 * @param path  the path
 * @return 0
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API int32_t path_permissions(str_t* path);

/**
 * Localises the path and changes nothing else.
 *
 * @param path  the path
 * @param mode  not used
 * @return 1
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API int32_t path_chmod(str_t* path, int mode);

/* ---- Changes ---------------------------------------------------------------------------- */

/**
 * Creates one directory. Localises.
 *
 * The parent must exist; nothing is created otherwise (TPath::mkpath makes a
 * chain).
 *
 * @param path  the directory
 * @param mode  accepted and not used
 * @return 1 when the directory was created; 0 when it exists already, its
 *         parent is missing or it cannot be made
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing is created; the path is localised.
 */
ZELK_API int32_t path_mkdir(str_t* path, int mode);

/**
 * Removes an empty directory. Localises.
 *
 * @param path  the directory
 * @return 0 on success and -1 on failure (missing, not empty, not a
 *         directory): the OPPOSITE of the other functions
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing is removed; the path is localised.
 */
ZELK_API int32_t path_rmdir(str_t* path);

/**
 * Deletes a file. Localises.
 *
 * @param path  the file
 * @return 0 on success and -1 on failure (missing, a directory): the OPPOSITE
 *         of the other functions
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing is deleted; the path is localised.
 */
ZELK_API int32_t path_unlink(str_t* path);

/**
 * Opens a file. Localises.
 *
 * The stream is not inherited by child processes.
 *
 * @param path  the file; an empty or null-state path gives null at once
 * @param mode  zero-terminated ASCII in the runtime's notation ("r", "wb",
 *              "a+", "wx", ...)
 * @return an open stream, or null
 *
 * Ownership: the caller closes the stream with fclose.
 * After a failure: no file is opened; a mode that creates may have created
 * nothing but the path is localised.
 */
ZELK_API FILE* path_fopen(str_t* path, const char* mode);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_FLAT_PATH_H */
