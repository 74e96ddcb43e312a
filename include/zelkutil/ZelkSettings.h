/**
 * @file
 * The settings store: string values named by a section and a name, kept in an
 * XML file that several processes share.
 *
 * The file:
 *
 * @code{.xml}
 * <?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
 * <ZelkSettings>
 *     <Section Name="Window">
 *         <Data Key="Width">640</Data>
 *     </Section>
 * </ZelkSettings>
 * @endcode
 *
 * Reading looks at the root "ZelkSettings", its "Section" elements (attribute
 * "Name") and their "Data" elements (attribute "Key", the value as text);
 * everything else (comments, other elements, unknown nodes) stays in the
 * document and is written back where it was. Values are text with white space
 * condensed: leading and trailing white space is dropped and each inner run of
 * blanks, tabs and line feeds becomes one blank, so "a  b" reads back as
 * "a b" and a value of blanks only reads back as the empty value. Every other
 * value reads back exactly as it was set.
 *
 * The road of a change. open() reads the file (or starts a new document when
 * there is none); setData(), removeData() and removeSection() record pending
 * changes and answer getData() and getSection() at once; save() takes the
 * lock of the file, reads the file again, applies the pending changes to what
 * it finds (so the keys that other processes saved in the meantime stay), and
 * writes the result. A store opened with the shared flag then makes the file
 * readable and writable for every user of the machine.
 *
 * The lock. Every read of a file and every merge-and-write hold a named
 * ZelkMutex (ZelkMutex.h) made from the current user's unique name and the
 * file's base name, so that processes of one user that save the same file
 * never lose each other's changes. Files of the same base name in different
 * directories share one lock.
 *
 * Writing. The new content goes to a file beside the target, is flushed to
 * the device and renamed over the target, so a process killed during save or
 * a full disk leaves the old file whole. Where the directory does not allow
 * new files (a shared file in another user's directory) the file is written in
 * place instead.
 *
 * Names. Section and value names are non-empty and hold no "/"; values are
 * non-empty.
 *
 * Threads. A store is used by one thread at a time. No member throws.
 *
 * Example:
 *
 * @code{.cpp}
 *   ZelkSettings settings;
 *   if (settings.open(TPath("C:\\Users\\me\\app.xml"))) {
 *     settings.setData("Window", "Width", "640");
 *     TStr width;
 *     settings.getData("Window", "Width", width);   // "640", before any save
 *     settings.save(TPath("C:\\Users\\me\\app.xml"));
 *   }
 * @endcode
 */
#ifndef ZELKUTIL_ZELKSETTINGS_H
#define ZELKUTIL_ZELKSETTINGS_H

#include <zelkutil/TPath.h>
#include <zelkutil/TStr.h>
#include <zelkutil/zelk_export.h>

#include <map>

struct ZelkSettingsState;

/**
 * Sections of name/value pairs in an XML settings file, with pending changes
 * that a save merges into the current file.
 *
 * See the top of this file for the file, the lock and the names. Not copyable.
 */
class ZELK_API ZelkSettings {
 public:
  /**
   * Makes an empty store that is not loaded and not shared.
   *
   * Ownership: the store owns its document and maps.
   * After a failure: when memory runs out the store cannot hold anything;
   * every member then reports false.
   */
  ZelkSettings();

  /**
   * Makes an empty store that is not loaded.
   *
   * @param shared  true: save() makes the written file readable and writable
   *                for every user of the machine
   *
   * Ownership: the store owns its document and maps.
   * After a failure: when memory runs out the store cannot hold anything;
   * every member then reports false.
   */
  explicit ZelkSettings(bool shared);

  /** Discards the document and every pending change; writes nothing. */
  ~ZelkSettings();

  /**
   * Reads a settings document from text; no file and no lock are involved.
   *
   * The store is reset first (see `keep`). The text must be a well-formed
   * XML document whose root "ZelkSettings" yields at least one value, or has
   * no child at all; a first node that is not an XML declaration gets one
   * (version "1.0", encoding "UTF-8", standalone "yes") in front of it.
   *
   * @param text  the document, UTF-8
   * @param keep  false: the pending changes and the remembered path are
   *              discarded; true: both are kept
   * @return true when the document was read; false for an empty text (nothing
   *         changes), a malformed text, a document without root
   *         "ZelkSettings" or one whose root has children that yield no value
   *         (only comments, only empty sections), or when memory runs out
   *
   * Ownership: the store copies what it needs; the caller keeps `text`.
   * After a failure: the store is reset (not loaded; pending changes and path
   * kept only with `keep`), except after an empty text.
   */
  bool parse(const TStr& text, bool keep = false);

  /**
   * Reads the settings file at `path`, or starts a new document when no file
   * is there.
   *
   * The store is reset first (see `keep`). A missing file gives a new
   * document (declaration and empty root) and a loaded store. An existing
   * file is read under the file's lock and must be a regular file of at most
   * 16 MiB holding a settings document as for parse(); a directory, a FIFO, a
   * device, a larger file, malformed XML or UTF-8, and more than 256 nested
   * elements are refused. With `keep` false a successful open remembers the
   * path, and a later save() reads that file again.
   *
   * @param path  the file, in drive form (`C:\dir\app.xml`; "/" separates
   *              as "\" does)
   * @param keep  false: the pending changes and the remembered path are
   *              discarded; true: both are kept
   * @return true when the file was read, or when a new document was started
   *         and a path is remembered (with `keep` true and no remembered path,
   *         false although the new document is loaded); false for an empty
   *         path (nothing changes), a file that cannot be read or is refused,
   *         or when memory runs out
   *
   * Ownership: the store copies the path; the caller keeps it.
   * After a failure: the store is reset (not loaded) and does not remember
   * `path`; pending changes and an earlier path stay only with `keep`.
   */
  bool open(const TPath& path, bool keep = false);

  /**
   * Merges the pending changes into the settings file at `path` and writes
   * it.
   *
   * Under the lock of `path` (and of the remembered file, when that has
   * another lock) the remembered file is read again as open() with `keep`
   * does, the pending sets and then the pending removals are applied to the
   * document, and the document is written to `path`. A document whose root
   * is left without any child is not written. A missing directory is created
   * with its parents (mode 0770 less the umask). The file is written through
   * a new file beside it and a rename (see the top of this file); it keeps
   * its permissions and owner. A shared store then sets the file's mode to
   * 0666 (read and write for everyone, whatever the umask), leaving its owner.
   * The pending changes stay pending: a later save applies them again.
   *
   * @param path  the file, in drive form; may differ from the remembered file
   * @return true when the merged document was written (and, for a shared
   *         store, made accessible to all users); false when the store is not
   *         loaded, `path` is empty, the remembered file cannot be read or is
   *         refused, the root would be left empty, the directory cannot be
   *         made, writing fails (a full disk, no permission), the shared mode
   *         cannot be set (the file is written then), or memory runs out
   *
   * Ownership: nothing changes hands.
   * After a failure: the file at `path` holds its old content (or still does
   * not exist), except when only the shared mode failed, or when the file had
   * to be written in place and the write failed midway. The document in
   * memory may hold the merged changes.
   */
  bool save(const TPath& path);

  /**
   * Whether a document has been read or started.
   *
   * @return true after a successful parse() or open(), or an open() that
   *         started a new document
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  bool isLoaded() const;

  /**
   * Fills `out` with every value of a section, as getData() would give it.
   *
   * Values read from the document come first, pending sets replace or add
   * theirs, pending removals take theirs out. A section named "b" does not
   * list the values of a section "ab".
   *
   * @param section  the section name
   * @param out      the caller's map, emptied first, then name -> value
   * @return true, also when the section has nothing; false for an empty
   *         section name or when memory runs out
   *
   * Ownership: `out` is the caller's and holds copies.
   * After a failure: `out` is empty.
   */
  bool getSection(const TStr& section, std::map<TStr, TStr>& out);

  /**
   * Records a value to be written by the next save().
   *
   * @param section  the section name: not empty, no "/"
   * @param name     the value's name: not empty, no "/"
   * @param value    the value: not empty
   * @return true; false when an argument is empty, a name holds "/", or
   *         memory runs out
   *
   * Ownership: the store copies the three strings.
   * After a failure: the store is unchanged.
   */
  bool setData(const TStr& section, const TStr& name, const TStr& value);

  /**
   * The current value of a key: a pending removal hides it, a pending set
   * gives its value, else the value read from the document.
   *
   * @param section  the section name
   * @param name     the value's name
   * @param value    cleared first, then the value
   * @return true when the key has a value; false when it has none, an
   *         argument is empty, or memory runs out
   *
   * Ownership: `value` is the caller's and holds a copy.
   * After a failure: `value` is empty.
   */
  bool getData(const TStr& section, const TStr& name, TStr& value);

  /**
   * Records the removal of a value, to be applied by the next save().
   *
   * A pending set of the key is dropped. The value read from the document is
   * hidden at once; the next save removes it from the file, and the section
   * too when nothing is left in it.
   *
   * @param section  the section name
   * @param name     the value's name
   * @return true when the key had a value; false when it had none, an
   *         argument is empty, or memory runs out
   *
   * Ownership: nothing changes hands.
   * After a failure: the store is unchanged.
   */
  bool removeData(const TStr& section, const TStr& name);

  /**
   * Records the removal of every value of a section that the store knows
   * (read from the document or set since).
   *
   * Keys that another process saves into the file after this store read it
   * are not removed.
   *
   * @param section  the section name
   * @return true, also when the section has nothing; false for an empty name
   *         or when memory runs out
   *
   * Ownership: nothing changes hands.
   * After a failure: the store is unchanged.
   */
  bool removeSection(const TStr& section);

 private:
  ZelkSettings(const ZelkSettings&);
  ZelkSettings& operator=(const ZelkSettings&);

  bool mbShared;              /**< the constructor's flag */
  bool mbLoaded;              /**< a document was read or started */
  TPath mPath;                /**< the file the store was opened from; empty when none */
  ZelkSettingsState* mState;  /**< the document, the maps and the caches; null when memory ran out */
};

#endif /* ZELKUTIL_ZELKSETTINGS_H */
