// ZelkMutex beside a bare robust, process-shared pthread mutex (uncontended, and
// contended by a second thread or a second process), and TProcess::execute of a
// trivial child read to end of output beside posix_spawn + waitpid doing the
// same. After the usual table it prints the ratio of each pair.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zelkutil/TProcess.h>
#include <zelkutil/ZelkMutex.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "ratio_reporter.h"

extern char** environ;

namespace {

// ---- the peer: a robust, recursive, process-shared mutex in shared memory ----------

struct SharedPeer {
  pthread_mutex_t mutex;
  std::atomic<int> stop;
};

SharedPeer* makePeer() {
  void* at = mmap(nullptr, sizeof(SharedPeer), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  auto* peer = new (at) SharedPeer;
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&peer->mutex, &a);
  pthread_mutexattr_destroy(&a);
  return peer;
}

SharedPeer* gPeer = makePeer();
const std::string gName = "bench-" + std::to_string(getpid());

// ---- uncontended and two threads ---------------------------------------------------

void zelkRoundTrip(benchmark::State& state) {
  ZelkMutex m;  // one object per thread, one name
  if (!m.Open(gName.c_str())) state.SkipWithError("Open failed");
  for (auto _ : state) {
    m.Lock(-1);
    m.UnLock();
  }
}

void peerRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    pthread_mutex_lock(&gPeer->mutex);
    pthread_mutex_unlock(&gPeer->mutex);
  }
}

// ---- two processes: a forked child takes the mutex in a loop meanwhile -------------

pid_t contend(bool zelk) {
  gPeer->stop = 0;
  const pid_t pid = fork();
  if (pid != 0) return pid;
  ZelkMutex m;
  if (zelk) m.Open(gName.c_str());
  while (gPeer->stop.load(std::memory_order_relaxed) == 0) {
    if (zelk) {
      m.Lock(-1);
      m.UnLock();
    } else {
      pthread_mutex_lock(&gPeer->mutex);
      pthread_mutex_unlock(&gPeer->mutex);
    }
  }
  _exit(0);
}

void endContention(pid_t pid) {
  gPeer->stop = 1;
  waitpid(pid, nullptr, 0);
}

void zelkTwoProcesses(benchmark::State& state) {
  const pid_t other = contend(true);
  zelkRoundTrip(state);
  endContention(other);
}

void peerTwoProcesses(benchmark::State& state) {
  const pid_t other = contend(false);
  peerRoundTrip(state);
  endContention(other);
}

// ---- launching /bin/true and reading its output to end of file ---------------------

void drain(int fd) {
  char buf[256];
  while (read(fd, buf, sizeof buf) > 0) {
  }
  close(fd);
}

void executeTrue(benchmark::State& state) {
  TProcess p("C:\\bin\\true", "");
  for (auto _ : state) {
    if (p.execute(false, false) != -1) {
      state.SkipWithError("execute failed");
      break;
    }
    close(static_cast<int>(reinterpret_cast<intptr_t>(p.toDescriptor("stdin"))));
    drain(static_cast<int>(reinterpret_cast<intptr_t>(p.fromDescriptor("stdout"))));
    waitpid(p.pid(), nullptr, 0);  // as the peer does; the library would collect it later
  }
}

void spawnTrue(benchmark::State& state) {
  char arg0[] = "true";
  char* argv[] = {arg0, nullptr};
  for (auto _ : state) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      state.SkipWithError("pipe failed");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid;
    posix_spawn(&pid, "/bin/true", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(in[1]);
    drain(out[0]);
    waitpid(pid, nullptr, 0);
  }
}

// ---- registration and the ratio report ---------------------------------------------

struct Pair {
  const char* op;
  void (*zelk)(benchmark::State&);
  void (*peer)(benchmark::State&);
  int threads;
};

const Pair kPairs[] = {
    {"mutex uncontended", zelkRoundTrip, peerRoundTrip, 1},
    {"mutex 2 threads", zelkRoundTrip, peerRoundTrip, 2},
    {"mutex 2 processes", zelkTwoProcesses, peerTwoProcesses, 1},
    {"execute /bin/true", executeTrue, spawnTrue, 1},
};

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's mutex objects get a prefix of their own, removed at the end.
  const std::string prefix = "zelkbench." + std::to_string(getpid());
  setenv("ZELK_PORT_MUTEX_PREFIX", prefix.c_str(), 1);
  for (const Pair& p : kPairs) {
    benchmark::RegisterBenchmark((std::string(p.op) + "/zelkutil").c_str(), p.zelk)->Threads(p.threads)->UseRealTime();
    benchmark::RegisterBenchmark((std::string(p.op) + "/peer").c_str(), p.peer)->Threads(p.threads)->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> ops;
  for (const Pair& p : kPairs) ops.push_back(p.op);
  RatioReporter reporter(ops, "zelkutil", "peer", true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (DIR* dir = opendir("/dev/shm")) {
    while (const dirent* e = readdir(dir))
      if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
        unlink(("/dev/shm/" + std::string(e->d_name)).c_str());
    closedir(dir);
  }
  return 0;
}
