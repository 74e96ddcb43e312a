// The file format: what save writes, byte for byte, and what open reads back.
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace {

using Format = SettingsTest;

TEST_F(Format, NewFileHoldsDeclarationRootSectionAndData) {
  ZelkSettings s;
  ASSERT_TRUE(s.open(path("new.xml")));
  EXPECT_TRUE(s.isLoaded());
  ASSERT_TRUE(s.setData("A", "x", "1"));
  ASSERT_TRUE(s.save(path("new.xml")));
  EXPECT_EQ(read("new.xml"), settingsFile("    <Section Name=\"A\">\n"
                                          "        <Data Key=\"x\">1</Data>\n"
                                          "    </Section>\n"));
}

}  // namespace
