// The settings store with each allocation failing: every member either does
// its whole work or reports false, a save either writes the whole merged file
// or leaves the old one, and nothing leaks.
#include <zelkutil/ZelkSettings.h>

#include <glob.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../environment/env_fixture.h"
#include "environment/text_bridge.h"
#include "oom.h"

using zelk::environment::textOf;

namespace {

const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<ZelkSettings>\n"
    "    <Section Name=\"A\">\n        <Data Key=\"x\">1</Data>\n        <Data Key=\"y\">2</Data>\n"
    "    </Section>\n</ZelkSettings>\n";

class SettingsOom : public testing::Test {
 protected:
  void SetUp() override {
    mPrefix = "zelksettingsoom." + std::to_string(getpid());
    env.set("ZELK_PORT_MUTEX_PREFIX", mPrefix);
    env.unset("ZELK_PORT_UNIQUE_USER_NAME");
    OomPause pause;
    file = TPath(dir.drive("s.xml").c_str());
    other = TPath(dir.drive("sub\\t.xml").c_str());
  }
  void TearDown() override {
    glob_t found{};
    if (glob(("/dev/shm/" + mPrefix + ".*").c_str(), 0, nullptr, &found) == 0) {
      for (size_t i = 0; i < found.gl_pathc; ++i) unlink(found.gl_pathv[i]);
    }
    globfree(&found);
    OomPause pause;
    file = TPath();
    other = TPath();
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir.native(name), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  ScopedEnv env;
  ScratchDir dir;
  TPath file, other;

 private:
  std::string mPrefix;
};

TStr text(const char* t) {
  OomPause pause;
  return TStr(t);
}

TEST_F(SettingsOom, ParseAndTheAccessOperations) {
  const TStr document = text(kDocument), a = text("A"), x = text("x"), y = text("y"), z = text("z"),
             three = text("3");
  everyAllocationFails([&](const Oom& oom) {
    ZelkSettings s;
    const bool parsed = s.parse(document);
    if (!parsed) {
      EXPECT_TRUE(oom.hit()) << oom;
      EXPECT_FALSE(s.isLoaded());
      return;
    }
    EXPECT_TRUE(s.isLoaded());
    const bool set = s.setData(a, z, three);
    const bool removed = s.removeData(a, y);
    if (!set || !removed) {
      EXPECT_TRUE(oom.hit()) << oom;
      return;
    }
    TStr value;
    if (s.getData(a, x, value)) {
      EXPECT_EQ(textOf(value), "1") << oom;
    } else {
      EXPECT_TRUE(oom.hit()) << oom;
      EXPECT_TRUE(value.isEmpty()) << oom;
    }
    std::map<TStr, TStr> section;
    if (s.getSection(a, section)) {
      ASSERT_EQ(section.size(), 2u) << oom;
      EXPECT_EQ(textOf(section.begin()->second), "1") << oom;
      EXPECT_EQ(textOf(section.rbegin()->second), "3") << oom;
    } else {
      EXPECT_TRUE(oom.hit()) << oom;
      EXPECT_TRUE(section.empty()) << oom;
    }
    EXPECT_TRUE(s.removeSection(a) || oom.hit()) << oom;
  });
}

TEST_F(SettingsOom, OpenIsWholeOrFalse) {
  dir.write("s.xml", kDocument);
  const TStr a = text("A"), y = text("y");
  everyAllocationFails([&](const Oom& oom) {
    ZelkSettings s;
    if (!s.open(file)) {
      EXPECT_TRUE(oom.hit()) << oom;
      EXPECT_FALSE(s.isLoaded());
      return;
    }
    TStr value;
    if (s.getData(a, y, value)) {
      EXPECT_EQ(textOf(value), "2") << oom;
    } else {
      EXPECT_TRUE(oom.hit()) << oom;
    }
  });
}

TEST_F(SettingsOom, SaveWritesTheWholeFileOrLeavesTheOld) {
  dir.write("s.xml", kDocument);
  const TStr b = text("B"), k = text("k"), v = text("v");
  std::string want;
  {
    OomPause pause;
    ZelkSettings s;
    ASSERT_TRUE(s.open(file));
    ASSERT_TRUE(s.setData(b, k, v));
    ASSERT_TRUE(s.save(other));
    want = read("sub/t.xml");
    std::remove(dir.native("sub/t.xml").c_str());
    rmdir(dir.native("sub").c_str());
  }
  everyAllocationFails([&](const Oom& oom) {
    ZelkSettings s(true);
    {
      OomPause pause;
      ASSERT_TRUE(s.open(file));
      ASSERT_TRUE(s.setData(b, k, v));
    }
    if (s.save(other)) {
      EXPECT_EQ(read("sub/t.xml"), want) << oom;
    } else {
      EXPECT_TRUE(oom.hit()) << oom;
      EXPECT_EQ(read("sub/t.xml"), "") << oom;
    }
    EXPECT_EQ(read("s.xml"), kDocument) << oom;
    OomPause pause;
    std::remove(dir.native("sub/t.xml").c_str());
  });
}

TEST_F(SettingsOom, ConstructionAndDestruction) {
  everyAllocationFails([&](const Oom& oom) {
    ZelkSettings plain;
    ZelkSettings shared(true);
    EXPECT_FALSE(plain.isLoaded());
    EXPECT_FALSE(shared.isLoaded());
  });
}

}  // namespace
