// TPath.cpp - the path class: a TStr whose members forward to the path_ family.
//
// Sections:
//   1. Construction, assignment, comparison
//   2. Joining and splitting
//   3. The file system
//   4. The application directory
//
// Three members carry logic of their own: exists (a trailing separator and a
// bare drive), mkpath (a chain of directories) and appPath (worked out once).
#include <zelkutil/TPath.h>

#include <zelkutil/flat/memory.h>
#include <zelkutil/flat/path.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/port_cmdline.h"
#include "platform/port_files.h"

namespace {

// The str_t of a path, or null for a path without handle.
str_t* textOf(const TStr& path) { return static_cast<str_t*>(path.handle()); }

// The str_t of a path that is about to change: a path without handle gets a
// null-state one first, as every modifying TStr member does.
str_t* handleToChange(TPath& path) {
  if (path.handle() == nullptr) static_cast<TStr&>(path) = TStr();
  return textOf(path);
}

// Whether a path_ function that takes a part out of `source` ran out of memory:
// it gave null although the source has a text to take it from.
bool failedOn(const str_t* result, const TStr& source) {
  const str_t* text = textOf(source);
  return result == nullptr && text != nullptr && text->buf != nullptr;
}

// How a member marks a result as one that could not be built, so that what is
// built from it fails too (TStr::makeUnbuilt, which the members hand down: only
// they can reach it).
using Spoil = void (*)(TStr&);

// A path or string (T) owning a part that a path_ function took from `source`:
// one that could not be built when memory ran out, empty for any other null.
template <class T>
T partOf(str_t* part, const TStr& source, Spoil spoil) {
  if (failedOn(part, source)) {
    T none(static_cast<void*>(nullptr));
    spoil(none);
    return none;
  }
  return part != nullptr ? T(static_cast<void*>(part)) : T();
}

}  // namespace

// ---------------------------------------------------------------------------
// 1. Construction, assignment, comparison
// ---------------------------------------------------------------------------

TPath::TPath() : TStr(), mPrivate(nullptr) {}

TPath::TPath(const char* text) : TStr(text), mPrivate(nullptr) {}

// The private record stays with its owner: a copy has none of its own.
TPath::TPath(const TPath& other) : TStr(other), mPrivate(nullptr) {}

TPath::TPath(const TStr& text) : TStr(text), mPrivate(nullptr) {}

TPath::TPath(void* const& handle) : TStr(handle), mPrivate(nullptr) {}

TPath::~TPath() { memory_free(mPrivate); }

TPath& TPath::operator=(const TPath& other) {
  TStr::operator=(other);
  return *this;
}

TPath& TPath::operator=(const TStr& text) {
  TStr::operator=(text);
  return *this;
}

TPath& TPath::operator=(const char* text) {
  // Copied before the old text goes, so `text` may point into this path.
  TStr::operator=(TStr(text));
  return *this;
}

bool TPath::operator==(const TPath& other) const { return TStr::operator==(other); }
bool TPath::operator==(const TStr& other) const { return TStr::operator==(other); }
bool TPath::operator==(const char* text) const { return TStr::operator==(text); }
bool TPath::operator!=(const TPath& other) const { return TStr::operator!=(other); }
bool TPath::operator!=(const TStr& other) const { return TStr::operator!=(other); }
bool TPath::operator!=(const char* text) const { return TStr::operator!=(text); }

TPath::operator void*() const { return handle(); }

void TPath::initPrivate() {
  if (mPrivate == nullptr) mPrivate = static_cast<Private*>(memory_allocate(sizeof(Private)));
}

// ---------------------------------------------------------------------------
// 2. Joining and splitting
// ---------------------------------------------------------------------------

TPath TPath::operator+(const TPath& component) const { return *this + static_cast<const TStr&>(component); }

// A joined path that cannot be made (memory ran out for the copy or the join,
// or an operand could not be built itself) is one that could not be built, as
// TStr's operator+ gives: a chain of + with one failed step fails as a whole.
TPath TPath::operator+(const TStr& component) const {
  TPath joined(*this);
  const bool copied = joined.handle() != nullptr || handle() == nullptr;
  const str_t* part = textOf(component);
  if (isUnbuilt(*this) || isUnbuilt(component) || !copied ||
      (!str_empty(part) && path_push(handleToChange(joined), part) == 0)) {
    makeUnbuilt(joined);
  }
  return joined;
}

TPath TPath::operator+(const char* component) const { return *this + TStr(component); }

TPath& TPath::operator+=(const TPath& component) { return push(component); }

TPath& TPath::operator+=(const TStr& component) { return push(component); }

TPath& TPath::operator+=(const char* component) { return push(TStr(component)); }

TPath& TPath::push(const TStr& component) {
  clearCachedEncoding();
  path_push(handleToChange(*this), textOf(component));
  return *this;
}

TPath& TPath::unshift(const TStr& component) {
  clearCachedEncoding();
  path_unshift(handleToChange(*this), textOf(component));
  return *this;
}

TPath TPath::pop() {
  clearCachedEncoding();
  return partOf<TPath>(path_pop(textOf(*this)), *this, makeUnbuilt);
}

TPath TPath::shift() {
  clearCachedEncoding();
  return partOf<TPath>(path_shift(textOf(*this)), *this, makeUnbuilt);
}

// False only when memory runs out; the path then stays as it is.
bool TPath::cdUp() {
  clearCachedEncoding();
  str_t* last = path_pop(textOf(*this));
  const bool failed = failedOn(last, *this);
  str_uninit(last);
  return !failed;
}

// The copies below could not be built when they, or cdUp on them, cannot be
// made. (One returned object, so that no copy of a null-state result is made.)
namespace {
void cdUpOrSpoil(TPath& dir, const TPath& from, Spoil spoil) {
  if ((dir.handle() == nullptr && from.handle() != nullptr) || !dir.cdUp()) spoil(dir);
}
}  // namespace

TPath TPath::dirName() {
  TPath dir(*this);
  cdUpOrSpoil(dir, *this, makeUnbuilt);
  return dir;
}

TPath TPath::dirPath(bool absolute) const {
  TPath dir = absolute ? absPath() : TPath(*this);
  cdUpOrSpoil(dir, *this, makeUnbuilt);
  return dir;
}

// Localising rewrites bytes in place, so the view of the old text goes too.
TStr TPath::baseName() {
  clearCachedEncoding();
  return partOf<TStr>(path_basename(textOf(*this)), *this, makeUnbuilt);
}

TStr TPath::extension() {
  clearCachedEncoding();
  return partOf<TStr>(path_ext(textOf(*this)), *this, makeUnbuilt);
}

// path_absolute gives null only when memory runs out (an unreadable working
// directory reads as empty).
TPath TPath::absPath() const {
  str_t* s = path_absolute(textOf(*this));
  TPath r(static_cast<void*>(s));
  if (s == nullptr) makeUnbuilt(r);
  return r;
}

TPath TPath::absFilePath() { return absPath(); }

TPath TPath::absFilePath(const TStr& file) { return absFilePath() + file; }

void TPath::setFile(const TStr& name) { TStr::operator=(name); }

// ---------------------------------------------------------------------------
// 3. The file system
// ---------------------------------------------------------------------------

// The const queries that localise change the string this path owns, not the
// path object; its view of the old text is dropped with them.

bool TPath::exists() const {
  if (isEmpty()) return false;
  TPath probe(*this);
  // A probe that cannot be copied cannot be asked about: false, as for a path
  // that names nothing.
  const str_t* copy = textOf(probe);
  if (copy == nullptr || copy->buf == nullptr) return false;
  // Only a trailing backslash is removed: the test comes before localising.
  if (copy->buf[probe.length() - 1] == '\\') probe.cdUp();
  if (probe.utf8CharCount() == 2 && probe.at(1) == ':') probe.push(TStr("\\"));
  return path_exists(textOf(probe)) != 0;
}

bool TPath::isFile() const {
  clearCachedEncoding();
  return path_is_file(textOf(*this)) != 0;
}

bool TPath::isDir() const {
  clearCachedEncoding();
  return path_is_dir(textOf(*this)) != 0;
}

bool TPath::isReadable() const { return path_is_readable(textOf(*this)) != 0; }

bool TPath::isWritable() const { return path_is_writable(textOf(*this)) != 0; }

int32_t TPath::size() const {
  clearCachedEncoding();
  return path_size(textOf(*this));
}

void TPath::remove() {
  clearCachedEncoding();
  path_unlink(textOf(*this));
}

bool TPath::mkdir(int mode) {
  clearCachedEncoding();
  return path_mkdir(textOf(*this), mode) == 1;
}

// Each level of the recursion works on a strictly shorter text (pop removes at
// least the separator) or on none, so it ends.
bool TPath::mkpath(int mode) {
  if (exists()) return true;
  TPath parent(*this);
  const TPath last = parent.pop();
  if (!parent.isEmpty() && !parent.exists() && !parent.mkpath(mode)) return false;
  if (!last.isEmpty()) mkdir(mode);
  return exists();
}

// ---------------------------------------------------------------------------
// 4. The application directory
// ---------------------------------------------------------------------------

namespace {

// The cache lives in static storage and is built in place at the first call,
// so that its destruction can be put on the at-exit list at that moment: it
// then runs before the destruction of the statics built at load.
alignas(TPath) unsigned char gAppPathStorage[sizeof(TPath)];
TPath* gAppPath = nullptr;

void destroyAppPath() {
  gAppPath->~TPath();
  gAppPath = nullptr;
}

TPath& appPathCache() {
  if (gAppPath == nullptr) {
    gAppPath = new (gAppPathStorage) TPath();
    std::atexit(destroyAppPath);
  }
  return *gAppPath;
}

}  // namespace

TPath TPath::appPath(const char*) {
  TPath& cache = appPathCache();
  if (!cache.isEmpty()) return cache;

  // The fallback: the working directory (4096 bytes, 2048 UTF-16 units; empty
  // when it cannot be read).
  char16_t cwd[2048] = {};
  zelk::port::wgetcwd(cwd, 2048);
  cwd[2047] = 0;
  cache = TStr::fromUcs2(cwd);

  // The program name as the process was started (empty if the command line
  // cannot be split).
  const std::vector<std::u16string> argv =
      zelk::port::commandLineToArgvW(zelk::port::getCommandLineW());
  const TStr name = TStr::fromUcs2(argv.empty() ? u"" : argv[0].c_str());
  const TPath program(name);

  TPath exe;
  if (program.utf8CharCount() > 2 && program.at(1) == ':' && program.at(2) == '\\') {
    exe.setFile(program);
  } else {
    exe = cache.absFilePath(program);
  }
  // Without an extension, the name as started plus the platform's executable
  // suffix (".exe" on Windows, none on POSIX).
  if (exe.extension().isEmpty()) exe.setFile(name + zelk::port::kExecutableSuffix);
  if (exe.exists()) cache = exe.dirPath(true);
  return cache;
}
