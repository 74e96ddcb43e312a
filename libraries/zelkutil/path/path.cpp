// path.cpp - the path_ family: Windows-style paths in str_t strings, taken apart,
// joined, and handed to the file system through the platform port.
//
// Sections:
//   1. The wide copy of a path
//   2. Separators and components
//   3. Parts of a path
//   4. Working directory and absolute paths
//   5. Queries
//   6. Changes
//
// Every call that reaches the file system localises the caller's object first
// (where the family says so), converts the UTF-8 text into a temporary UTF-16
// copy from memory_allocate, hands that copy to the port and frees it before
// returning.
#include <zelkutil/flat/memory.h>
#include <zelkutil/flat/path.h>
#include <zelkutil/flat/str.h>
#include <zelkutil/flat/str_edit.h>

#include <cstddef>
#include <cstring>

#include "platform/port_files.h"

namespace port = zelk::port;

namespace {

// ---------------------------------------------------------------------------
// 1. The wide copy of a path
// ---------------------------------------------------------------------------

// The UTF-16LE copy of a path's text (UTF-16LE is the machine order of every
// platform the library is built for, which the port's char16_t strings use).
// Null for a null pointer or a null-state path, for a text that does not convert
// whole (an encoded surrogate, a long form of U+0000: the part before it would
// name another file), or when memory runs out; the port treats a null path as one
// that names nothing.
class Wide {
 public:
  explicit Wide(const str_t* path)
      : mText(reinterpret_cast<char16_t*>(str_utf16le_alloc(path))) {}
  ~Wide() { memory_free(mText); }
  Wide(const Wide&) = delete;
  Wide& operator=(const Wide&) = delete;
  const char16_t* get() const { return mText; }
  explicit operator bool() const { return mText != nullptr; }

 private:
  char16_t* mText;
};

// The component and extension separators, as string objects for the token
// functions. They are only ever read.
char gSeparatorText[] = "\\";
char gDotText[] = ".";
const str_t kSeparator = {gSeparatorText, 2};
const str_t kDot = {gDotText, 2};

// A new empty (not null) string.
str_t* newEmpty() { return str_from_utf8(""); }

}  // namespace

// ---------------------------------------------------------------------------
// 2. Separators and components
// ---------------------------------------------------------------------------

ZELK_API void path_localise(str_t* path) {
  if (path == nullptr || path->buf == nullptr || path->capacity == 0) return;
  // Byte-wise: a "/" byte never occurs inside a multi-byte UTF-8 sequence.
  for (char* p = path->buf; *p != '\0'; ++p) {
    if (*p == '/') *p = '\\';
  }
}

ZELK_API str_t* path_pop(str_t* path) { return str_pop_str(path, &kSeparator); }

ZELK_API str_t* path_shift(str_t* path) { return str_shift_str(path, &kSeparator); }

ZELK_API int32_t path_push(str_t* path, const str_t* component) {
  return str_push(path, component, &kSeparator);
}

ZELK_API int32_t path_unshift(str_t* path, const str_t* component) {
  return str_unshift(path, component, &kSeparator);
}

// ---------------------------------------------------------------------------
// 3. Parts of a path
// ---------------------------------------------------------------------------

// path_ext, path_basename and path_dirname work on a copy taken apart with
// str_pop_str. On a string with a buffer that call gives a token or, when memory
// runs out, null with the copy unchanged: so a null token while the copy still
// has its text means the result cannot be made, and the functions give null.
namespace {
bool popFailed(const str_t* copy, const str_t* token) {
  return token == nullptr && copy != nullptr && copy->buf != nullptr;
}
}  // namespace

ZELK_API str_t* path_ext(str_t* path) {
  path_localise(path);
  if (path == nullptr) return newEmpty();
  str_t* copy = str_dup(path);
  if (copy == nullptr) return nullptr;
  str_t* after = str_pop_str(copy, &kDot);
  if (popFailed(copy, after)) {
    str_uninit(copy);
    return nullptr;
  }
  // No dot (after position 0) leaves the copy null; a dot of a directory name
  // has a separator after it.
  const bool found = copy->buf != nullptr && after != nullptr &&
                     std::strchr(after->buf, '\\') == nullptr;
  str_uninit(copy);
  if (found) return after;
  str_uninit(after);
  return newEmpty();
}

ZELK_API str_t* path_basename(str_t* path) {
  path_localise(path);
  str_t* copy = str_dup(path);
  str_t* last = path_pop(copy);
  str_uninit(copy);
  return last;
}

ZELK_API str_t* path_dirname(str_t* path) {
  path_localise(path);
  str_t* copy = str_dup(path);
  str_t* last = path_pop(copy);
  if (popFailed(copy, last)) {
    str_uninit(copy);
    return nullptr;
  }
  str_uninit(last);
  return copy;
}

// ---------------------------------------------------------------------------
// 4. Working directory and absolute paths
// ---------------------------------------------------------------------------

namespace {
// The working directory is read into 2048 UTF-16 units; the block has one more,
// zero, so that the text is terminated whatever the port writes.
constexpr int32_t kCwdChars = 2048;
constexpr int32_t kCwdBytes = 2 * kCwdChars + 2;
}  // namespace

ZELK_API str_t* path_cwd(void) {
  auto* buffer = static_cast<char16_t*>(memory_allocate(kCwdBytes));
  if (buffer == nullptr) return nullptr;
  // A directory that does not fit leaves the zero-filled buffer as it was.
  port::wgetcwd(buffer, kCwdChars);
  int32_t count = 0;
  while (buffer[count] != 0) ++count;
  str_t* cwd = str_from(buffer, 2 * count, STR_UTF16LE);
  memory_free(buffer);
  return cwd;
}

ZELK_API int32_t path_chdir(str_t* path) {
  path_localise(path);
  auto* wide = reinterpret_cast<char16_t*>(str_wchar_alloc(path));
  if (wide == nullptr) return 0;
  const int32_t changed = port::wchdir(wide) == 0 ? 1 : 0;
  memory_free(wide);
  return changed;
}

ZELK_API int32_t path_is_absolute(const str_t* path) {
  return str_len(path) > 2 && str_at(path, 1) == ':' ? 1 : 0;
}

ZELK_API str_t* path_absolute(const str_t* path) {
  if (path_is_absolute(path)) return str_dup(path);
  str_t* cwd = path_cwd();
  // An empty working directory is one that could not be read (it is gone, or
  // too long): a relative path has nothing to be made absolute against, and
  // pushing it onto "" would give a rooted path that names another file.
  // path_push adds nothing (and reports 0) for an empty component; otherwise 0
  // means the joined text could not be made.
  if (cwd != nullptr && (str_empty(cwd) || (!str_empty(path) && !path_push(cwd, path)))) {
    str_uninit(cwd);
    return nullptr;
  }
  return cwd;
}

// ---------------------------------------------------------------------------
// 5. Queries
// ---------------------------------------------------------------------------

ZELK_API int32_t path_stat(str_t* path, struct _stat64i32* record) {
  path_localise(path);
  Wide wide(path);
  // Existence is decided by the attributes; the record is cleared and filled by
  // the same query, so a path that names nothing leaves zeros.
  return port::fileAttributesAndStat(wide.get(), record) != port::kInvalidFileAttributes ? 1 : 0;
}

ZELK_API int32_t path_exists(str_t* path) {
  struct _stat64i32 record;
  return path_stat(path, &record);
}

ZELK_API int32_t path_is_file(str_t* path) {
  struct _stat64i32 record;
  return path_stat(path, &record) && (record.st_mode & port::kStatModeRegular) != 0 ? 1 : 0;
}

ZELK_API int32_t path_is_dir(str_t* path) {
  struct _stat64i32 record;
  return path_stat(path, &record) && (record.st_mode & port::kStatModeDirectory) != 0 ? 1 : 0;
}

ZELK_API int32_t path_size(str_t* path) {
  struct _stat64i32 record;
  return path_stat(path, &record) ? record.st_size : 0;
}

namespace {
int32_t accessible(const str_t* path, int mode) {
  Wide wide(path);
  return wide && port::waccess(wide.get(), mode) == 0 ? 1 : 0;
}
}  // namespace

ZELK_API int32_t path_is_readable(const str_t* path) { return accessible(path, 4); }

ZELK_API int32_t path_is_writable(const str_t* path) { return accessible(path, 2); }

ZELK_API int32_t path_permissions(str_t* path) {
  path_localise(path);
  return 0;
}

ZELK_API int32_t path_chmod(str_t* path, int mode) {
  path_localise(path);
  return 1;
}

// ---------------------------------------------------------------------------
// 6. Changes
// ---------------------------------------------------------------------------

ZELK_API int32_t path_mkdir(str_t* path, int mode) {
  path_localise(path);
  Wide wide(path);
  return wide && port::wmkdir(wide.get()) == 0 ? 1 : 0;
}

ZELK_API int32_t path_rmdir(str_t* path) {
  path_localise(path);
  Wide wide(path);
  return wide ? port::wrmdir(wide.get()) : -1;
}

ZELK_API int32_t path_unlink(str_t* path) {
  path_localise(path);
  Wide wide(path);
  return wide ? port::wunlink(wide.get()) : -1;
}

ZELK_API FILE* path_fopen(str_t* path, const char* mode) {
  path_localise(path);
  if (str_len(path) == 0) return nullptr;
  Wide wide(path);
  str_t* modeText = str_from_cstr(mode);
  Wide wideMode(modeText);
  FILE* file = wide && wideMode ? port::wfopen(wide.get(), wideMode.get()) : nullptr;
  str_uninit(modeText);
  return file;
}
