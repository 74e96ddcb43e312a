// unload_probe - loads the library given as its argument with dlopen, uses the
// object manager and a timer, unloads it with dlclose and keeps pumping a loop
// of its own for two seconds. Prints, one per line:
//   hook early                   the hook of the first manager, run by fini()
//   ticked                       the timer fired while the library was loaded
//   hook third / second / first  the hooks of the fresh manager, run at dlclose
//   unloaded                     dlopen(RTLD_NOLOAD) no longer finds the library
//   descriptor closed            the pump's descriptor was closed at unload
//   ticks after unload: N        callbacks seen in the two seconds after dlclose
// and "error: ..." (exit status 2) when a step cannot be taken.
//
// The program does not link the library nor include its headers: it reaches the
// class members by their decorated names, as a plug-in host would (a member
// function takes its object as the first argument).
#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using AtExit = int (*)(void*, void (*)(void*, void*), void*);
using Instance = void* (*)();
using Fini = int (*)(void* manager);  // the member, called with its object
using SetManualClock = void (*)(bool, int);
using AddTimer = int (*)(int, int (*)(void*), void*, bool);
using Pump = int (*)(int);
using Descriptor = int (*)();

int gTicks = 0;

void hook(void*, void* name) { std::printf("hook %s\n", static_cast<const char*>(name)); }

int tick(void*) {
  ++gTicks;
  return 0;
}

template <class F>
F symbol(void* library, const char* name) {
  void* p = dlsym(library, name);
  if (p == nullptr) {
    std::printf("error: no symbol %s\n", name);
    std::exit(2);
  }
  return reinterpret_cast<F>(p);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("error: usage: unload_probe LIBRARY\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::printf("error: %s\n", dlerror());
    return 2;
  }
  const auto atExit = symbol<AtExit>(library, "_ZN22CZelkUtilObjectManager7at_exitEPvPFvS0_S0_ES0_");
  const auto instance = symbol<Instance>(library, "_ZN22CZelkUtilObjectManager8instanceEv");
  const auto fini = symbol<Fini>(library, "_ZN22CZelkUtilObjectManager4finiEv");
  const auto setManualClock = symbol<SetManualClock>(library, "_ZN6TTimer14setManualClockEbi");
  const auto addTimer = symbol<AddTimer>(library, "_ZN6TTimer3addEiPFiPvES0_b");
  const auto pump = symbol<Pump>(library, "zelk_pump_messages");
  const auto descriptor = symbol<Descriptor>(library, "zelk_pump_descriptor");

  // The manager made at load runs its hook at fini(); at_exit then makes a
  // fresh manager, whose hooks wait for the unload.
  static char early[] = "early", first[] = "first", second[] = "second", third[] = "third";
  if (atExit(early, hook, early) != 0) return 2;
  if (fini(instance()) != 0) return 2;
  for (char* name : {first, second, third})
    if (atExit(name, hook, name) != 0) return 2;

  // A timer on a one-second system timer, pumped until it has fired.
  setManualClock(false, 1);
  if (addTimer(0, tick, nullptr, true) <= 0) return 2;
  const int fd = descriptor();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (gTicks == 0 && std::chrono::steady_clock::now() < deadline) pump(200);
  if (gTicks > 0) std::printf("ticked\n");

  // Unload with the timer still registered and its system timer running.
  dlclose(library);
  if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) == nullptr) std::printf("unloaded\n");

  // The host's own loop, still watching the descriptor it was given.
  const int before = gTicks;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  bool watching = true;
  while (std::chrono::steady_clock::now() < end) {
    struct pollfd ready {fd, POLLIN, 0};
    const int n = poll(&ready, watching ? 1 : 0, 100);
    if (n > 0 && (ready.revents & POLLNVAL) != 0) watching = false;  // closed at unload
  }
  if (!watching) std::printf("descriptor closed\n");
  std::printf("ticks after unload: %d\n", gTicks - before);
  return 0;
}
