// permissions.h - running a check where file permissions bind.
//
// The superuser reads and writes every file, so a test of "this file is read-only"
// means nothing when the suite runs as root (as CI does). WithoutPermissionOverride
// runs the body in a child process (a GoogleTest death-test child) that has dropped
// the capabilities which let root ignore permissions, and expects the child to
// finish without a failed assertion. For an ordinary user it runs the body as is.
#pragma once

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace zelktest {

// Drops CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER from the calling
// process's effective set. Returns false if the kernel refused.
inline bool dropPermissionOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
  data[0].effective &= ~mask;
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace zelktest

// Runs `body` (a braced block of assertions) where permissions bind.
#define WITHOUT_PERMISSION_OVERRIDE(body)                                               \
  do {                                                                                  \
    if (geteuid() != 0) {                                                               \
      body                                                                              \
    } else {                                                                            \
      GTEST_FLAG_SET(death_test_style, "threadsafe");                                   \
      EXPECT_EXIT(                                                                      \
          {                                                                             \
            if (!zelktest::dropPermissionOverride()) std::_Exit(3);                     \
            body std::_Exit(::testing::Test::HasFailure() ? 1 : 0);                     \
          },                                                                            \
          ::testing::ExitedWithCode(0), "");                                            \
    }                                                                                   \
  } while (0)
