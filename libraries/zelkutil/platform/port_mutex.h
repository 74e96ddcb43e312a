// port_mutex.h - named mutexes shared between processes: CreateMutexW,
// WaitForSingleObject, ReleaseMutex and CloseHandle.
//
// A named mutex is owned by a thread and counts its owner's acquisitions (a
// thread that owns it acquires it again at once and releases it as often). Every
// process that opens the same name gets the same mutex. When the owning thread
// ends, or its process dies, without releasing it, the mutex is abandoned: the
// next wait acquires it and reports kWaitAbandoned, and it works on as before.
//
// Names are UTF-16, compared unit by unit (case-sensitive), at most kMaxPath
// units. "Global\" in front names a mutex of the global namespace (Windows: shared
// by all sessions), "Local\" or no prefix one of the default namespace (Windows:
// the logon session); on POSIX the two are separate sets of names of the current
// user. Only the user who created a mutex can open it. Any other backslash is
// refused.
//
// POSIX backend: each name is one POSIX shared-memory object (shm_open) holding a
// process-shared, robust, recursive pthread mutex and the name itself. The object
// name is fixed-length, made from the namespace and a hash of the name:
//   /<prefix>.L<uid>.<16 hex digits>   no prefix or "Local\", per user id
//   /<prefix>.G.<16 hex digits>        "Global\"
// with <prefix> from ZELK_PORT_MUTEX_PREFIX (default "zelk.mutex"). A name whose
// hash meets another name's object is refused (EEXIST), never shared. Objects
// are created with mode 0600 and are never removed: no process can know that no
// other is about to open one, and removing it then would give two mutexes for
// one name. They last until the system restarts (or until removed by hand while
// no process uses them); each takes one page. A process maps each object once and
// keeps the mapping for its life: a thread may own the mutex after its handles are
// closed, and the system finds a dead owner's robust mutex through that mapping.
#pragma once

#include <cstdint>
#include <string>

#include "platform/port_limits.h"
#include "platform/port_process.h"

namespace zelk::port {

// A named mutex opened by this process.
struct NamedMutex;
using MutexHandle = NamedMutex*;


// The environment variable that sets the first part of every object name, e.g.
//   ZELK_PORT_MUTEX_PREFIX=myapp.mutex
// Read at every createMutexW. One to 64 bytes of letters, digits, ".", "_" and
// "-"; any other value (or none) gives the default. Processes share a mutex only
// when they use the same prefix.
inline constexpr const char kMutexPrefixVariable[] = "ZELK_PORT_MUTEX_PREFIX";
inline constexpr const char kDefaultMutexPrefix[] = "zelk.mutex";

// Wait results and the infinite time-out, as Windows defines them.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;       // INFINITE
inline constexpr uint32_t kWaitObject0 = 0x00000000u;    // WAIT_OBJECT_0
inline constexpr uint32_t kWaitAbandoned = 0x00000080u;  // WAIT_ABANDONED
inline constexpr uint32_t kWaitTimeout = 0x00000102u;    // WAIT_TIMEOUT
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;     // WAIT_FAILED

// createMutexW - CreateMutexW(attributes, initialOwner, name).
//
// Opens the mutex called `name`, creating it when no process has yet, and
// returns a handle for it; the calling thread does not own it. Two processes
// opening a new name at the same moment get one mutex: the first to create the
// object initialises it while the others wait. Each call gives a handle of its
// own; several handles of one process share one mapping of the object.
//
// Fails, returning null with errno set, for
//   - a null or empty name, a name (prefix included) longer than kMaxPath units,
//     a backslash other than the one ending a "Global\" or "Local\" prefix, or a
//     prefix with nothing after it (EINVAL);
//   - `attributes` with a security descriptor, or `initialOwner` true (EINVAL:
//     the library asks for neither);
//   - an object that another user created (EACCES), one made by an incompatible
//     build, e.g. a 32-bit process meeting a 64-bit one's object (EPROTO), one
//     holding a different name with the same hash (EEXIST);
//   - a failing system call (EMFILE, ENOSPC, ENOMEM, ...).
MutexHandle createMutexW(const SecurityAttributes* attributes, bool initialOwner, const char16_t* name);

// waitForSingleObject - WaitForSingleObject(mutex, milliseconds).
//
// Acquires the mutex for the calling thread, waiting at most `milliseconds`
// (kInfinite: without limit; 0: one test, no wait; other values on the monotonic
// clock, so changes of the system time do not matter). Returns kWaitObject0 when
// acquired, kWaitAbandoned when acquired from an owner that ended without
// releasing it (the mutex is consistent again at once), kWaitTimeout when the
// time ran out, and kWaitFailed with errno set otherwise (EINVAL for a null
// handle, EAGAIN when the thread's acquisitions would overflow the count).
uint32_t waitForSingleObject(MutexHandle mutex, uint32_t milliseconds);

// releaseMutex - ReleaseMutex(mutex).
//
// Gives up one acquisition by the calling thread; the mutex is free once the
// thread has released every acquisition. False with errno EPERM when the thread
// does not own the mutex (Windows: ERROR_NOT_OWNER), EINVAL for a null handle.
bool releaseMutex(MutexHandle mutex);

// closeHandle - CloseHandle(mutex).
//
// Closes the handle; it must not be used again. Closing does not release the
// mutex: a thread that owns it keeps owning it (and the process keeps its
// mapping of the object).
// False with errno EBADF for null or a handle that is not open (one closed
// before), which is left alone.
bool closeHandle(MutexHandle mutex);

// mutexObjectName - the shared-memory object name that createMutexW uses for
// `name` with the prefix now in force, or an empty string for a name it refuses.
// For tests and tools that must find or remove objects.
std::string mutexObjectName(const char16_t* name);

}  // namespace zelk::port
