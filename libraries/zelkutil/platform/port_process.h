// port_process.h - anonymous pipes and child processes: CreatePipe,
// SetHandleInformation, CreateProcessW, OpenProcess and CloseHandle.
//
// Handles are typed here, where Windows has one HANDLE for everything:
//   Handle         a descriptor (a pipe end), its number carried in a
//                  pointer-sized value, as the process records store it
//   ProcessHandle  a process (or its first thread) named by its id
//   MutexHandle    a named mutex (port_mutex.h)
// Each kind has its own closeHandle overload, so a handle of one kind can never
// be closed as another.
//
// Sections:
//   1. Handles
//   2. Pipes
//   3. Child processes
//   4. The process query
//
// Failures are reported as Windows reports them, by false or a null handle; the
// reason is in errno (the port has no GetLastError).
#pragma once

#include <cstdint>

namespace zelk::port {

// ---------------------------------------------------------------------------
// 1. Handles
// ---------------------------------------------------------------------------

// A descriptor in a pointer-sized value: the value IS the descriptor number, so
// a caller holding a Handle from the library reads and writes it with the
// POSIX calls after descriptorFromHandle.
using Handle = void*;

// INVALID_HANDLE_VALUE: all bits set, which no descriptor number gives.
inline Handle invalidHandleValue() { return reinterpret_cast<Handle>(static_cast<intptr_t>(-1)); }

inline Handle handleFromDescriptor(int fd) { return reinterpret_cast<Handle>(static_cast<intptr_t>(fd)); }

// The descriptor a Handle carries; -1 for a value that is not a descriptor
// number (negative, or beyond the range of int).
inline int descriptorFromHandle(Handle h) {
  const auto value = reinterpret_cast<intptr_t>(h);
  return value >= 0 && value <= INT32_MAX ? static_cast<int>(value) : -1;
}

// SECURITY_ATTRIBUTES. The POSIX backend keeps no security descriptors:
// `lpSecurityDescriptor` must be null and `bInheritHandle` has no effect (see
// createPipe).
struct SecurityAttributes {
  uint32_t nLength;
  void* lpSecurityDescriptor;
  int32_t bInheritHandle;  // BOOL
};

// closeHandle - CloseHandle(handle) for a descriptor.
//
// Closes the descriptor and returns true; false with errno EBADF for a value
// that is not an open descriptor (the invalid handle value included). A close
// that the system interrupts (EINTR) has still released the descriptor on Linux
// and counts as done.
bool closeHandle(Handle handle);

// HANDLE_FLAG_INHERIT, for setHandleInformation.
inline constexpr uint32_t kHandleFlagInherit = 0x1;

// setHandleInformation - SetHandleInformation(handle, mask, flags).
//
// Every descriptor the port makes is close-on-exec, and a child receives
// exactly its three standard handles (see createProcessW), so inheritance needs
// no flag here: the call checks that `handle` is an open descriptor and that
// `mask` names only kHandleFlagInherit, and changes nothing. False with errno
// EBADF or EINVAL otherwise.
bool setHandleInformation(Handle handle, uint32_t mask, uint32_t flags);

// ---------------------------------------------------------------------------
// 2. Pipes
// ---------------------------------------------------------------------------

// createPipe - CreatePipe(&readEnd, &writeEnd, attributes, size).
//
// An anonymous pipe: a byte stream from `*writeEnd` to `*readEnd`. A reader
// sees end of file once every copy of the write end is closed. Both ends are
// close-on-exec whatever `attributes` says (see setHandleInformation).
// `attributes` may be null; its security descriptor must be null (else EINVAL,
// as for a null out pointer).
// `size` is a hint that the POSIX backend does not use (the system's pipe
// buffer is 64 KiB on Linux). On failure returns false with errno set (EMFILE,
// ENFILE, EINVAL) and leaves both out values untouched.
//
// POSIX difference: writing to a pipe whose read ends are all closed raises
// SIGPIPE in the writer (Windows fails the write with ERROR_NO_DATA). The
// library installs no signal handler; a host that writes to its children and
// must survive their early exit ignores SIGPIPE.
bool createPipe(Handle* readEnd, Handle* writeEnd, const SecurityAttributes* attributes, uint32_t size);

// ---------------------------------------------------------------------------
// 3. Child processes
// ---------------------------------------------------------------------------

// A process, or the first thread of one, named by its id. The POSIX backend
// keeps nothing for it: closing it releases nothing, and it does not keep the
// process's id from being reused once the process has ended (a Windows handle
// would). The null value names no process.
enum class ProcessHandle : intptr_t {};

// closeHandle - CloseHandle(handle) for a process or thread. True for any
// handle that is not null (there is nothing to release); false with EBADF for
// the null handle.
bool closeHandle(ProcessHandle handle);

// STARTUPINFOW, field for field. The POSIX backend reads `cb`, `dwFlags` and the
// three standard handles; everything else is accepted and has no effect.
struct StartupInfoW {
  uint32_t cb;
  char16_t* lpReserved;
  char16_t* lpDesktop;
  char16_t* lpTitle;
  uint32_t dwX;
  uint32_t dwY;
  uint32_t dwXSize;
  uint32_t dwYSize;
  uint32_t dwXCountChars;
  uint32_t dwYCountChars;
  uint32_t dwFillAttribute;
  uint32_t dwFlags;
  uint16_t wShowWindow;
  uint16_t cbReserved2;
  uint8_t* lpReserved2;
  Handle hStdInput;
  Handle hStdOutput;
  Handle hStdError;
};

// PROCESS_INFORMATION. On POSIX the first thread of a process has the process's
// id, and its handle names the process.
struct ProcessInformation {
  ProcessHandle hProcess;
  ProcessHandle hThread;
  uint32_t dwProcessId;
  uint32_t dwThreadId;
};

inline constexpr uint32_t kStartfUseStdHandles = 0x00000100;  // STARTF_USESTDHANDLES
inline constexpr uint32_t kCreateNoWindow = 0x08000000;       // CREATE_NO_WINDOW

// createProcessW - CreateProcessW(applicationName, commandLine, processAttributes,
// threadAttributes, inheritHandles, creationFlags, environment,
// currentDirectory, startupInfo, processInformation).
//
// Starts the executable that `applicationName` names (a path in drive form,
// mapped by nativePath in port_files.h; no search along PATH and no suffix is
// added, as Windows does when an application name is given) as a child process
// of this one, and returns true with `*processInformation` filled in.
//
//  - Arguments. `commandLine` is split by commandLineToArgvW (port_cmdline.h)
//    into the child's argument vector, argument 0 included, so the child sees
//    the arguments a Windows child would see in its command line. A null or
//    empty command line gives the single argument `applicationName`. The
//    arguments reach the child as UTF-8; one holding an unpaired surrogate
//    cannot, and the call fails with EINVAL.
//  - Descriptors. With kStartfUseStdHandles in `startupInfo->dwFlags` the
//    child's descriptors 0, 1 and 2 are hStdInput, hStdOutput and hStdError
//    (one handle may serve several); without it the child has this process's
//    0, 1 and 2. No other descriptor reaches the child, whether or not it is
//    close-on-exec: `inheritHandles` and the handles' inherit flags have no
//    further effect.
//  - The child starts with no signal blocked; signals this process ignores stay
//    ignored in it, as across any exec.
//  - Environment and directory: `environment` and `currentDirectory` must be
//    null (the child gets this process's environment and working directory),
//    and the security attributes null or without security descriptor; else
//    EINVAL. `creationFlags` has no effect (a POSIX child has no console
//    window; kCreateNoWindow is accepted).
//  - The child is reaped: the port notes every child it starts (with a pidfd,
//    a close-on-exec descriptor naming that one process; by its id when none can
//    be opened) and collects the exit of those that have ended, without waiting,
//    at each later createProcessW and openProcess of this process; no exit status
//    is kept. A child that ends stays a zombie only until the next of those
//    calls. A host that collects its children itself (waitpid(-1), SIGCHLD
//    ignored) may collect these too; the port then simply forgets them, and
//    through the pidfd it never collects another process that got the same id.
//    A host that wants the exit status collects the child with waitpid(pid)
//    before its next launch or process query.
//
// A null `applicationName` or `processInformation` is EINVAL.
//
// On failure returns false with errno set (ENOENT for an application name that
// names nothing or no file, EACCES, ENOEXEC, EBADF for a standard handle that is
// not open, EINVAL, ENOMEM, EAGAIN) and no process has been started.
bool createProcessW(const char16_t* applicationName, char16_t* commandLine,
                    const SecurityAttributes* processAttributes,
                    const SecurityAttributes* threadAttributes, bool inheritHandles,
                    uint32_t creationFlags, void* environment, const char16_t* currentDirectory,
                    const StartupInfoW* startupInfo, ProcessInformation* processInformation);

// ---------------------------------------------------------------------------
// 4. The process query
// ---------------------------------------------------------------------------

// openProcess - OpenProcess(desiredAccess, inheritHandle, processId).
//
// A handle for the process with id `processId` when such a process exists, the
// null handle otherwise (errno ESRCH, or EINVAL for id 0 and ids beyond the range
// of pid_t). First collects the ended children of this process that the port
// started (see createProcessW), so such a child no longer counts as a process.
// A process of another user exists as well, although it may not be signalled;
// a zombie that is not the port's child exists until its parent collects it.
// `desiredAccess` and `inheritHandle` have no effect. The caller closes the
// handle with closeHandle.
ProcessHandle openProcess(uint32_t desiredAccess, bool inheritHandle, uint32_t processId);

}  // namespace zelk::port
