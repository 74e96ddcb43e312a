// The library's unload: hooks and timers when a host dlcloses it, and the order
// of its state at a process's exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// The standard output of `command`, and its exit status.
std::string run(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[256];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  status = pclose(pipe);
  return out;
}

TEST(Unload, DlcloseRunsTheHooksInOrderAndNoTimerFiresAfterwards) {
  int status = -1;
  const std::string out =
      run(std::string("'") + ZELK_UNLOAD_PROBE + "' '" + ZELK_SHARED_LIBRARY + "'", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "hook early\n"
            "ticked\n"
            "hook third\n"
            "hook second\n"
            "hook first\n"
            "unloaded\n"
            "descriptor closed\n"
            "ticks after unload: 0\n");
}

TEST(Unload, TheApplicationDirectoryGoesBeforeTheHooksRunAndTheTimersAfter) {
  int status = -1;
  const std::string out = run(std::string("'") + ZELK_EXIT_PROBE + "'", status);
  EXPECT_EQ(status, 0) << out;
  int before = -1, after = -1, atUnload = -1;
  char timer[8] = "";
  ASSERT_EQ(std::sscanf(out.c_str(),
                        "before appPath: %d\nafter appPath: %d\nat unload: %d\ntimer at unload: %7s",
                        &before, &after, &atUnload, timer),
            4)
      << out;
  EXPECT_STREQ(timer, "yes");
  EXPECT_GT(after, before);
  // The application directory's block is gone by the time the hooks run; the
  // environment singletons, destroyed before the hooks too, may take more.
  EXPECT_LE(atUnload, before) << out;
}

}  // namespace
