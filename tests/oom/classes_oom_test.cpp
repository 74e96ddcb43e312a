// TStr and TPath with each allocation failing in turn: a result that cannot be
// built is a string without handle, a member that changes the object in place
// leaves it as it was, and nothing leaks.
#include "oom.h"

#include <zelkutil/TPath.h>
#include <zelkutil/TStr.h>

#include <functional>
#include <string>

namespace {

StrState stateOf(const TStr& s) { return ::stateOf(static_cast<const str_t*>(s.handle())); }

// A TStr made with the seam paused.
template <class T = TStr, class... A>
T made(const A&... args) {
  OomPause pause;
  return T(args...);
}

// Checks a member that returns a new string: without handle in a run in which
// an allocation failed, else what it returns without the seam; the object it is
// called on reads the same after every run.
template <class T>
void wholeOrNoHandle(const std::string& name, const T& on, const std::function<TStr(const T&)>& op) {
  const StrState before = stateOf(on);
  const StrState want = stateOf(op(on));
  everyAllocationFails([&](const Oom& oom) {
    const TStr got = op(on);
    if (oom.hit()) {
      EXPECT_EQ(got.handle(), nullptr) << name << " with " << oom << " gave " << stateOf(got);
      EXPECT_TRUE(got.isNull()) << name << " with " << oom;
    } else {
      EXPECT_EQ(stateOf(got), want) << name << " with " << oom;
    }
    EXPECT_EQ(stateOf(on), before) << name << " changed its object with " << oom;
  });
}

// Checks a member that changes the object: made afresh (by `make`) for every
// run; in a run in which an allocation failed the object reads as it was made,
// else as it does without the seam.
template <class T>
void changesOrKeeps(const std::string& name, const std::function<T()>& make, const std::function<void(T&)>& op) {
  T first = make();
  const StrState before = stateOf(first);
  op(first);
  const StrState want = stateOf(first);
  everyAllocationFails([&](const Oom& oom) {
    T target = make();
    op(target);
    EXPECT_EQ(stateOf(target), oom.hit() ? before : want) << name << " with " << oom;
  });
}

}  // namespace

TEST(ClassesOutOfMemory, ConcatenationIsWholeOrWithoutHandle) {
  const TStr abc = made("abc"), def = made("d\xC3\xA9" "f"), none = made(static_cast<void*>(nullptr));
  using Op = std::function<TStr(const TStr&)>;
  const struct { const char* name; Op op; } ops[] = {
      {"abc + def", [&](const TStr& a) { return a + def; }},
      {"abc + def + abc", [&](const TStr& a) { return a + def + a; }},
      {"abc + text + text", [&](const TStr& a) { return a + "d\xC3\xA9" "f" + "xyz"; }},
      {"abc + char + char", [&](const TStr& a) { return a + 'x' + '\xE9'; }},
      {"abc + code point", [&](const TStr& a) { return a + U'\x20AC'; }},
      {"abc + null + abc", [&](const TStr& a) { return a + none + a; }},
      // A temporary operand that cannot be made spoils the result as a failed step does.
      {"abc + TStr(text) + abc", [](const TStr& a) { return a + TStr("d\xC3\xA9" "f") + a; }},
      {"abc + copy + abc", [&](const TStr& a) { return a + TStr(def) + a; }},
      {"arg of a temporary", [](const TStr&) { return TStr("x=%1;").arg(TStr("v\xC3\xA9"), 4, ' '); }},
  };
  for (const auto& o : ops) wholeOrNoHandle<TStr>(o.name, abc, o.op);

  // The operands are made before the seam runs: a TStr that cannot be made
  // itself is a string without handle, which every member reads as null.
  const TStr b = made("b"), xy = made("XY"), dashes = made("--"), slash = made("/");
  using Change = std::function<void(TStr&)>;
  const struct { const char* name; Change op; } changes[] = {
      {"+= TStr", [&](TStr& s) { s += def; }},
      {"+= text", [](TStr& s) { s += "d\xC3\xA9" "f"; }},
      {"+= char", [](TStr& s) { s += 'x'; }},
      {"+= code point", [](TStr& s) { s += U'\x1F600'; }},
      {"+= itself", [](TStr& s) { s += s; }},
      {"cat", [&](TStr& s) { s.cat(def); }},
      {"replace", [&](TStr& s) { s.replace(b, xy); }},
      {"replaceAll", [&](TStr& s) { s.replaceAll(b, dashes); }},
      {"push", [&](TStr& s) { s.push(def, slash); }},
      {"unshift", [&](TStr& s) { s.unshift(def, slash); }},
      {"setUtf8", [](TStr& s) { s.setUtf8("h\xC3\xA9llo"); }},
      {"setUtf16", [](TStr& s) { s.setUtf16(u"h\u00E9llo", 10); }},
      {"setAscii", [](TStr& s) { s.setAscii("caf\xE9"); }},
      // Temporary operands: one that cannot be made leaves the target unchanged.
      {"replace by temporaries", [](TStr& s) { s.replace(TStr("b"), TStr("XY")); }},
      {"replaceAll by temporaries", [](TStr& s) { s.replaceAll(TStr("b"), TStr("--")); }},
      {"push of temporaries", [](TStr& s) { s.push(TStr("d\xC3\xA9" "f"), TStr("/")); }},
      {"unshift of temporaries", [](TStr& s) { s.unshift(TStr("d\xC3\xA9" "f"), TStr("/")); }},
      {"+= a temporary", [](TStr& s) { s += TStr("d\xC3\xA9" "f"); }},
  };
  for (const auto& c : changes) {
    changesOrKeeps<TStr>(c.name, [] { return made("abc"); }, c.op);
  }
}

TEST(ClassesOutOfMemory, TStrResultsAreWholeOrWithoutHandle) {
  const TStr text = made("  h\xC3\xA9llo  w\xC3\xB6rld  "), tmpl = made("x=%1;"), escaped = made("a!{2c}b!{e9}c!{zz}");
  const TStr l = made("l"), value = made("v\xC3\xA9");
  using Op = std::function<TStr(const TStr&)>;
  const struct { const char* name; const TStr& on; Op op; } ops[] = {
      {"copy", text, [](const TStr& s) { return TStr(s); }},
      {"left", text, [](const TStr& s) { return s.left(4); }},
      {"right", text, [](const TStr& s) { return s.right(4); }},
      {"mid", text, [](const TStr& s) { return s.mid(2, 4); }},
      {"upper", text, [](const TStr& s) { return s.upper(); }},
      {"lower", text, [](const TStr& s) { return s.lower(); }},
      {"stripWhiteSpace", text, [](const TStr& s) { return s.stripWhiteSpace(); }},
      {"simplifyWhiteSpace", text, [](const TStr& s) { return s.simplifyWhiteSpace(); }},
      {"collapse", text, [&](const TStr& s) { return s.collapse(l); }},
      {"expand", escaped, [](const TStr& s) { return s.expand(); }},
      {"arg of text", tmpl, [&](const TStr& s) { return s.arg(value, 6, '*'); }},
      {"arg of char", tmpl, [](const TStr& s) { return s.arg('c', 3, ' '); }},
      {"arg of int", tmpl, [](const TStr& s) { return s.arg(int32_t{-42}, 5, 16, '0'); }},
      {"arg of double", tmpl, [](const TStr& s) { return s.arg(2.5, 0, 'f', 2, ' '); }},
      {"arg of float", tmpl, [](const TStr& s) { return s.arg(2.5f, 0, 'e', 2, ' '); }},
      {"number", tmpl, [](const TStr&) { return TStr::number(int32_t{255}, 16); }},
      {"number of double", tmpl, [](const TStr&) { return TStr::number(3.25, 'f', 3); }},
      {"fromUcs2", tmpl, [](const TStr&) { return TStr::fromUcs2(u"h\u00E9"); }},
  };
  for (const auto& o : ops) wholeOrNoHandle<TStr>(o.name, o.on, o.op);
}

TEST(ClassesOutOfMemory, TakingTokensLeavesTheListWhenMemoryRunsOut) {
  const TStr comma = made(","), dashes = made("--");
  using Take = std::function<TStr(TStr&)>;
  const struct { const char* name; Take take; } takes[] = {
      {"pop", [&](TStr& l) { return l.pop(comma); }},
      {"shift", [&](TStr& l) { return l.shift(comma); }},
      {"popString", [&](TStr& l) { return l.popString(dashes); }},
      {"shiftString", [&](TStr& l) { return l.shiftString(dashes); }},
  };
  for (const auto& t : takes) {
    for (const char* list : {"a,b--c", "abc"}) {
      TStr first = made(list);
      const StrState token = stateOf(t.take(first));
      const StrState rest = stateOf(first);
      everyAllocationFails([&](const Oom& oom) {
        TStr l = made(list);
        const StrState before = stateOf(l);
        const TStr got = t.take(l);
        if (oom.hit() && got.handle() == nullptr) {
          EXPECT_EQ(stateOf(l), before) << t.name << " of " << list << " with " << oom;
        } else {
          EXPECT_EQ(stateOf(got), token) << t.name << " of " << list << " with " << oom;
          EXPECT_EQ(stateOf(l), rest) << t.name << " of " << list << " with " << oom;
        }
      });
    }
  }
}

TEST(ClassesOutOfMemory, TPathResultsAreWholeOrWithoutHandle) {
  const TPath path = made<TPath>("C:\\a\\b\\f.txt"), dir = made<TPath>("C:\\tmp\\");
  const TStr sub = made("sub");
  // The members that localise change their object: they run on a copy made
  // with the seam paused.
  const auto copyOf = [](const TPath& p) { return made<TPath>(p); };
  using Op = std::function<TStr(const TPath&)>;
  const struct { const char* name; const TPath& on; Op op; } ops[] = {
      {"+ text", path, [](const TPath& p) { return p + "x"; }},
      {"+ TStr", path, [&](const TPath& p) { return p + sub; }},
      {"dirName", path, [&](const TPath& p) { return copyOf(p).dirName(); }},
      {"dirPath", path, [](const TPath& p) { return p.dirPath(false); }},
      {"baseName", path, [&](const TPath& p) { return copyOf(p).baseName(); }},
      {"extension", path, [&](const TPath& p) { return copyOf(p).extension(); }},
      {"extension of none", dir, [&](const TPath& p) { return copyOf(p).extension(); }},
      {"absPath", path, [](const TPath& p) { return p.absPath(); }},
      // A failed step spoils the steps after it: never a path of the later parts.
      {"+ text + text", path, [](const TPath& p) { return p + "x" + "y"; }},
      {"+ TStr + TStr", path, [&](const TPath& p) { return p + sub + sub; }},
      {"+ TStr(text) + text", path, [](const TPath& p) { return p + TStr("x") + "y"; }},
      {"dirPath + text", path, [](const TPath& p) { return p.dirPath(false) + "x"; }},
      {"absPath + text", path, [](const TPath& p) { return p.absPath() + "x"; }},
      {"absFilePath of text", path, [&](const TPath& p) { return copyOf(p).absFilePath(TStr("x")); }},
  };
  for (const auto& o : ops) wholeOrNoHandle<TPath>(o.name, o.on, o.op);
  // exists has no failure value: no crash, and the answer without the seam or false.
  const bool want = dir.exists();
  everyAllocationFails([&](const Oom& oom) {
    const bool got = dir.exists();
    if (!oom.hit()) EXPECT_EQ(got, want) << "exists with " << oom;
  });
}

TEST(ClassesOutOfMemory, TPathChangesOrKeeps) {
  using Change = std::function<void(TPath&)>;
  const struct { const char* name; Change op; } changes[] = {
      {"+= text", [](TPath& p) { p += "sub"; }},
      {"push", [](TPath& p) { p.push(TStr("sub")); }},
      {"unshift", [](TPath& p) { p.unshift(TStr("C:\\")); }},
      {"cdUp", [](TPath& p) { p.cdUp(); }},
  };
  for (const auto& c : changes) {
    changesOrKeeps<TPath>(c.name, [] { return made<TPath>("a\\b"); }, c.op);
  }
}
