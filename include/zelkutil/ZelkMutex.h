/**
 * @file
 * The cross-process named mutex.
 *
 * Processes that open a ZelkMutex under the same name share one system mutex.
 * The mutex is owned by a THREAD: the thread that locked unlocks, and a second
 * Lock by the owning thread succeeds at once (the system counts per thread).
 * The object records one level only (its held flag), so lock an object at most
 * once before unlocking it: after two Locks one UnLock clears the flag and the
 * thread still owns the mutex. When the owning thread or its process ends
 * without unlocking, the mutex is abandoned: the next Lock acquires it (and
 * reports true) and it works on as before.
 *
 * Names are any Unicode text of at most 260 UTF-16 units, prefix included,
 * compared unit by unit (case-sensitive). `Global\` in front names one mutex
 * for all sessions, `Local\` or no prefix one of the current session (on POSIX:
 * of the current user; `Local\x` and `x` are one mutex); a prefix with nothing
 * after it and any other backslash are refused. Only the user who created a
 * mutex can open it. On POSIX each name is a shared-memory object that outlasts
 * the processes, and processes share a mutex only when they run with the same
 * ZELK_PORT_MUTEX_PREFIX (see docs/platform.md).
 *
 * Time-outs are milliseconds: -1 waits without limit, 0 tests once, a positive
 * value waits at most that long (measured on a monotonic clock); values below
 * -1 are refused.
 *
 * Threads. An object has no lock of its own: it is used by one thread at a
 * time, the one that locks and unlocks through it. Other threads and processes
 * use objects of their own under the same name.
 *
 * Every failure is a false result; nothing throws or is logged.
 *
 * Example:
 *
 * @code{.cpp}
 *   ZelkMutex m;
 *   if (m.Open("settings-1000") && m.Lock(5000)) {
 *     // ... exclusive among processes
 *     m.UnLock();
 *   }
 * @endcode
 */
#ifndef ZELKUTIL_ZELKMUTEX_H
#define ZELKUTIL_ZELKMUTEX_H

#include <zelkutil/TStr.h>
#include <zelkutil/zelk_export.h>

/**
 * The interface of a mutex implementation; ZelkMutex forwards to it.
 *
 * The contracts below are those of ZelkWinMutexImp, the one implementation.
 */
class ZELK_API ZelkMutexImp {
 public:
  /**
   * A closed, not held implementation.
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  ZelkMutexImp();

  /**
   * Virtual, so that ZelkMutex deletes any implementation.
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  virtual ~ZelkMutexImp();

  /**
   * Opens the mutex called `name` (see ZelkMutex::Open).
   *
   * @param name  the name
   * @return true when a mutex of that name is now open
   *
   * Ownership: the implementation owns the handle it opens.
   * After a failure: the implementation is closed.
   */
  virtual bool Open(const TStr& name) = 0;

  /**
   * Closes the mutex handle (see ZelkMutex::Close).
   *
   * @return true unless closing failed
   *
   * Ownership: the handle is released.
   * After a failure: the implementation counts as closed all the same.
   */
  virtual bool Close() = 0;

  /**
   * Acquires the mutex (see ZelkMutex::Lock).
   *
   * @param timeout  milliseconds; -1 without limit
   * @return true when acquired
   *
   * Ownership: the calling thread owns the mutex after a success.
   * After a failure: the calling thread has not acquired the mutex.
   */
  virtual bool Lock(int timeout) = 0;

  /**
   * Releases the mutex (see ZelkMutex::UnLock).
   *
   * @return true unless the system refused to release a held mutex
   *
   * Ownership: the calling thread gives up one acquisition.
   * After a failure: the held flag stays true.
   */
  virtual bool UnLock() = 0;

  /**
   * Whether this object's last Lock succeeded and was not undone.
   *
   * @return the held flag
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  virtual bool IsLocked() const = 0;

 protected:
  bool mbHeld; /**< whether the last Lock succeeded and UnLock has not undone it */
};

/** The implementation over the system's named mutex. Not copyable. */
class ZELK_API ZelkWinMutexImp : public ZelkMutexImp {
 public:
  /**
   * No mutex open.
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  ZelkWinMutexImp();

  /**
   * Unlocks (when the held flag says so) and closes what is open.
   *
   * Ownership: the handle is released.
   * After a failure: cannot fail as such. When the release is refused (the
   * calling thread is not the owner), the owner keeps the mutex; a mutex held
   * after Close is not released here.
   */
  ~ZelkWinMutexImp() override;

  /**
   * Opens (creating when needed) the system mutex called `name`.
   *
   * A mutex open before is closed first (not unlocked: the held flag stays as
   * it was, and a thread owning that mutex keeps owning it).
   *
   * @param name  the name, passed unchanged (no prefix is added)
   * @return true when open; false for an empty name, one the system refuses
   *         (see the top of this file), or when memory runs out
   *
   * Ownership: the object owns the handle it opens. `name` keeps a UTF-16LE
   * view of its text (see zelkutil/TStr.h).
   * After a failure: the object is closed, also when one was open before.
   */
  bool Open(const TStr& name) override;

  /**
   * Closes the handle. Does not release the mutex nor change the held flag:
   * unlock before closing.
   *
   * @return true with no handle or when closing succeeded; false when the
   *         system refused to close it
   *
   * Ownership: the handle is released; a thread owning the mutex keeps owning
   * it.
   * After a failure: the object counts as closed all the same.
   */
  bool Close() override;

  /**
   * Waits for the mutex.
   *
   * @param timeout  -1 without limit, 0 one test, n at most n milliseconds
   * @return true when acquired (also from an abandoned owner); false on
   *         time-out, failure, without handle, or for a time-out below -1
   *
   * Ownership: the calling thread owns the mutex after a success.
   * After a failure: the held flag is false, even when an earlier Lock through
   * this object had set it (unchanged without handle or for a refused
   * time-out). Nothing tells a time-out from another failure.
   */
  bool Lock(int timeout) override;

  /**
   * Releases the mutex when this object holds it.
   *
   * @return true when nothing was held (no handle open or the held flag false)
   *         or the release succeeded; false when the system refused (the
   *         calling thread is not the owner)
   *
   * Ownership: the calling thread gives up one acquisition.
   * After a failure: the held flag stays true and the owner keeps the mutex.
   * Without a handle the result is true and nothing is released, even when the
   * held flag is true (a Lock followed by Close).
   */
  bool UnLock() override;

  /**
   * The held flag.
   *
   * @return whether this object's last Lock succeeded and was not undone
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  bool IsLocked() const override;

 private:
  ZelkWinMutexImp(const ZelkWinMutexImp&);
  ZelkWinMutexImp& operator=(const ZelkWinMutexImp&);

  void* mHandle; /**< the system mutex; null while none is open */
};

/** A named mutex shared between processes. Not copyable. */
class ZELK_API ZelkMutex {
 public:
  /**
   * No mutex open.
   *
   * Ownership: the object owns its implementation (a ZelkWinMutexImp).
   * After a failure: when memory runs out the object has no implementation:
   * Open and Lock report false, Close and UnLock true, IsLocked false.
   */
  ZelkMutex();

  /**
   * Deletes the implementation, which unlocks (when the held flag says so) and
   * closes what it holds.
   *
   * Ownership: the handle is released.
   * After a failure: cannot fail as such; a release the system refuses (the
   * calling thread is not the owner) leaves the mutex with its owner.
   */
  virtual ~ZelkMutex();

  /**
   * Opens the mutex called `name`, creating it when no process has.
   *
   * A mutex open before is closed first, without unlocking it: unlock before
   * opening another.
   *
   * @param name  the name (see the top of this file)
   * @return true when open; false for an empty name, one refused (too long, a
   *         stray backslash, another user's mutex, a build of another word
   *         size), a failing system call, or when memory runs out
   *
   * Ownership: the object owns the handle it opens.
   * After a failure: the object is closed, also when one was open before.
   * Nothing tells the failures apart.
   */
  virtual bool Open(const TStr& name);

  /**
   * Closes the mutex; does not unlock it.
   *
   * The held flag stays as it was, and a thread owning the mutex keeps owning
   * it: unlock before closing.
   *
   * @return true unless closing failed (also with nothing open)
   *
   * Ownership: the handle is released.
   * After a failure: the object counts as closed all the same.
   */
  virtual bool Close();

  /**
   * Acquires the mutex for the calling thread.
   *
   * @param timeout  milliseconds: -1 without limit, 0 one test, n at most n
   * @return true when acquired (also from an owner that ended without
   *         unlocking); false on time-out, without an open mutex, for a
   *         time-out below -1 or when the system fails
   *
   * Ownership: the calling thread owns the mutex after a success, until it
   * unlocks or ends.
   * After a failure: the calling thread has not acquired the mutex; the held
   * flag is false (unchanged with nothing open or a refused time-out). Nothing
   * tells a time-out from another failure.
   */
  virtual bool Lock(int timeout);

  /**
   * Releases the mutex if this object holds it.
   *
   * @return true when nothing was held (nothing open or the held flag false)
   *         or the release succeeded; false when the system refused (the
   *         calling thread is not the owner)
   *
   * Ownership: the calling thread gives up one acquisition.
   * After a failure: the held flag stays true and the owner keeps the mutex.
   */
  virtual bool UnLock();

  /**
   * Whether this object holds the mutex.
   *
   * @return the held flag: whether its last Lock succeeded and was not undone;
   *         false without an implementation
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  virtual bool IsLocked() const;

 private:
  ZelkMutex(const ZelkMutex&);
  ZelkMutex& operator=(const ZelkMutex&);

  ZelkMutexImp* mImp; /**< the owned implementation; null when memory ran out */
};

#endif /* ZELKUTIL_ZELKMUTEX_H */
