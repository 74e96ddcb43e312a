// The checked XML reader: what reaches TinyXML and what is refused before it.
#include <sys/stat.h>

#include <string>

#include "env_fixture.h"
#include "syscall_fault.h"
#include "xml/xml_reader.h"

using zelk::xml::ReadOutcome;
using zelk::xml::ReadStatus;

namespace {

ReadOutcome loadNative(const std::string& native, TiXmlDocument& doc) {
  std::u16string wide;
  for (char c : "C:" + native) wide += static_cast<char16_t>(c == '/' ? '\\' : c);
  return zelk::xml::loadFile(wide.c_str(), doc);
}

std::string nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) open += "<a>", close += "</a>";
  return open + close;
}

}  // namespace

TEST(XmlReader, RefusesWhatIsNotARegularFileWithoutBlocking) {
  ScratchDir dir;
  TiXmlDocument doc;
  EXPECT_EQ(loadNative(dir.native("missing.xml"), doc).status, ReadStatus::kMissing);
  // A directory (TinyXML's own LoadFile aborts on one).
  EXPECT_EQ(loadNative(dir.native(), doc).status, ReadStatus::kNotRegular);
  // A FIFO without writer: opening it must not wait for one.
  ASSERT_EQ(mkfifo(dir.native("fifo").c_str(), 0600), 0);
  EXPECT_EQ(loadNative(dir.native("fifo"), doc).status, ReadStatus::kNotRegular);
  EXPECT_EQ(loadNative("/dev/null", doc).status, ReadStatus::kNotRegular);
  EXPECT_EQ(zelk::xml::loadFile(nullptr, doc).status, ReadStatus::kMissing);
}

TEST(XmlReader, SizeLimitHasBothSides) {
  ScratchDir dir;
  // A comment fills the file up to exactly the limit, then one byte beyond.
  const std::string head = "<r/><!--", tail = "-->";
  const std::string atLimit = head + std::string(zelk::xml::kMaxFileBytes - head.size() - tail.size(), 'x') + tail;
  TiXmlDocument doc;
  EXPECT_EQ(loadNative(dir.write("limit.xml", atLimit), doc).status, ReadStatus::kOk);
  EXPECT_EQ(loadNative(dir.write("over.xml", atLimit + "\n"), doc).status, ReadStatus::kTooLarge);
  EXPECT_EQ(doc.FirstChild(), nullptr);
}

TEST(XmlReader, NestingLimitHasBothSides) {
  TiXmlDocument doc;
  EXPECT_TRUE(zelk::xml::parseText(nested(zelk::xml::kMaxDepth), doc).ok());
  const ReadOutcome deep = zelk::xml::parseText(nested(zelk::xml::kMaxDepth + 1), doc);
  EXPECT_EQ(deep.status, ReadStatus::kNotWellFormed);
  EXPECT_EQ(doc.FirstChild(), nullptr);
  // Far deeper than any stack holds: refused before TinyXML recurses.
  EXPECT_EQ(zelk::xml::parseText(nested(200000), doc).status, ReadStatus::kNotWellFormed);
  // Unclosed start tags nest as well.
  std::string unclosed;
  for (int i = 0; i < 100000; ++i) unclosed += "<a>";
  EXPECT_EQ(zelk::xml::parseText(unclosed, doc).status, ReadStatus::kNotWellFormed);
  // Empty elements, comments, CDATA and quoted ">" do not count as nesting.
  std::string flat = "<r>";
  for (int i = 0; i < 1000; ++i) flat += "<e x='/>'/><!--<a>--><![CDATA[<a>]]>";
  EXPECT_TRUE(zelk::xml::parseText(flat + "</r>", doc).ok());
}

TEST(XmlReader, RefusesBytesTinyXmlWouldMisread) {
  struct Case {
    const char* what;
    std::string text;
    int line;  // 0: do not check
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"cut two-byte sequence at the end", "<r>\xC3", 1},
      {"cut three-byte sequence at the end", "<r>x</r>\n\xE2\x82", 2},
      {"cut four-byte sequence at the end", "<r/>\xF0\x9F\x98", 1},
      {"invalid byte inside", "<r>\n\n\xFF</r>", 3},
      {"overlong form", "<r>\xC0\xAF</r>", 1},
      {"encoded surrogate", "<r>\xED\xA0\x80</r>", 1},
      {"NUL byte (TinyXML would stop there)", std::string("<r>\n</r>\0<x", 10), 2},
      {"unclosed element", "<r>\n<a>\n</r>", 0},
      {"text only", "hello", 0},
  };
  for (const Case& c : cases) {
    TiXmlDocument doc;
    const ReadOutcome outcome = zelk::xml::parseText(c.text, doc);
    EXPECT_EQ(outcome.status, ReadStatus::kNotWellFormed) << c.what;
    if (c.line != 0) EXPECT_EQ(outcome.line, c.line) << c.what;
    EXPECT_EQ(doc.FirstChild(), nullptr) << c.what;
  }
}

TEST(XmlReader, AcceptsWellFormedTextInItsEncoding) {
  TiXmlDocument doc;
  // UTF-8 with a mark and a four-byte character last in the text.
  ASSERT_TRUE(zelk::xml::parseText("\xEF\xBB\xBF<r>caf\xC3\xA9 \xF0\x9F\x98\x80</r>", doc).ok());
  EXPECT_STREQ(doc.FirstChildElement("r")->GetText(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  // A declared legacy encoding: bytes above 0x7F are single characters.
  ASSERT_TRUE(zelk::xml::parseText("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>", doc).ok());
  EXPECT_STREQ(doc.FirstChildElement("r")->GetText(), "\xE9");
  // A declared UTF-8 encoding is checked as UTF-8.
  EXPECT_FALSE(zelk::xml::parseText("<?xml version=\"1.0\" encoding=\"utf-8\"?><r>\xE9</r>", doc).ok());
  // Line ends: CR LF and a lone CR read as LF (CDATA keeps them as they come).
  ASSERT_TRUE(zelk::xml::parseText("<r><![CDATA[1\r\n2\r3\n]]></r>", doc).ok());
  EXPECT_STREQ(doc.FirstChildElement("r")->GetText(), "1\n2\n3\n");
}

TEST(XmlReader, RefusesDocumentsTinyXmlWouldReadOnlyInPart) {
  // TinyXML stops quietly at the "]>" of an internal subset and at text after
  // the root, dropping what follows; such a document is refused, not shortened.
  TiXmlDocument doc;
  const ReadOutcome subset = zelk::xml::parseText(
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<r>&x;</r>", doc);
  EXPECT_EQ(subset.status, ReadStatus::kNotWellFormed);
  EXPECT_EQ(subset.line, 1);
  EXPECT_EQ(zelk::xml::parseText("<r/>\n\njunk", doc).line, 3);
  EXPECT_EQ(doc.FirstChild(), nullptr);
  // Only the predefined entities are resolved; nothing is fetched.
  ASSERT_TRUE(zelk::xml::parseText("<!DOCTYPE r>\n<r>&amp;&lt;</r>\n", doc).ok());
  EXPECT_STREQ(doc.FirstChildElement("r")->GetText(), "&<");
}

TEST(XmlReader, SystemCallFailuresAreReported) {
  ScratchDir dir;
  const std::string file = dir.write("ok.xml", "<r/>");
  TiXmlDocument doc;
  {
    SyscallFault<&SyscallTable::open> open(EMFILE);
    EXPECT_EQ(loadNative(file, doc).status, ReadStatus::kMissing);
  }
  {
    SyscallFault<&SyscallTable::fstat> fstat(EIO);
    EXPECT_EQ(loadNative(file, doc).status, ReadStatus::kReadError);
  }
  {
    SyscallFault<&SyscallTable::read> read(EIO);
    EXPECT_EQ(loadNative(file, doc).status, ReadStatus::kReadError);
    EXPECT_EQ(doc.FirstChild(), nullptr);
  }
  EXPECT_TRUE(loadNative(file, doc).ok());
}

namespace {
int gInterruptions = 0;
ssize_t interruptedRead(int fd, void* buf, size_t count) {
  if (gInterruptions > 0) {
    --gInterruptions;
    errno = EINTR;
    return -1;
  }
  return zelk::port::posix::kRealSyscalls.read(fd, buf, count);
}
}  // namespace

TEST(XmlReader, InterruptedReadsAreRepeated) {
  ScratchDir dir;
  const std::string file = dir.write("ok.xml", "<r>whole</r>");
  gInterruptions = 3;
  ASSERT_TRUE(zelk::port::posix::setSyscall("read", reinterpret_cast<void*>(&interruptedRead)));
  TiXmlDocument doc;
  const ReadOutcome outcome = loadNative(file, doc);
  zelk::port::posix::setSyscall("read", nullptr);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(gInterruptions, 0);
  EXPECT_STREQ(doc.FirstChildElement("r")->GetText(), "whole");
}
