// lifetime.h - the steps that the library's load and unload order (static_state.cpp)
// takes for the classes whose state it holds. Internal: nothing here is exported.
#pragma once

// The timer registry's internal steps, shared by TTimer's members and the unload.
struct TTimerRegistry {
  // Deletes the timer `id` and takes it out of the registry, at once, pass or
  // not; false when no timer has that id.
  static bool erase(int id);

  // Releases the storage of both vectors when the registry is empty.
  static void releaseIfEmpty();

  // Kills the system timer, deletes every timer still registered (without
  // calling it), releases the registry's vectors and closes the message pump's
  // descriptors. Runs at unload, before the vectors are destroyed; nothing runs
  // after it, so no tick can reach the unloaded library.
  static void unload();

  // The next id that add hands out (0 before the first), for tests of the wrap.
  static int& nextId();
};

// The object-manager guard at load and unload.
struct CZelkUtilObjectManagerLifetime {
  // Makes the manager (instance()). Runs at load.
  static void load();

  // Deletes the current manager, if any, which runs its remaining hooks, and
  // leaves instance_ null. Runs at unload.
  static void unload();
};
