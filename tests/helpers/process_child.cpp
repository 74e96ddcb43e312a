// process_child - the child that the process and mutex tests start.
//
//   process_child args ...          writes every argument (argv[0] included),
//                                   each followed by a NUL byte, to stdout
//   process_child echo              copies stdin to stdout
//   process_child fds               lists its open descriptors, one a line
//   process_child exit N            exits with status N
//   process_child sleep MS          sleeps MS milliseconds
//   process_child stderr TEXT       writes TEXT to stderr
//   process_child hold NAME         locks the ZelkMutex NAME, writes "L\n", waits
//                                   for end of file on stdin, unlocks, writes "U\n"
//   process_child hold-forever NAME locks NAME, writes "L\n", sleeps until killed
//   process_child try NAME          writes "1\n" when Lock(0) succeeds, else "0\n"
//   process_child count NAME FILE N waits for end of file on stdin, then N times:
//                                   lock NAME, add one to the number in FILE, unlock
// Any other first argument counts as "args". Exit status 0, or 3 on a failure.
#include <zelkutil/ZelkMutex.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool say(const char* text) { return writeAll(1, text, std::strlen(text)); }

void waitForEndOfInput() {
  char buf[256];
  while (read(0, buf, sizeof buf) > 0) {
  }
}

int listDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 3;
  const int own = dirfd(dir);
  std::string out;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
    out += e->d_name;
    out += '\n';
  }
  closedir(dir);
  return say(out.c_str()) ? 0 : 3;
}

int count(const char* name, const char* file, int times) {
  waitForEndOfInput();
  ZelkMutex mutex;
  if (!mutex.Open(name)) return 3;
  for (int i = 0; i < times; ++i) {
    if (!mutex.Lock(-1)) return 3;
    long value = 0;
    if (FILE* f = std::fopen(file, "r")) {
      if (std::fscanf(f, "%ld", &value) != 1) value = 0;
      std::fclose(f);
    }
    FILE* f = std::fopen(file, "w");
    if (f == nullptr) return 3;
    std::fprintf(f, "%ld\n", value + 1);
    std::fclose(f);
    if (!mutex.UnLock()) return 3;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "echo") {
    char buf[4096];
    ssize_t n;
    while ((n = read(0, buf, sizeof buf)) > 0)
      if (!writeAll(1, buf, static_cast<size_t>(n))) return 3;
    return 0;
  }
  if (mode == "fds") return listDescriptors();
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "sleep" && argc > 2) {
    usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000u);
    return 0;
  }
  if (mode == "stderr" && argc > 2) return writeAll(2, argv[2], std::strlen(argv[2])) ? 0 : 3;
  if ((mode == "hold" || mode == "hold-forever") && argc > 2) {
    ZelkMutex mutex;
    if (!mutex.Open(argv[2]) || !mutex.Lock(-1) || !say("L\n")) return 3;
    if (mode == "hold-forever")
      for (;;) pause();
    waitForEndOfInput();
    return mutex.UnLock() && say("U\n") ? 0 : 3;
  }
  if (mode == "try" && argc > 2) {
    ZelkMutex mutex;
    if (!mutex.Open(argv[2])) return 3;
    const bool locked = mutex.Lock(0);
    return say(locked ? "1\n" : "0\n") ? 0 : 3;
  }
  if (mode == "count" && argc > 4) return count(argv[2], argv[3], std::atoi(argv[4]));
  for (int i = 0; i < argc; ++i)
    if (!writeAll(1, argv[i], std::strlen(argv[i]) + 1)) return 3;
  return 0;
}
