// ObjectManager.cpp - CZelkUtilCleanup, CZelkUtilObjectManagerBase and the
// process-wide CZelkUtilObjectManager with its stack of exit hooks.
//
// The manager and its hooks live in tracked memory, so registering fails as
// memory does. The stack is a singly linked list from the newest hook to the
// oldest, ended by a null link. instance_ is defined with the library's other
// load-time state (lifetime/static_state.cpp), where the guard that makes the
// manager at load and deletes it at unload lives too.
#include <zelkutil/CZelkUtilObjectManager.h>

#include <zelkutil/flat/memory.h>

#include <new>

#include "lifetime/lifetime.h"

// ---------------------------------------------------------------------------
// CZelkUtilCleanup
// ---------------------------------------------------------------------------

CZelkUtilCleanup::CZelkUtilCleanup() = default;
CZelkUtilCleanup::CZelkUtilCleanup(const CZelkUtilCleanup&) = default;
CZelkUtilCleanup& CZelkUtilCleanup::operator=(const CZelkUtilCleanup&) = default;
CZelkUtilCleanup::~CZelkUtilCleanup() = default;

void CZelkUtilCleanup::cleanup(void*) { delete this; }

// ---------------------------------------------------------------------------
// CZelkUtilObjectManagerBase
// ---------------------------------------------------------------------------

CZelkUtilObjectManagerBase::CZelkUtilObjectManagerBase() : state(0), delete_on_fini(false) {}

CZelkUtilObjectManagerBase::~CZelkUtilObjectManagerBase() { delete_on_fini = false; }

bool CZelkUtilObjectManagerBase::starting_up_i() const { return state < 2; }

bool CZelkUtilObjectManagerBase::shutting_down_i() const { return state > 2; }

// ---------------------------------------------------------------------------
// CZelkUtilObjectManager
// ---------------------------------------------------------------------------

struct CZelkUtilObjectManager::Hook {
  void* object;
  Function function;
  void* data;
  Hook* next;  // the next older hook
};

namespace {

// The function under which the CZelkUtilCleanup form registers its object.
void runCleanup(void* object, void* data) { static_cast<CZelkUtilCleanup*>(object)->cleanup(data); }

}  // namespace

CZelkUtilObjectManager::CZelkUtilObjectManager() : hooks_(nullptr) {
  if (instance_ == nullptr) instance_ = this;
  init();
}

CZelkUtilObjectManager::~CZelkUtilObjectManager() {
  delete_on_fini = false;
  fini();
  while (hooks_ != nullptr) {
    Hook* older = hooks_->next;
    memory_free(hooks_);
    hooks_ = older;
  }
}

CZelkUtilObjectManager* CZelkUtilObjectManager::instance() {
  if (instance_ != nullptr) return instance_;
  void* block = memory_allocate(static_cast<int32_t>(sizeof(CZelkUtilObjectManager)));
  if (block == nullptr) return nullptr;
  CZelkUtilObjectManager* manager = new (block) CZelkUtilObjectManager();
  manager->delete_on_fini = true;
  return manager;
}

int CZelkUtilObjectManager::at_exit(CZelkUtilCleanup* object, void* data) {
  if (object == nullptr) return -1;
  CZelkUtilObjectManager* manager = instance();
  return manager != nullptr ? manager->at_exit_i(object, &runCleanup, data) : -1;
}

int CZelkUtilObjectManager::at_exit(void* object, Function function, void* data) {
  if (function == nullptr) return -1;
  CZelkUtilObjectManager* manager = instance();
  return manager != nullptr ? manager->at_exit_i(object, function, data) : -1;
}

int CZelkUtilObjectManager::init() {
  if (state >= 2) return 1;
  state = 1;
  state = 2;
  return 0;
}

int CZelkUtilObjectManager::at_exit_i(void* object, Function function, void* data) {
  if (shutting_down_i()) return -1;
  for (const Hook* hook = hooks_; hook != nullptr; hook = hook->next)
    if (hook->object == object) return -1;
  void* block = memory_allocate(static_cast<int32_t>(sizeof(Hook)));
  if (block == nullptr) return -1;
  hooks_ = new (block) Hook{object, function, data, hooks_};
  return 0;
}

int CZelkUtilObjectManager::fini() {
  if (state > 2) return state == 4 ? 1 : -1;
  state = 3;
  // A hook may delete its object (the default cleanup does), never the entry.
  for (const Hook* hook = hooks_; hook != nullptr; hook = hook->next)
    hook->function(hook->object, hook->data);
  state = 4;
  const bool current = instance_ == this;
  if (delete_on_fini) {
    this->~CZelkUtilObjectManager();
    memory_free(this);
  }
  if (current) instance_ = nullptr;
  return 0;
}

// ---------------------------------------------------------------------------
// Load and unload
// ---------------------------------------------------------------------------

void CZelkUtilObjectManagerLifetime::load() { CZelkUtilObjectManager::instance(); }

void CZelkUtilObjectManagerLifetime::unload() {
  CZelkUtilObjectManager* manager = CZelkUtilObjectManager::instance_;
  if (manager == nullptr) return;
  // Every manager comes from instance(), in tracked memory.
  manager->~CZelkUtilObjectManager();  // runs the hooks that have not run
  memory_free(manager);
  CZelkUtilObjectManager::instance_ = nullptr;
}
