// child.h - starting the helper child through TProcess and talking to it, and a
// mutex prefix of the test run's own, for the process and mutex tests.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zelkutil/TProcess.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/port_process.h"

// The helper child's path in drive form (C:\...).
inline std::string childProgram() {
  std::string path = std::string("C:") + ZELK_PROCESS_CHILD;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

inline int fdOf(void* handle) { return zelk::port::descriptorFromHandle(handle); }

// Everything readable from `fd` up to end of file.
inline std::string readToEnd(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// One line (without its newline) from `fd`, read byte by byte so nothing after
// it is consumed.
inline std::string readLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

inline void writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// A launched helper child with its two pipe ends, closed by the destructor.
class Child {
 public:
  explicit Child(const std::string& arguments) : mProcess(childProgram().c_str(), arguments.c_str()) {
    mLaunch = mProcess.execute(false, false);
    if (mLaunch == -1) {
      mIn = fdOf(mProcess.toDescriptor("stdin"));
      mOut = fdOf(mProcess.fromDescriptor("stdout"));
    }
  }
  ~Child() {
    closeInput();
    if (mOut >= 0) close(mOut);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool launched() const { return mLaunch == -1; }
  int32_t pid() const { return mProcess.pid(); }
  TProcess& process() { return mProcess; }
  int in() const { return mIn; }
  int out() const { return mOut; }
  void closeInput() {
    if (mIn >= 0) close(mIn);
    mIn = -1;
  }
  std::string output() { return readToEnd(mOut); }
  std::string line() { return readLine(mOut); }

  // Waits (up to a generous bound) until status() no longer finds the child.
  bool gone() {
    for (int i = 0; i < 500; ++i) {
      if (mProcess.status() == -6) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  TProcess mProcess;
  int32_t mLaunch = 0;
  int mIn = -1;
  int mOut = -1;
};

// Lets the children of earlier tests end and be collected (each holds a pidfd
// until then), so that descriptor counts compare.
inline void collectEndedChildren() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  TProcess(1).status();
}

// The arguments a child of mode "args" printed (NUL-separated).
inline std::vector<std::string> splitNul(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The open descriptors of this process.
inline std::vector<int> openDescriptors() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  const int own = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != own) fds.push_back(fd);
  }
  closedir(dir);
  return fds;
}

// Gives the test program a mutex prefix of its own (children inherit it), and
// removes the objects made under it when the program ends.
class MutexPrefix {
 public:
  MutexPrefix() {
    mPrefix = "zelktest." + std::to_string(getpid());
    setenv("ZELK_PORT_MUTEX_PREFIX", mPrefix.c_str(), 1);
  }
  ~MutexPrefix() {
    DIR* dir = opendir("/dev/shm");
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
      if (std::strncmp(e->d_name, mPrefix.c_str(), mPrefix.size()) == 0) names.push_back(e->d_name);
    closedir(dir);
    for (const std::string& n : names) unlink(("/dev/shm/" + n).c_str());
  }
  const std::string& prefix() const { return mPrefix; }

 private:
  std::string mPrefix;
};
