// The process and lock records and the classes' behaviour that needs no child:
// argument splitting, the descriptor table, pid copies, hold counts.
#include <gtest/gtest.h>
#include <zelkutil/TLock.h>
#include <zelkutil/TProcess.h>
#include <zelkutil/zelkutil.h>

#include <climits>
#include <string>

#include "process/lock.h"
#include "process/process.h"

namespace {

std::string textOf(const str_t* s) { return s != nullptr && s->buf != nullptr ? s->buf : "<null>"; }

std::string split(const std::string& text) {
  str_t* in = str_from_utf8(text.c_str());
  str_t* out = process_split_arguments(in);
  std::string result = textOf(out);
  str_uninit(in);
  str_uninit(out);
  return result;
}

struct SplitCase {
  std::string text;
  std::string tokens;  // joined by "\r"; "<null>" for none
};

TEST(SplitArguments, TokensByBlanksTabsAndQuotes) {
  const SplitCase cases[] = {
      {"a \"b c\" 'd e'", "a\rb c\rd e"},
      {"ab\"c d\"", "ab\"c\rd\""},  // quotes inside a plain token are ordinary
      {"\"a\"b", "a\rb"},
      {"'a'b", "a\rb"},
      {"", "<null>"},
      {"\"\" ''", "<null>"},  // empty tokens are dropped
      {"\"abc", "abc"},        // an unclosed quote runs to the end
      {"'it\"s' \"it's\"", "it\"s\rit's"},
      {" \t a\t\tb  ", "a\rb"},
      {"a\nb c", "a\nb\rc"},  // only blank and tab separate
      {"x'y' z", "x'y'\rz"},
      {"\"a b", "a b"},
      {"'", "<null>"},
      {"a \"b c\" 'd e' ab\"c", "a\rb c\rd e\rab\"c"},
      {"a bb ccc dddd eeeee", "a\rbb\rccc\rdddd\reeeee"},  // each token one byte longer
      {"eeeee dddd ccc bb a", "eeeee\rdddd\rccc\rbb\ra"},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(split(c.text), c.tokens) << "text [" << c.text << "]";
}

TEST(SplitArguments, LongTokensAreKeptWhole) {
  for (size_t n : {1023u, 1024u, 1025u, 5000u}) {
    const std::string token(n, 'x');
    EXPECT_EQ(split("a " + token + " b"), "a\r" + token + "\rb") << n << " bytes";
    EXPECT_EQ(split("'" + token + "'"), token) << n << " bytes quoted";
  }
}

TEST(SplitArguments, NullTextAndTheClassMember) {
  str_t* out = process_split_arguments(nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->buf, nullptr);
  str_uninit(out);
  EXPECT_STREQ(TProcess::splitArgumentString("a 'b c'").toUtf8(), "a\rb c");
  EXPECT_TRUE(TProcess::splitArgumentString("").isEmpty());
  EXPECT_TRUE(TProcess::splitArgumentString(TStr()).isEmpty());
}

TEST(ProcessRecord, MadeFromProgramOrPid) {
  str_t* program = str_from_utf8("C:\\a\\b.exe");
  str_t* arguments = str_from_utf8("x y");
  process_t* p = process_init(program, arguments);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(textOf(p->program), "C:\\a\\b.exe");
  EXPECT_NE(p->program, program);  // a copy
  EXPECT_EQ(textOf(p->arguments), "x y");
  EXPECT_EQ(process_pid(p), 0);
  EXPECT_EQ(p->descriptors, nullptr);
  process_uninit(p);
  str_uninit(program);
  str_uninit(arguments);

  process_t* q = process_from_pid(1234);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->program, nullptr);
  EXPECT_EQ(q->arguments, nullptr);
  EXPECT_EQ(process_pid(q), 1234);
  EXPECT_EQ(process_execute(q, false, false), -5);  // nothing to launch
  EXPECT_EQ(process_pid(q), 1234);
  EXPECT_EQ(process_wait(q), -1);
  process_uninit(q);

  process_t* empty = process_init(nullptr, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(process_execute(empty, false, false), -5);
  process_uninit(empty);
}

TEST(ProcessRecord, NullRecord) {
  EXPECT_EQ(process_execute(nullptr, false, false), -3);
  EXPECT_EQ(process_status(nullptr), -3);
  EXPECT_EQ(process_wait(nullptr), -3);
  EXPECT_EQ(process_pid(nullptr), -1);
  EXPECT_EQ(process_map_descriptor(nullptr, nullptr, nullptr, 0, "x"), -3);
  void* out = reinterpret_cast<void*>(7);
  EXPECT_EQ(process_local_descriptor(nullptr, "x", &out), 0);
  EXPECT_EQ(out, reinterpret_cast<void*>(7));
  process_clear_descriptors(nullptr);
  process_uninit(nullptr);
}

void* h(intptr_t v) { return reinterpret_cast<void*>(v); }

TEST(ProcessRecord, DescriptorTable) {
  process_t* p = process_from_pid(1);
  EXPECT_EQ(process_map_descriptor(p, h(10), h(11), 1, "first"), 0);
  EXPECT_EQ(process_map_descriptor(p, h(20), h(21), 0, "second"), 0);
  EXPECT_EQ(process_map_descriptor(p, h(30), h(31), 0, "first"), 0);  // names need not be unique
  EXPECT_EQ(process_map_descriptor(p, h(40), h(41), 1, nullptr), 0);
  // The same pair again keeps one entry, with the new direction and its old name.
  EXPECT_EQ(process_map_descriptor(p, h(10), h(11), 0, "renamed"), 0);
  // Only the pair identifies an entry.
  EXPECT_EQ(process_map_descriptor(p, h(10), h(99), 1, "half"), 0);

  int entries = 0;
  for (auto* e = p->descriptors; e != nullptr; e = e->next) ++entries;
  EXPECT_EQ(entries, 5);
  EXPECT_EQ(p->descriptors->direction, 0);
  EXPECT_STREQ(p->descriptors->name, "first");

  void* out = nullptr;
  EXPECT_EQ(process_local_descriptor(p, "first", &out), 1);
  EXPECT_EQ(out, h(10));  // the first in table order
  EXPECT_EQ(process_local_descriptor(p, "second", &out), 1);
  EXPECT_EQ(out, h(20));
  EXPECT_EQ(process_local_descriptor(p, "", &out), 1);  // the unnamed entry
  EXPECT_EQ(out, h(40));
  out = h(5);
  EXPECT_EQ(process_local_descriptor(p, "renamed", &out), 0);
  EXPECT_EQ(process_local_descriptor(p, nullptr, &out), 0);
  EXPECT_EQ(process_local_descriptor(p, "first", nullptr), 0);
  EXPECT_EQ(out, h(5));

  process_clear_descriptors(p);
  EXPECT_EQ(p->descriptors, nullptr);
  EXPECT_EQ(process_local_descriptor(p, "first", &out), 0);
  process_uninit(p);
}

TEST(ProcessRecord, NamesAreCutToFifteenBytes) {
  process_t* p = process_from_pid(1);
  process_map_descriptor(p, h(1), h(2), 0, "fifteen-bytes-x");   // 15: kept
  process_map_descriptor(p, h(3), h(4), 0, "sixteen-bytes-xy");  // 16: cut
  EXPECT_STREQ(p->descriptors->name, "fifteen-bytes-x");
  EXPECT_STREQ(p->descriptors->next->name, "sixteen-bytes-x");
  void* out = nullptr;
  EXPECT_EQ(process_local_descriptor(p, "fifteen-bytes-x", &out), 1);
  EXPECT_EQ(out, h(1));
  EXPECT_EQ(process_local_descriptor(p, "sixteen-bytes-x", &out), 1);
  EXPECT_EQ(out, h(3));
  process_uninit(p);
}

TEST(ProcessRecord, StatusOfPidsThatNameNoProcess) {
  for (int32_t pid : {0, -1, -2, INT_MIN, INT_MAX}) {
    process_t* p = process_from_pid(pid);
    EXPECT_EQ(process_status(p), -6) << pid;
    process_uninit(p);
  }
  process_t* self = process_from_pid(static_cast<int32_t>(getpid()));
  EXPECT_EQ(process_status(self), 0);
  process_uninit(self);
  process_t* init = process_from_pid(1);  // another user's process exists too
  EXPECT_EQ(process_status(init), 0);
  process_uninit(init);
}

TEST(TProcessClass, DefaultCopiesAndAssignment) {
  TProcess none;
  EXPECT_EQ(none.pid(), -1);
  EXPECT_EQ(none.execute(false, false), -3);
  EXPECT_EQ(none.status(), -3);
  EXPECT_EQ(none.wait(), -3);
  EXPECT_EQ(none.mapDescriptor(h(1), h(2), false, "x"), -3);
  EXPECT_EQ(none.fromDescriptor("x"), h(-1));
  TProcess noneCopy(none);
  EXPECT_EQ(noneCopy.pid(), -1);

  TProcess byPid(4321);
  EXPECT_EQ(byPid.pid(), 4321);
  EXPECT_EQ(byPid.mapDescriptor(h(1), h(2), true, "name"), 0);
  TProcess copy(byPid);
  EXPECT_EQ(copy.pid(), 4321);
  EXPECT_EQ(copy.fromDescriptor("name"), h(-1));  // the table is not copied
  EXPECT_EQ(copy.execute(false, false), -5);

  TProcess noProgram{TStr(), TStr()};  // strings without text: nothing to launch
  EXPECT_EQ(noProgram.pid(), 0);
  EXPECT_EQ(noProgram.execute(false, false), -5);

  TProcess target("C:\\x", "");
  target = byPid;
  EXPECT_EQ(target.pid(), 4321);
  EXPECT_EQ(target.execute(false, false), -5);  // no program any more
  target = target;                              // keeps only the pid
  EXPECT_EQ(target.pid(), 4321);
  target = none;
  EXPECT_EQ(target.pid(), -1);
  EXPECT_EQ(target.status(), -3);
}

TEST(TProcessClass, DescriptorNames) {
  TProcess p(1);
  EXPECT_EQ(p.mapDescriptor(h(1), h(2), false, ""), 0);  // no name
  EXPECT_EQ(p.mapDescriptor(h(3), h(4), true, "grün"), 0);  // stored as "gr?n"
  EXPECT_EQ(p.mapDescriptor(h(5), h(6), true, "stdout"), 0);
  EXPECT_EQ(p.fromDescriptor("stdout"), h(5));
  EXPECT_EQ(p.toDescriptor("stdout"), h(5));
  EXPECT_EQ(p.fromDescriptor("gr?n"), h(3));
  EXPECT_EQ(p.fromDescriptor("grün"), h(-1));  // UTF-8 lookups miss non-ASCII names
  EXPECT_EQ(p.fromDescriptor("never"), h(-1));
  EXPECT_EQ(p.toDescriptor("never"), h(-1));
}

TEST(LockRecord, CountsHoldsAndStoresTheName) {
  lock_t* lock = lock_init("na\xc3\xafve", 1, 1);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->holds, 0);
  EXPECT_EQ(lock_acquire(lock, -1), 0);
  EXPECT_EQ(lock_acquire(lock, 0), 0);
  EXPECT_EQ(lock->holds, 2);
  EXPECT_EQ(lock_acquire_if_available(lock), 0);
  EXPECT_EQ(lock->holds, 2);
  lock_release(lock);
  lock_release(lock);
  lock_release(lock);
  EXPECT_EQ(lock->holds, -1);  // no floor
  EXPECT_EQ(lock_destroy(lock), lock);
  EXPECT_EQ(lock_is_valid(lock), 0);
  str_t* name = lock_name(lock);
  EXPECT_EQ(textOf(name), "na??ve");
  str_uninit(name);
  lock_uninit(lock);

  lock_t* empty = lock_init("", 0, 0);
  ASSERT_NE(empty, nullptr);
  lock_uninit(empty);
  lock_t* unnamed = lock_init(nullptr, 0, 0);
  ASSERT_NE(unnamed, nullptr);
  str_t* none = lock_name(unnamed);
  EXPECT_EQ(str_len(none), 0);
  str_uninit(none);
  lock_uninit(unnamed);

  EXPECT_EQ(lock_name(nullptr), nullptr);
  EXPECT_EQ(lock_acquire(nullptr, 0), 0);
  EXPECT_EQ(lock_acquire_if_available(nullptr), 0);
  EXPECT_EQ(lock_destroy(nullptr), nullptr);
  EXPECT_EQ(lock_is_valid(nullptr), 0);
  lock_release(nullptr);
  lock_uninit(nullptr);
}

TEST(TLockClass, NeverBlocksAndNeverExcludes) {
  TLock a("shared", false, false);
  TLock b("shared", true, true);
  EXPECT_TRUE(a.isValid());
  EXPECT_TRUE(a.acquire(-1));
  EXPECT_TRUE(a.acquire(0));
  EXPECT_TRUE(b.acquireIfAvailable());  // while a holds the same name
  EXPECT_TRUE(b.acquire(100));
  a.release();
  a.destroy();
  EXPECT_STREQ(a.name().toUtf8(), "shared");
  // Each byte of a character outside ASCII becomes "?".
  EXPECT_STREQ(TLock("Ölfass", false, false).name().toUtf8(), "??lfass");
  EXPECT_TRUE(TLock(TStr(), false, false).isValid());
}

}  // namespace
