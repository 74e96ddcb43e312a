// environment_state.h - the two singletons of the product-environment module:
// the custom environment (CZelkUtilCustomEnv) and the locale manager
// (CZelkUtilLocaleMgr).
//
// lifetime/static_state.cpp defines one EnvironmentStatics object at the
// module's place in the load order; its constructor builds the custom
// environment and then the locale manager (which enumerates the locales at
// once), its destructor destroys them in the reverse order. The accessors build
// an instance on first use should any code reach them before that object (a
// static initialiser of another file), so they never see an unbuilt object.
#pragma once

class CZelkUtilCustomEnv;
class CZelkUtilLocaleMgr;

namespace zelk::environment {

// The library's instances.
CZelkUtilCustomEnv& customEnv();
CZelkUtilLocaleMgr& localeMgr();

// initEnvironmentStatics - builds the custom environment, then the locale
// manager (each only if not built yet).
void initEnvironmentStatics();
// finiEnvironmentStatics - destroys the locale manager, then the custom
// environment.
void finiEnvironmentStatics();

// The load-order entry of the module: init in the constructor, fini in the
// destructor.
struct EnvironmentStatics {
  EnvironmentStatics() { initEnvironmentStatics(); }
  ~EnvironmentStatics() { finiEnvironmentStatics(); }
  EnvironmentStatics(const EnvironmentStatics&) = delete;
  EnvironmentStatics& operator=(const EnvironmentStatics&) = delete;
};

}  // namespace zelk::environment
