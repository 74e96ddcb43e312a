// environment_state.cpp - storage and order of the product-environment
// singletons (built and destroyed from lifetime/static_state.cpp).
#include "environment/environment_state.h"

#include <new>

#include "environment/custom_env.h"
#include "environment/locale_mgr.h"

namespace zelk::environment {
namespace {

// Raw storage: the objects are built and destroyed explicitly, in the order
// the load sequence asks for, not by this file's own static initialisation.
alignas(CZelkUtilCustomEnv) unsigned char gCustomEnvStorage[sizeof(CZelkUtilCustomEnv)];
alignas(CZelkUtilLocaleMgr) unsigned char gLocaleMgrStorage[sizeof(CZelkUtilLocaleMgr)];
CZelkUtilCustomEnv* gCustomEnv = nullptr;
CZelkUtilLocaleMgr* gLocaleMgr = nullptr;

}  // namespace

CZelkUtilCustomEnv& customEnv() {
  if (gCustomEnv == nullptr) gCustomEnv = new (gCustomEnvStorage) CZelkUtilCustomEnv;
  return *gCustomEnv;
}

CZelkUtilLocaleMgr& localeMgr() {
  if (gLocaleMgr == nullptr) gLocaleMgr = new (gLocaleMgrStorage) CZelkUtilLocaleMgr;
  return *gLocaleMgr;
}

void initEnvironmentStatics() {
  customEnv();
  localeMgr();
}

void finiEnvironmentStatics() {
  if (gLocaleMgr != nullptr) {
    gLocaleMgr->~CZelkUtilLocaleMgr();
    gLocaleMgr = nullptr;
  }
  if (gCustomEnv != nullptr) {
    gCustomEnv->~CZelkUtilCustomEnv();
    gCustomEnv = nullptr;
  }
}

}  // namespace zelk::environment
