/**
 * @file
 * Work to be done when the library shuts down: the object manager.
 *
 * One process-wide manager, CZelkUtilObjectManager, is made when the library
 * is loaded (should memory run out then, the first instance() or at_exit makes
 * it). Client code registers exit hooks with at_exit: cleanup objects
 * (CZelkUtilCleanup) and plain functions, each with a pointer of its own
 * choosing. When the library is unloaded (or the process exits), the manager
 * runs every hook that has not run, once, newest first, and is deleted. A
 * client may shut it down earlier with CZelkUtilObjectManager::instance()->fini();
 * a later instance() or at_exit then makes a fresh manager, whose hooks run at
 * unload. The hooks run before the library deletes its remaining timers
 * (zelkutil/TTimer.h), so a hook may still remove its own.
 *
 * The manager moves through the states of CZelkUtilObjectManagerBase:
 *  - 0 constructed,
 *  - 1 initialising,
 *  - 2 running (hooks may be registered),
 *  - 3 shutting down (the hooks are running),
 *  - 4 shut down.
 *
 * Threads. No locks: instance(), the registrations and fini() assume one thread
 * at a time; the hooks run on the thread that calls fini() or unloads the
 * library.
 *
 * Failures are reported by results only; nothing is logged or thrown.
 *
 * Example:
 *
 * @code{.cpp}
 *   static void closeLog(void* log, void*) { fclose(static_cast<FILE*>(log)); }
 *   CZelkUtilObjectManager::at_exit(log, closeLog, nullptr);   // 0: registered
 *   CZelkUtilObjectManager::at_exit(new MyCleanup, nullptr);   // deleted at unload
 * @endcode
 */
#ifndef ZELKUTIL_CZELKUTILOBJECTMANAGER_H
#define ZELKUTIL_CZELKUTILOBJECTMANAGER_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>

struct CZelkUtilObjectManagerLifetime;

/**
 * The base class of cleanup objects, registered with
 * CZelkUtilObjectManager::at_exit(CZelkUtilCleanup*, void*).
 *
 * It has no data. A derived class overrides cleanup() to do its own work; the
 * default deletes the object.
 */
class ZELK_API CZelkUtilCleanup {
 public:
  /** A cleanup object; there is nothing to set up. */
  CZelkUtilCleanup();
  /** A copy; there is nothing to copy. */
  CZelkUtilCleanup(const CZelkUtilCleanup&);
  /**
   * Copy assignment; there is nothing to copy.
   *
   * @return this object
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  CZelkUtilCleanup& operator=(const CZelkUtilCleanup&);
  /** Destroys the object (virtual: the default cleanup() deletes through it). */
  virtual ~CZelkUtilCleanup();

  /**
   * The hook: called once when the manager it is registered with shuts down.
   *
   * The default deletes this object (through the virtual destructor) and
   * ignores `data`. The manager never touches the object after calling it, so
   * an override may delete it as well.
   *
   * @param data  the pointer given to at_exit with this object
   *
   * Ownership: the default takes the object, which must come from `new`;
   * `data` stays with whoever gave it to at_exit.
   * After a failure: the default cannot fail; the manager does not look at
   * what an override does.
   */
  virtual void cleanup(void* data);
};

/**
 * The life-cycle state of an object manager.
 */
class ZELK_API CZelkUtilObjectManagerBase {
 public:
  /**
   * Initialises the manager.
   *
   * @return 0 when it initialised now; 1 when it was initialised already
   *
   * Ownership: nothing changes hands.
   * After a failure: see the override; CZelkUtilObjectManager::init cannot
   * fail.
   */
  virtual int init() = 0;

  /**
   * Shuts the manager down: runs its hooks, newest first.
   *
   * @return 0 when it shut down now; 1 when it had shut down already; -1 when
   *         called while its hooks run (from a hook)
   *
   * Ownership: see the override; CZelkUtilObjectManager::fini may delete the
   * manager.
   * After a failure: with 1 or -1 no hook has run and the state is unchanged.
   */
  virtual int fini() = 0;

 protected:
  /** State 0, not deleted on fini. */
  CZelkUtilObjectManagerBase();
  /** Clears the delete-on-fini flag. */
  virtual ~CZelkUtilObjectManagerBase();

  /**
   * Whether the manager is still starting up.
   *
   * @return true while the state is below 2 (not yet running)
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  bool starting_up_i() const;
  /**
   * Whether the manager is shutting down or has shut down.
   *
   * @return true once the state is above 2 (shutting down or shut down)
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  bool shutting_down_i() const;

  /** 0 constructed, 1 initialising, 2 running, 3 shutting down, 4 shut down. */
  int32_t state;
  /** Set when instance() made the manager: fini() then deletes it. */
  bool delete_on_fini;
};

/**
 * The process-wide object manager: a stack of exit hooks run at shutdown.
 */
class ZELK_API CZelkUtilObjectManager : public CZelkUtilObjectManagerBase {
 public:
  /** The function form of a hook: called as function(object, data). */
  typedef void (*Function)(void* object, void* data);

  /**
   * The current manager, made when there is none.
   *
   * @return the manager; null only when there was none and memory ran out
   *
   * Ownership: the manager owns itself: fini() or the library's unload deletes
   * it.
   * After a failure: with null there is still no manager; a later call
   * tries again.
   */
  static CZelkUtilObjectManager* instance();

  /**
   * Registers `object`, so that object->cleanup(data) runs at shutdown.
   *
   * Unless `object` is null, goes through instance(), so it makes a manager
   * when there is none.
   *
   * @param object  the cleanup object; null is refused
   * @param data    handed to cleanup() unchanged
   * @return 0 when registered; -1 when `object` is null, is registered already
   *         (with either form), the manager is shutting down or shut down (a
   *         hook registering), or memory runs out
   *
   * Ownership: the object stays the caller's until its cleanup() runs (the
   * default cleanup() deletes it); `data` stays the caller's.
   * After a failure: nothing is registered, and the object is neither called
   * nor deleted; a manager may have been made.
   */
  static int at_exit(CZelkUtilCleanup* object, void* data);

  /**
   * Registers `function`, so that function(object, data) runs at shutdown.
   *
   * Unless `function` is null, goes through instance(), so it makes a manager
   * when there is none. Only the
   * object pointer tells hooks apart: of several hooks with the same `object`
   * (null included) only the first is registered.
   *
   * @param object    handed to `function`; null is allowed once
   * @param function  the hook; null is refused
   * @param data      handed to `function`
   * @return 0 when registered; -1 when `function` is null, `object` is
   *         registered already (with either form), the manager is shutting
   *         down or shut down (a hook registering), or memory runs out
   *
   * Ownership: `object` and `data` stay the caller's.
   * After a failure: nothing is registered; a manager may have been made.
   */
  static int at_exit(void* object, Function function, void* data);

  /**
   * Initialises the manager: the state goes to 1, then 2.
   *
   * The manager is initialised when it is made, so a client's call returns 1.
   *
   * @return 0 when it initialised now; 1 when it was initialised already (the
   *         state is 2 or more, shut down included), and nothing changes
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  int init() override;

  /**
   * Shuts the manager down: state 3, every hook from the newest to the oldest,
   * state 4. A manager made by instance() then deletes itself, and instance()
   * makes a fresh one at its next call.
   *
   * @return 0 when it shut down now; 1 when it had shut down already; -1 when
   *         called from a hook while the hooks run. Neither of the last two
   *         runs any hook
   *
   * Ownership: after a result of 0 the manager may be gone: do not use the
   * pointer it was called through again.
   * After a failure: with 1 or -1 no hook has run and nothing has changed;
   * with -1 the hooks under way go on running.
   */
  int fini() override;

 private:
  friend struct CZelkUtilObjectManagerLifetime;
  struct Hook;

  CZelkUtilObjectManager();
  CZelkUtilObjectManager(const CZelkUtilObjectManager&) = delete;
  CZelkUtilObjectManager& operator=(const CZelkUtilObjectManager&) = delete;
  ~CZelkUtilObjectManager() override;

  int at_exit_i(void* object, Function function, void* data);

  /** The newest hook; each links to the next older one. */
  Hook* hooks_;

  static CZelkUtilObjectManager* instance_;
};

#endif /* ZELKUTIL_CZELKUTILOBJECTMANAGER_H */
