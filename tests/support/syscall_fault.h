// syscall_fault.h - making a system call of the POSIX backend fail, for tests that
// link the static archive.
//
//   SyscallFault<&SyscallTable::write> full(ENOSPC);        // every write fails
//   SyscallFault<&SyscallTable::open> later(EMFILE, 2);     // the first 2 pass
//
// While the object lives, the entry fails with the given errno after letting
// `pass` calls through to the real call; `calls()` counts the calls that reached
// it. The destructor puts the real call back.
#pragma once

#include <cerrno>
#include <type_traits>

#include "platform/posix/syscalls.h"

using zelk::port::posix::SyscallTable;

template <auto Entry>
class SyscallFault;

template <class R, class... A, R (*SyscallTable::*Entry)(A...)>
class SyscallFault<Entry> {
 public:
  explicit SyscallFault(int error, int pass = 0) {
    sError = error;
    sPass = pass;
    sCalls = 0;
    zelk::port::posix::sys.*Entry = &call;
  }
  ~SyscallFault() { zelk::port::posix::sys.*Entry = zelk::port::posix::kRealSyscalls.*Entry; }
  SyscallFault(const SyscallFault&) = delete;
  SyscallFault& operator=(const SyscallFault&) = delete;

  static int calls() { return sCalls; }

 private:
  static R call(A... args) {
    ++sCalls;
    if (sPass > 0) {
      --sPass;
      return (zelk::port::posix::kRealSyscalls.*Entry)(args...);
    }
    errno = sError;
    if constexpr (std::is_pointer_v<R>)
      return nullptr;
    else
      return static_cast<R>(-1);
  }

  static inline int sError = 0;
  static inline int sPass = 0;
  static inline int sCalls = 0;
};
