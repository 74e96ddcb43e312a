// TPath: joining and splitting, exists with its trailing-separator and
// bare-drive rules, mkpath, the private record, and appPath as seen by a helper
// program started in several ways. File-system cases run on temporary
// directories on drive C and on a drive D mapped through ZELK_PORT_DRIVES.
#include <gtest/gtest.h>
#include <zelkutil/TPath.h>
#include <zelkutil/zelkutil.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "str_helpers.h"
#include "temp_drives.h"

namespace {

constexpr std::string (*text)(const TStr&) = test::show;

}  // namespace

// ---- text only ------------------------------------------------------------------

TEST(TPathText, JoiningLeavesTheLeftOperandAndPutsOneSeparator) {
  struct Case {
    const char* left;
    const char* right;
    const char* joined;
  };
  const Case cases[] = {
      {"C:\\a", "b", "C:\\a\\b"},
      {"C:\\", "b", "C:\\b"},
      {"C:\\a\\", "\\b", "C:\\a\\b"},
      {"C:/a", "b", "C:/a\\b"},
      {"C:\\a", "", "C:\\a"},
  };
  for (const Case& c : cases) {
    const TPath left(c.left);
    EXPECT_EQ(text(left + c.right), c.joined);
    EXPECT_EQ(text(left + TStr(c.right)), c.joined);
    EXPECT_EQ(text(left + TPath(c.right)), c.joined);
    EXPECT_EQ(text(left), c.left) << "operator+ changed its left operand";
    TPath a(c.left), b(c.left), d(c.left);
    a += c.right;
    b += TPath(c.right);
    d.push(TStr(c.right));
    EXPECT_EQ(text(a), c.joined);
    EXPECT_EQ(text(b), c.joined);
    EXPECT_EQ(text(d), c.joined);
  }
  TPath front("b\\c");
  EXPECT_EQ(text(front.unshift(TStr("C:\\a\\"))), "C:\\a\\b\\c");
  TPath self("x");
  self += self;
  EXPECT_EQ(text(self), "x\\x");
  TPath withoutHandle{static_cast<void*>(nullptr)};
  withoutHandle += "a";
  EXPECT_EQ(text(withoutHandle), "a");
}

TEST(TPathText, SplittingMembers) {
  struct Case {
    const char* what;
    const char* in;
    std::string (*run)(TPath&);
    const char* result;
    const char* after;
  };
  const Case cases[] = {
      {"pop", "C:\\a\\b", [](TPath& p) { return text(p.pop()); }, "b", "C:\\a"},
      {"pop", "b", [](TPath& p) { return text(p.pop()); }, "b", "<null>"},
      {"pop", nullptr, [](TPath& p) { return text(p.pop()); }, "<null>", "<null>"},
      {"shift", "C:\\a\\b", [](TPath& p) { return text(p.shift()); }, "C:", "a\\b"},
      {"shift", nullptr, [](TPath& p) { return text(p.shift()); }, "<null>", "<null>"},
      {"cdUp", "C:\\", [](TPath& p) { return std::string(p.cdUp() ? "true" : "false"); }, "true",
       "C:"},
      {"cdUp", nullptr, [](TPath& p) { return std::string(p.cdUp() ? "true" : "false"); }, "true",
       "<null>"},
      {"dirName", "C:\\a\\b", [](TPath& p) { return text(p.dirName()); }, "C:\\a", "C:\\a\\b"},
      {"dirName", "b", [](TPath& p) { return text(p.dirName()); }, "<null>", "b"},
      {"dirPath", "a\\b", [](TPath& p) { return text(p.dirPath(false)); }, "a", "a\\b"},
      {"baseName", "C:/d/f.txt", [](TPath& p) { return text(p.baseName()); }, "f.txt",
       "C:\\d\\f.txt"},
      {"extension", "C:/d/a.tar.gz", [](TPath& p) { return text(p.extension()); }, "gz",
       "C:\\d\\a.tar.gz"},
      {"extension", "C:\\d.x\\f", [](TPath& p) { return text(p.extension()); }, "", "C:\\d.x\\f"},
      {"setFile", "C:\\dir\\old.txt", [](TPath& p) { p.setFile(TStr("x.txt")); return std::string(); },
       "", "x.txt"},
      {"absPath", "D:\\x", [](TPath& p) { return text(p.absPath()); }, "D:\\x", "D:\\x"},
      {"absFilePath", "D:\\x", [](TPath& p) { return text(p.absFilePath(TStr("y"))); },
       "D:\\x\\y", "D:\\x"},
  };
  for (const Case& c : cases) {
    TPath p = c.in ? TPath(c.in) : TPath();
    EXPECT_EQ(c.run(p), c.result) << c.what << " of " << (c.in ? c.in : "<null>");
    EXPECT_EQ(text(p), c.after) << c.what << " of " << (c.in ? c.in : "<null>");
  }
}

TEST(TPathText, ComparisonIsByteExact) {
  const TPath a("C:\\a");
  EXPECT_TRUE(a == "C:\\a");
  EXPECT_TRUE(a == TStr("C:\\a"));
  EXPECT_TRUE(a == TPath("C:\\a"));
  EXPECT_TRUE(a != "C:\\A");
  EXPECT_TRUE(a != TPath("C:/a"));
  EXPECT_TRUE(a != TStr("c:\\a"));
  EXPECT_FALSE(a != TPath("C:\\a"));
  EXPECT_EQ(static_cast<void*>(a), a.handle());
}

TEST(TPathText, AssignmentReplacesTheText) {
  TPath p("C:\\old");
  p = "C:\\new";
  EXPECT_EQ(text(p), "C:\\new");
  p = TStr("x");
  EXPECT_EQ(text(p), "x");
  p = TPath("y");
  EXPECT_EQ(text(p), "y");
  p = p.toUtf8();  // text from the path's own view
  EXPECT_EQ(text(p), "y");
}

// ---- the private record -----------------------------------------------------------

namespace {
class WithRecord : public TPath {
 public:
  using TPath::TPath;
  void make() { initPrivate(); }
  bool has() const { return mPrivate != nullptr; }
  int32_t value() const { return mPrivate->mValue; }
  void set(int32_t v) { mPrivate->mValue = v; }
};
}  // namespace

TEST(TPathRecord, CreatedOnceNeverSharedDeletedOnce) {
  const int32_t before = memory_allocated();
  {
    WithRecord owner("C:\\a");
    EXPECT_FALSE(owner.has());
    owner.make();
    ASSERT_TRUE(owner.has());
    EXPECT_EQ(owner.value(), 0);
    const int32_t withRecord = memory_allocated();
    owner.set(7);
    owner.make();
    EXPECT_EQ(memory_allocated(), withRecord) << "a second initPrivate made another record";
    EXPECT_EQ(owner.value(), 7);

    const WithRecord copy(owner);
    EXPECT_FALSE(copy.has()) << "a copy shares or copies the record";
    WithRecord target("x");
    target = owner;
    EXPECT_FALSE(target.has());
    owner = TPath("C:\\b");
    EXPECT_TRUE(owner.has()) << "assignment dropped the record";
    EXPECT_EQ(owner.value(), 7);
  }
  EXPECT_EQ(memory_allocated(), before);
}

// ---- the file system --------------------------------------------------------------

class TPathFiles : public testing::Test {
 protected:
  void SetUp() override {
    TempDrives::write(drives.nativeC("f.txt"), "hello");
    std::filesystem::create_directories(drives.nativeC("t"));
    std::filesystem::create_directories(drives.nativeD("sub"));
  }
  TempDrives drives;
};

TEST_F(TPathFiles, ExistsIgnoresATrailingBackslashTestsABareDriveAndChangesNothing) {
  struct Case {
    std::string path;
    bool exists;
  };
  const Case cases[] = {
      {"", false},
      {"C:", true},
      {"C:\\", true},
      {"D:", true},
      {"D:\\", true},
      {"Q:", false},
      {"Q:\\", false},
      {drives.c("t"), true},
      {drives.c("t") + "\\", true},
      {drives.c("t") + "/", true},
      {drives.c("f.txt"), true},
      // The backslash goes before the query; a "/" is left to the file system,
      // which finds no directory there.
      {drives.c("f.txt") + "\\", true},
      {drives.c("f.txt") + "/", false},
      {drives.c("nope"), false},
      {drives.c("nope") + "\\", false},
      {"D:/sub", true},
      {"D:\\sub\\", true},
  };
  for (const Case& c : cases) {
    const TPath p(c.path.c_str());
    EXPECT_EQ(p.exists(), c.exists) << c.path;
    EXPECT_EQ(text(p), c.path) << "exists() changed the text";
  }
  EXPECT_FALSE(TPath().exists());
  EXPECT_FALSE(TPath(static_cast<void*>(nullptr)).exists());
}

TEST_F(TPathFiles, QueriesLocaliseExceptExistsAndAccess) {
  std::string slashes = drives.c("f.txt");
  for (char& ch : slashes) ch = ch == '\\' ? '/' : ch;
  const TPath p(slashes.c_str());
  EXPECT_TRUE(p.exists());
  EXPECT_TRUE(p.isReadable());
  EXPECT_TRUE(p.isWritable());
  EXPECT_EQ(text(p), slashes);
  EXPECT_TRUE(p.isFile());
  EXPECT_EQ(text(p), drives.c("f.txt"));
  EXPECT_EQ(p.size(), 5);
  EXPECT_FALSE(p.isDir());

  const TPath dir("D:/sub");
  EXPECT_TRUE(dir.isDir());
  EXPECT_EQ(text(dir), "D:\\sub");
  EXPECT_EQ(dir.size(), 0);
  EXPECT_EQ(TPath(drives.c("nope").c_str()).size(), 0);
}

TEST_F(TPathFiles, MkdirMakesOneLevelAndRemoveDeletesFiles) {
  TPath one((drives.c("t") + "\\one").c_str());
  EXPECT_TRUE(one.mkdir());
  EXPECT_FALSE(one.mkdir()) << "exists already";
  TPath two((drives.c("t") + "\\x\\y").c_str());
  EXPECT_FALSE(two.mkdir());
  EXPECT_FALSE(TempDrives::exists(drives.nativeC("t/x")));

  TPath file(drives.c("f.txt").c_str());
  file.remove();
  EXPECT_FALSE(TempDrives::exists(drives.nativeC("f.txt")));
  file.remove();  // missing: silent
}

TEST_F(TPathFiles, MkpathCreatesTheChainOrFailsWithoutCreating) {
  struct Case {
    std::string path;
    bool result;
    std::vector<std::string> made;     // native, each must exist afterwards
    std::vector<std::string> notMade;  // native, each must be absent afterwards
  };
  const Case cases[] = {
      {drives.c("t\\a\\b\\c"), true,
       {drives.nativeC("t/a"), drives.nativeC("t/a/b"), drives.nativeC("t/a/b/c")}, {}},
      {drives.c("t\\a\\b\\c"), true, {drives.nativeC("t/a/b/c")}, {}},  // exists already
      {drives.c("t\\p\\q") + "\\", true, {drives.nativeC("t/p/q")}, {}},
      {"D:\\deep\\er", true, {drives.nativeD("deep/er")}, {}},
      // One component to the recursion: only its last level could be made.
      {drives.c("t") + "\\s/u/v", false, {}, {drives.nativeC("t/s")}},
      {"Q:\\a\\b", false, {}, {}},
      {drives.c("f.txt\\under"), false, {}, {drives.nativeC("f.txt/under")}},
  };
  for (const Case& c : cases) {
    TPath p(c.path.c_str());
    EXPECT_EQ(p.mkpath(0755), c.result) << c.path;
    for (const std::string& n : c.made) EXPECT_TRUE(TempDrives::isDir(n)) << n;
    for (const std::string& n : c.notMade) EXPECT_FALSE(TempDrives::exists(n)) << n;
  }
}

TEST_F(TPathFiles, DirPathAbsoluteUsesTheWorkingDirectory) {
  ASSERT_EQ(chdir(drives.nativeC("t").c_str()), 0);
  EXPECT_EQ(text(TPath("a\\b").dirPath(true)), drives.c("t") + "\\a");
  EXPECT_EQ(text(TPath("a\\b").absFilePath()), drives.c("t") + "\\a\\b");
  ASSERT_EQ(chdir(drives.nativeD("sub").c_str()), 0);
  EXPECT_EQ(text(TPath("a\\b").absPath()), "D:\\sub\\a\\b");
}

// ---- appPath through a helper program ----------------------------------------------

namespace {

struct Started {
  int status = -1;
  std::vector<std::string> lines;
};

// Starts `program` with exactly `argv0` as argument 0 (then `args`) in the
// native directory `cwd`; with `searchPath` set, the program is found through
// PATH=searchPath instead. Returns the exit status and the lines printed.
Started start(const std::string& program, const std::string& argv0, const std::string& cwd,
          const std::vector<std::string>& args = {}, const std::string& searchPath = "") {
  int out[2];
  if (pipe(out) != 0) return {};
  std::vector<std::string> all{argv0};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!searchPath.empty()) {
      setenv("PATH", searchPath.c_str(), 1);
      execvp(program.c_str(), argv.data());
    } else {
      execv(program.c_str(), argv.data());
    }
    _exit(127);
  }
  close(out[1]);
  Started run;
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  close(out[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  for (size_t from = 0, nl; (nl = output.find('\n', from)) != std::string::npos; from = nl + 1) {
    run.lines.push_back(output.substr(from, nl - from));
  }
  return run;
}

}  // namespace

TEST_F(TPathFiles, AppPathIsTheProgramsDirectoryOrTheFirstWorkingDirectory) {
  // Copies of the probe on both drives, named without an extension as POSIX
  // programs are, so that the executable suffix (none here) is what is tried.
  const std::string probeC = drives.nativeC("bin/probe");
  const std::string probeD = drives.nativeD("bin/probe");
  for (const std::string& to : {probeC, probeD}) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(ZELK_APPPATH_PROBE, to);
  }
  std::filesystem::create_directories(drives.nativeC("w"));
  const std::string binC = drives.c("bin");
  const std::string work = drives.c("w");

  struct Case {
    const char* how;
    std::string program;
    std::string argv0;
    std::string cwd;
    std::string searchPath;
    std::string expected;  // both calls, the second after a change of directory
  };
  const Case cases[] = {
      {"full name", probeC, probeC, drives.nativeC("w"), "", binC},
      {"full name on drive D", probeD, probeD, drives.nativeC("w"), "", "D:\\bin"},
      {"bare name in its directory", probeC, "probe", drives.nativeC("bin"), "", binC},
      {"relative name from elsewhere", probeC, "../bin/probe", drives.nativeC("w"), "",
       work + "\\..\\bin"},
      {"found on the search path", "probe", "probe", drives.nativeC("w"), drives.nativeC("bin"),
       work},
  };
  for (const Case& c : cases) {
    const Started run = start(c.program, c.argv0, c.cwd, {"D:\\sub"}, c.searchPath);
    EXPECT_EQ(run.status, 0) << c.how;
    EXPECT_EQ(run.lines, (std::vector<std::string>{c.expected, c.expected})) << c.how;
  }
}
