// filewrite.cpp - replacing a file's content through a new file and rename,
// or in place where the directory does not allow that; printing into memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/port_filewrite.h"
#include "platform/port_files.h"
#include "platform/posix/syscalls.h"

namespace zelk::port {

using posix::sys;

namespace {

// Closes the descriptor on every path out, keeping errno.
struct Descriptor {
  int fd = -1;
  ~Descriptor() { closeNow(); }
  bool closeNow() {
    if (fd < 0) return true;
    const int saved = errno;
    const bool ok = sys.close(fd) == 0;
    fd = -1;
    if (ok) errno = saved;
    return ok;
  }
};

bool writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = sys.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The directory of a native path ("." for a bare name) and the name in it.
void splitPath(const std::string& path, std::string& dir, std::string& base) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    base = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    base = path.substr(slash + 1);
  }
}

// Makes a rename in `dir` durable. A file system that cannot sync a directory
// (EINVAL) has nothing more to do.
bool syncDirectory(const std::string& dir) {
  Descriptor d{sys.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)};
  if (d.fd < 0) return false;
  if (sys.fsync(d.fd) != 0 && errno != EINVAL) return false;
  return d.closeNow();
}

enum class Attempt { kDone, kFailed, kInPlace };

// Steps 1 to 4 of the header. kInPlace when the directory refuses the new file
// or the rename, or the new file cannot take the target's owner.
Attempt replaceByRename(const std::string& target, const struct stat* old, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::string dir, base;
  splitPath(target, dir, base);
  std::string temp;
  Descriptor file;
  for (int tries = 0; tries < 100 && file.fd < 0; ++tries) {
    char unique[48];
    std::snprintf(unique, sizeof unique, ".%ld.%u.tmp", static_cast<long>(sys.getpid()), counter++);
    temp = (dir == "/" ? std::string() : dir) + "/." + base + unique;
    file.fd = sys.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (file.fd < 0 && errno != EEXIST) break;
  }
  if (file.fd < 0) return errno == EACCES || errno == EPERM ? Attempt::kInPlace : Attempt::kFailed;
  auto discard = [&](Attempt outcome) {
    const int saved = errno;
    file.closeNow();
    sys.unlink(temp.c_str());
    errno = saved;
    return outcome;
  };
  if (old != nullptr) {
    struct stat made {};
    if (sys.fstat(file.fd, &made) != 0) return discard(Attempt::kFailed);
    if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
        sys.fchown(file.fd, old->st_uid, old->st_gid) != 0)
      return discard(errno == EPERM ? Attempt::kInPlace : Attempt::kFailed);
    if (sys.fchmod(file.fd, old->st_mode & 07777) != 0) return discard(Attempt::kFailed);
  }
  if (!writeAll(file.fd, bytes) || sys.fsync(file.fd) != 0 || !file.closeNow())
    return discard(Attempt::kFailed);
  if (sys.rename(temp.c_str(), target.c_str()) != 0)
    return discard(errno == EACCES || errno == EPERM ? Attempt::kInPlace : Attempt::kFailed);
  return syncDirectory(dir) ? Attempt::kDone : Attempt::kFailed;
}

// The fallback of the header: extend, write from the start, cut, flush.
bool writeInPlace(const std::string& target, std::string_view bytes) {
  Descriptor file{sys.open(target.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666)};
  if (file.fd < 0) return false;
  struct stat st {};
  if (sys.fstat(file.fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  const off_t size = static_cast<off_t>(bytes.size());
  if (size > st.st_size && sys.fallocate(file.fd, 0, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    return false;
  return writeAll(file.fd, bytes) && sys.ftruncate(file.fd, size) == 0 && sys.fsync(file.fd) == 0 &&
         file.closeNow();
}

}  // namespace

bool replaceFileW(const char16_t* path, std::string_view bytes, FileWriteMethod* method) try {
  std::string native;
  if (!nativePath(path, native)) return false;
  struct stat st {};
  if (sys.lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* resolved = sys.realpath(native.c_str(), nullptr);
    if (resolved == nullptr && errno != ENOENT) return false;
    if (resolved == nullptr) {  // a dangling link: writing through it creates its file
      if (method != nullptr) *method = FileWriteMethod::kInPlace;
      return writeInPlace(native, bytes);
    }
    native = resolved;
    std::free(resolved);
  }
  const bool exists = sys.stat(native.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      errno = EINVAL;
      return false;
    }
    // A file the process may not write is not replaced either.
    if (sys.faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0) return false;
  }
  switch (replaceByRename(native, exists ? &st : nullptr, bytes)) {
    case Attempt::kDone:
      if (method != nullptr) *method = FileWriteMethod::kReplaced;
      return true;
    case Attempt::kFailed:
      return false;
    case Attempt::kInPlace:
      break;
  }
  if (method != nullptr) *method = FileWriteMethod::kInPlace;
  return writeInPlace(native, bytes);
} catch (const std::bad_alloc&) {
  errno = ENOMEM;
  return false;
}

bool printToText(bool (*print)(FILE* stream, void* context), void* context, std::string& out) {
  out.clear();
  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = sys.open_memstream(&buffer, &size);
  if (stream == nullptr) return false;
  bool ok = false;
  try {
    ok = print(stream, context);
  } catch (...) {
    ok = false;
  }
  ok = std::ferror(stream) == 0 && ok;
  if (std::fclose(stream) != 0) ok = false;
  if (ok) {
    try {
      out.assign(buffer, size);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  std::free(buffer);
  if (!ok) errno = ENOMEM;
  return ok;
}

}  // namespace zelk::port
