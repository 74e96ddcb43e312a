// The drive-form mapping and the wide file calls of the platform port, on real
// temporary directories reached through drive C and through a second drive.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port_files.h"
#include "permissions.h"
#include "syscall_fault.h"

#undef st_atime
#undef st_mtime
#undef st_ctime

namespace port = zelk::port;
namespace fs = std::filesystem;

namespace {

// Sets ZELK_PORT_DRIVES for the scope of one test and puts back what was there.
class DrivesVariable {
 public:
  explicit DrivesVariable(const std::string& value) {
    if (const char* old = std::getenv(port::kDrivesVariable)) old_ = old;
    setenv(port::kDrivesVariable, value.c_str(), 1);
  }
  ~DrivesVariable() {
    if (old_)
      setenv(port::kDrivesVariable, old_->c_str(), 1);
    else
      unsetenv(port::kDrivesVariable);
  }

 private:
  std::optional<std::string> old_;
};

std::u16string wide(const std::string& utf8) { return port::pathFromUtf8(utf8); }

std::string narrow(const std::u16string& text) {
  std::string out;
  port::pathToUtf8(text.c_str(), out);
  return out;
}

TEST(PathMapping, DriveFormToNative) {
  DrivesVariable drives("d=/srv/data;E=/mnt/x/;Q=relative;C=/elsewhere;junk;F");
  const struct {
    std::u16string path;
    std::string native;
  } cases[] = {
      {u"C:\\dir\\file", "/dir/file"},
      {u"c:\\dir", "/dir"},
      {u"C:\\", "/"},
      {u"C:/a/b", "/a/b"},
      {u"\\a\\b", "/a/b"},
      {u"/a", "/a"},
      {u"dir\\file", "dir/file"},
      {u"..\\x\\", "../x/"},
      {u"D:\\x", "/srv/data/x"},
      {u"d:\\x\\", "/srv/data/x/"},
      {u"D:\\", "/srv/data/"},
      {u"D:x", "/srv/data/x"},  // drive-relative, working directory elsewhere
      {u"e:\\y", "/mnt/x/y"},
      {u"C:\\\u00e9\u4e2d\U0001F600", "/\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) {
    std::string native = "stale";
    EXPECT_TRUE(port::nativePath(c.path.c_str(), native)) << narrow(c.path);
    EXPECT_EQ(native, c.native) << narrow(c.path);
  }

  const std::u16string nothing[] = {
      u"Q:\\x", u"F:\\x", u"\\\\server\\share\\x", u"//server/share", u"\\\\?\\C:\\x",
      u"", std::u16string(u"C:\\a") + char16_t(0xD800) + u"b", std::u16string(1, char16_t(0xDC00)),
  };
  for (const auto& path : nothing) {
    std::string native = "stale";
    errno = 0;
    EXPECT_FALSE(port::nativePath(path.c_str(), native)) << narrow(path);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(native, "");
  }
  std::string native;
  EXPECT_FALSE(port::nativePath(nullptr, native));
}

// The drive table follows the variable's text: a changed text is read at the next
// call, and the same text is not parsed again (its directories are resolved once).
TEST(PathMapping, DriveTableIsParsedOncePerText) {
  const auto mapD = [] {
    std::string native;
    return port::nativePath(u"D:\\x", native) ? native : std::string("(none)");
  };
  const auto driveOfTmp = [] { return narrow(port::driveFormPath("/tmp/y")); };
  {
    DrivesVariable drives("D=/srv/one");
    EXPECT_EQ(mapD(), "/srv/one/x");
    SyscallFault<&SyscallTable::realpath> counted(ENOENT, 1000);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mapD(), "/srv/one/x");
    EXPECT_EQ(counted.calls(), 0) << "the same text is not parsed again";
    setenv(port::kDrivesVariable, "D=/usr;E=/tmp", 1);
    EXPECT_EQ(mapD(), "/usr/x");
    EXPECT_EQ(driveOfTmp(), "E:\\y");
    EXPECT_EQ(counted.calls(), 2) << "a new text resolves each mapped directory once";
    std::string same = "D=/usr;E=/tmp";  // the same text in another place
    setenv(port::kDrivesVariable, same.c_str(), 1);
    EXPECT_EQ(driveOfTmp(), "E:\\y");
    EXPECT_EQ(counted.calls(), 2);
    setenv(port::kDrivesVariable, "D=/srv/one", 1);
    EXPECT_EQ(mapD(), "/srv/one/x");
    unsetenv(port::kDrivesVariable);
    EXPECT_EQ(mapD(), "(none)");
    EXPECT_EQ(driveOfTmp(), "C:\\tmp\\y");
  }
  {
    // A directory that cannot be resolved when the table is parsed is tried again
    // at each use.
    SyscallFault<&SyscallTable::realpath> failing(ENOENT);
    DrivesVariable drives("E=/tmp");
    EXPECT_EQ(driveOfTmp(), "E:\\y");
    const int afterFirst = failing.calls();
    EXPECT_EQ(driveOfTmp(), "E:\\y");
    EXPECT_EQ(failing.calls(), afterFirst + 1);
  }
}

TEST(PathMapping, DriveRelativeOnTheWorkingDirectorysDrive) {
  DrivesVariable drives("");  // the working directory is on C
  std::string native;
  ASSERT_TRUE(port::nativePath(u"c:sub\\x", native));
  EXPECT_EQ(native, "sub/x");
  ASSERT_TRUE(port::nativePath(u"C:", native));
  EXPECT_EQ(native, ".");
}

TEST(PathMapping, NativeToDriveForm) {
  DrivesVariable drives("D=/srv;E=/srv/data;F=/srv/data/");
  const struct {
    std::string native;
    std::u16string path;
  } cases[] = {
      {"/", u"C:\\"},
      {"/home/me", u"C:\\home\\me"},
      {"/srv", u"D:\\"},
      {"/srv/x", u"D:\\x"},
      {"/srv/data", u"E:\\"},           // longest mapped directory; E before F
      {"/srv/data/x/y", u"E:\\x\\y"},
      {"/srv/database", u"D:\\database"},  // component-wise containment
      {"/srvx", u"C:\\srvx"},
      {"rel/x", u"rel\\x"},
      {"./tool", u".\\tool"},
      {"", u""},
      {"/\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", u"C:\\\u00e9\u4e2d\U0001F600"},
      // Names that are not UTF-8: one U+FFFD per maximal ill-formed subpart.
      {"/a\xff", u"C:\\a\uFFFD"},
      {"/\xe0\x80x", u"C:\\\uFFFD\uFFFDx"},
      {"/\xf0\x9f\x98", u"C:\\\uFFFD"},
      {"/\xed\xa0\x80", u"C:\\\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(port::driveFormPath(c.native), c.path) << c.native;
}

// A temporary directory, also mapped as drive D; the working directory is put
// back after each test.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zelk_port_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = fs::canonical(tmpl).string();
    drives_.emplace("D=" + root_);
    cwd_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(cwd_);
    drives_.reset();
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  // `rest` on drive C, e.g. C:\tmp\zelk_port_1234\sub.
  std::u16string onC(const std::string& rest = "") const {
    std::u16string path = u"C:" + wide(root_) + wide(rest);
    for (auto& c : path)
      if (c == u'/') c = u'\\';
    return path;
  }

  void writeFile(const std::string& rel, const std::string& text) {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << text;
  }

  std::string readFile(const std::u16string& path) {
    FILE* f = port::wfopen(path.c_str(), u"rb");
    if (!f) return "<no file>";
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
  }

  std::string root_;
  fs::path cwd_;
  std::optional<DrivesVariable> drives_;
};

TEST_F(FilesTest, CreateWriteStatAndRemoveOnTheSecondDrive) {
  ASSERT_EQ(port::wmkdir(u"D:\\sub"), 0);
  EXPECT_TRUE(fs::is_directory(root_ + "/sub"));
  errno = 0;
  EXPECT_EQ(port::wmkdir(u"d:\\sub"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(port::getFileAttributesW(u"D:\\sub"), port::kFileAttributeDirectory);

  FILE* f = port::wfopen(u"D:\\sub\\f.txt", u"w");
  ASSERT_NE(f, nullptr);
  std::fputs("hello", f);
  std::fclose(f);
  f = port::wfopen(onC("/sub/f.txt").c_str(), u"a");  // the same file through drive C
  ASSERT_NE(f, nullptr);
  std::fputs(" world", f);
  std::fclose(f);
  EXPECT_EQ(readFile(u"D:/sub/f.txt"), "hello world");
  EXPECT_EQ(port::getFileAttributesW(u"D:\\sub\\f.txt"), port::kFileAttributeNormal);

  port::Stat64i32 st;
  std::memset(&st, 0xAB, sizeof st);
  ASSERT_EQ(port::wstat64i32(u"D:\\sub\\f.txt", &st), 0);
  EXPECT_EQ(st.st_mode, 0x81B6);  // regular, read and write for all, not executable
  EXPECT_EQ(st.st_size, 11);
  EXPECT_EQ(st.st_dev, 3u);
  EXPECT_EQ(st.st_rdev, 3u);
  EXPECT_EQ(st.st_ino, 0);
  EXPECT_EQ(st.st_uid, 0);
  EXPECT_EQ(st.st_nlink, 1);
  struct stat native;
  ASSERT_EQ(stat((root_ + "/sub/f.txt").c_str(), &native), 0);
  EXPECT_EQ(st.st_mtime, native.st_mtim.tv_sec);

  ASSERT_EQ(port::wstat64i32(onC("/sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode, 0x41FF);  // directory, read, write and execute for all
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_dev, 2u);

  fs::permissions(root_ + "/sub/f.txt", fs::perms::owner_exec, fs::perm_options::add);
  ASSERT_EQ(port::wstat64i32(u"D:\\sub\\f.txt", &st), 0);
  EXPECT_EQ(st.st_mode, 0x81FF);  // executable

  for (int mode : {0, 2, 4, 6}) EXPECT_EQ(port::waccess(u"D:\\sub\\f.txt", mode), 0) << mode;
  for (int mode : {1, 3, 8, -1}) {
    errno = 0;
    EXPECT_EQ(port::waccess(u"D:\\sub\\f.txt", mode), -1) << mode;
    EXPECT_EQ(errno, EINVAL);
  }

  errno = 0;
  EXPECT_EQ(port::wunlink(u"D:\\sub"), -1);
  EXPECT_EQ(errno, EACCES);
  errno = 0;
  EXPECT_EQ(port::wrmdir(u"D:\\sub"), -1);
  EXPECT_EQ(errno, ENOTEMPTY);
  EXPECT_EQ(port::wunlink(u"D:\\sub\\f.txt"), 0);
  EXPECT_EQ(port::wunlink(u"D:\\sub\\f.txt"), -1);
  EXPECT_EQ(port::wrmdir(u"D:\\sub"), 0);
  EXPECT_FALSE(fs::exists(root_ + "/sub"));
}

// The combined query gives what the two calls give, with one stat of the path.
TEST_F(FilesTest, AttributesAndStatInOneQuery) {
  ASSERT_EQ(port::wmkdir(u"D:\\dir"), 0);
  writeFile("f.txt", "12345");
  for (const std::u16string& path : std::vector<std::u16string>{u"D:\\dir", u"D:\\f.txt", onC("/f.txt"), u"D:\\missing"}) {
    const uint32_t attributes = port::getFileAttributesW(path.c_str());
    port::Stat64i32 separate;
    const int statResult = port::wstat64i32(path.c_str(), &separate);
    port::Stat64i32 combined;
    std::memset(&combined, 0x5A, sizeof combined);
    SyscallFault<&SyscallTable::stat> counted(ENOENT, 1000);
    EXPECT_EQ(port::fileAttributesAndStat(path.c_str(), &combined), attributes) << narrow(path);
    EXPECT_EQ(counted.calls(), 1) << narrow(path);
    EXPECT_EQ(std::memcmp(&combined, &separate, sizeof combined), 0) << narrow(path);
    EXPECT_EQ(statResult == 0, attributes != port::kInvalidFileAttributes) << narrow(path);
    EXPECT_EQ(port::fileAttributesAndStat(path.c_str(), nullptr), attributes) << "without a record";
  }
}

TEST_F(FilesTest, MissingAndUnnameablePathsFailEverywhere) {
  const std::u16string paths[] = {
      u"D:\\missing\\deeper",
      u"F:\\x",  // unmapped drive
      u"\\\\server\\share\\x",
      u"",
      std::u16string(u"D:\\a") + char16_t(0xDFFF),
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(narrow(path));
    const char16_t* p = path.c_str();
    port::Stat64i32 st;
    std::memset(&st, 0xAB, sizeof st);
    errno = 0;
    EXPECT_EQ(port::wstat64i32(p, &st), -1);
    EXPECT_EQ(errno, ENOENT);
    const port::Stat64i32 cleared{};
    EXPECT_EQ(std::memcmp(&st, &cleared, sizeof st), 0);
    EXPECT_EQ(port::getFileAttributesW(p), port::kInvalidFileAttributes);
    EXPECT_EQ(port::waccess(p, 0), -1);
    errno = 0;
    EXPECT_EQ(port::wfopen(p, u"r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(port::wfopen(p, u"w"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(port::wmkdir(p), -1);
    EXPECT_EQ(port::wrmdir(p), -1);
    EXPECT_EQ(port::wunlink(p), -1);
    EXPECT_EQ(port::wchdir(p), -1);
    EXPECT_EQ(errno, ENOENT);
  }
  port::Stat64i32 st;
  EXPECT_EQ(port::wstat64i32(u"D:\\", nullptr), -1);
  EXPECT_EQ(port::wstat64i32(nullptr, &st), -1);
  EXPECT_EQ(port::wfopen(nullptr, u"r"), nullptr);
  EXPECT_EQ(port::wfopen(u"D:\\x", nullptr), nullptr);
}

TEST_F(FilesTest, OpenModes) {
  writeFile("f", "abc");
  const struct {
    const char16_t* mode;
    int error;  // 0: opens
  } cases[] = {
      {u"r", 0},
      {u"rb", 0},
      {u"rt", 0},
      {u"r+b", 0},
      {u"rbN", 0},
      {u"rScD", 0},
      {u"a+t, ccs=UTF-8", 0},
      {u"r,ccs=UTF-16LE", 0},
      {u"r , ccs = UNICODE ", 0},
      {u"w+x", EEXIST},  // exclusive creation of an existing file
      {u"", EINVAL},
      {u"q", EINVAL},
      {u"rbt", EINVAL},
      {u"r++", EINVAL},
      {u"rx", EINVAL},
      {u"re", EINVAL},  // not the runtime's notation
      {u"r, ccs=latin1", EINVAL},
      {u"r, ccs=UTF-8x", EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.mode));
    errno = 0;
    FILE* f = port::wfopen(u"D:\\f", c.mode);
    EXPECT_EQ(f != nullptr, c.error == 0);
    if (f) {
      EXPECT_NE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, 0);  // never inherited
      std::fclose(f);
    } else {
      EXPECT_EQ(errno, c.error);
    }
  }
  EXPECT_EQ(readFile(u"D:\\f"), "abc");

  FILE* f = port::wfopen(u"D:\\new", u"wx");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  f = port::wfopen(u"D:\\f", u"w");  // truncates
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(readFile(u"D:\\f"), "");

  for (const char16_t* mode : {u"r", u"w", u"a+"}) {  // a directory is not a file
    errno = 0;
    EXPECT_EQ(port::wfopen(u"D:\\", mode), nullptr);
    EXPECT_EQ(errno, EACCES);
  }
}

TEST_F(FilesTest, ReadOnlyFile) {
  writeFile("ro", "x");
  fs::permissions(root_ + "/ro", fs::perms::owner_read);
  WITHOUT_PERMISSION_OVERRIDE({
    EXPECT_EQ(port::getFileAttributesW(u"D:\\ro"), port::kFileAttributeReadonly);
    EXPECT_EQ(port::waccess(u"D:\\ro", 4), 0);
    errno = 0;
    EXPECT_EQ(port::waccess(u"D:\\ro", 2), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(port::waccess(u"D:\\ro", 6), -1);
    port::Stat64i32 st;
    ASSERT_EQ(port::wstat64i32(u"D:\\ro", &st), 0);
    EXPECT_EQ(st.st_mode, 0x8124);
    EXPECT_EQ(port::wfopen(u"D:\\ro", u"r+"), nullptr);
  });
}

TEST_F(FilesTest, SizeBeyond32BitsIsClamped) {
  writeFile("big", "");
  std::error_code ec;
  fs::resize_file(root_ + "/big", (uintmax_t{3} << 30), ec);  // sparse
  if (ec) GTEST_SKIP() << "no sparse 3 GiB file here: " << ec.message();
  port::Stat64i32 st;
  ASSERT_EQ(port::wstat64i32(u"D:\\big", &st), 0);
  EXPECT_EQ(st.st_size, INT32_MAX);
}

TEST_F(FilesTest, WorkingDirectoryInDriveForm) {
  ASSERT_EQ(port::wmkdir(u"D:\\sub"), 0);
  ASSERT_EQ(port::wchdir(u"D:\\sub"), 0);
  EXPECT_EQ(fs::current_path(), fs::path(root_ + "/sub"));

  char16_t buffer[260];
  ASSERT_EQ(port::wgetcwd(buffer, 260), buffer);
  EXPECT_EQ(std::u16string(buffer), u"D:\\sub");

  // Exactly the length without room for the terminator: refused, buffer untouched.
  std::u16string untouched(7, u'x');
  errno = 0;
  EXPECT_EQ(port::wgetcwd(untouched.data(), 6), nullptr);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(untouched, u"xxxxxxx");
  EXPECT_EQ(port::wgetcwd(untouched.data(), 7), untouched.data());
  errno = 0;
  EXPECT_EQ(port::wgetcwd(buffer, 0), nullptr);
  EXPECT_EQ(errno, EINVAL);
  for (int size : {0, 2, 500}) {
    char16_t* allocated = port::wgetcwd(nullptr, size);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::u16string(allocated), u"D:\\sub");
    std::free(allocated);
  }

  // Relative paths resolve against the working directory, on its drive.
  FILE* f = port::wfopen(u"rel.txt", u"w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(root_ + "/sub/rel.txt"));
  port::Stat64i32 st;
  ASSERT_EQ(port::wstat64i32(u"rel.txt", &st), 0);
  EXPECT_EQ(st.st_dev, 3u);
  ASSERT_EQ(port::wstat64i32(u"\\", &st), 0);  // rooted: drive C
  EXPECT_EQ(st.st_dev, 2u);

  // The mapped directory reached through drive C is still reported as D:\.
  ASSERT_EQ(port::wchdir(onC().c_str()), 0);
  ASSERT_EQ(port::wgetcwd(buffer, 260), buffer);
  EXPECT_EQ(std::u16string(buffer), u"D:\\");
  ASSERT_EQ(port::wchdir(u"d:sub"), 0);  // drive-relative, on the current drive
  ASSERT_EQ(port::wgetcwd(buffer, 260), buffer);
  EXPECT_EQ(std::u16string(buffer), u"D:\\sub");
  ASSERT_EQ(port::wchdir(u"C:"), 0);  // another drive: its root
  ASSERT_EQ(port::wgetcwd(buffer, 260), buffer);
  EXPECT_EQ(std::u16string(buffer), u"C:\\");
}

}  // namespace

namespace {
int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}
}  // namespace

// A failing system call is reported as the runtime call's failure, with its errno,
// and leaves nothing behind: no descriptor, no file.
TEST_F(FilesTest, FailingSystemCallsAreReportedAndLeakNothing) {
  writeFile("f.txt", "abc");
  const std::u16string file = onC("/f.txt");
  const int before = openDescriptors();
  {
    SyscallFault<&SyscallTable::open> full(EMFILE);
    errno = 0;
    EXPECT_EQ(port::wfopen(file.c_str(), u"rb"), nullptr);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(full.calls(), 1);
  }
  {
    SyscallFault<&SyscallTable::fdopen> noStream(ENOMEM);
    errno = 0;
    EXPECT_EQ(port::wfopen(file.c_str(), u"rb"), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(openDescriptors(), before);
  }
  {
    SyscallFault<&SyscallTable::stat> refused(EACCES);
    port::Stat64i32 record;
    errno = 0;
    EXPECT_EQ(port::wstat64i32(file.c_str(), &record), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(record.st_mode, 0);
    EXPECT_EQ(port::getFileAttributesW(file.c_str()), port::kInvalidFileAttributes);
  }
  {
    SyscallFault<&SyscallTable::unlink> busy(EBUSY);
    errno = 0;
    EXPECT_EQ(port::wunlink(file.c_str()), -1);
    EXPECT_EQ(errno, EBUSY);
  }
  {
    SyscallFault<&SyscallTable::mkdir> full(ENOSPC);
    EXPECT_EQ(port::wmkdir(onC("/new").c_str()), -1);
    EXPECT_EQ(errno, ENOSPC);
  }
  EXPECT_FALSE(fs::exists(root_ + "/new"));
  EXPECT_EQ(readFile(file), "abc");
  EXPECT_EQ(openDescriptors(), before);
}

TEST(SyscallTable, EveryEntryCanBeReplacedByNameAndPutBack) {
  namespace posix = zelk::port::posix;
  auto fails = +[](const char*) -> int { errno = EROFS; return -1; };
  ASSERT_FALSE(posix::syscallNames().empty());
  EXPECT_FALSE(posix::setSyscall("no_such_call", reinterpret_cast<void*>(fails)));
  ASSERT_TRUE(posix::setSyscall("rmdir", reinterpret_cast<void*>(fails)));
  EXPECT_EQ(posix::sys.rmdir("/nonexistent-dir"), -1);
  EXPECT_EQ(errno, EROFS);
  for (std::string_view name : posix::syscallNames()) EXPECT_TRUE(posix::setSyscall(name, nullptr)) << name;
  EXPECT_EQ(posix::sys.rmdir, posix::kRealSyscalls.rmdir);
  posix::resetSyscalls();
}
