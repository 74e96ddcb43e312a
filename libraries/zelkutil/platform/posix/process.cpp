// process.cpp - POSIX backend of port_process.h: pipes, child processes started
// with posix_spawn, and the process query.
//
// Sections:
//   1. Handles and pipes
//   2. The children of the port (noted at launch, collected without waiting)
//   3. createProcessW
//   4. openProcess
#include "platform/port_process.h"

#include <cerrno>
#include <climits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/port_cmdline.h"
#include "platform/port_files.h"
#include "platform/posix/syscalls.h"

extern char** environ;

namespace zelk::port {

using posix::sys;

// ---------------------------------------------------------------------------
// 1. Handles and pipes
// ---------------------------------------------------------------------------

bool closeHandle(Handle handle) {
  const int fd = descriptorFromHandle(handle);
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  // Linux releases the descriptor even when close reports EINTR; retrying
  // could close a descriptor another thread has just been given.
  return sys.close(fd) == 0 || errno == EINTR;
}

bool setHandleInformation(Handle handle, uint32_t mask, uint32_t flags) {
  const int fd = descriptorFromHandle(handle);
  if (fd < 0 || sys.fcntl(fd, F_GETFD, 0) < 0) {
    errno = EBADF;
    return false;
  }
  if ((mask & ~kHandleFlagInherit) != 0) {
    errno = EINVAL;
    return false;
  }
  return true;
}

bool createPipe(Handle* readEnd, Handle* writeEnd, const SecurityAttributes* attributes,
                uint32_t size) {
  if (readEnd == nullptr || writeEnd == nullptr ||
      (attributes != nullptr && attributes->lpSecurityDescriptor != nullptr)) {
    errno = EINVAL;
    return false;
  }
  int fds[2];
  if (sys.pipe2(fds, O_CLOEXEC) != 0) return false;
  *readEnd = handleFromDescriptor(fds[0]);
  *writeEnd = handleFromDescriptor(fds[1]);
  return true;
}

bool closeHandle(ProcessHandle handle) {
  if (handle == ProcessHandle{}) {
    errno = EBADF;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// 2. The children of the port
//
// Every child the port starts is noted with a pidfd (a descriptor naming that one
// process, close-on-exec). Collecting through the pidfd can never take the exit
// of another process that happens to get the same id later, for instance after
// the host collected the child itself and started one of its own. Without a
// pidfd (old kernels, descriptors exhausted) the child is collected by its id.
// ---------------------------------------------------------------------------
namespace {

struct Child {
  pid_t pid;
  int pidfd;  // -1 when none could be opened
};

// Made once and never destroyed, so that a launch from another static object's
// destructor at exit still finds them.
struct Children {
  std::mutex lock;
  std::vector<Child> noted;  // guarded by lock
};

Children& children() {
  static Children* const all = new Children;
  return *all;
}

// Whether `child` has ended and is collected now (or was collected by someone
// else): then it is forgotten.
bool collected(const Child& child) {
  for (;;) {
    if (child.pidfd >= 0) {
      siginfo_t info{};
      if (sys.waitid(P_PIDFD, static_cast<id_t>(child.pidfd), &info, WEXITED | WNOHANG) == 0)
        return info.si_pid != 0;
    } else {
      const pid_t r = sys.waitpid(child.pid, nullptr, WNOHANG);
      if (r >= 0) return r == child.pid;
    }
    if (errno == EINTR) continue;
    // ECHILD: the host collected it (waitpid(-1), SIGCHLD ignored). Any other
    // failure leaves nothing to wait for either.
    return true;
  }
}

// Collects every noted child that has ended. Call with the lock held.
void collectEndedChildren(std::vector<Child>& noted) {
  size_t kept = 0;
  for (const Child& child : noted) {
    if (collected(child)) {
      if (child.pidfd >= 0) sys.close(child.pidfd);
    } else {
      noted[kept++] = child;
    }
  }
  noted.resize(kept);
}

// ---------------------------------------------------------------------------
// 3. createProcessW
// ---------------------------------------------------------------------------

// The child's arguments in UTF-8; false (EINVAL) when one has no UTF-8 form.
bool childArguments(const char16_t* applicationName, const char16_t* commandLine,
                    std::vector<std::string>& args) {
  std::vector<std::u16string> wide;
  if (commandLine == nullptr || *commandLine == u'\0')
    wide.emplace_back(applicationName);
  else
    wide = commandLineToArgvW(commandLine);
  if (wide.empty()) {
    errno = ENOMEM;
    return false;
  }
  args.resize(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    if (!pathToUtf8(wide[i].c_str(), args[i])) {
      errno = EINVAL;
      return false;
    }
  }
  return true;
}

// Copies of the descriptors that become the child's 0, 1 and 2, each at 3 or
// above and close-on-exec, so that moving them into place in the child cannot
// overwrite one another, and the child's copy loses close-on-exec whatever the
// original had. -1 for a standard descriptor of this process that is closed (the
// child then has it closed too).
class StandardDescriptors {
 public:
  ~StandardDescriptors() {
    for (int fd : mCopies)
      if (fd >= 0) sys.close(fd);
  }

  bool take(const StartupInfoW* startup) {
    const bool given = startup != nullptr && (startup->dwFlags & kStartfUseStdHandles) != 0;
    const Handle handles[3] = {given ? startup->hStdInput : handleFromDescriptor(0),
                               given ? startup->hStdOutput : handleFromDescriptor(1),
                               given ? startup->hStdError : handleFromDescriptor(2)};
    for (int i = 0; i < 3; ++i) {
      const int fd = descriptorFromHandle(handles[i]);
      mCopies[i] = fd < 0 ? -1 : sys.fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (mCopies[i] >= 0) continue;
      if (fd < 0 || errno == EBADF) {
        if (given) {  // a handle the caller named must be open
          errno = EBADF;
          return false;
        }
        continue;
      }
      return false;  // EMFILE and the like
    }
    return true;
  }

  int copy(int i) const { return mCopies[i]; }

 private:
  int mCopies[3] = {-1, -1, -1};
};

// posix_spawn's attribute and action objects, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool haveActions = false;
  bool haveAttributes = false;

  ~SpawnSetup() {
    if (haveActions) posix_spawn_file_actions_destroy(&actions);
    if (haveAttributes) posix_spawnattr_destroy(&attributes);
  }

  int prepare(const StandardDescriptors& standard) {
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) return rc;
    haveActions = true;
    for (int i = 0; i < 3 && rc == 0; ++i)
      if (standard.copy(i) >= 0) rc = posix_spawn_file_actions_adddup2(&actions, standard.copy(i), i);
    // Descriptors the host opened without close-on-exec must not reach the
    // child either: everything from 3 up is closed.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (rc != 0) return rc;
    rc = posix_spawnattr_init(&attributes);
    if (rc != 0) return rc;
    haveAttributes = true;
    sigset_t none;
    sigemptyset(&none);
    rc = posix_spawnattr_setsigmask(&attributes, &none);
    if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    return rc;
  }
};

bool spawnChild(const std::string& executable, std::vector<std::string>& args,
                const StartupInfoW* startup, pid_t* pid) {
  StandardDescriptors standard;
  if (!standard.take(startup)) return false;
  SpawnSetup setup;
  int rc = setup.prepare(standard);
  if (rc == 0) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    rc = sys.posix_spawn(pid, executable.c_str(), &setup.actions, &setup.attributes, argv.data(),
                         environ);
    // The table's stand-ins report like other calls, by -1 and errno.
    if (rc < 0) rc = errno;
  }
  if (rc != 0) {
    errno = rc;
    return false;
  }
  return true;
}

bool anySecurityDescriptor(const SecurityAttributes* a, const SecurityAttributes* b) {
  return (a != nullptr && a->lpSecurityDescriptor != nullptr) ||
         (b != nullptr && b->lpSecurityDescriptor != nullptr);
}

}  // namespace

bool createProcessW(const char16_t* applicationName, char16_t* commandLine,
                    const SecurityAttributes* processAttributes,
                    const SecurityAttributes* threadAttributes, bool inheritHandles,
                    uint32_t creationFlags, void* environment, const char16_t* currentDirectory,
                    const StartupInfoW* startupInfo, ProcessInformation* processInformation) {
  if (applicationName == nullptr || processInformation == nullptr || environment != nullptr ||
      currentDirectory != nullptr || anySecurityDescriptor(processAttributes, threadAttributes)) {
    errno = EINVAL;
    return false;
  }
  try {
    std::string executable;
    if (!nativePath(applicationName, executable)) return false;
    std::vector<std::string> args;
    if (!childArguments(applicationName, commandLine, args)) return false;

    Children& all = children();
    const std::lock_guard<std::mutex> guard(all.lock);
    collectEndedChildren(all.noted);
    all.noted.reserve(all.noted.size() + 1);  // noting the child cannot fail later
    pid_t pid = 0;
    if (!spawnChild(executable, args, startupInfo, &pid)) return false;
    all.noted.push_back(Child{pid, sys.pidfd_open(pid, 0)});
    processInformation->hProcess = static_cast<ProcessHandle>(pid);
    processInformation->hThread = static_cast<ProcessHandle>(pid);
    processInformation->dwProcessId = static_cast<uint32_t>(pid);
    processInformation->dwThreadId = static_cast<uint32_t>(pid);
    return true;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
}

// ---------------------------------------------------------------------------
// 4. openProcess
// ---------------------------------------------------------------------------

ProcessHandle openProcess(uint32_t desiredAccess, bool inheritHandle, uint32_t processId) {
  if (processId == 0 || processId > static_cast<uint32_t>(INT_MAX)) {
    errno = EINVAL;
    return ProcessHandle{};
  }
  {
    Children& all = children();
    const std::lock_guard<std::mutex> guard(all.lock);
    collectEndedChildren(all.noted);
  }
  const auto pid = static_cast<pid_t>(processId);
  // Signal 0 only asks whether the process exists; EPERM means it does, but
  // belongs to someone else.
  if (sys.kill(pid, 0) == 0 || errno == EPERM) return static_cast<ProcessHandle>(pid);
  errno = ESRCH;
  return ProcessHandle{};
}

}  // namespace zelk::port
