// files.cpp - POSIX backend of port_files.h: paths in drive form and the
// wide-character file calls on the native file system.
//
// Map of this file:
//   1. The drive table (ZELK_PORT_DRIVES), parsed once per text of the variable,
//      and the mapping both ways
//   2. The open modes
//   3. The public functions, in the order of port_files.h
#include "platform/port_files.h"
#include "platform/port_text.h"
#include "platform/posix/syscalls.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>

#include "unicode/codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// <sys/stat.h> spells the time fields of its own record as macros; this file
// reads the native fields by their full names (st_atim.tv_sec, ...) and writes the
// Windows record's fields by theirs.
#undef st_atime
#undef st_mtime
#undef st_ctime

namespace zelk::port {

using posix::sys;

namespace {

namespace uc = zelk::unicode;

// ---------------------------------------------------------------------------
// 1. The drive table and the mapping
// ---------------------------------------------------------------------------

constexpr int kDriveC = 'C' - 'A';

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int driveIndex(char letter) { return (letter & ~0x20) - 'A'; }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The native directory of each drive letter, without a trailing "/" (so the root
// is ""), as one text of ZELK_PORT_DRIVES gives it. Drive C is always the root.
// Built once per text and shared by every call that reads the same text, so it is
// never changed after it is built.
struct DriveTable {
  std::string text;  // the variable's text it was built from
  bool unset = true;
  std::optional<std::string> dir[26];
  // The resolved form (realpath) of each mapped directory, where resolution
  // succeeded when the table was built; the others are resolved at each use.
  std::optional<std::string> resolved[26];

  DriveTable(const char* value) : text(value ? value : ""), unset(value == nullptr) {
    dir[kDriveC] = std::string();
    std::string_view rest = text;
    while (!rest.empty()) {
      const size_t end = rest.find(';');
      std::string_view entry = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (entry.size() < 3 || !isAsciiLetter(entry[0]) || entry[1] != '=' || entry[2] != '/')
        continue;
      const int drive = driveIndex(entry[0]);
      if (drive == kDriveC) continue;
      std::string_view d = entry.substr(2);
      while (!d.empty() && d.back() == '/') d.remove_suffix(1);
      dir[drive] = std::string(d);
    }
    for (int drive = 0; drive < 26; ++drive) {
      if (drive == kDriveC || !dir[drive]) continue;
      if (char* r = sys.realpath(dir[drive]->empty() ? "/" : dir[drive]->c_str(), nullptr)) {
        std::string_view v = r;
        resolved[drive] = std::string(v == "/" ? std::string_view() : v);
        std::free(r);
      }
    }
  }

  // Whether this table was built from the variable's present value.
  bool builtFrom(const char* value) const {
    return value == nullptr ? unset : !unset && text == value;
  }

  // The drive holding the absolute native path `native` and the length of the
  // matched directory: the longest mapped directory (as written or resolved) that
  // holds it component-wise, else C with length 0.
  int driveOf(std::string_view native, size_t& matched) const {
    int best = kDriveC;
    matched = 0;
    for (int drive = 0; drive < 26; ++drive) {
      if (drive == kDriveC || !dir[drive]) continue;
      consider(drive, *dir[drive], native, best, matched);
      if (resolved[drive]) {
        consider(drive, *resolved[drive], native, best, matched);
      } else if (char* r = sys.realpath(dir[drive]->empty() ? "/" : dir[drive]->c_str(), nullptr)) {
        std::string_view v = r;
        consider(drive, v == "/" ? std::string_view() : v, native, best, matched);
        std::free(r);
      }
    }
    return best;
  }

  // The drive of the working directory, or -1 when it cannot be read.
  int cwdDrive() const {
    char* cwd = sys.getcwd(nullptr, 0);
    if (!cwd) return -1;
    size_t matched = 0;
    const int drive = driveOf(cwd, matched);
    std::free(cwd);
    return drive;
  }

 private:
  static void consider(int drive, std::string_view d, std::string_view native, int& best,
                       size_t& matched) {
    const bool holds = native.substr(0, d.size()) == d &&
                       (native.size() == d.size() || native[d.size()] == '/');
    if (holds && d.size() > matched) {
      best = drive;
      matched = d.size();
    }
  }
};

// The cache of the drive table: the table of the variable's last text, shared by
// every caller that reads the same text. Each table counts the callers holding it
// (and the cache, while it holds it); the last to let go deletes it, so a table
// replaced while another thread maps a path stays alive until that thread is done.
class DriveCache {
  struct Entry;

 public:
  // Holds one table for one caller.
  class Ref {
   public:
    explicit Ref(Entry* e) : mEntry(e) {}
    ~Ref() { release(mEntry); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    const DriveTable* operator->() const { return &mEntry->table; }

   private:
    Entry* mEntry;
  };

  // The table of the variable's present text. Throws std::bad_alloc.
  Ref current() {
    const char* value = std::getenv(kDrivesVariable);
    {
      std::lock_guard<std::mutex> hold(mLock);
      if (mCached && mCached->table.builtFrom(value)) return acquire(mCached);
    }
    Entry* fresh = new Entry(value);  // parsed outside the lock: it resolves directories
    std::lock_guard<std::mutex> hold(mLock);
    Entry* old = mCached;
    mCached = fresh;
    fresh->refs.fetch_add(1, std::memory_order_relaxed);  // the cache's own hold
    if (old) release(old);
    return Ref(fresh);
  }

  ~DriveCache() {
    if (mCached) release(mCached);
  }

 private:
  struct Entry {
    explicit Entry(const char* value) : table(value) {}
    std::atomic<int> refs{1};  // the caller that made it
    const DriveTable table;
  };

  static Ref acquire(Entry* e) {
    e->refs.fetch_add(1, std::memory_order_relaxed);
    return Ref(e);
  }
  static void release(Entry* e) {
    if (e->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete e;
  }

  std::mutex mLock;
  Entry* mCached = nullptr;
};

DriveCache::Ref currentDrives() {
  // Built on first use; destroyed when the library is unloaded.
  static DriveCache cache;
  return cache.current();
}

// Maps a path in drive form onto the native file system. `drive`, when given,
// receives the drive the path lies on (for st_dev). Errno ENOENT when the path
// names nothing.
bool mapPath(const char16_t* path, std::string& native, int* drive) {
  native.clear();
  try {
    std::string s;
    if (!pathToUtf8(path, s) || s.empty() || (s.size() >= 2 && isSeparator(s[0]) && isSeparator(s[1]))) {
      errno = ENOENT;
      return false;
    }
    const DriveCache::Ref table = currentDrives();
    std::string out;
    int on = kDriveC;
    if (s.size() >= 2 && isAsciiLetter(s[0]) && s[1] == ':') {
      on = driveIndex(s[0]);
      if (!table->dir[on]) {
        errno = ENOENT;
        return false;
      }
      const std::string& root = *table->dir[on];
      const std::string_view rest = std::string_view(s).substr(2);
      if (!rest.empty() && isSeparator(rest[0]))
        out.append(root).append(rest);
      else if (table->cwdDrive() == on)
        out = rest.empty() ? std::string(".") : std::string(rest);
      else
        out.append(root).append("/").append(rest);
    } else {
      if (!isSeparator(s[0]) && drive) on = table->cwdDrive();
      out = std::move(s);
    }
    for (char& c : out)
      if (c == '\\') c = '/';
    native = std::move(out);
    if (drive) *drive = on;
    return true;
  } catch (const std::bad_alloc&) {
    native.clear();
    errno = ENOMEM;
    return false;
  }
}

bool mayAccess(const std::string& native, int mode) {
  return sys.faccessat(AT_FDCWD, native.c_str(), mode, AT_EACCESS) == 0;
}

// ---------------------------------------------------------------------------
// 2. The open modes
// ---------------------------------------------------------------------------

// How a stream is opened: the open(2) flags and the fdopen mode.
struct OpenMode {
  int flags;
  std::string stdioMode;
};

// The open flags and stream mode for a mode in the runtime's notation, or nothing
// (EINVAL). Every descriptor is close-on-exec.
std::optional<OpenMode> nativeMode(const char16_t* mode) {
  const char16_t* m = mode;
  while (*m == u' ') ++m;
  if (*m != u'r' && *m != u'w' && *m != u'a') return std::nullopt;
  const char16_t base = *m++;
  bool plus = false, exclusive = false;
  int translation = 0, commit = 0, caching = 0, shortLived = 0, temporary = 0, noInherit = 0;
  auto once = [](int& seen) { return seen++ == 0; };
  for (; *m && *m != u','; ++m) {
    bool ok = true;
    switch (*m) {
      case u'+': ok = !plus; plus = true; break;
      case u'b': case u't': ok = once(translation); break;
      case u'c': case u'n': ok = once(commit); break;
      case u'S': case u'R': ok = once(caching); break;
      case u'T': ok = once(shortLived); break;
      case u'D': ok = once(temporary); break;
      case u'N': ok = once(noInherit); break;
      case u'x': ok = base == u'w' && !exclusive; exclusive = true; break;
      case u' ': break;
      default: ok = false;
    }
    if (!ok) return std::nullopt;
  }
  if (*m == u',') {
    auto skipBlanks = [&m] { while (*m == u' ') ++m; };
    auto take = [&m](std::u16string_view word) {
      for (char16_t w : word) {
        char16_t c = *m;
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
        if (c != w) return false;
        ++m;
      }
      return true;
    };
    ++m;
    skipBlanks();
    if (!take(u"CCS")) return std::nullopt;
    skipBlanks();
    if (*m++ != u'=') return std::nullopt;
    skipBlanks();
    const char16_t* encoding = m;
    if (!take(u"UTF-8") && !(m = encoding, take(u"UTF-16LE")) && !(m = encoding, take(u"UNICODE")))
      return std::nullopt;
    skipBlanks();
    if (*m) return std::nullopt;
  }
  const int access = plus ? O_RDWR : base == u'r' ? O_RDONLY : O_WRONLY;
  const int create = base == u'w' ? O_CREAT | O_TRUNC : base == u'a' ? O_CREAT | O_APPEND : 0;
  std::string stdioMode(1, static_cast<char>(base));
  if (plus) stdioMode += '+';
  return OpenMode{access | create | (exclusive ? O_EXCL : 0) | O_CLOEXEC, std::move(stdioMode)};
}

}  // namespace

// ---------------------------------------------------------------------------
// 3. The public functions, in the order of port_files.h
// ---------------------------------------------------------------------------

bool pathToUtf8(const char16_t* text, std::string& out) {
  out.clear();
  if (!text) return false;
  try {
    const auto* p = reinterpret_cast<const uc::Byte*>(text);
    const size_t bytes = 2 * std::char_traits<char16_t>::length(text);
    for (size_t i = 0; i < bytes;) {
      char32_t cp;
      const int32_t used = uc::decodeUtf16<uc::kNativeBigEndian>(p + i, bytes - i < 4 ? 2 : 4, cp);
      if (used == 0) {  // an unpaired surrogate
        out.clear();
        return false;
      }
      uc::Byte utf8[4];
      out.append(reinterpret_cast<const char*>(utf8), uc::encodeUtf8<uc::Windows>(cp, utf8, 4));
      i += used;
    }
    return true;
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
}

std::u16string pathFromUtf8(std::string_view text) {
  // The code-page converter already turns each maximal ill-formed subpart into one
  // U+FFFD; a path is converted the same way.
  if (text.empty() || text.size() > INT_MAX) return std::u16string();
  const int len = static_cast<int>(text.size());
  const int units = utf8ToWide(text.data(), len, nullptr, 0);
  try {
    std::u16string out(static_cast<size_t>(units), u'\0');
    if (units > 0 && utf8ToWide(text.data(), len, out.data(), units) != units) return std::u16string();
    return out;
  } catch (const std::bad_alloc&) {
    return std::u16string();
  }
}

bool nativePath(const char16_t* path, std::string& native) {
  return mapPath(path, native, nullptr);
}

std::u16string driveFormPath(std::string_view native) {
  if (native.empty()) return std::u16string();
  try {
    std::string out;
    if (native[0] != '/') {
      out = native;
    } else {
      size_t matched = 0;
      const int drive = currentDrives()->driveOf(native, matched);
      out = std::string(1, static_cast<char>('A' + drive)) + ":";
      const std::string_view rest = native.substr(matched);
      out.append(rest.empty() ? std::string_view("/") : rest);
    }
    for (char& c : out)
      if (c == '/') c = '\\';
    return pathFromUtf8(out);
  } catch (const std::bad_alloc&) {
    return std::u16string();
  }
}

FILE* wfopen(const char16_t* path, const char16_t* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  std::optional<OpenMode> m;
  try {
    m = nativeMode(mode);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return nullptr;
  }
  if (!m) {
    errno = EINVAL;
    return nullptr;
  }
  std::string native;
  if (!nativePath(path, native)) return nullptr;
  const int fd = sys.open(native.c_str(), m->flags, 0666);
  if (fd < 0) {
    if (errno == EISDIR) errno = EACCES;
    return nullptr;
  }
  struct stat st;
  if (sys.fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    sys.close(fd);
    errno = EACCES;
    return nullptr;
  }
  FILE* f = sys.fdopen(fd, m->stdioMode.c_str());
  if (!f) {
    const int saved = errno;
    sys.close(fd);
    errno = saved;
  }
  return f;
}

int wstat64i32(const char16_t* path, Stat64i32* record) {
  if (!record) {
    errno = EINVAL;
    return -1;
  }
  return fileAttributesAndStat(path, record) == kInvalidFileAttributes ? -1 : 0;
}

int waccess(const char16_t* path, int mode) {
  if (mode != 0 && mode != 2 && mode != 4 && mode != 6) {
    errno = EINVAL;
    return -1;
  }
  std::string native;
  if (!nativePath(path, native)) return -1;
  const int m = mode == 0 ? F_OK : (mode & 2 ? W_OK : 0) | (mode & 4 ? R_OK : 0);
  return mayAccess(native, m) ? 0 : -1;
}

int wmkdir(const char16_t* path) {
  std::string native;
  return nativePath(path, native) && sys.mkdir(native.c_str(), 0777) == 0 ? 0 : -1;
}

int wrmdir(const char16_t* path) {
  std::string native;
  return nativePath(path, native) && sys.rmdir(native.c_str()) == 0 ? 0 : -1;
}

int wunlink(const char16_t* path) {
  std::string native;
  if (!nativePath(path, native)) return -1;
  if (sys.unlink(native.c_str()) == 0) return 0;
  if (errno == EISDIR) errno = EACCES;
  return -1;
}

int wchdir(const char16_t* path) {
  std::string native;
  return nativePath(path, native) && sys.chdir(native.c_str()) == 0 ? 0 : -1;
}

char16_t* wgetcwd(char16_t* buffer, int maxChars) {
  if (buffer && maxChars <= 0) {
    errno = EINVAL;
    return nullptr;
  }
  char* cwd = sys.getcwd(nullptr, 0);
  if (!cwd) return nullptr;
  const std::u16string text = driveFormPath(cwd);
  std::free(cwd);
  if (text.empty()) {
    errno = ENOMEM;
    return nullptr;
  }
  const size_t need = text.size() + 1;
  if (!buffer) {
    const size_t chars = need > static_cast<size_t>(maxChars > 0 ? maxChars : 0) ? need : maxChars;
    buffer = static_cast<char16_t*>(std::calloc(chars, sizeof(char16_t)));
    if (!buffer) {
      errno = ENOMEM;
      return nullptr;
    }
  } else if (need > static_cast<size_t>(maxChars)) {
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(buffer, text.c_str(), need * sizeof(char16_t));
  return buffer;
}

uint32_t getFileAttributesW(const char16_t* path) {
  std::string native;
  struct stat st;
  if (!nativePath(path, native) || sys.stat(native.c_str(), &st) != 0) return kInvalidFileAttributes;
  if (S_ISDIR(st.st_mode)) return kFileAttributeDirectory;
  return mayAccess(native, W_OK) ? kFileAttributeNormal : kFileAttributeReadonly;
}

uint32_t fileAttributesAndStat(const char16_t* path, Stat64i32* record) {
  if (record) std::memset(record, 0, sizeof *record);
  std::string native;
  int drive = kDriveC;
  struct stat st;
  if (!mapPath(path, native, record ? &drive : nullptr) || sys.stat(native.c_str(), &st) != 0)
    return kInvalidFileAttributes;

  const bool dir = S_ISDIR(st.st_mode);
  const bool writable = mayAccess(native, W_OK);
  const uint32_t attributes = dir ? kFileAttributeDirectory : writable ? kFileAttributeNormal : kFileAttributeReadonly;
  if (!record) return attributes;
  uint16_t mode = dir                      ? kStatModeDirectory | kStatModeExecute
                  : S_ISREG(st.st_mode)    ? kStatModeRegular
                  : S_ISCHR(st.st_mode)    ? kStatModeCharDevice
                  : S_ISFIFO(st.st_mode)   ? kStatModePipe
                                           : 0;
  if (mayAccess(native, R_OK)) mode |= kStatModeRead;
  if (writable) mode |= kStatModeWrite;
  if (!dir && mayAccess(native, X_OK)) mode |= kStatModeExecute;
  const uint16_t owner = mode & 0x01C0;
  mode |= static_cast<uint16_t>((owner >> 3) | (owner >> 6));

  record->st_dev = record->st_rdev = drive < 0 ? 0 : static_cast<uint32_t>(drive);
  record->st_mode = mode;
  record->st_nlink = static_cast<int16_t>(st.st_nlink > SHRT_MAX ? SHRT_MAX : st.st_nlink);
  record->st_size = dir ? 0 : st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
  record->st_atime = st.st_atim.tv_sec;
  record->st_mtime = st.st_mtim.tv_sec;
  record->st_ctime = st.st_ctim.tv_sec;
  return attributes;
}

}  // namespace zelk::port
