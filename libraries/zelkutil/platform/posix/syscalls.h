// syscalls.h - every operating-system call of the POSIX backend, through one table.
//
// The backend never calls the C library's system interface directly: it calls the
// entries of `sys`, a table of function pointers that starts out pointing at the
// real calls. Tests (which link the static archive) replace entries to make any
// call fail as the system would (ENOSPC from write, EMFILE from open, EINTR, ...)
// and check that the library reports the failure and loses nothing. The shared
// library exports none of this.
//
// Adding a call: one line in ZELK_POSIX_SYSCALLS, with the call's own name, result
// and parameters; the default entry in syscalls.cpp is made from the same line.
// Calls whose C declaration is variadic (open, fcntl) or overloaded take fixed
// parameters here.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <span>
#include <string_view>

namespace zelk::port::posix {

// X(name, result, parameter list)
#define ZELK_POSIX_SYSCALLS(X)                                                  \
  X(open, int, (const char* path, int flags, mode_t mode))                      \
  X(close, int, (int fd))                                                       \
  X(read, ssize_t, (int fd, void* buf, size_t count))                           \
  X(write, ssize_t, (int fd, const void* buf, size_t count))                    \
  X(fsync, int, (int fd))                                                       \
  X(fstat, int, (int fd, struct stat* st))                                      \
  X(stat, int, (const char* path, struct stat* st))                             \
  X(faccessat, int, (int dirfd, const char* path, int mode, int flags))         \
  X(mkdir, int, (const char* path, mode_t mode))                                \
  X(rmdir, int, (const char* path))                                             \
  X(unlink, int, (const char* path))                                            \
  X(rename, int, (const char* from, const char* to))                            \
  X(chdir, int, (const char* path))                                             \
  X(getcwd, char*, (char* buf, size_t size))                                    \
  X(realpath, char*, (const char* path, char* resolved))                        \
  X(readlink, ssize_t, (const char* path, char* buf, size_t size))              \
  X(fdopen, FILE*, (int fd, const char* mode))                                 \
  X(timerfd_create, int, (int clockid, int flags))                              \
  X(timerfd_settime, int,                                                       \
    (int fd, int flags, const struct itimerspec* value, struct itimerspec* old)) \
  X(poll, int, (struct pollfd* fds, nfds_t count, int timeoutMs))               \
  X(clock_gettime, int, (clockid_t clock, struct timespec* ts))                 \
  X(time, time_t, (time_t* out))                                                \
  X(pipe2, int, (int* fds, int flags))                                          \
  X(fcntl, int, (int fd, int cmd, int arg))                                     \
  X(posix_spawn, int, (pid_t* pid, const char* path,                            \
                       const posix_spawn_file_actions_t* actions,               \
                       const posix_spawnattr_t* attributes, char* const* argv,   \
                       char* const* envp))                                      \
  X(pidfd_open, int, (pid_t pid, unsigned int flags))                           \
  X(waitid, int, (idtype_t type, id_t id, siginfo_t* info, int options))        \
  X(waitpid, pid_t, (pid_t pid, int* status, int options))                      \
  X(kill, int, (pid_t pid, int signal))                                         \
  X(shm_open, int, (const char* name, int flags, mode_t mode))                  \
  X(ftruncate, int, (int fd, off_t length))                                     \
  X(flock, int, (int fd, int operation))                                        \
  X(mmap, void*, (void* address, size_t length, int protection, int flags,      \
                  int fd, off_t offset))                                        \
  X(munmap, int, (void* address, size_t length))                                \
  X(lstat, int, (const char* path, struct stat* st))                            \
  X(chmod, int, (const char* path, mode_t mode))                                \
  X(fchmod, int, (int fd, mode_t mode))                                         \
  X(fchown, int, (int fd, uid_t owner, gid_t group))                            \
  X(fallocate, int, (int fd, int mode, off_t offset, off_t length))             \
  X(geteuid, uid_t, ())                                                         \
  X(getpid, pid_t, ())                                                          \
  X(open_memstream, FILE*, (char** buffer, size_t* size))

// The table: one pointer per call, named after the call.
struct SyscallTable {
#define ZELK_SYSCALL_FIELD(name, result, params) result(*name) params;
  ZELK_POSIX_SYSCALLS(ZELK_SYSCALL_FIELD)
#undef ZELK_SYSCALL_FIELD
};

// The table in use. The backend calls through it (`sys.stat(path, &st)`).
extern SyscallTable sys;

// The table of the real calls, which `sys` starts as.
extern const SyscallTable kRealSyscalls;

// The names of the entries, in table order.
std::span<const std::string_view> syscallNames();

// setSyscall - replaces the entry called `name` with `fn` (a function of the
// entry's type), or puts the real call back when `fn` is null. Returns false, and
// changes nothing, for a name the table does not have. For tests.
bool setSyscall(std::string_view name, void* fn);

// resetSyscalls - puts every real call back.
void resetSyscalls();

}  // namespace zelk::port::posix
