/*
 * ZelkMutex.h - the cross-process named mutex of zelkutil.
 *
 * Processes that open a ZelkMutex under the same name share one system mutex.
 * The mutex is owned by a THREAD: the thread that locked unlocks, and a second
 * Lock by the owning thread succeeds at once (the system counts per thread).
 * The object records one level only, so lock an object at most once before
 * unlocking it. When the owning thread or its process ends without unlocking,
 * the mutex is abandoned: the next Lock acquires it (and reports true) and it
 * works on as before.
 *
 * Names are any Unicode text of at most 260 UTF-16 units. "Global\" in front
 * names one mutex for all sessions, "Local\" or no prefix one of the current
 * session; any other backslash is refused. Only the user who created a mutex
 * can open it.
 *
 * Time-outs are milliseconds: -1 waits without limit, 0 tests once, a positive
 * value waits at most that long (measured on a monotonic clock); values below
 * -1 are refused.
 *
 * Every failure is a false result; nothing throws or is logged.
 *
 * Example:
 *   ZelkMutex m;
 *   if (m.Open("settings-1000") && m.Lock(5000)) {
 *     ...                        // exclusive among processes
 *     m.UnLock();
 *   }
 */
#ifndef ZELKUTIL_ZELKMUTEX_H
#define ZELKUTIL_ZELKMUTEX_H

#include <zelkutil/TStr.h>
#include <zelkutil/zelk_export.h>

/** The interface of a mutex implementation; ZelkMutex forwards to it. */
class ZELK_API ZelkMutexImp {
 public:
  /** A closed, not held implementation. */
  ZelkMutexImp();
  /** Virtual, so that ZelkMutex deletes any implementation. */
  virtual ~ZelkMutexImp();
  /**
   * Opens the mutex called `name` (see ZelkMutex::Open).
   *
   * @param name  the name
   * @return true when a mutex of that name is now open
   */
  virtual bool Open(const TStr& name) = 0;
  /**
   * Closes the mutex handle (see ZelkMutex::Close).
   *
   * @return true unless closing failed
   */
  virtual bool Close() = 0;
  /**
   * Acquires the mutex (see ZelkMutex::Lock).
   *
   * @param timeout  milliseconds; -1 without limit
   * @return true when acquired
   */
  virtual bool Lock(int timeout) = 0;
  /**
   * Releases the mutex (see ZelkMutex::UnLock).
   *
   * @return true when nothing is held afterwards
   */
  virtual bool UnLock() = 0;
  /**
   * Whether this object's last Lock succeeded and was not undone.
   *
   * @return the held flag
   */
  virtual bool IsLocked() const = 0;

 protected:
  bool mbHeld; /**< whether the last Lock succeeded and UnLock has not undone it */
};

/** The implementation over the system's named mutex. */
class ZELK_API ZelkWinMutexImp : public ZelkMutexImp {
 public:
  /** No mutex open. */
  ZelkWinMutexImp();
  /** Unlocks and closes what is open. */
  ~ZelkWinMutexImp() override;
  /**
   * Opens (creating when needed) the system mutex called `name`.
   *
   * A mutex open before is closed first (not unlocked).
   *
   * @param name  the name, passed unchanged (no prefix is added)
   * @return true when open; false for an empty name or one the system refuses
   *
   * After a failure: the object is closed.
   */
  bool Open(const TStr& name) override;
  /**
   * Closes the handle. Does not release the mutex nor change the held flag:
   * unlock before closing.
   *
   * @return true with no handle or when closing succeeded
   */
  bool Close() override;
  /**
   * Waits for the mutex.
   *
   * @param timeout  -1 without limit, 0 one test, n at most n milliseconds
   * @return true when acquired (also from an abandoned owner); false on
   *         time-out, failure, without handle, or for a time-out below -1
   *
   * After a failure: the held flag is false (unchanged without handle or for a
   * refused time-out).
   */
  bool Lock(int timeout) override;
  /**
   * Releases the mutex when this object holds it.
   *
   * @return true when nothing is held afterwards (also without handle or when
   *         not held); false when the system refused (the calling thread is
   *         not the owner), the held flag staying true
   */
  bool UnLock() override;
  /**
   * The held flag.
   *
   * @return whether this object holds the mutex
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
  /** No mutex open. */
  ZelkMutex();
  /** Deletes the implementation, which unlocks and closes what it holds. */
  virtual ~ZelkMutex();
  /**
   * Opens the mutex called `name`, creating it when no process has.
   *
   * @param name  the name (see the top of this file)
   * @return true when open; false for an empty name or one refused (too long,
   *         a stray backslash, another user's mutex)
   *
   * After a failure: the object is closed, also when one was open before.
   */
  virtual bool Open(const TStr& name);
  /**
   * Closes the mutex; does not unlock it.
   *
   * @return true unless closing failed
   */
  virtual bool Close();
  /**
   * Acquires the mutex for the calling thread.
   *
   * @param timeout  milliseconds: -1 without limit, 0 one test, n at most n
   * @return true when acquired (also from an owner that ended without
   *         unlocking); false otherwise
   */
  virtual bool Lock(int timeout);
  /**
   * Releases the mutex if this object holds it.
   *
   * @return true when nothing is held afterwards
   */
  virtual bool UnLock();
  /**
   * Whether this object holds the mutex.
   *
   * @return the held flag
   */
  virtual bool IsLocked() const;

 private:
  ZelkMutex(const ZelkMutex&);
  ZelkMutex& operator=(const ZelkMutex&);

  ZelkMutexImp* mImp; /**< the owned implementation; null when memory ran out */
};

#endif /* ZELKUTIL_ZELKMUTEX_H */
