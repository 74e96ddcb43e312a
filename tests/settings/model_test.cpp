// The model: pending sets and removals over the values read, as getData and
// getSection see them before any save.
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace {

using Model = SettingsTest;
using Section = std::map<std::string, std::string>;

// A store that parsed A/x=1, A/y=2, ab/z=3.
void loadSample(ZelkSettings& s) {
  ASSERT_TRUE(s.parse(settingsFile("<Section Name=\"A\"><Data Key=\"x\">1</Data><Data Key=\"y\">2</Data></Section>"
                                   "<Section Name=\"ab\"><Data Key=\"z\">3</Data></Section>").c_str()));
}

TEST_F(Model, PendingChangesShowAtOnce) {
  ZelkSettings s;
  EXPECT_FALSE(s.isLoaded());
  ASSERT_TRUE(s.setData("A", "x", "1"));
  EXPECT_EQ(valueOf(s, "A", "x"), "1");
  ASSERT_TRUE(s.setData("A", "x", "2"));
  EXPECT_EQ(valueOf(s, "A", "x"), "2");
  EXPECT_EQ(sectionOf(s, "A"), (Section{{"x", "2"}}));
  // Only a loaded store saves.
  EXPECT_FALSE(s.save(path("never.xml")));
  EXPECT_FALSE(exists("never.xml"));
}

TEST_F(Model, RefusedArguments) {
  ZelkSettings s;
  loadSample(s);
  struct Case {
    const char* section;
    const char* name;
    const char* value;
  };
  const std::vector<Case> cases = {{"", "x", "1"}, {"A", "", "1"}, {"A", "x", ""}, {"A/B", "x", "1"},
                                   {"A", "x/y", "1"}, {"/", "x", "1"}, {"A", "/", "1"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(s.setData(c.section, c.name, c.value)) << c.section << " " << c.name;
    if (*c.value != '\0') {
      EXPECT_FALSE(s.removeData(c.section, c.name)) << c.section << " " << c.name;
      EXPECT_EQ(valueOf(s, c.section, c.name), "<none>");
    }
  }
  EXPECT_FALSE(s.setData(TStr::null, "x", "1"));
  EXPECT_FALSE(s.setData("A", TStr::null, "1"));
  EXPECT_FALSE(s.setData("A", "x", TStr::null));
  EXPECT_FALSE(s.removeSection(""));
  EXPECT_FALSE(s.removeSection(TStr::null));
  EXPECT_FALSE(s.removeSection("A/x"));
  // Nothing changed: the values read are all there.
  EXPECT_EQ(sectionOf(s, "A"), (Section{{"x", "1"}, {"y", "2"}}));
  std::map<TStr, TStr> out;
  out[TStr("stale")] = TStr("1");
  EXPECT_FALSE(s.getSection("", out));
  EXPECT_TRUE(out.empty());
  TStr v("stale");
  EXPECT_FALSE(s.getData("A", TStr::null, v));
  EXPECT_TRUE(v.isEmpty());
}

TEST_F(Model, RemovalsHideValues) {
  ZelkSettings s;
  loadSample(s);
  // A key only set since loading.
  ASSERT_TRUE(s.setData("A", "new", "n"));
  EXPECT_TRUE(s.removeData("A", "new"));
  EXPECT_EQ(valueOf(s, "A", "new"), "<none>");
  EXPECT_FALSE(s.removeData("A", "new"));
  // A key read from the document.
  EXPECT_TRUE(s.removeData("A", "x"));
  EXPECT_EQ(valueOf(s, "A", "x"), "<none>");
  EXPECT_EQ(sectionOf(s, "A"), (Section{{"y", "2"}}));
  EXPECT_FALSE(s.removeData("A", "missing"));
  // Setting it again brings it back.
  ASSERT_TRUE(s.setData("A", "x", "3"));
  EXPECT_EQ(valueOf(s, "A", "x"), "3");
}

TEST_F(Model, SectionsMatchWholeNames) {
  ZelkSettings s;
  loadSample(s);
  EXPECT_EQ(sectionOf(s, "b"), Section{});
  EXPECT_EQ(sectionOf(s, "a"), Section{});
  EXPECT_EQ(sectionOf(s, "ab"), (Section{{"z", "3"}}));
  EXPECT_EQ(sectionOf(s, "nothing"), Section{});
}

TEST_F(Model, RemoveSectionThenSet) {
  ZelkSettings s;
  loadSample(s);
  ASSERT_TRUE(s.setData("A", "p", "pending"));
  ASSERT_TRUE(s.removeSection("A"));
  EXPECT_EQ(sectionOf(s, "A"), Section{});
  EXPECT_EQ(valueOf(s, "A", "p"), "<none>");
  EXPECT_EQ(sectionOf(s, "ab"), (Section{{"z", "3"}}));
  ASSERT_TRUE(s.setData("A", "y", "2"));
  EXPECT_EQ(sectionOf(s, "A"), (Section{{"y", "2"}}));
  EXPECT_TRUE(s.removeSection("empty"));
}

TEST_F(Model, ParseRefusesOtherDocuments) {
  const std::vector<std::string> refused = {
      "",
      "<Other><Section Name=\"A\"><Data Key=\"x\">1</Data></Section></Other>",
      settingsFile("<!-- only a comment -->"),
      settingsFile("<Section Name=\"A\"/>"),
      settingsFile("<Section Name=\"A\"><Data Key=\"x\">1</Data>"),  // not closed
      "not xml at all",
      settingsFile("<Section Name=\"A\"><Data Key=\"x\">1</Data></Section>") + "trailing text",
  };
  for (const std::string& text : refused) {
    ZelkSettings s;
    ASSERT_TRUE(s.setData("P", "k", "v"));
    EXPECT_FALSE(s.parse(text.c_str(), true)) << text;
    EXPECT_FALSE(s.isLoaded()) << text;
    EXPECT_EQ(valueOf(s, "P", "k"), "v") << "kept: " << text;
    EXPECT_FALSE(s.parse(text.c_str())) << text;
    EXPECT_EQ(valueOf(s, "P", "k"), text.empty() ? "v" : "<none>") << "discarded: " << text;
  }
  // A root without children is an empty, loaded store.
  ZelkSettings empty;
  EXPECT_TRUE(empty.parse("<ZelkSettings/>"));
  EXPECT_TRUE(empty.isLoaded());
}

TEST_F(Model, FirstOccurrenceWins) {
  ZelkSettings s;
  ASSERT_TRUE(s.parse(settingsFile("<Section Name=\"A\"><Data Key=\"x\">first</Data><Data Key=\"x\">second</Data>"
                                   "<Data>no key</Data><Data Key=\"\">empty key</Data><Data Key=\"e\"/></Section>"
                                   "<Section Name=\"A\"><Data Key=\"x\">third</Data><Data Key=\"w\">w</Data></Section>"
                                   "<Section Name=\"a/b\"><Data Key=\"c\">slash</Data></Section>"
                                   "<Section Name=\"B\"><Data Key=\"c/d\">slash</Data></Section>")
                          .c_str()));
  EXPECT_EQ(sectionOf(s, "A"), (Section{{"x", "first"}, {"e", ""}, {"w", "w"}}));
  EXPECT_EQ(valueOf(s, "A", "e"), "");
  // Names holding "/" are not supported by the keys: not read.
  EXPECT_EQ(sectionOf(s, "b"), Section{});
  EXPECT_EQ(sectionOf(s, "B"), Section{});
}

}  // namespace
