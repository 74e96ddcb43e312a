// syscalls.cpp - the table of the POSIX backend's system calls and its test seam.
#include "platform/posix/syscalls.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include <sys/syscall.h>

namespace zelk::port::posix {
namespace {

// The real calls, with the fixed parameter lists of the table.
namespace real {
int open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int close(int fd) { return ::close(fd); }
ssize_t read(int fd, void* buf, size_t count) { return ::read(fd, buf, count); }
ssize_t write(int fd, const void* buf, size_t count) { return ::write(fd, buf, count); }
int fsync(int fd) { return ::fsync(fd); }
int fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int stat(const char* path, struct stat* st) { return ::stat(path, st); }
int faccessat(int dirfd, const char* path, int mode, int flags) {
  return ::faccessat(dirfd, path, mode, flags);
}
int mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int rmdir(const char* path) { return ::rmdir(path); }
int unlink(const char* path) { return ::unlink(path); }
int rename(const char* from, const char* to) { return std::rename(from, to); }
int chdir(const char* path) { return ::chdir(path); }
char* getcwd(char* buf, size_t size) { return ::getcwd(buf, size); }
char* realpath(const char* path, char* resolved) { return ::realpath(path, resolved); }
ssize_t readlink(const char* path, char* buf, size_t size) { return ::readlink(path, buf, size); }
FILE* fdopen(int fd, const char* mode) { return ::fdopen(fd, mode); }
int timerfd_create(int clockid, int flags) { return ::timerfd_create(clockid, flags); }
int timerfd_settime(int fd, int flags, const struct itimerspec* value, struct itimerspec* old) {
  return ::timerfd_settime(fd, flags, value, old);
}
int poll(struct pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }
int clock_gettime(clockid_t clock, struct timespec* ts) { return ::clock_gettime(clock, ts); }
time_t time(time_t* out) { return ::time(out); }
int pipe2(int* fds, int flags) { return ::pipe2(fds, flags); }
int fcntl(int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); }
int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const* argv, char* const* envp) {
  return ::posix_spawn(pid, path, actions, attributes, argv, envp);
}
// Through syscall(2): the C library's declaration lacks C linkage in C++.
int pidfd_open(pid_t pid, unsigned int flags) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags));
}
int waitid(idtype_t type, id_t id, siginfo_t* info, int options) {
  return ::waitid(type, id, info, options);
}
pid_t waitpid(pid_t pid, int* status, int options) { return ::waitpid(pid, status, options); }
int kill(pid_t pid, int signal) { return ::kill(pid, signal); }
int shm_open(const char* name, int flags, mode_t mode) { return ::shm_open(name, flags, mode); }
int ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int flock(int fd, int operation) { return ::flock(fd, operation); }
void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return ::mmap(address, length, protection, flags, fd, offset);
}
int munmap(void* address, size_t length) { return ::munmap(address, length); }
int lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int chmod(const char* path, mode_t mode) { return ::chmod(path, mode); }
int fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int fallocate(int fd, int mode, off_t offset, off_t length) {
  return ::fallocate(fd, mode, offset, length);
}
uid_t geteuid() { return ::geteuid(); }
pid_t getpid() { return ::getpid(); }
FILE* open_memstream(char** buffer, size_t* size) { return ::open_memstream(buffer, size); }
}  // namespace real

constexpr std::string_view kNames[] = {
#define ZELK_SYSCALL_NAME(name, result, params) #name,
    ZELK_POSIX_SYSCALLS(ZELK_SYSCALL_NAME)
#undef ZELK_SYSCALL_NAME
};

}  // namespace

const SyscallTable kRealSyscalls = {
#define ZELK_SYSCALL_REAL(name, result, params) &real::name,
    ZELK_POSIX_SYSCALLS(ZELK_SYSCALL_REAL)
#undef ZELK_SYSCALL_REAL
};

SyscallTable sys = kRealSyscalls;

std::span<const std::string_view> syscallNames() { return kNames; }

bool setSyscall(std::string_view name, void* fn) {
#define ZELK_SYSCALL_SET(entry, result, params)                                        \
  if (name == #entry) {                                                                \
    sys.entry = fn ? reinterpret_cast<result(*) params>(fn) : kRealSyscalls.entry;      \
    return true;                                                                       \
  }
  ZELK_POSIX_SYSCALLS(ZELK_SYSCALL_SET)
#undef ZELK_SYSCALL_SET
  return false;
}

void resetSyscalls() { sys = kRealSyscalls; }

}  // namespace zelk::port::posix
