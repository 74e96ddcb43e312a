// Opening and saving files: the merge with what other stores saved, the
// remembered path, refused and hostile files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace {

using File = SettingsTest;
using Section = std::map<std::string, std::string>;

const std::string kOneValue = settingsFile("    <Section Name=\"A\">\n        <Data Key=\"x\">1</Data>\n    </Section>\n");

TEST_F(File, TwoStoresMergeTheirKeys) {
  write("f.xml", kOneValue);
  ZelkSettings first, second;
  ASSERT_TRUE(first.open(path("f.xml")));
  ASSERT_TRUE(second.open(path("f.xml")));
  ASSERT_TRUE(first.setData("A", "one", "1"));
  ASSERT_TRUE(second.setData("B", "two", "2"));
  ASSERT_TRUE(second.removeData("A", "x"));
  ASSERT_TRUE(first.save(path("f.xml")));
  ASSERT_TRUE(second.save(path("f.xml")));
  ZelkSettings check;
  ASSERT_TRUE(check.open(path("f.xml")));
  EXPECT_EQ(sectionOf(check, "A"), (Section{{"one", "1"}}));
  EXPECT_EQ(sectionOf(check, "B"), (Section{{"two", "2"}}));
  // A second save applies the same changes again and changes nothing.
  const std::string saved = read("f.xml");
  ASSERT_TRUE(second.save(path("f.xml")));
  EXPECT_EQ(read("f.xml"), saved);
}

TEST_F(File, RemovingEverythingWritesNothing) {
  write("f.xml", kOneValue);
  ZelkSettings s;
  ASSERT_TRUE(s.open(path("f.xml")));
  ASSERT_TRUE(s.removeData("A", "x"));
  EXPECT_FALSE(s.save(path("f.xml")));
  EXPECT_EQ(read("f.xml"), kOneValue);
  // A section emptied among others is removed from the file.
  ASSERT_TRUE(s.setData("B", "y", "2"));
  ASSERT_TRUE(s.save(path("f.xml")));
  EXPECT_EQ(read("f.xml"), settingsFile("    <Section Name=\"B\">\n        <Data Key=\"y\">2</Data>\n    </Section>\n"));
}

TEST_F(File, RootWithOnlyACommentIsNotLoaded) {
  write("f.xml", settingsFile("<!-- nothing -->"));
  ZelkSettings s;
  EXPECT_FALSE(s.open(path("f.xml")));
  EXPECT_FALSE(s.isLoaded());
  EXPECT_FALSE(s.save(path("f.xml")));
}

TEST_F(File, KeepFlagKeepsPendingChangesAndPath) {
  write("f.xml", kOneValue);
  ZelkSettings s;
  ASSERT_TRUE(s.open(path("f.xml")));
  ASSERT_TRUE(s.setData("A", "p", "pending"));
  ASSERT_TRUE(s.open(path("f.xml"), true));
  EXPECT_EQ(valueOf(s, "A", "p"), "pending");
  EXPECT_EQ(valueOf(s, "A", "x"), "1");
  ASSERT_TRUE(s.open(path("f.xml")));
  EXPECT_EQ(valueOf(s, "A", "p"), "<none>");
  // With keep and no remembered path a missing file starts a document but
  // reports false.
  ZelkSettings fresh;
  EXPECT_FALSE(fresh.open(path("missing.xml"), true));
  EXPECT_TRUE(fresh.isLoaded());
  EXPECT_FALSE(fresh.open(TPath("")));
}

TEST_F(File, SaveToAnotherPathMergesTheRememberedFile) {
  write("first.xml", kOneValue);
  ZelkSettings s;
  ASSERT_TRUE(s.open(path("first.xml")));
  ASSERT_TRUE(s.setData("A", "y", "2"));
  ASSERT_TRUE(s.save(path("copy.xml")));
  EXPECT_EQ(read("first.xml"), kOneValue);
  // Another store changes the first file; the next save to the copy re-reads
  // the first file, not the copy.
  ZelkSettings other;
  ASSERT_TRUE(other.open(path("first.xml")));
  ASSERT_TRUE(other.setData("A", "z", "3"));
  ASSERT_TRUE(other.save(path("first.xml")));
  ASSERT_TRUE(s.save(path("copy.xml")));
  ZelkSettings check;
  ASSERT_TRUE(check.open(path("copy.xml")));
  EXPECT_EQ(sectionOf(check, "A"), (Section{{"x", "1"}, {"y", "2"}, {"z", "3"}}));
}

TEST_F(File, RememberedFileDeletedGivesOnlyThePendingSets) {
  write("f.xml", kOneValue);
  ZelkSettings s;
  ASSERT_TRUE(s.open(path("f.xml")));
  ASSERT_TRUE(s.setData("B", "y", "2"));
  std::filesystem::remove(native("f.xml"));
  ASSERT_TRUE(s.save(path("f.xml")));
  EXPECT_EQ(read("f.xml"), settingsFile("    <Section Name=\"B\">\n        <Data Key=\"y\">2</Data>\n    </Section>\n"));
}

TEST_F(File, RememberedFileBecameMalformed) {
  write("f.xml", kOneValue);
  ZelkSettings s;
  ASSERT_TRUE(s.open(path("f.xml")));
  ASSERT_TRUE(s.setData("B", "y", "2"));
  write("f.xml", "<ZelkSettings>");
  EXPECT_FALSE(s.save(path("f.xml")));
  EXPECT_EQ(read("f.xml"), "<ZelkSettings>");
}

TEST_F(File, MissingDirectoriesAreMade) {
  ZelkSettings s;
  ASSERT_TRUE(s.open(path("a/b/c.xml")));
  ASSERT_TRUE(s.setData("A", "x", "1"));
  ASSERT_TRUE(s.save(path("a/b/c.xml")));
  EXPECT_TRUE(exists("a/b/c.xml"));
  // A directory that cannot be made: a file stands where it would be.
  write("plain", "x");
  ZelkSettings t;
  ASSERT_TRUE(t.open(path("plain/sub/c.xml")));
  ASSERT_TRUE(t.setData("A", "x", "1"));
  EXPECT_FALSE(t.save(path("plain/sub/c.xml")));
  EXPECT_FALSE(t.save(TPath("")));
}

// The caches filled on reading answer as walking the document would, also
// where a name or a key appears twice: removing the first finds the next.
TEST_F(File, RepeatedSectionsAndKeys) {
  const std::string b = "    <Section Name=\"B\">\n        <Data Key=\"b\">1</Data>\n    </Section>\n";
  ZelkSettings s;
  ASSERT_TRUE(s.parse(settingsFile("<Section Name=\"A\"><Data Key=\"x\">1</Data><Data Key=\"x\">dup</Data></Section>"
                                   "<Section Name=\"A\"><Data Key=\"y\">2</Data></Section>" + b)
                          .c_str()));
  EXPECT_EQ(sectionOf(s, "A"), (Section{{"x", "1"}, {"y", "2"}}));
  ASSERT_TRUE(s.removeData("A", "x"));
  ASSERT_TRUE(s.removeData("A", "y"));
  ASSERT_TRUE(s.setData("A", "z", "3"));
  // Without a remembered file each save applies the changes to the document in
  // memory: the first removes the first x (y is looked for in the first A only),
  // the second the next x.
  ASSERT_TRUE(s.save(path("r.xml")));
  const std::string secondA = "    <Section Name=\"A\">\n        <Data Key=\"y\">2</Data>\n    </Section>\n";
  EXPECT_EQ(read("r.xml"), settingsFile("    <Section Name=\"A\">\n        <Data Key=\"x\">dup</Data>\n"
                                        "        <Data Key=\"z\">3</Data>\n    </Section>\n" + secondA + b));
  ASSERT_TRUE(s.save(path("r.xml")));
  EXPECT_EQ(read("r.xml"), settingsFile("    <Section Name=\"A\">\n        <Data Key=\"z\">3</Data>\n    </Section>\n" +
                                        secondA + b));
  // When the first A is gone, the next A is the section of its name.
  ZelkSettings t;
  ASSERT_TRUE(t.open(path("r.xml")));
  ASSERT_TRUE(t.removeData("A", "z"));
  ASSERT_TRUE(t.save(path("r.xml")));
  EXPECT_EQ(read("r.xml"), settingsFile(secondA + b));
  ZelkSettings u;
  ASSERT_TRUE(u.parse(settingsFile("<Section Name=\"A\"><Data Key=\"x\">1</Data></Section>"
                                   "<Section Name=\"A\"><Data Key=\"y\">2</Data></Section>" + b)
                          .c_str()));
  ASSERT_TRUE(u.removeData("A", "x"));
  ASSERT_TRUE(u.save(path("u.xml")));
  ASSERT_TRUE(u.setData("A", "n", "new"));
  ASSERT_TRUE(u.save(path("u.xml")));
  EXPECT_EQ(read("u.xml"), settingsFile("    <Section Name=\"A\">\n        <Data Key=\"y\">2</Data>\n"
                                        "        <Data Key=\"n\">new</Data>\n    </Section>\n" + b));
}

// Files that open refuses without crashing, hanging or leaking; the store is
// left not loaded, and a following save writes nothing.
TEST_F(File, HostileFilesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string& native)> make;
  };
  const std::vector<Case> cases = {
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a 100 MB file",
       [](const std::string& p) {
         const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(ftruncate(fd, 100 << 20), 0);
         ::close(fd);
       }},
      {"100,000 nested elements",
       [](const std::string& p) {
         std::string text = "<ZelkSettings>";
         for (int i = 0; i < 100000; ++i) text += "<e>";
         for (int i = 0; i < 100000; ++i) text += "</e>";
         std::ofstream(p, std::ios::binary) << text << "</ZelkSettings>";
       }},
      {"a lone UTF-8 lead byte at the end",
       [](const std::string& p) { std::ofstream(p, std::ios::binary) << kOneValue << "\xC3"; }},
      {"a lead byte at the end of a value",
       [](const std::string& p) {
         std::ofstream(p, std::ios::binary) << "<ZelkSettings><Section Name=\"A\"><Data Key=\"x\">\xE2\x82";
       }},
      {"a NUL byte", [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string("<ZelkSettings>\0", 15); }},
      {"ill-formed UTF-8", [](const std::string& p) { std::ofstream(p, std::ios::binary) << "<ZelkSettings a=\"\xC0\xAF\"/>"; }},
      {"an empty file", [](const std::string& p) { std::ofstream(p, std::ios::binary); }},
      {"text after the root", [](const std::string& p) { std::ofstream(p, std::ios::binary) << kOneValue << "junk"; }},
      {"a DOCTYPE with an internal subset",
       [](const std::string& p) {
         std::ofstream(p, std::ios::binary) << "<!DOCTYPE z [<!ENTITY e SYSTEM \"/etc/passwd\">]><ZelkSettings/>";
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "hostile" + std::to_string(n++);
    c.make(native(name));
    ZelkSettings s;
    ASSERT_TRUE(s.setData("A", "x", "1"));
    EXPECT_FALSE(s.open(path(name))) << c.what;
    EXPECT_FALSE(s.isLoaded()) << c.what;
    EXPECT_FALSE(s.save(path(name))) << c.what;
    EXPECT_EQ(valueOf(s, "A", "x"), "<none>") << c.what;
  }
}

TEST_F(File, NestingUpToTheLimitIsRead) {
  std::string text = "<ZelkSettings><Section Name=\"A\"><Data Key=\"x\">1</Data></Section><d>";
  for (int i = 0; i < 250; ++i) text += "<e>";
  for (int i = 0; i < 250; ++i) text += "</e>";
  write("deep.xml", text + "</d></ZelkSettings>");
  ZelkSettings s;
  EXPECT_TRUE(s.open(path("deep.xml")));
  EXPECT_EQ(valueOf(s, "A", "x"), "1");
}

}  // namespace
