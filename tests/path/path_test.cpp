// The path_ family: components and parts of paths as tables, then the file
// system queries and changes on real temporary directories on drive C and on a
// drive D mapped through ZELK_PORT_DRIVES.
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <sys/stat.h>
#include <unistd.h>

#undef st_atime
#undef st_mtime
#undef st_ctime

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "permissions.h"
#include "str_helpers.h"
#include "temp_drives.h"

namespace {

using test::show;
using test::Str;
using test::take;

std::string readNative(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

// ---- components and parts (no file system) ----------------------------------------

TEST(PathText, ComponentsAndPartsWithTheArgumentAfterwards) {
  using Op = std::function<std::string(str_t*)>;
  const Op pop = [](str_t* p) { return take(path_pop(p)); };
  const Op shift = [](str_t* p) { return take(path_shift(p)); };
  const Op ext = [](str_t* p) { return take(path_ext(p)); };
  const Op base = [](str_t* p) { return take(path_basename(p)); };
  const Op dir = [](str_t* p) { return take(path_dirname(p)); };
  const Op localise = [](str_t* p) { path_localise(p); return std::string("-"); };
  const Op absolute = [](str_t* p) { return std::to_string(path_is_absolute(p)); };
  struct Case {
    const char* op;
    Op run;
    const char* in;  // nullptr: a null-state string
    const char* result;
    const char* after;
  };
  const Case cases[] = {
      {"localise", localise, "a/b\\c/", "-", "a\\b\\c\\"},
      {"localise", localise, "", "-", ""},
      {"localise", localise, nullptr, "-", "<null>"},
      {"localise", localise, "C:\\x/../y//", "-", "C:\\x\\..\\y\\\\"},
      {"pop", pop, "C:\\a\\b", "b", "C:\\a"},
      {"pop", pop, "C:/a/b", "C:/a/b", "<null>"},
      {"pop", pop, "C:\\dir\\", "", "C:\\dir"},
      {"pop", pop, "C:\\", "", "C:"},
      {"pop", pop, "\\dir", "\\dir", "<null>"},
      {"pop", pop, nullptr, "<no object>", "<null>"},
      {"shift", shift, "C:\\a\\b", "C:", "a\\b"},
      {"shift", shift, "\\\\server\\share", "", "\\server\\share"},
      {"shift", shift, "dir", "dir", "<null>"},
      {"shift", shift, nullptr, "<no object>", "<null>"},
      {"basename", base, "C:/dir/file.txt", "file.txt", "C:\\dir\\file.txt"},
      {"basename", base, "file", "file", "file"},
      {"basename", base, "C:\\dir\\", "", "C:\\dir\\"},
      {"dirname", dir, "file.txt", "<null>", "file.txt"},
      {"dirname", dir, "C:\\file.txt", "C:", "C:\\file.txt"},
      {"dirname", dir, "C:/d/e/f", "C:\\d\\e", "C:\\d\\e\\f"},
      {"ext", ext, "C:\\dir\\archive.tar.gz", "gz", "C:\\dir\\archive.tar.gz"},
      {"ext", ext, "C:\\dir\\file", "", "C:\\dir\\file"},
      {"ext", ext, "C:\\dir.d\\file", "", "C:\\dir.d\\file"},
      {"ext", ext, "C:/dir.d/file", "", "C:\\dir.d\\file"},
      {"ext", ext, "name.", "", "name."},
      {"ext", ext, ".profile", "", ".profile"},
      {"ext", ext, nullptr, "", "<null>"},
      {"is_absolute", absolute, "C:", "0", "C:"},
      {"is_absolute", absolute, "C:\\", "1", "C:\\"},
      {"is_absolute", absolute, "C:x", "1", "C:x"},
      {"is_absolute", absolute, "C:/x", "1", "C:/x"},
      {"is_absolute", absolute, "\\dir", "0", "\\dir"},
      {"is_absolute", absolute, "\\\\server\\share", "0", "\\\\server\\share"},
      {"is_absolute", absolute, "dir\\x", "0", "dir\\x"},
      {"is_absolute", absolute, nullptr, "0", "<null>"},
  };
  for (const Case& c : cases) {
    Str path(c.in);
    EXPECT_EQ(c.run(path.get()), c.result) << c.op << " of " << (c.in ? c.in : "<null>");
    EXPECT_EQ(path.text(), c.after) << c.op << " of " << (c.in ? c.in : "<null>");
  }
  path_localise(nullptr);  // tolerated
}

TEST(PathText, PushAndUnshiftPutOneSeparatorAtTheSeam) {
  struct Case {
    bool front;
    const char* path;  // nullptr: a null-state path
    const char* component;
    const char* expected;
  };
  const Case cases[] = {
      {false, "C:\\", "sub", "C:\\sub"},
      {false, "C:\\dir", "sub", "C:\\dir\\sub"},
      {false, "C:\\dir\\", "\\sub", "C:\\dir\\sub"},
      {false, "C:\\dir", "\\sub", "C:\\dir\\sub"},
      {false, "C:\\dir", "", "C:\\dir"},
      {false, "C:/dir", "sub", "C:/dir\\sub"},  // no localising
      {false, "C:\\a\\", "b\\", "C:\\a\\b\\"},
      {false, nullptr, "sub", "sub"},
      {false, "", "sub", "\\sub"},
      {true, "b\\c", "C:\\a", "C:\\a\\b\\c"},
      {true, "\\b", "C:\\a\\", "C:\\a\\b"},
      {true, "b", "", "b"},
      {true, nullptr, "a", "a"},
  };
  for (const Case& c : cases) {
    Str path(c.path);
    Str component(c.component);
    if (c.front) {
      path_unshift(path.get(), component.get());
    } else {
      path_push(path.get(), component.get());
    }
    EXPECT_EQ(path.text(), c.expected) << (c.front ? "unshift " : "push ") << c.component
                                       << " onto " << (c.path ? c.path : "<null>");
  }
}

// ---- the file system --------------------------------------------------------------

class PathFiles : public testing::Test {
 protected:
  void SetUp() override {
    TempDrives::write(drives.nativeC("f.txt"), "hello");
    std::filesystem::create_directories(drives.nativeC("d"));
    TempDrives::write(drives.nativeD("g.bin"), "abc");
    std::filesystem::create_directories(drives.nativeD("sub"));
  }
  TempDrives drives;
};

TEST_F(PathFiles, QueriesOnBothDrivesAndWhichOfThemLocalise) {
  struct Case {
    std::string path;
    int exists, file, dir, size, readable, writable;
  };
  const std::string f = drives.c("f.txt");
  std::string fSlashes = f;
  for (char& ch : fSlashes) ch = ch == '\\' ? '/' : ch;
  const Case cases[] = {
      {f, 1, 1, 0, 5, 1, 1},
      {fSlashes, 1, 1, 0, 5, 1, 1},
      {drives.c("d"), 1, 0, 1, 0, 1, 1},
      {drives.c("d") + "\\", 1, 0, 1, 0, 1, 1},
      {drives.c("nope"), 0, 0, 0, 0, 0, 0},
      {drives.c("nope\\f.txt"), 0, 0, 0, 0, 0, 0},
      {"D:\\g.bin", 1, 1, 0, 3, 1, 1},
      {"D:/sub", 1, 0, 1, 0, 1, 1},
      {"D:\\", 1, 0, 1, 0, 1, 1},
      {"d:\\G.BIN", 0, 0, 0, 0, 0, 0},  // names are case-sensitive here
      {"Q:\\g.bin", 0, 0, 0, 0, 0, 0},  // an unmapped drive
      {"", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::string localised = c.path;
    for (char& ch : localised) ch = ch == '/' ? '\\' : ch;
    const auto query = [&](int32_t (*fn)(str_t*)) {
      Str p(c.path);
      const int32_t r = fn(p.get());
      EXPECT_EQ(p.text(), localised) << c.path;
      return r;
    };
    const auto accessQuery = [&](int32_t (*fn)(const str_t*)) {
      Str p(c.path);
      const int32_t r = fn(p.get());
      EXPECT_EQ(p.text(), c.path) << "not localised";
      return r;
    };
    EXPECT_EQ(query(path_exists), c.exists) << c.path;
    EXPECT_EQ(query(path_is_file), c.file) << c.path;
    EXPECT_EQ(query(path_is_dir), c.dir) << c.path;
    EXPECT_EQ(query(path_size), c.size) << c.path;
    EXPECT_EQ(query(path_permissions), 0) << c.path;
    EXPECT_EQ(accessQuery(path_is_readable), c.readable) << c.path;
    EXPECT_EQ(accessQuery(path_is_writable), c.writable) << c.path;
  }
  Str null(nullptr);
  EXPECT_EQ(path_exists(null.get()), 0);
  EXPECT_EQ(path_is_readable(null.get()), 0);
}

TEST_F(PathFiles, AccessFollowsThePermissionsOfTheProcess) {
  TempDrives::write(drives.nativeC("locked"), "x");
  ASSERT_EQ(chmod(drives.nativeC("locked").c_str(), 0400), 0);
  Str p(drives.c("locked"));
  WITHOUT_PERMISSION_OVERRIDE({
    EXPECT_EQ(path_is_readable(p.get()), 1);
    EXPECT_EQ(path_is_writable(p.get()), 0);
  });
  ASSERT_EQ(chmod(drives.nativeC("locked").c_str(), 0), 0);
  WITHOUT_PERMISSION_OVERRIDE({ EXPECT_EQ(path_is_readable(p.get()), 0); });
}

TEST_F(PathFiles, StatFillsTheRecordOrLeavesItCleared) {
  struct _stat64i32 record;
  std::memset(&record, 0xAB, sizeof record);
  Str missing(drives.c("nope"));
  EXPECT_EQ(path_stat(missing.get(), &record), 0);
  const struct _stat64i32 zero = {};
  EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0) << "a missing path leaves zeros";

  Str file(drives.c("f.txt"));
  EXPECT_EQ(path_stat(file.get(), &record), 1);
  struct stat native;
  ASSERT_EQ(stat(drives.nativeC("f.txt").c_str(), &native), 0);
  EXPECT_EQ(record.st_mode & 0xC000, 0x8000);
  EXPECT_EQ(record.st_size, 5);
  EXPECT_EQ(record.st_mtime, static_cast<int64_t>(native.st_mtim.tv_sec));
  EXPECT_EQ(record.st_dev, 2u) << "drive C";

  Str dir("D:\\sub");
  EXPECT_EQ(path_stat(dir.get(), &record), 1);
  EXPECT_EQ(record.st_mode & 0xC000, 0x4000);
  EXPECT_EQ(record.st_dev, 3u) << "drive D";
  EXPECT_EQ(path_stat(dir.get(), nullptr), 1) << "existence alone";
}

TEST_F(PathFiles, SizeOfTwoGibibytesAndMoreIsTheLargest32BitValue) {
  const std::string native = drives.nativeC("big");
  TempDrives::write(native, "");
  std::error_code error;
  std::filesystem::resize_file(native, 3ull << 30, error);  // sparse
  if (error) GTEST_SKIP() << "no sparse 3 GiB file here: " << error.message();
  Str p(drives.c("big"));
  EXPECT_EQ(path_size(p.get()), 2147483647);
  EXPECT_EQ(path_is_file(p.get()), 1);
}

TEST_F(PathFiles, MkdirRmdirUnlinkAndTheirResultConventions) {
  struct Case {
    const char* what;
    std::function<int32_t(str_t*)> run;
    std::string path;
    int32_t result;
    std::string native;  // checked afterwards
    bool nativeExists;
  };
  const auto makeDir = [](str_t* p) { return path_mkdir(p, 0755); };
  TempDrives::write(drives.nativeC("d/inside"), "x");
  std::filesystem::create_directories(drives.nativeD("empty"));
  const Case cases[] = {
      {"mkdir new", makeDir, drives.c("new"), 1, drives.nativeC("new"), true},
      {"mkdir existing", makeDir, drives.c("new"), 0, drives.nativeC("new"), true},
      {"mkdir missing parent", makeDir, drives.c("a\\b"), 0, drives.nativeC("a"), false},
      {"mkdir slashes on D", makeDir, "D:/made", 1, drives.nativeD("made"), true},
      {"mkdir unmapped drive", makeDir, "Q:\\x", 0, "", false},
      {"rmdir empty", path_rmdir, "D:/empty", 0, drives.nativeD("empty"), false},
      {"rmdir missing", path_rmdir, "D:\\empty", -1, "", false},
      {"rmdir not empty", path_rmdir, drives.c("d"), -1, drives.nativeC("d"), true},
      {"rmdir a file", path_rmdir, drives.c("f.txt"), -1, drives.nativeC("f.txt"), true},
      {"unlink directory", path_unlink, drives.c("d"), -1, drives.nativeC("d"), true},
      {"unlink file", path_unlink, drives.c("d/inside"), 0, drives.nativeC("d/inside"), false},
      {"unlink missing", path_unlink, drives.c("d\\inside"), -1, "", false},
      {"chmod existing", [](str_t* p) { return path_chmod(p, 0); }, drives.c("f.txt"), 1,
       drives.nativeC("f.txt"), true},
      {"chmod missing", [](str_t* p) { return path_chmod(p, 0); }, "Q:/x", 1, "", false},
  };
  for (const Case& c : cases) {
    Str p(c.path);
    EXPECT_EQ(c.run(p.get()), c.result) << c.what;
    EXPECT_EQ(p.text().find('/'), std::string::npos) << c.what << ": localised";
    if (!c.native.empty()) EXPECT_EQ(TempDrives::exists(c.native), c.nativeExists) << c.what;
  }
  // chmod changed nothing.
  EXPECT_EQ(access(drives.nativeC("f.txt").c_str(), R_OK | W_OK), 0);
}

TEST_F(PathFiles, FopenWritesAndReadsThroughDriveForm) {
  Str target("D:/out.txt");
  FILE* out = path_fopen(target.get(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(target.text(), "D:\\out.txt");
  std::fputs("written", out);
  std::fclose(out);
  EXPECT_EQ(readNative(drives.nativeD("out.txt")), "written");

  Str source(drives.c("f.txt"));
  FILE* in = path_fopen(source.get(), "r");
  ASSERT_NE(in, nullptr);
  char buffer[16] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in), 5u);
  std::fclose(in);
  EXPECT_STREQ(buffer, "hello");

  struct Case {
    const char* path;  // nullptr: a null-state path
    const char* mode;
  };
  const std::string missing = drives.c("nope\\x");
  const std::string existing = drives.c("f.txt");
  const std::string directory = drives.c("d");
  const Case failures[] = {
      {"", "w"},
      {nullptr, "w"},
      {missing.c_str(), "r"},
      {missing.c_str(), "w"},  // parent missing
      {existing.c_str(), "wx"},
      {existing.c_str(), "q"},
      {existing.c_str(), nullptr},
      {directory.c_str(), "r"},
  };
  for (const Case& c : failures) {
    Str p(c.path);
    FILE* f = path_fopen(p.get(), c.mode);
    EXPECT_EQ(f, nullptr) << (c.path ? c.path : "<null>") << " " << (c.mode ? c.mode : "<null>");
    if (f) std::fclose(f);
  }
  EXPECT_EQ(readNative(drives.nativeC("f.txt")), "hello") << "\"wx\" kept the file";
}

TEST_F(PathFiles, WorkingDirectoryChdirAndAbsolutePaths) {
  struct Case {
    std::string chdirTo;
    std::string cwd;
    const char* relative;
    std::string absolute;
  };
  const Case cases[] = {
      {"D:/sub", "D:\\sub", "x\\y", "D:\\sub\\x\\y"},
      {"D:\\", "D:\\", "sub\\f", "D:\\sub\\f"},
      {"C:\\", "C:\\", "sub\\f", "C:\\sub\\f"},
      {drives.c("d"), drives.c("d"), "..\\f", drives.c("d") + "\\..\\f"},
      {drives.c("d"), drives.c("d"), "\\rooted", drives.c("d") + "\\rooted"},
      {drives.c("d"), drives.c("d"), "D:\\x", "D:\\x"},
      {drives.c("d"), drives.c("d"), "C:/y", "C:/y"},
  };
  for (const Case& c : cases) {
    Str to(c.chdirTo);
    ASSERT_EQ(path_chdir(to.get()), 1) << c.chdirTo;
    EXPECT_EQ(to.text().find('/'), std::string::npos) << "localised";
    EXPECT_EQ(take(path_cwd()), c.cwd);
    Str rel(c.relative);
    EXPECT_EQ(take(path_absolute(rel.get())), c.absolute) << c.relative << " in " << c.cwd;
    EXPECT_EQ(rel.text(), c.relative) << "the argument is unchanged";
  }
  Str missing(drives.c("nope"));
  EXPECT_EQ(path_chdir(missing.get()), 0);
  Str file(drives.c("f.txt"));
  EXPECT_EQ(path_chdir(file.get()), 0);
  Str null(nullptr);
  EXPECT_EQ(path_chdir(null.get()), 0);
  EXPECT_EQ(take(path_cwd()), drives.c("d")) << "failed changes keep the directory";
}

// A working directory that no longer exists cannot be read: path_cwd gives an
// empty text, and path_absolute gives no path rather than a rooted "\\sub\\f".
TEST_F(PathFiles, NoAbsolutePathWithoutAWorkingDirectory) {
  Str gone(drives.c("gone"));
  ASSERT_EQ(path_mkdir(gone.get(), 0755), 1);
  ASSERT_EQ(path_chdir(gone.get()), 1);
  ASSERT_EQ(path_rmdir(gone.get()), 0);
  EXPECT_EQ(take(path_cwd()), "");
  Str rel("sub\\f");
  EXPECT_EQ(take(path_absolute(rel.get())), "<no object>");
  Str abs("D:\\x");
  EXPECT_EQ(take(path_absolute(abs.get())), "D:\\x") << "an absolute path needs no directory";
  Str back(drives.c("d"));
  EXPECT_EQ(path_chdir(back.get()), 1);
}

// A name whose UTF-8 does not convert completely to the port's UTF-16 (here an
// encoded surrogate, ED A0 80) names nothing: no function may act on the part
// before it, which names another file.
TEST_F(PathFiles, NameThatDoesNotConvertNamesNothing) {
  TempDrives::write(drives.nativeC("victim.txt"), "keep");
  std::filesystem::create_directories(drives.nativeC("victimdir"));
  const std::string file = drives.c("victim.txt") + "\xED\xA0\x80" ".bak";
  const std::string dir = drives.c("victimdir") + "\xED\xA0\x80";
  const struct {
    const char* what;
    std::function<int32_t(str_t*)> run;
    const std::string& path;
    int32_t missing;  // the result for a missing file
  } cases[] = {
      {"unlink", path_unlink, file, -1},
      {"rmdir", path_rmdir, dir, -1},
      {"exists", path_exists, file, 0},
      {"is_file", path_is_file, file, 0},
      {"is_dir", path_is_dir, dir, 0},
      {"size", path_size, file, 0},
      {"is_readable", [](str_t* p) { return path_is_readable(p); }, file, 0},
      {"is_writable", [](str_t* p) { return path_is_writable(p); }, file, 0},
      {"mkdir (the parent)", [](str_t* p) { return path_mkdir(p, 0755); },
       drives.c("victimdir") + "\xED\xA0\x80" "\\sub", 0},
      {"stat", [](str_t* p) {
         struct _stat64i32 record;
         std::memset(&record, 0x5A, sizeof record);
         const int32_t r = path_stat(p, &record);
         const struct _stat64i32 zero = {};
         EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0) << "the record is cleared";
         return r;
       }, file, 0},
      // path_chdir converts as the system does (one U+FFFD per ill-formed part):
      // a whole name, of a directory that does not exist.
      {"chdir", path_chdir, dir, 0},
      {"fopen", [](str_t* p) {
         FILE* f = path_fopen(p, "rb");
         if (f) std::fclose(f);
         return f ? 1 : 0;
       }, file, 0},
  };
  for (const auto& c : cases) {
    Str p(c.path);
    EXPECT_EQ(c.run(p.get()), c.missing) << c.what;
  }
  EXPECT_EQ(readNative(drives.nativeC("victim.txt")), "keep");
  EXPECT_TRUE(TempDrives::isDir(drives.nativeC("victimdir")));
  EXPECT_FALSE(TempDrives::exists(drives.nativeC("victimdir/sub")));
}
