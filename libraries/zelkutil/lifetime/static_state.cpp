// static_state.cpp - every piece of static state that the library builds while
// it is loaded, defined in this one file.
//
// C++ constructs the objects of one translation unit in the order of their
// definitions and destroys them in the reverse order, so the order below is
// the library's start-up order and its reverse the shut-down order:
//
//   1. TStr::null                     the exported string without handle
//   2. the two timer registries of TTimer
//   3. the object-manager guard       creates the CZelkUtilObjectManager
//                                     singleton; destroying it deletes the
//                                     manager, which runs the exit hooks
//   4. the custom-environment singleton (CZelkUtilCustomEnv; reads no file yet)
//   5. the locale-manager singleton   (CZelkUtilLocaleMgr; enumerates the
//                                     installed locales at once)
//
// Later state is added here, in this order, never in the classes' own files.
// The application directory cached by TPath::appPath is a function-local
// static made at its first call, after all of these, and so is destroyed
// before them.
#include <zelkutil/TStr.h>

#include "environment/environment_state.h"

// 1. A string built from a null handle: no str_t, null and empty.
const TStr TStr::null{static_cast<void*>(nullptr)};

// 2. TTimer registries        (to be defined here)
// 3. object-manager guard     (to be defined here)
// 4. custom environment, 5. locale manager (environment/environment_state.h)
static const zelk::environment::EnvironmentStatics environmentStatics;
