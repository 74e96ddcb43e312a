/**
 * @file
 * The path class of zelkutil: a TStr whose text is a Windows-style path,
 * with members that join and split it by components, make it absolute, ask the
 * file system about it and create or delete what it names.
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
 *   - Comparisons are the TStr ones: byte-exact, so `C:/a` != `C:\a` and
 *     `c:\a` != `C:\a`.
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
 * Failures show as false, an empty path, a path that does not exist, or a
 * path without handle; no member throws or reports more. A path or string
 * that a member returns without handle because memory ran out is one that
 * could not be built (see TStr.h): joining onto it with operator+ fails in
 * turn, so a chain such as `dir + "a" + "b"` with one failed step gives a path
 * without handle, never one built from the later steps alone.
 *
 * Example:
 *
 * @code{.cpp}
 *   TPath dir = TPath::appPath() + "data";     // e.g. C:\prog\data
 *   if (dir.mkpath(0777)) {
 *     TPath file = dir + "settings.xml";       // C:\prog\data\settings.xml
 *     bool there = file.isFile();
 *   }
 * @endcode
 */
#ifndef ZELKUTIL_TPATH_H
#define ZELKUTIL_TPATH_H

#include <stdint.h>
#include <zelkutil/TStr.h>
#include <zelkutil/zelk_export.h>

/**
 * A TStr whose text is a Windows-style path.
 *
 * See the top of this file for which members localise the text and for the
 * private record.
 */
class ZELK_API TPath : public TStr {
 public:
  /* ---- Construction ------------------------------------------------------------ */

  /**
   * Makes an empty path: a string object holding no text (null state).
   *
   * Ownership: the path owns its handle.
   * After a failure: when memory runs out the path has no handle.
   */
  TPath();

  /**
   * Makes a path from zero-terminated UTF-8, taken unchanged (no localising).
   *
   * @param text  zero-terminated UTF-8; null gives an empty path
   *
   * Ownership: the path copies the text; the caller keeps `text`.
   * After a failure: when memory runs out the path has no handle.
   */
  TPath(const char* text);

  /**
   * Copies another path's text into a string object of its own.
   *
   * The copy has no private record, whatever the other has.
   *
   * @param other  the path copied
   *
   * Ownership: the copy owns a handle of its own.
   * After a failure: when memory runs out the copy has no handle.
   */
  TPath(const TPath& other);

  /**
   * Copies a string's text.
   *
   * @param text  the string copied
   *
   * Ownership: the path owns a handle of its own.
   * After a failure: when memory runs out the path has no handle.
   */
  TPath(const TStr& text);

  /**
   * Adopts a handle without copying.
   *
   * @param handle  a str_t*, or null
   *
   * Ownership: this path owns `handle` from now on and frees it.
   * After a failure: cannot fail.
   */
  explicit TPath(void* const& handle);

  /** Deletes the private record, if any, then the text. */
  ~TPath() override;

  /* ---- Assignment (the text only; the private record is not touched) ---------- */

  /** @{ */
  /**
   * Replaces the text by a copy of the other's; the private record stays as
   * it was.
   *
   * @param other  the path or string copied
   * @return *this
   *
   * Ownership: this path owns a handle of its own.
   * After a failure: when memory runs out this path has no handle.
   */
  TPath& operator=(const TPath& other);
  TPath& operator=(const TStr& other);
  /** @} */

  /**
   * Replaces the text by zero-terminated UTF-8; the private record stays as it
   * was.
   *
   * @param text  zero-terminated UTF-8; null makes the path empty
   * @return *this
   *
   * Ownership: this path copies the text; the caller keeps `text`.
   * After a failure: when memory runs out this path has no handle.
   */
  TPath& operator=(const char* text);

  /* ---- Comparison: exact comparison of the UTF-8 bytes ---------------------------- */

  /** @{ */
  /**
   * Compares the UTF-8 bytes exactly, as TStr does: `C:/a` differs from
   * `C:\a` and `c:\a` from `C:\a`.
   *
   * @param other  the path or string compared with
   * @return whether the relation holds
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  bool operator==(const TPath& other) const;
  bool operator==(const TStr& other) const;
  bool operator!=(const TPath& other) const;
  bool operator!=(const TStr& other) const;
  /** @} */

  /** @{ */
  /**
   * Compares with zero-terminated UTF-8 text, byte for byte.
   *
   * @param text  zero-terminated UTF-8; null counts as a null string
   * @return whether the relation holds
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const;
  /** @} */

  /**
   * Returns the str_t* owned by this path (the same value as handle()), for
   * handing the path to the path_ functions.
   *
   * @return the handle, or null
   *
   * Ownership: the handle stays this path's.
   * After a failure: cannot fail.
   */
  operator void*() const;

  /* ---- Joining and splitting -------------------------------------------------------- */

  /** @{ */
  /**
   * Returns this path with a component joined by path_push: `C:\a` + `b`
   * gives `C:\a\b`, `C:\` + `b` gives `C:\b`.
   *
   * @param component  the component joined
   * @return the joined path; this path is unchanged. A path without handle
   *         (isNull() true) when it cannot be built: when memory runs out, or
   *         when this path or the component could not be built itself
   *
   * Ownership: the result is a new value.
   * After a failure: the result has no handle and is itself one that could
   * not be built, so that later steps of a chain fail too; this path and the
   * component are unchanged.
   */
  TPath operator+(const TPath& component) const;
  TPath operator+(const TStr& component) const;
  TPath operator+(const char* component) const;
  /** @} */

  /** @{ */
  /**
   * Joins a component onto this path by path_push; push is the same as
   * operator+=.
   *
   * @param component  the component joined
   * @return *this
   *
   * Ownership: nothing changes hands.
   * After a failure: when memory runs out the text is unchanged, and so it is
   * when the component could not be built; nothing in the result tells.
   */
  TPath& operator+=(const TPath& component);
  TPath& operator+=(const TStr& component);
  TPath& operator+=(const char* component);
  TPath& push(const TStr& component);
  /** @} */

  /**
   * Puts a component in front by path_unshift, one backslash at the seam.
   *
   * @param component  the component put in front
   * @return *this
   *
   * Ownership: nothing changes hands.
   * After a failure: when memory runs out the text is unchanged, and so it is
   * when the component could not be built; nothing in the result tells.
   */
  TPath& unshift(const TStr& component);

  /** @{ */
  /**
   * Removes and returns the last (pop, path_pop) or first (shift, path_shift)
   * component.
   *
   * `C:\a\b` pops `b` and leaves `C:\a`; a path without backslash is returned
   * whole and this path becomes empty.
   *
   * @return the component; an empty path when this path has no text; a path
   *         without handle when memory runs out
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle (one that
   * could not be built) and this path is unchanged.
   */
  TPath pop();
  TPath shift();
  /** @} */

  /**
   * Removes the last component: `C:\` leaves `C:`.
   *
   * @return true on success, also for a path without text; false when memory
   *         runs out
   *
   * Ownership: nothing changes hands.
   * After a failure: the text is unchanged.
   */
  bool cdUp();

  /**
   * Returns a copy with cdUp applied: `C:\a\b` gives `C:\a`, `b` an empty path.
   *
   * @return the directory; a path without handle when memory runs out
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out, for the copy or for cdUp on it,
   * the result has no handle (one that could not be built); this path is
   * unchanged.
   */
  TPath dirName();

  /**
   * Returns absPath() when `absolute` is true, else a copy, with cdUp applied.
   *
   * @param absolute  whether the directory is made absolute first
   * @return the directory; a path without handle when memory runs out
   *
   * Ownership: the result is a new value.
   * After a failure: as for absPath and dirName.
   */
  TPath dirPath(bool absolute) const;

  /**
   * Returns the last component (path_basename). Localises this path.
   *
   * @return the component; a string without handle when memory runs out
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle (one that
   * could not be built); this path is localised.
   */
  TStr baseName();

  /**
   * Returns the extension of the last component, without the dot (path_ext).
   * Localises this path.
   *
   * @return the extension; empty when there is none; a string without
   *         handle when memory runs out
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle (one that
   * could not be built, so it is empty too, but isNull() tells it from an
   * extension that is empty); this path is localised.
   */
  TStr extension();

  /** @{ */
  /**
   * Returns the path made absolute against the working directory
   * (path_absolute); no "." or ".." is resolved. absPath and absFilePath are
   * the same.
   *
   * A working directory that cannot be read counts as empty: a relative path
   * then comes back with a backslash in front (see path_absolute).
   *
   * @return the absolute path; a path without handle when memory runs out
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle (one that
   * could not be built); this path is unchanged.
   */
  TPath absPath() const;
  TPath absFilePath();
  /** @} */

  /**
   * Returns absFilePath() + file.
   *
   * @param file  the component joined
   * @return the absolute path of `file` in this directory
   *
   * Ownership: the result is a new value.
   * After a failure: as for absPath and operator+.
   */
  TPath absFilePath(const TStr& file);

  /**
   * Replaces the whole text by a copy of `name`.
   *
   * @param name  the new text
   *
   * Ownership: this path owns a handle of its own.
   * After a failure: when memory runs out this path has no handle.
   */
  void setFile(const TStr& name);

  /* ---- The file system ---------------------------------------------------------------- */

  /**
   * Tells whether the path names a file or directory. Does not change this
   * path.
   *
   * A trailing backslash is ignored (`C:\dir\` as `C:\dir`) and a bare drive
   * is tested as its root (`C:` as `C:\`); an empty path does not exist.
   *
   * @return true when it exists
   *
   * Ownership: nothing changes hands.
   * After a failure: no failure value: false also comes when memory runs out.
   */
  bool exists() const;

  /** @{ */
  /**
   * Tells whether the path names a regular file (isFile) or a directory
   * (isDir). Localises this path.
   *
   * @return true when it does
   *
   * Ownership: nothing changes hands.
   * After a failure: no failure value: false also comes when memory runs out.
   */
  bool isFile() const;
  bool isDir() const;
  /** @} */

  /** @{ */
  /**
   * Tells whether the process may read (isReadable) or write (isWritable)
   * what the path names. No localising.
   *
   * @return true when it may
   *
   * Ownership: nothing changes hands.
   * After a failure: no failure value: false also comes for a missing path and
   * when memory runs out.
   */
  bool isReadable() const;
  bool isWritable() const;
  /** @} */

  /**
   * Returns the size in BYTES of what the path names. Localises.
   *
   * @return the size; 0 for a missing path or a directory, 2147483647 for 2 GiB
   *         and more
   *
   * Ownership: nothing changes hands.
   * After a failure: no failure value: 0 also comes when the status cannot be
   * read or memory runs out.
   */
  int32_t size() const;

  /**
   * Deletes the file (path_unlink). Localises.
   *
   * Ownership: nothing changes hands.
   * After a failure: silent; nothing is deleted.
   */
  void remove();

  /**
   * Creates this directory, one level only. Localises.
   *
   * @param mode  has no effect
   * @return true when it was created; false when it exists already, its
   *         parent is missing or it cannot be made
   *
   * Ownership: nothing changes hands.
   * After a failure: nothing is created.
   */
  bool mkdir(int mode = 0777);

  /**
   * Creates this directory and every missing ancestor. Localises this path
   * (not the ancestors' copies).
   *
   * Ancestors are found by backslashes only, so of a path written with "/"
   * only the last level can be made.
   *
   * @param mode  has no effect
   * @return true when the directory exists afterwards
   *
   * Ownership: nothing changes hands.
   * After a failure: the ancestors made before the failing level stay.
   */
  bool mkpath(int mode = 0777);

  /**
   * Returns the directory of the running program in drive form.
   *
   * It is the directory of the executable when the program name it was
   * started by (argument 0 of the command line, made absolute against the
   * working directory) names an existing file, else the working directory at
   * the first call. Worked out at the first call and kept until the library is
   * unloaded; every later call returns the same value.
   *
   * @param unused  not used
   * @return the directory
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result may be empty.
   */
  static TPath appPath(const char* unused = nullptr);

 protected:
  /** The private record: one 32-bit field, zero when created, whose meaning is
   *  the derived class's. */
  struct Private {
    int32_t mValue; /**< the derived class's value */
  };

  /** Creates the record if there is none yet, from tracked memory; nothing
   *  happens if memory runs out. */
  void initPrivate();

  /** The record, or null; owned by this path. */
  Private* mPrivate;
};

#endif /* ZELKUTIL_TPATH_H */
