/*
 * path.h - Windows-style paths held in str_t strings, and the file system.
 *
 * A path is a str_t (see flat/str.h) holding UTF-8 text whose components are
 * separated by ONE BACKSLASH: `C:\dir\file.txt` (absolute), `\dir` (rooted,
 * on drive C) or `dir\file` (relative to the working directory). There is no
 * parsed form; every function works on the text.
 *
 * Separators. Only "\" separates components. A forward slash is an ordinary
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
 *   str_t* p = str_from_utf8("C:/data/report.txt");
 *   str_t* ext = path_ext(p);        // "txt"; p now reads C:\data\report.txt
 *   if (path_is_file(p)) { FILE* f = path_fopen(p, "rb"); ... fclose(f); }
 *   str_uninit(ext);
 *   str_uninit(p);
 */
#ifndef ZELKUTIL_FLAT_PATH_H
#define ZELKUTIL_FLAT_PATH_H

#include <stdint.h>
#include <stdio.h>
#include <zelkutil/zelk_export.h>
#include <zelkutil/flat/str.h>

/*
 * struct _stat64i32 - the runtime's file status record: 64-bit times and a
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
struct _stat64i32 {
  uint32_t st_dev;
  uint16_t st_ino;
  uint16_t st_mode;
  int16_t st_nlink;
  int16_t st_uid;
  int16_t st_gid;
  uint32_t st_rdev;
  int32_t st_size;
  int64_t st_atime;
  int64_t st_mtime;
  int64_t st_ctime;
};
#  if defined(__GNUC__) || defined(__clang__)
#    pragma pop_macro("st_ctime")
#    pragma pop_macro("st_mtime")
#    pragma pop_macro("st_atime")
#  endif
#endif

ZELK_EXTERN_C_BEGIN

/* ---- Separators ------------------------------------------------------------ */

/*
 * path_localise - turns every "/" of the text into "\", in place.
 *
 * path: the path; a null pointer, a null-state string and an empty string are
 *       left alone.
 * Nothing else changes: doubled or trailing separators, "." and "..", case.
 */
ZELK_API void path_localise(str_t* path);

/* ---- Components (none of these localises) ------------------------------------ */

/*
 * path_pop - removes and returns the last component.
 *
 * path: the path; loses the component and the backslash before it.
 * Returns a new string with the text after the last backslash (one at offset 0
 * does not count): 'C:\a\b' gives 'b' and leaves 'C:\a'; 'C:\dir\' gives ''
 * and leaves 'C:\dir'; 'C:\' gives '' and leaves 'C:'. Without a backslash the
 * whole text is returned and the path becomes null-state. Null for a null
 * pointer or a null-state path, which stays as it is.
 */
ZELK_API str_t* path_pop(str_t* path);

/*
 * path_push - appends a component with exactly one backslash at the seam.
 *
 * path:      the path, extended in place. A null-state path becomes a copy of
 *            the component; an empty (not null) one gets a backslash in front.
 * component: the text to append; null or empty changes nothing. A leading
 *            backslash of it is dropped when the path ends with one.
 * Returns a value that carries no meaning.
 *   'C:\' + 'sub' -> 'C:\sub'; 'C:\dir' + 'sub' -> 'C:\dir\sub';
 *   'C:\dir\' + '\sub' -> 'C:\dir\sub'
 */
ZELK_API int32_t path_push(str_t* path, const str_t* component);

/*
 * path_shift - removes and returns the first component.
 *
 * path: the path; loses the component and the backslash after it.
 * Returns a new string with the text before the first backslash ('' for a
 * rooted path). Without a backslash the whole text is returned and the path
 * becomes null-state. Null for a null pointer or a null-state path.
 */
ZELK_API str_t* path_shift(str_t* path);

/*
 * path_unshift - puts a component in front with exactly one backslash at the
 * seam (the mirror image of path_push).
 *
 * path:      the path, extended in place at its front.
 * component: the text to put in front; null or empty changes nothing.
 * Returns a value that carries no meaning.
 */
ZELK_API int32_t path_unshift(str_t* path, const str_t* component);

/* ---- Parts of a path (these localise the argument) ----------------------------- */

/*
 * path_ext - the extension of the last component, without the dot.
 *
 * path: the path. Localises.
 * Returns a new string: the text after the last "." when no backslash follows
 * it ('C:\dir\archive.tar.gz' -> 'gz'); empty when there is none
 * ('C:\dir\file', 'C:\dir.d\file'), when the text ends with the dot ('name.')
 * and when the only dot is the first byte ('.profile'). Null if memory runs out.
 */
ZELK_API str_t* path_ext(str_t* path);

/*
 * path_basename - the last component.
 *
 * path: the path. Localises; otherwise unchanged.
 * Returns a new string: the text after the last backslash, or the whole text
 * when there is none ('C:/dir/file.txt' -> 'file.txt'). Null if memory runs out.
 */
ZELK_API str_t* path_basename(str_t* path);

/*
 * path_dirname - everything before the last component.
 *
 * path: the path. Localises; otherwise unchanged.
 * Returns a new string: 'C:\dir\file' -> 'C:\dir', 'C:\file' -> 'C:'; a
 * null-state string when the path has no backslash ('file.txt'). Null if
 * memory runs out.
 */
ZELK_API str_t* path_dirname(str_t* path);

/* ---- Working directory and absolute paths ---------------------------------------- */

/*
 * path_cwd - the process's working directory in drive form ('C:\home\me').
 *
 * Returns a new string; empty when the directory does not fit 2048 UTF-16
 * units or cannot be read; null when memory runs out.
 */
ZELK_API str_t* path_cwd(void);

/*
 * path_chdir - makes the path the process's working directory.
 *
 * path: the directory. Localises.
 * Returns 1 when the working directory was changed, else 0.
 */
ZELK_API int32_t path_chdir(str_t* path);

/*
 * path_is_absolute - whether the path starts with a drive.
 *
 * path: the path. Not localised.
 * Returns 1 exactly when the text is longer than two bytes and its second
 * character is ":" ('C:\x', 'C:x' and 'C:/x'); 0 otherwise ('C:', '\dir',
 * '\\server\share', 'dir\x', a null pointer).
 */
ZELK_API int32_t path_is_absolute(const str_t* path);

/*
 * path_absolute - the path made absolute against the working directory.
 *
 * path: the path. Not localised.
 * Returns a new string: a copy of an absolute path; otherwise path_cwd() with
 * the path pushed onto it ('sub\f' in 'C:\work' -> 'C:\work\sub\f', in 'C:\'
 * -> 'C:\sub\f'). No "." or ".." is resolved and nothing is checked on disk.
 * Null when the working directory cannot be taken or memory runs out.
 */
ZELK_API str_t* path_absolute(const str_t* path);

/* ---- Queries (all but the access tests localise) ------------------------------------ */

/*
 * path_stat - the file status of what the path names.
 *
 * path:   the path. Localises.
 * record: receives the status. It is cleared first and stays cleared when the
 *         status cannot be read. Null: only existence is tested.
 * Returns 1 when the path exists (the attribute query found it), else 0.
 */
ZELK_API int32_t path_stat(str_t* path, struct _stat64i32* record);

/* path_exists - 1 when the path names a file or directory, else 0. Localises. */
ZELK_API int32_t path_exists(str_t* path);

/* path_is_file - 1 when the path names a regular file, else 0. Localises. */
ZELK_API int32_t path_is_file(str_t* path);

/* path_is_dir - 1 when the path names a directory, else 0. Localises. */
ZELK_API int32_t path_is_dir(str_t* path);

/*
 * path_size - the size in bytes of what the path names. Localises.
 *
 * Returns the size (signed 32-bit); 0 for a missing path and for a directory;
 * 2147483647 for a file of 2 GiB or more.
 */
ZELK_API int32_t path_size(str_t* path);

/*
 * path_is_readable, path_is_writable - 1 when the process may read (write)
 * what the path names, else 0 (also for a missing path). Not localised; both
 * separators are understood by the file system anyway.
 */
ZELK_API int32_t path_is_readable(const str_t* path);
ZELK_API int32_t path_is_writable(const str_t* path);

/* path_permissions - localises the path and returns 0. Reads nothing. */
ZELK_API int32_t path_permissions(str_t* path);

/* path_chmod - localises the path and returns 1. Changes nothing; `mode` is
 * not used. */
ZELK_API int32_t path_chmod(str_t* path, int mode);

/* ---- Changes ---------------------------------------------------------------------------- */

/*
 * path_mkdir - creates one directory.
 *
 * path: the directory. Localises.
 * mode: accepted and not used.
 * Returns 1 when the directory was created; 0 when it exists already, its
 * parent is missing (nothing is created; see TPath::mkpath for a chain) or it
 * cannot be made.
 */
ZELK_API int32_t path_mkdir(str_t* path, int mode);

/*
 * path_rmdir - removes an empty directory. Localises.
 * Returns 0 on success and -1 on failure (missing, not empty, not a
 * directory): the OPPOSITE of the other functions.
 */
ZELK_API int32_t path_rmdir(str_t* path);

/*
 * path_unlink - deletes a file. Localises.
 * Returns 0 on success and -1 on failure (missing, a directory): the
 * OPPOSITE of the other functions.
 */
ZELK_API int32_t path_unlink(str_t* path);

/*
 * path_fopen - opens a file.
 *
 * path: the file. Localises. An empty or null-state path gives null at once.
 * mode: zero-terminated ASCII in the runtime's notation ("r", "wb", "a+",
 *       "wx", ...).
 * Returns an open stream that the caller closes with fclose, or null. The
 * stream is not inherited by child processes.
 */
ZELK_API FILE* path_fopen(str_t* path, const char* mode);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_FLAT_PATH_H */
