/*
 * TPath.h - the path class of zelkutil: a TStr whose text is a Windows-style
 * path, with members that join and split it by components, make it absolute,
 * ask the file system about it and create or delete what it names.
 *
 * Almost every member is one call of the matching path_ function (see
 * zelkutil/flat/path.h) on the str_t that the TStr part owns, so a TPath keeps
 * that family's rules:
 *   - Components are separated by ONE BACKSLASH. Joining puts exactly one at
 *     the seam; nothing else is normalised ("..", case, doubled separators).
 *   - Forward slashes become backslashes only in the members that localise:
 *     isFile, isDir, size, mkdir, mkpath, remove, baseName, extension. These
 *     rewrite THIS object's text in place, even the const queries (the const
 *     covers the object, not the string it owns). exists, isReadable,
 *     isWritable and the component members leave the text as it is.
 *   - Every member that changes or localises the text drops the encoded view
 *     (see TStr.h): a pointer from toUtf8() and friends is then invalid.
 *   - Comparisons are the TStr ones: byte-exact, so 'C:/a' != 'C:\a' and
 *     'c:\a' != 'C:\a'.
 *
 * Units. The text is UTF-8; size() is in BYTES of the file.
 *
 * Ownership and lifetimes. A TPath owns its str_t as a TStr does and frees it
 * when destroyed. Members returning TPath or TStr return new values. A TPath
 * may also own a private record (see initPrivate), which only a derived class
 * creates; it is deleted exactly once, by the destructor. A copy of a TPath
 * (construction or assignment) never shares or copies the record: a new copy
 * has none, and assignment leaves the target's record as it was.
 *
 * Threads. No locks. A TPath must not be used from two threads at once, its
 * const queries included (they may localise the text). appPath's first call
 * must not race with another call.
 *
 * Failures show as false, an empty path or a path that does not exist; no
 * member throws or reports more.
 *
 * Example:
 *   TPath dir = TPath::appPath() + "data";     // e.g. C:\prog\data
 *   if (dir.mkpath(0777)) {
 *     TPath file = dir + "settings.xml";       // C:\prog\data\settings.xml
 *     bool there = file.isFile();
 *   }
 */
#ifndef ZELKUTIL_TPATH_H
#define ZELKUTIL_TPATH_H

#include <stdint.h>
#include <zelkutil/TStr.h>
#include <zelkutil/zelk_export.h>

class ZELK_API TPath : public TStr {
 public:
  /* ---- Construction ------------------------------------------------------------ */

  /* An empty path: a string object holding no text (null state). */
  TPath();
  /* From zero-terminated UTF-8, taken unchanged (no localising). */
  TPath(const char* text);
  /* A copy of the other's text in a string object of its own. The copy has
   * no private record, whatever the other has. */
  TPath(const TPath& other);
  /* A copy of the string's text. */
  TPath(const TStr& text);
  /* Adopts `handle` (a str_t*, or null) without copying; this path frees it. */
  explicit TPath(void* const& handle);
  /* Deletes the private record, if any, then the text. */
  ~TPath() override;

  /* ---- Assignment (the text only; the private record is not touched) ---------- */

  TPath& operator=(const TPath& other);
  TPath& operator=(const TStr& text);
  TPath& operator=(const char* text); /* zero-terminated UTF-8 */

  /* ---- Comparison: exact comparison of the UTF-8 bytes ---------------------------- */

  bool operator==(const TPath& other) const;
  bool operator==(const TStr& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const TPath& other) const;
  bool operator!=(const TStr& other) const;
  bool operator!=(const char* text) const;

  /* The str_t* owned by this path (the same value as handle()), for handing
   * the path to the path_ functions; owned by the path. */
  operator void*() const;

  /* ---- Joining and splitting -------------------------------------------------------- */

  /* A new path: this one with the argument joined by path_push ('C:\a' + 'b'
   * -> 'C:\a\b', 'C:\' + 'b' -> 'C:\b'). This path is unchanged. */
  TPath operator+(const TPath& component) const;
  TPath operator+(const TStr& component) const;
  TPath operator+(const char* component) const;
  /* path_push of the argument onto this path; returns *this. */
  TPath& operator+=(const TPath& component);
  TPath& operator+=(const TStr& component);
  TPath& operator+=(const char* component);
  /* The same as operator+=. */
  TPath& push(const TStr& component);
  /* path_unshift: the argument goes in front, one backslash at the seam. */
  TPath& unshift(const TStr& component);
  /* Removes and returns the last component (path_pop): 'C:\a\b' gives 'b'
   * and leaves 'C:\a'; a path without backslash is returned whole and this
   * path becomes empty. An empty path when this path has no text. */
  TPath pop();
  /* Removes and returns the first component (path_shift), likewise. */
  TPath shift();
  /* Removes the last component ('C:\' leaves 'C:'); always returns true. */
  bool cdUp();
  /* A copy with cdUp applied: 'C:\a\b' -> 'C:\a', 'b' -> empty. */
  TPath dirName();
  /* absPath() when `absolute` is true, else a copy; then cdUp on it. */
  TPath dirPath(bool absolute) const;
  /* The last component (path_basename). Localises this path. */
  TStr baseName();
  /* The extension of the last component, without the dot; empty when it has
   * none (path_ext). Localises this path. */
  TStr extension();
  /* The path made absolute against the working directory (path_absolute); no
   * "." or ".." is resolved. absPath and absFilePath are the same. */
  TPath absPath() const;
  TPath absFilePath();
  /* absFilePath() + file. */
  TPath absFilePath(const TStr& file);
  /* Replaces the whole text with a copy of `name`. */
  void setFile(const TStr& name);

  /* ---- The file system ---------------------------------------------------------------- */

  /* Whether the path names a file or directory. Does not change this path. A
   * trailing backslash is ignored ('C:\dir\' as 'C:\dir') and a bare drive is
   * tested as its root ('C:' as 'C:\'); an empty path does not exist. */
  bool exists() const;
  /* A regular file / a directory. Localise this path. */
  bool isFile() const;
  bool isDir() const;
  /* The process may read / write it. No localising. */
  bool isReadable() const;
  bool isWritable() const;
  /* Size in BYTES (0 for a missing path or a directory, 2147483647 for 2 GiB
   * and more). Localises. */
  int32_t size() const;
  /* Deletes the file (path_unlink); failure is silent. Localises. */
  void remove();
  /* Creates this directory, one level only; true when it was created (false
   * when it exists already). `mode` has no effect. Localises. */
  bool mkdir(int mode = 0777);
  /* Creates this directory and every missing ancestor; true when it exists
   * afterwards. Ancestors are found by backslashes only, so of a path written
   * with "/" only the last level can be made. `mode` has no effect. Localises
   * this path (not the ancestors' copies). */
  bool mkpath(int mode = 0777);

  /* The directory of the running program in drive form: the directory of the
   * executable when the program name it was started by (argument 0 of the
   * command line, made absolute against the working directory) names an
   * existing file, else the working directory at the first call. Worked out
   * at the first call and kept until the library is unloaded; every later
   * call returns the same value. The argument is not used. */
  static TPath appPath(const char* unused = nullptr);

 protected:
  /* The private record: one 32-bit field, zero when created, whose meaning is
   * the derived class's. */
  struct Private {
    int32_t mValue;
  };
  /* Creates the record if there is none yet (from tracked memory; nothing
   * happens if memory runs out). */
  void initPrivate();
  /* The record, or null; owned by this path. */
  Private* mPrivate;
};

#endif /* ZELKUTIL_TPATH_H */
