// Several processes on one file: no save loses another's keys, and a saver
// killed at any moment leaves a whole file holding at least its last save.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "settings_fixture.h"

extern char** environ;

namespace {

using Processes = SettingsTest;

pid_t start(const std::vector<std::string>& args, int* out = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (out != nullptr) {
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, ZELK_SETTINGS_CHILD, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (out != nullptr) {
    close(fds[1]);
    *out = fds[0];
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(Processes, EveryKeyOfEveryProcessIsKept) {
  constexpr int kProcesses = 8;
  constexpr int kRounds = 200;
  const std::string file = dir.drive("shared.xml");
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p)
    children.push_back(start({"settings_child", "keys", file, std::to_string(p), std::to_string(kRounds)}));
  for (pid_t pid : children) {
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitFor(pid), 0);
  }
  ZelkSettings s;
  ASSERT_TRUE(s.open(path("shared.xml")));
  for (int p = 0; p < kProcesses; ++p) {
    const auto section = sectionOf(s, ("P" + std::to_string(p)).c_str());
    EXPECT_EQ(section.size(), static_cast<size_t>(kRounds)) << "process " << p;
    for (int r = 0; r < kRounds; r += 37)
      EXPECT_EQ(section.count("k" + std::to_string(r)), 1u) << "process " << p << " round " << r;
  }
}

// The last round number a churning child reported complete, reading what it
// has written so far.
long lastReported(int fd, std::string& pending) {
  char buffer[4096];
  long last = 0;
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) pending.append(buffer, static_cast<size_t>(n));
  size_t end;
  while ((end = pending.find('\n')) != std::string::npos) {
    last = std::stol(pending.substr(0, end));
    pending.erase(0, end + 1);
  }
  return last;
}

TEST_F(Processes, KilledSaverLeavesAWholeFile) {
  constexpr int kKeys = 3000;
  const std::string file = dir.drive("big.xml");
  std::mt19937 random(12345);
  long completed = 0;
  for (int kill = 0; kill < 12; ++kill) {
    int out = -1;
    const pid_t pid = start({"settings_child", "churn", file, std::to_string(kKeys)}, &out);
    ASSERT_GT(pid, 0);
    // Let it complete at least one save, then kill it at a random moment.
    std::string pending;
    long last = 0;
    while (last == 0) {
      const long got = lastReported(out, pending);
      if (got == 0 && pending.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      last = std::max(last, got);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(waitFor(pid), 128 + SIGKILL);
    for (long got; (got = lastReported(out, pending)) != 0;) last = std::max(last, got);
    close(out);
    completed = last;
    // The file is a whole settings document with every key, holding the last
    // completed save or the one after it.
    ZelkSettings s;
    ASSERT_TRUE(s.open(path("big.xml"))) << "after kill " << kill;
    const auto big = sectionOf(s, "Big");
    ASSERT_EQ(big.size(), static_cast<size_t>(kKeys)) << "after kill " << kill;
    const long held = std::stol(big.at("key0"));
    EXPECT_GE(held, completed) << "after kill " << kill;
    EXPECT_LE(held, completed + 1) << "after kill " << kill;
    EXPECT_EQ(big.at("key" + std::to_string(kKeys - 1)), big.at("key0"));
  }
}

}  // namespace
