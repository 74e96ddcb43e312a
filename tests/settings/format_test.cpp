// The file format: what save writes, byte for byte, and what open reads back.
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace {

using Format = SettingsTest;

const std::string kSectionA = "    <Section Name=\"A\">\n";
const std::string kEnd = "    </Section>\n";

TEST_F(Format, NewFileHoldsDeclarationRootSectionAndData) {
  ZelkSettings s;
  ASSERT_TRUE(s.open(path("new.xml")));
  EXPECT_TRUE(s.isLoaded());
  ASSERT_TRUE(s.setData("A", "x", "1"));
  ASSERT_TRUE(s.save(path("new.xml")));
  EXPECT_EQ(read("new.xml"), settingsFile(kSectionA + "        <Data Key=\"x\">1</Data>\n" + kEnd));
}

// Opens the file, sets A/x to "2" and saves it there.
testing::AssertionResult setXAndSave(const TPath& file) {
  ZelkSettings s;
  if (!s.open(file)) return testing::AssertionFailure() << "open failed";
  if (!s.setData("A", "x", "2")) return testing::AssertionFailure() << "setData failed";
  if (!s.save(file)) return testing::AssertionFailure() << "save failed";
  return testing::AssertionSuccess();
}

// A file as written by hand, one setData of A/x, and the file after the save.
struct Rewrite {
  const char* what;
  std::string before;
  std::string after;
};

TEST_F(Format, SaveWritesTheDocumentBackAsTinyXmlPrintsIt) {
  const std::string x2 = "        <Data Key=\"x\">2</Data>\n";
  const std::vector<Rewrite> cases = {
      {"no declaration: one is inserted",
       "<ZelkSettings><Section Name=\"A\"><Data Key=\"x\">1</Data></Section></ZelkSettings>",
       settingsFile(kSectionA + x2 + kEnd)},
      {"byte-order mark read, not written",
       "\xEF\xBB\xBF" + settingsFile(kSectionA + "<Data Key=\"x\">1</Data>" + kEnd),
       settingsFile(kSectionA + x2 + kEnd)},
      {"CR LF line ends",
       kDecl.substr(0, kDecl.size() - 1) + "\r\n<ZelkSettings>\r\n<Section Name=\"A\"><Data Key=\"x\">1</Data>\r\n</Section></ZelkSettings>\r\n",
       settingsFile(kSectionA + x2 + kEnd)},
      {"comments, unknown elements and attributes stay where they were",
       settingsFile("<!-- top -->\n<Other a=\"1\"><Inner/></Other>\n<Section Name=\"A\" Extra=\"e\">"
                    "<!--c--><Data Key=\"y\">keep</Data><Data Key=\"x\">1</Data><Data>nokey</Data></Section>"),
       settingsFile("    <!-- top -->\n    <Other a=\"1\">\n        <Inner />\n    </Other>\n"
                    "    <Section Name=\"A\" Extra=\"e\">\n        <!--c-->\n"
                    "        <Data Key=\"y\">keep</Data>\n" + x2 +
                    "        <Data>nokey</Data>\n" + kEnd)},
      {"an empty Data element gets the text; empty elements print as empty tags",
       settingsFile(kSectionA + "<Data Key=\"x\"></Data><Data Key=\"e\"/>" + kEnd),
       settingsFile(kSectionA + x2 + "        <Data Key=\"e\" />\n" + kEnd)},
      {"a CDATA value is replaced by text",
       settingsFile(kSectionA + "<Data Key=\"x\"><![CDATA[<1>]]></Data>" + kEnd),
       settingsFile(kSectionA + x2 + kEnd)},
      {"white space in text is condensed",
       settingsFile(kSectionA + "<Data Key=\"w\">  a \n\t b  </Data><Data Key=\"x\">1</Data>" + kEnd),
       settingsFile(kSectionA + "        <Data Key=\"w\">a b</Data>\n" + x2 + kEnd)},
      {"a second Data of the same key is left alone",
       settingsFile(kSectionA + "<Data Key=\"x\">1</Data><Data Key=\"x\">other</Data>" + kEnd),
       settingsFile(kSectionA + x2 + "        <Data Key=\"x\">other</Data>\n" + kEnd)},
      {"CDATA and text beside elements elsewhere are written back as Print writes them",
       settingsFile("<Other>before<b/>after</Other><Cd><![CDATA[ raw <x> ]]></Cd>" + kSectionA +
                    "<Data Key=\"x\">1</Data>" + kEnd),
       settingsFile("    <Other>before\n        <b />after\n    </Other>\n"
                    "    <Cd>\n        <![CDATA[ raw <x> ]]>\n</Cd>\n" + kSectionA + x2 + kEnd)},
      {"a Data element with an element inside is not written",
       settingsFile(kSectionA + "<Data Key=\"x\"><b/></Data>" + kEnd),
       settingsFile(kSectionA + "        <Data Key=\"x\">\n            <b />\n        </Data>\n" + kEnd)},
      {"a section without Name is skipped; the value goes to a new section",
       settingsFile("<Section><Data Key=\"x\">1</Data></Section><Section Name=\"B\"><Data Key=\"b\">1</Data></Section>"),
       settingsFile("    <Section>\n        <Data Key=\"x\">1</Data>\n    </Section>\n"
                    "    <Section Name=\"B\">\n        <Data Key=\"b\">1</Data>\n    </Section>\n" +
                    kSectionA + x2 + kEnd)},
  };
  for (const Rewrite& c : cases) {
    write("f.xml", c.before);
    EXPECT_TRUE(setXAndSave(path("f.xml"))) << c.what;
    EXPECT_EQ(read("f.xml"), c.after) << c.what;
  }
}

// Values (and names) whose text TinyXML's printer would change or break.
TEST_F(Format, EveryValueReadsBackAsItWasSet) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"&#x41;", ""},   // an unpatched printer writes it raw: it would read back as "A"
      {"&#x", ""},      // without ";" an unpatched printer passes it through raw
      {"&#x<b>;", ""},  // an unpatched printer would write a raw "<" into the file
      {"a&#x41;&#x42;b", ""},
      {"&#X41;", "&amp;#X41;"},
      {"&#65;", "&amp;#65;"},
      {"&amp; <>\"'", "&amp;amp; &lt;&gt;&quot;&apos;"},
      {"a\tb\nc\rd", "a&#x09;b&#x0A;c&#x0D;d"},  // control characters are references
      {"a \n b", "a &#x0A; b"},
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
  };
  for (const auto& [value, printed] : cases) {
    {
      ZelkSettings s;
      ASSERT_TRUE(s.open(path("v.xml")));
      ASSERT_TRUE(s.setData("S&#x41;", "k&#x41;", value.c_str()));
      ASSERT_TRUE(s.save(path("v.xml"))) << value;
    }
    // Where the printing is known, the bytes are TinyXML's.
    if (!printed.empty())
      EXPECT_NE(read("v.xml").find(">" + printed + "</Data>"), std::string::npos) << value << "\n"
                                                                                << read("v.xml");
    ZelkSettings again;
    ASSERT_TRUE(again.open(path("v.xml"))) << value;
    EXPECT_EQ(valueOf(again, "S&#x41;", "k&#x41;"), value);
    // A second save of the document read back changes nothing.
    const std::string first = read("v.xml");
    ASSERT_TRUE(again.setData("Other", "k", "1"));
    ASSERT_TRUE(again.save(path("v.xml")));
    ZelkSettings third;
    ASSERT_TRUE(third.open(path("v.xml")));
    EXPECT_EQ(valueOf(third, "S&#x41;", "k&#x41;"), value);
    ASSERT_TRUE(exists("v.xml"));
    std::remove(native("v.xml").c_str());
  }
}

TEST_F(Format, WhiteSpaceIsCondensedOnTheWayThrough) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a  b", "a b"}, {"  ", ""}, {" lead", "lead"}, {"trail ", "trail"}};
  for (const auto& [value, back] : cases) {
    ZelkSettings s;
    ASSERT_TRUE(s.open(path("w.xml")));
    ASSERT_TRUE(s.setData("A", "x", value.c_str()));
    ASSERT_TRUE(s.save(path("w.xml")));
    ZelkSettings again;
    ASSERT_TRUE(again.open(path("w.xml"))) << '"' << value << '"';
    EXPECT_EQ(valueOf(again, "A", "x"), back) << '"' << value << '"';
  }
}


// Declarations whose values TinyXML's printer would write unescaped: each is
// written escaped (as `after`, where not empty), reads back, and a second save
// writes the same bytes.
TEST_F(Format, EveryDeclarationReadsBackAfterASave) {
  const std::string body = "<ZelkSettings><Section Name=\"A\"><Data Key=\"x\">1</Data></Section></ZelkSettings>";
  const std::string rest = "<ZelkSettings>\n" + kSectionA + "        <Data Key=\"x\">2</Data>\n" + kEnd +
                           "</ZelkSettings>\n";
  const std::vector<Rewrite> cases = {
      {"a quote in the version", "<?xml version='1\"0'?>" + body, "<?xml version=\"1&quot;0\" ?>\n" + rest},
      {"a quote and '>' in standalone",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone='a\">b'?>" + body,
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"a&quot;&gt;b\" ?>\n" + rest},
      {"'<' and '&' read from references", "<?xml version=\"&lt;1&amp;\"?>" + body,
       "<?xml version=\"&lt;1&amp;\" ?>\n" + rest},
      // Some printers escape this ampersand themselves: the bytes are not fixed.
      {"a reference's text in the version", "<?xml version=\"1&amp;#x41;\"?>" + body, ""},
      {"a quote in a legacy encoding, with a byte of it in a value",
       "<?xml version=\"1.0\" encoding='latin\"1'?><ZelkSettings><Section Name=\"A\">"
       "<Data Key=\"x\">1</Data><Data Key=\"l\">\xE4</Data></Section></ZelkSettings>",
       "<?xml version=\"1.0\" encoding=\"latin&quot;1\" ?>\n<ZelkSettings>\n" + kSectionA +
           "        <Data Key=\"x\">2</Data>\n        <Data Key=\"l\">\xE4</Data>\n" + kEnd + "</ZelkSettings>\n"},
      {"an ordinary other declaration keeps TinyXML's bytes",
       "<?xml version=\"1.1\" encoding=\"ISO-8859-1\"?>" + body,
       "<?xml version=\"1.1\" encoding=\"ISO-8859-1\" ?>\n" + rest},
  };
  for (const Rewrite& c : cases) {
    write("d.xml", c.before);
    ASSERT_TRUE(setXAndSave(path("d.xml"))) << c.what;
    if (!c.after.empty()) EXPECT_EQ(read("d.xml"), c.after) << c.what;
    const std::string first = read("d.xml");
    EXPECT_EQ(first.find("1&#x41;"), std::string::npos) << c.what << "\n" << first;
    ZelkSettings again;
    ASSERT_TRUE(again.open(path("d.xml"))) << c.what;
    EXPECT_EQ(valueOf(again, "A", "x"), "2") << c.what;
    ASSERT_TRUE(setXAndSave(path("d.xml"))) << c.what;
    EXPECT_EQ(read("d.xml"), first) << c.what;
  }
}

}  // namespace
