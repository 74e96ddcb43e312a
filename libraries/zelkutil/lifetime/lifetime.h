// lifetime.h - the steps that the library's load and unload order (static_state.cpp)
// takes for the classes whose state it holds; the timer registry's are in
// classes/TTimerRegistry.h. Internal: nothing here is exported.
#pragma once

// The object-manager guard at load and unload.
struct CZelkUtilObjectManagerLifetime {
  // Makes the manager (instance()). Runs at load.
  static void load();

  // Deletes the current manager, if any, which runs its remaining hooks, and
  // leaves instance_ null. Runs at unload.
  static void unload();
};
