// Saving when things go wrong, and what a save keeps: a full disk or a failed
// flush leaves the old file whole; the file's mode and owner stay; a directory
// that refuses new files is written in place; the shared flag opens the file
// to all users. With the port services under them: the user's unique name and
// the lock name.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "permissions.h"
#include "platform/port_files.h"
#include "platform/port_filewrite.h"
#include "platform/port_security.h"
#include "settings/settings_lock.h"
#include "settings_fixture.h"
#include "syscall_fault.h"

namespace {

using Faults = SettingsTest;
using Section = std::map<std::string, std::string>;

const std::string kOld = settingsFile("    <Section Name=\"A\">\n        <Data Key=\"x\">old</Data>\n    </Section>\n");

// The names in the scratch directory, so that no temporary file is left behind.
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A store opened on f.xml (holding kOld) with a change pending.
void openChanged(ZelkSettings& s, const TPath& p) {
  ASSERT_TRUE(s.open(p));
  ASSERT_TRUE(s.setData("A", "x", "new"));
}

TEST_F(Faults, FailedWritesLeaveTheOldFileWhole) {
  write("f.xml", kOld);
  const auto before = listing(dir.native());
  {
    ZelkSettings s;
    openChanged(s, path("f.xml"));
    SyscallFault<&SyscallTable::write> full(ENOSPC);
    EXPECT_FALSE(s.save(path("f.xml")));
    EXPECT_GT(full.calls(), 0);
  }
  {
    ZelkSettings s;
    openChanged(s, path("f.xml"));
    SyscallFault<&SyscallTable::write> fullLater(ENOSPC, 0);
    SyscallFault<&SyscallTable::fsync> flush(EIO);
    EXPECT_FALSE(s.save(path("f.xml")));
  }
  {
    ZelkSettings s;
    openChanged(s, path("f.xml"));
    SyscallFault<&SyscallTable::rename> rename(EIO);
    EXPECT_FALSE(s.save(path("f.xml")));
  }
  EXPECT_EQ(read("f.xml"), kOld);
  {
    // A document that is printed through a C stream in memory (text beside
    // an element) when that stream cannot be made.
    const std::string mixed = settingsFile("<Other>text<b/></Other><Section Name=\"A\"><Data Key=\"x\">old</Data></Section>");
    write("m.xml", mixed);
    ZelkSettings s;
    openChanged(s, path("m.xml"));
    SyscallFault<&SyscallTable::open_memstream> memory(ENOMEM);
    EXPECT_FALSE(s.save(path("m.xml")));
    EXPECT_EQ(read("m.xml"), mixed);
    std::remove(native("m.xml").c_str());
  }
  EXPECT_EQ(listing(dir.native()), before);
  // And with the calls back, the same store saves.
  ZelkSettings s;
  openChanged(s, path("f.xml"));
  ASSERT_TRUE(s.save(path("f.xml")));
  ZelkSettings check;
  ASSERT_TRUE(check.open(path("f.xml")));
  EXPECT_EQ(valueOf(check, "A", "x"), "new");
  EXPECT_EQ(listing(dir.native()), before);
}

TEST_F(Faults, WritesAreRetriedAfterShortWritesAndInterruptions) {
  write("f.xml", kOld);
  ZelkSettings s;
  openChanged(s, path("f.xml"));
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(s.setData("Big", ("k" + std::to_string(i)).c_str(), "value"));
  static int calls = 0;
  calls = 0;
  auto shortWrite = +[](int fd, const void* buf, size_t count) -> ssize_t {
    if (++calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return zelk::port::posix::kRealSyscalls.write(fd, buf, count < 7 ? count : 7);
  };
  ASSERT_TRUE(zelk::port::posix::setSyscall("write", reinterpret_cast<void*>(shortWrite)));
  const bool saved = s.save(path("f.xml"));
  zelk::port::posix::setSyscall("write", nullptr);
  ASSERT_TRUE(saved);
  ZelkSettings check;
  ASSERT_TRUE(check.open(path("f.xml")));
  EXPECT_EQ(sectionOf(check, "Big").size(), 300u);
}

TEST_F(Faults, SaveKeepsModeAndOwner) {
  write("f.xml", kOld);
  ASSERT_EQ(chmod(native("f.xml").c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) ASSERT_EQ(chown(native("f.xml").c_str(), 12345, 23456), 0);
  ZelkSettings s;
  openChanged(s, path("f.xml"));
  ASSERT_TRUE(s.save(path("f.xml")));
  struct stat st {};
  ASSERT_EQ(stat(native("f.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
  }
  EXPECT_NE(read("f.xml").find(">new<"), std::string::npos);
}

TEST_F(Faults, SharedFlagGivesEveryoneReadAndWrite) {
  const mode_t old = umask(077);
  {
    ZelkSettings shared(true), plain;
    ASSERT_TRUE(shared.open(path("shared.xml")));
    ASSERT_TRUE(shared.setData("A", "x", "1"));
    ASSERT_TRUE(shared.save(path("shared.xml")));
    EXPECT_EQ(modeOf("shared.xml"), 0666u);
    ASSERT_TRUE(plain.open(path("plain.xml")));
    ASSERT_TRUE(plain.setData("A", "x", "1"));
    ASSERT_TRUE(plain.save(path("plain.xml")));
    EXPECT_EQ(modeOf("plain.xml"), 0600u);
    // The mode of an existing file is replaced, execute bits included.
    ASSERT_EQ(chmod(native("plain.xml").c_str(), 0751), 0);
    ASSERT_TRUE(shared.save(path("plain.xml")));
    EXPECT_EQ(modeOf("plain.xml"), 0666u);
  }
  umask(old);
  // A failure to set the mode after a good write reports false, and the file
  // holds the new content.
  write("f.xml", kOld);
  ASSERT_EQ(chmod(native("f.xml").c_str(), 0644), 0);
  ZelkSettings s(true);
  openChanged(s, path("f.xml"));
  {
    SyscallFault<&SyscallTable::chmod> refused(EPERM);
    EXPECT_FALSE(s.save(path("f.xml")));
  }
  EXPECT_NE(read("f.xml").find(">new<"), std::string::npos);
  EXPECT_EQ(modeOf("f.xml"), 0644u);
}

TEST_F(Faults, DirectoryWithoutWriteAccessIsWrittenInPlace) {
  std::filesystem::create_directory(native("ro"));
  write("ro/f.xml", kOld);
  ASSERT_EQ(chmod(native("ro/f.xml").c_str(), 0666), 0);
  ASSERT_EQ(chmod(native("ro").c_str(), 0555), 0);
  WITHOUT_PERMISSION_OVERRIDE({
    struct stat before {};
    ASSERT_EQ(stat(native("ro/f.xml").c_str(), &before), 0);
    ZelkSettings s(true);
    openChanged(s, path("ro/f.xml"));
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(s.setData("More", ("k" + std::to_string(i)).c_str(), "v"));
    EXPECT_TRUE(s.save(path("ro/f.xml")));
    struct stat after {};
    ASSERT_EQ(stat(native("ro/f.xml").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    ZelkSettings check;
    ASSERT_TRUE(check.open(path("ro/f.xml")));
    EXPECT_EQ(valueOf(check, "A", "x"), "new");
    EXPECT_EQ(sectionOf(check, "More").size(), 50u);
    // A full disk in place: the space is reserved before anything is written.
    ZelkSettings big;
    ASSERT_TRUE(big.open(path("ro/f.xml")));
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(big.setData("Huge", ("k" + std::to_string(i)).c_str(), "v"));
    const std::string held = read("ro/f.xml");
    {
      SyscallFault<&SyscallTable::fallocate> full(ENOSPC);
      EXPECT_FALSE(big.save(path("ro/f.xml")));
    }
    EXPECT_EQ(read("ro/f.xml"), held);
    // A file that the process may not write is refused, in place as well.
    ASSERT_EQ(chmod(native("ro/f.xml").c_str(), 0444), 0);
    EXPECT_FALSE(big.save(path("ro/f.xml")));
    EXPECT_EQ(read("ro/f.xml"), held);
    EXPECT_EQ(listing(native("ro")), std::vector<std::string>{"f.xml"});
  });
  chmod(native("ro").c_str(), 0755);
}

TEST_F(Faults, ReadOnlyFileIsNotReplaced) {
  write("f.xml", kOld);
  ASSERT_EQ(chmod(native("f.xml").c_str(), 0444), 0);
  WITHOUT_PERMISSION_OVERRIDE({
    ZelkSettings s;
    openChanged(s, path("f.xml"));
    EXPECT_FALSE(s.save(path("f.xml")));
    EXPECT_EQ(read("f.xml"), kOld);
  });
}

TEST_F(Faults, SymbolicLinkIsFollowed) {
  write("real.xml", kOld);
  std::filesystem::create_symlink(native("real.xml"), native("link.xml"));
  ZelkSettings s;
  openChanged(s, path("link.xml"));
  ASSERT_TRUE(s.save(path("link.xml")));
  EXPECT_TRUE(std::filesystem::is_symlink(native("link.xml")));
  EXPECT_NE(read("real.xml").find(">new<"), std::string::npos);
}

TEST_F(Faults, ReplaceFileRefusesWhatIsNoFile) {
  std::filesystem::create_directory(native("d"));
  const std::u16string d = zelk::port::pathFromUtf8(dir.drive("d"));
  errno = 0;
  EXPECT_FALSE(zelk::port::replaceFileW(d.c_str(), "x", nullptr));
  EXPECT_EQ(errno, EISDIR);
  const std::u16string missing = zelk::port::pathFromUtf8(dir.drive("no/such/file"));
  EXPECT_FALSE(zelk::port::replaceFileW(missing.c_str(), "x", nullptr));
  EXPECT_FALSE(zelk::port::replaceFileW(u"Q:\\unmapped", "x", nullptr));
  zelk::port::FileWriteMethod method = zelk::port::FileWriteMethod::kInPlace;
  const std::u16string f = zelk::port::pathFromUtf8(dir.drive("new.txt"));
  ASSERT_TRUE(zelk::port::replaceFileW(f.c_str(), "abc", &method));
  EXPECT_EQ(method, zelk::port::FileWriteMethod::kReplaced);
  EXPECT_EQ(read("new.txt"), "abc");
}

// ---- The user's unique name and the lock name ---------------------------------

TEST_F(Faults, UniqueUserNameFollowsTheMoreDataProtocol) {
  char16_t buffer[100];
  uint32_t size = 100;
  int32_t error = 0;
  ASSERT_TRUE(zelk::port::getUserNameExW(zelk::port::kNameUniqueId, buffer, &size, &error));
  const std::u16string name(buffer, size);
  EXPECT_EQ(name.front(), u'{');
  EXPECT_EQ(name.back(), u'}');
  // Too small by one (the terminator): the size needed, the buffer untouched.
  char16_t small[64];
  small[0] = u'#';
  uint32_t smallSize = size;
  EXPECT_FALSE(zelk::port::getUserNameExW(zelk::port::kNameUniqueId, small, &smallSize, &error));
  EXPECT_EQ(error, zelk::port::kErrorMoreData);
  EXPECT_EQ(smallSize, size + 1);
  EXPECT_EQ(small[0], u'#');
  uint32_t exact = size + 1;
  EXPECT_TRUE(zelk::port::getUserNameExW(zelk::port::kNameUniqueId, small, &exact, &error));
  EXPECT_EQ(std::u16string(small, exact), name);
  EXPECT_FALSE(zelk::port::getUserNameExW(2, buffer, &size, &error));
  EXPECT_EQ(error, zelk::port::kErrorInvalidParameter);
  EXPECT_FALSE(zelk::port::getUserNameExW(zelk::port::kNameUniqueId, buffer, nullptr, &error));
  // Another user id, another name.
  auto otherUser = +[]() -> uid_t { return 4242; };
  ASSERT_TRUE(zelk::port::posix::setSyscall("geteuid", reinterpret_cast<void*>(otherUser)));
  uint32_t otherSize = 100;
  const bool other = zelk::port::getUserNameExW(zelk::port::kNameUniqueId, buffer, &otherSize, &error);
  zelk::port::posix::setSyscall("geteuid", nullptr);
  ASSERT_TRUE(other);
  EXPECT_NE(std::u16string(buffer, otherSize), name);
  EXPECT_EQ(std::u16string(buffer, otherSize), u"{7a656c6b-7573-6572-0000-000000001092}");
}

TEST_F(Faults, LockNameIsUserAndBaseName) {
  std::string name;
  env.set("ZELK_PORT_UNIQUE_USER_NAME", "{user}");
  struct Case {
    const char* path;
    const char* lock;
  };
  for (const Case& c : std::vector<Case>{{"C:\\dir\\app.xml", "{user}app.xml"},
                                         {"D:/other/app.xml", "{user}app.xml"},
                                         {"app.xml", "{user}app.xml"},
                                         {"C:app.xml", "{user}app.xml"},
                                         {"C:\\dir\\", ""},
                                         {"", ""}}) {
    ASSERT_TRUE(zelk::settings::lockNameText(c.path, name));
    EXPECT_EQ(name, c.lock) << c.path;
  }
  // A name longer than the first buffer of 100 units.
  const std::string longName = "{" + std::string(150, 'u') + "}";
  env.set("ZELK_PORT_UNIQUE_USER_NAME", longName);
  ASSERT_TRUE(zelk::settings::lockNameText("C:\\a.xml", name));
  EXPECT_EQ(name, longName + "a.xml");
  // No unique name: no lock, and the store still reads and writes.
  env.set("ZELK_PORT_UNIQUE_USER_NAME", "");
  ASSERT_TRUE(zelk::settings::lockNameText("C:\\a.xml", name));
  EXPECT_EQ(name, "");
  ZelkSettings s;
  ASSERT_TRUE(s.open(path("nolock.xml")));
  ASSERT_TRUE(s.setData("A", "x", "1"));
  EXPECT_TRUE(s.save(path("nolock.xml")));
}

}  // namespace
