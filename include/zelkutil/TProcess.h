/**
 * @file
 * Child processes: a program and its argument string (or only a pid), launched
 * as a child whose standard input and output are pipes, whose parent ends are
 * looked up by name.
 *
 * Launching. execute() starts the program with the command line made of the
 * program's file name (the text after its last backslash), one blank and the
 * argument string; the child receives it split by the Windows rules. Its
 * standard input reads from one pipe, its standard output and error write into
 * another; no other descriptor of this process reaches it, and it shares this
 * process's environment and working directory. The parent's ends are entered
 * as "stdin" (write to the child) and "stdout" (read what it writes); they
 * belong to the caller, who closes them. The parent's copies of the child's
 * ends are closed at once, so a reader of "stdout" sees end of file when the
 * child has ended. Writing to "stdin" after the child has closed its end raises
 * SIGPIPE: a host that must survive that ignores the signal (the library
 * installs no handler).
 *
 * Ended children. No member reports the child's exit status. A child that has
 * ended is collected (without waiting) at the next launch of a child or
 * status() query in this process, by any TProcess; a host that wants the exit
 * status collects the child itself, with `waitpid(pid(), ...)`, before that.
 *
 * The wrapper variable. When ZELK_USE_SQUISH is set (even to an empty value,
 * with which no launch succeeds), the program-and-arguments constructor puts
 * its value in front: the program becomes the value and the arguments
 * `"<program>" <arguments>`.
 *
 * Handles are descriptors in pointer-sized values (on POSIX the descriptor
 * number itself); the value -1 (all bits set) means none.
 *
 * Results: -1 launched (execute) or no exit status (wait); 0 success; -3 no
 * record; -5 launch failed or memory ran out; -6 no such process. No member
 * throws or logs.
 *
 * Threads. A TProcess is used by one thread at a time.
 *
 * Example:
 *
 * @code{.cpp}
 *   TProcess p("C:\\usr\\bin\\sort", "-r");
 *   if (p.execute(false, false) == -1) {
 *     void* in = p.toDescriptor("stdin");     // write, then close
 *     void* out = p.fromDescriptor("stdout"); // read to end of file, then close
 *   }
 * @endcode
 */
#ifndef ZELKUTIL_TPROCESS_H
#define ZELKUTIL_TPROCESS_H

#include <stdint.h>
#include <zelkutil/TStr.h>
#include <zelkutil/zelk_export.h>

struct process_t;

/**
 * A child process, or a process named by its pid.
 *
 * The object owns one record (program, arguments, pid, table of named
 * handles); an object without record (default-made, or made when memory ran
 * out) reports -3 from its members.
 */
class ZELK_API TProcess {
 public:
  /**
   * Names a program and its argument string, with the wrapper rule applied.
   *
   * Reads ZELK_USE_SQUISH once, here (see the top of this file). The pid is 0
   * and the table empty until a launch.
   *
   * @param program    full path of the program in drive form (`C:\bin\tool`); a
   *                   string without text leaves nothing to launch (execute
   *                   reports -5)
   * @param arguments  the argument string; may be empty
   *
   * Ownership: the object keeps copies of both.
   * After a failure: when memory runs out the object holds no record: pid() is
   * -1 and the other members report -3.
   */
  TProcess(const TStr& program, const TStr& arguments);

  /**
   * Names the process with id `pid`; there is no program to launch.
   *
   * @param pid  any value; status() tells whether it names a process
   *
   * Ownership: the object owns its record.
   * After a failure: when memory runs out the object holds no record: pid() is
   * -1 and the other members report -3.
   */
  explicit TProcess(int pid);

  /**
   * An object without record: pid() is -1, the other members report -3.
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  TProcess();

  /**
   * A new object naming only the other's pid (no program, no arguments, an
   * empty table); none when the other holds no record.
   *
   * @param other  the object copied
   *
   * Ownership: the new object owns a record of its own; the handles in the
   * other's table stay with the other.
   * After a failure: when memory runs out the new object holds no record.
   */
  TProcess(const TProcess& other);

  /**
   * Frees the record.
   *
   * The handles in its table stay open (they are the caller's), and a child
   * launched by the object is neither waited for nor stopped.
   *
   * Ownership: the handles stay the caller's.
   * After a failure: cannot fail.
   */
  virtual ~TProcess();

  /**
   * Replaces the record by one naming only the other's pid (read first, so
   * assignment from itself keeps the pid); none when the other has no record.
   *
   * The old record's program, arguments and table are dropped; the handles in
   * the table stay open.
   *
   * @param other  the object copied
   * @return this object
   *
   * Ownership: this object owns a record of its own; handles stay the caller's.
   * After a failure: when memory runs out this object holds no record (the old
   * one is freed all the same).
   */
  TProcess& operator=(const TProcess& other);

  /**
   * Launches the program as a child on two pipes (see the top of this file).
   *
   * Each launch replaces the pid and the table (earlier handles stay open).
   *
   * @param flag1  no effect
   * @param flag2  no effect
   * @return -1 when the child was launched; -3 without a record; -5 when a
   *         pipe or the child could not be made (the program names no file or
   *         no executable, descriptors ran out, ...), memory ran out, or there
   *         is no program (an object made from a pid, copied or assigned)
   *
   * Ownership: the handles entered as "stdin" and "stdout" belong to the
   * caller, who closes them; the table only records them.
   * After a failure: no child has been started; the pid and the table are
   * unchanged and no handle the call made is left open. Which failure it was
   * is not told.
   */
  int32_t execute(bool flag1, bool flag2);

  /**
   * Whether the pid names a process that exists.
   *
   * A child of this library that has ended is collected first, so it no longer
   * counts. A process of another user exists too. It does not tell whether the
   * process is still running otherwise (another parent's zombie exists until
   * collected).
   *
   * @return 0 when it does; -6 when not (also for pid 0 and negative pids);
   *         -3 without a record
   *
   * Ownership: nothing changes hands.
   * After a failure: -6 and -3 are the answers; the object is unchanged.
   */
  int32_t status();

  /**
   * Nothing to wait for: the object keeps no handle to the child.
   *
   * Returns at once; see the top of this file for collecting the exit status.
   *
   * @return -1 with a record; -3 without
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail; -3 only tells that there is no record.
   */
  int32_t wait();

  /**
   * The pid.
   *
   * @return the child's pid after a launch, 0 before, the given pid for an
   *         object made from one; -1 without a record
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail. An object made from pid -1 also gives -1.
   */
  int32_t pid() const;

  /**
   * Enters a pair of handles in the table, or updates the direction of the
   * entry holding exactly this pair.
   *
   * Names need not be unique; lookups find the first entry of a name. The
   * handles are not checked.
   *
   * @param local      the parent's end
   * @param remote     the child's end
   * @param direction  recorded only; nothing reads it
   * @param name       the name in ASCII (each other character becomes one
   *                   "?"), cut to 15 bytes; empty for none. A new entry takes
   *                   it; an updated entry keeps its old name
   * @return 0; -3 without a record; -5 when memory ran out
   *
   * Ownership: the table records the handles but owns none of them; they stay
   * the caller's.
   * After a failure: the table is unchanged.
   */
  int32_t mapDescriptor(void* local, void* remote, bool direction, const TStr& name);

  /**
   * The parent's handle of the first entry called `name`.
   *
   * Names compare byte-wise over 16 bytes in UTF-8, so a name outside ASCII
   * (stored with "?") is not found, and a name longer than 15 bytes only by its
   * first 15 bytes. An empty name finds the first entry without a name.
   *
   * @param name  the name, e.g. "stdout"
   * @return the handle; the value -1 (all bits set) when none matches, there
   *         is no record, or memory ran out
   *
   * Ownership: the handle stays the caller's (the table keeps it too). `name`
   * keeps a UTF-8 view of its text (see zelkutil/TStr.h).
   * After a failure: the value -1, as when no entry matches; nothing tells the
   * cases apart. The table is unchanged.
   */
  void* fromDescriptor(const TStr& name);

  /**
   * The same as fromDescriptor: the parent's handle of the entry.
   *
   * @param name  the name, e.g. "stdin"
   * @return as fromDescriptor
   *
   * Ownership: as fromDescriptor.
   * After a failure: as fromDescriptor.
   */
  void* toDescriptor(const TStr& name);

  /**
   * Splits an argument string into tokens joined by carriage returns.
   *
   * Blanks and tabs separate; a token may be double- or single-quoted (the
   * quotes are dropped; an unclosed quote runs to the end); quotes inside a
   * plain token are ordinary; empty tokens are dropped; tokens of any length
   * are kept whole. `a "b c" 'd e'` gives `"a\rb c\rd e"`.
   *
   * @param text  the argument string
   * @return the tokens; empty for a text without tokens (and when memory ran
   *         out)
   *
   * Ownership: the result is a new string; `text` is unchanged.
   * After a failure: when memory runs out the result is empty, as for a text
   * without tokens; nothing tells the two apart.
   */
  static TStr splitArgumentString(const TStr& text);

 private:
  process_t* mProcess; /**< the owned record; null for none */
};

#endif /* ZELKUTIL_TPROCESS_H */
