// The port services of the product environment on their own: the registry
// file, the shell folders, the wide environment calls, locales and the code
// page conversion.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "env_fixture.h"
#include "platform/port_env.h"
#include "platform/port_locale.h"
#include "platform/port_registry.h"
#include "platform/port_shell.h"
#include "syscall_fault.h"

using namespace zelk::port;

namespace {

class RegistryTest : public testing::Test {
 protected:
  void SetUp() override { clearEnvironmentVariables(env); }
  // Opens `key` in a registry file holding `bytes`; null when that fails.
  RegKey open(const std::string& bytes, const char16_t* key = u"Software\\Test") {
    env.set("ZELK_PORT_REGISTRY", dir.write("r.reg", bytes));
    RegKey k = nullptr;
    return regOpenKeyExW(registryLocalMachine(), key, 0, kKeyRead, &k) == kErrorSuccess ? k : nullptr;
  }
  // The value's type and data; false when the query fails.
  static bool query(RegKey key, const char16_t* name, uint32_t& type, std::string& data) {
    uint32_t bytes = 0;
    if (regQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != kErrorSuccess) return false;
    data.assign(bytes, '\0');
    return regQueryValueExW(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(data.data()),
                            &bytes) == kErrorSuccess;
  }
  ScopedEnv env;
  ScratchDir dir;
};

std::string sz(const std::u16string& text) {
  std::string out;
  for (char16_t u : text) out += static_cast<char>(u & 0xFF), out += static_cast<char>(u >> 8);
  return out + std::string(2, '\0');
}

}  // namespace

TEST_F(RegistryTest, ValueTypesEscapesAndContinuations) {
  RegKey key = open(
      "Windows Registry Editor Version 5.00\n\n"
      "; a comment\n"
      "[hkey_local_machine\\SOFTWARE\\TEST]\n"
      "@=\"default\"\n"
      "\"Quoted\"=\"a \\\"b\\\" c:\\\\d\"\n"
      "\"Unicode\"=\"caf\xC3\xA9\"\n"
      "\"Number\"=dword:0000002a\n"
      "\"Bytes\"=hex:01,02,\\\n  03,ff\n"
      "\"a=b\"=hex(7):41,00,\\\n  00,00\n"
      "\"Expand\"=hex(2):41,00,00,00\n"
      "\"Empty\"=hex:\n"
      "\"Twice\"=\"first\"\n"
      "\"twice\"=\"second\"\n"
      "\"Gone\"=-\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n"
      "\"Ignored\"=\"x\"\n");
  ASSERT_NE(key, nullptr);
  const struct {
    const char16_t* name;
    uint32_t type;
    std::string data;
  } cases[] = {
      {nullptr, kRegSz, sz(u"default")},
      {u"", kRegSz, sz(u"default")},
      {u"quoted", kRegSz, sz(u"a \"b\" c:\\d")},
      {u"Unicode", kRegSz, sz(u"caf\u00e9")},
      {u"Number", kRegDword, std::string("\x2a\0\0\0", 4)},
      {u"Bytes", kRegBinary, "\x01\x02\x03\xff"},
      {u"A=B", 7, std::string("A\0\0\0", 4)},
      {u"Expand", kRegExpandSz, std::string("A\0\0\0", 4)},
      {u"Empty", kRegBinary, ""},
      {u"Twice", kRegSz, sz(u"second")},
  };
  for (const auto& c : cases) {
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(query(key, c.name, type, data)) << (c.name ? "named" : "default");
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
  uint32_t type;
  std::string data;
  EXPECT_FALSE(query(key, u"Gone", type, data));
  EXPECT_FALSE(query(key, u"Missing", type, data));
  // The size protocol: too small a buffer is kErrorMoreData with the size.
  uint8_t small[4];
  uint32_t bytes = sizeof small;
  EXPECT_EQ(regQueryValueExW(key, u"Quoted", nullptr, nullptr, small, &bytes), kErrorMoreData);
  EXPECT_EQ(bytes, sz(u"a \"b\" c:\\d").size());
  EXPECT_EQ(regQueryValueExW(key, u"Quoted", nullptr, nullptr, small, nullptr), kErrorInvalidParameter);
  EXPECT_EQ(regQueryValueExW(nullptr, u"Quoted", nullptr, nullptr, nullptr, &bytes), kErrorInvalidHandle);
  EXPECT_EQ(regCloseKey(key), kErrorSuccess);
  // The deleted key's section defines nothing.
  EXPECT_EQ(open("REGEDIT4\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"I\"=\"x\"\n", u"SOFTWARE\\Other"), nullptr);
}

TEST_F(RegistryTest, MalformedFilesOpenNothing) {
  const std::string head = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Test]\n";
  const std::pair<const char*, std::string> cases[] = {
      {"no header", "[HKEY_LOCAL_MACHINE\\Software\\Test]\n"},
      {"another header", "REGEDIT5\n[HKEY_LOCAL_MACHINE\\Software\\Test]\n"},
      {"empty file", ""},
      {"unterminated string", head + "\"A\"=\"x\n"},
      {"unknown escape", head + "\"A\"=\"\\n\"\n"},
      {"text after the string", head + "\"A\"=\"x\" y\n"},
      {"short dword", head + "\"A\"=dword:1\n"},
      {"bad hex", head + "\"A\"=hex:0g\n"},
      {"continuation running off the end", head + "\"A\"=hex:01,\\"},
      {"value before any key", "REGEDIT4\n\"A\"=\"x\"\n"},
      {"unclosed key", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Test\n"},
      {"invalid UTF-8", head + "\"A\"=\"\xFF\"\n"},
      {"odd UTF-16 size", "\xFF\xFER\0E\0G\0"},
      {"NUL byte", head + std::string("\"A\"=\"\0\"\n", 8)},
  };
  for (const auto& [what, bytes] : cases) EXPECT_EQ(open(bytes), nullptr) << what;
  // The same file without the fault opens.
  RegKey key = open(head + "\"A\"=hex:01,\\\n 02\n");
  ASSERT_NE(key, nullptr);
  regCloseKey(key);
}

TEST_F(RegistryTest, OpeningNeedsTheVariableTheFileAndTheKey) {
  RegKey key = reinterpret_cast<RegKey>(1);
  EXPECT_EQ(regOpenKeyExW(registryLocalMachine(), u"Software\\Test", 0, kKeyRead, &key), kErrorFileNotFound);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(open("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Test]\n", u"Software\\Other"), nullptr);
  env.set("ZELK_PORT_REGISTRY", dir.native());  // a directory
  EXPECT_EQ(regOpenKeyExW(registryLocalMachine(), u"Software", 0, kKeyRead, &key), kErrorFileNotFound);
  EXPECT_EQ(regOpenKeyExW(registryLocalMachine(), nullptr, 0, kKeyRead, &key), kErrorInvalidParameter);
  EXPECT_EQ(regOpenKeyExW(nullptr, u"Software", 0, kKeyRead, &key), kErrorFileNotFound);
  EXPECT_EQ(regCloseKey(nullptr), kErrorInvalidHandle);
  // A failing read of the file fails the open.
  dir.write("ok.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Test]\n");
  env.set("ZELK_PORT_REGISTRY", dir.native("ok.reg"));
  SyscallFault<&SyscallTable::read> failing(EIO);
  EXPECT_EQ(regOpenKeyExW(registryLocalMachine(), u"Software\\Test", 0, kKeyRead, &key), kErrorFileNotFound);
}

TEST(ShellFolders, DriveFormAndBounds) {
  ScopedEnv env;
  clearEnvironmentVariables(env);
  char16_t path[kMaxPath];
  env.set("ZELK_PORT_COMMON_FILES", "/srv/common/");
  ASSERT_EQ(shGetFolderPathW(nullptr, kCsidlProgramFilesCommon, nullptr, kShgfpTypeDefault, path), kSOk);
  EXPECT_EQ(std::u16string(path), u"C:\\srv\\common");
  // The longest folder that fits MAX_PATH with its terminator, and one more.
  const std::string fits = "/" + std::string(kMaxPath - 4, 'a');
  env.set("ZELK_PORT_COMMON_FILES", fits);
  EXPECT_EQ(shGetFolderPathW(nullptr, kCsidlProgramFilesCommon, nullptr, kShgfpTypeDefault, path), kSOk);
  env.set("ZELK_PORT_COMMON_FILES", fits + "a");
  EXPECT_EQ(shGetFolderPathW(nullptr, kCsidlProgramFilesCommon, nullptr, kShgfpTypeDefault, path), kEFail);
  EXPECT_EQ(path[0], 0);
  env.set("ZELK_PORT_COMMON_FILES", "relative");
  EXPECT_LT(shGetFolderPathW(nullptr, kCsidlProgramFilesCommon, nullptr, kShgfpTypeDefault, path), 0);
  EXPECT_EQ(shGetFolderPathW(nullptr, 0x7777, nullptr, kShgfpTypeDefault, path), kEInvalidArg);
  EXPECT_EQ(shGetFolderPathW(nullptr, kCsidlCommonAppData, nullptr, kShgfpTypeDefault, nullptr), kEInvalidArg);
  // The known-folder call hands out a block for CoTaskMemFree.
  env.set("ZELK_PORT_LOCAL_APPDATA", "/home/u/data");
  char16_t* known = nullptr;
  ASSERT_EQ(shGetKnownFolderPath(&kFolderIdLocalAppData, 0, nullptr, &known), kSOk);
  EXPECT_EQ(std::u16string(known), u"C:\\home\\u\\data");
  coTaskMemFree(known);
  const KnownFolderId other = {1, 2, 3, {4}};
  EXPECT_EQ(shGetKnownFolderPath(&other, 0, nullptr, &known), kEInvalidArg);
  EXPECT_EQ(known, nullptr);
  EXPECT_EQ(shGetKnownFolderPath(&kFolderIdLocalAppData, 0, nullptr, nullptr), kEInvalidArg);
  // Modules: only shell32, counted.
  EXPECT_EQ(loadLibraryW(u"kernel32.dll"), nullptr);
  EXPECT_EQ(loadLibraryW(nullptr), nullptr);
  EXPECT_FALSE(freeLibrary(nullptr));
  ModuleHandle a = loadLibraryW(u"shell32.dll");
  ModuleHandle b = loadLibraryW(u"Shell32.DLL");
  EXPECT_EQ(a, b);
  EXPECT_EQ(getModuleHandleW(u"shell32.dll"), a);
  EXPECT_NE(getProcAddress(a, "SHGetKnownFolderPath"), nullptr);
  EXPECT_EQ(getProcAddress(a, "SHGetFolderPathW"), nullptr);
  EXPECT_TRUE(freeLibrary(a));
  EXPECT_TRUE(freeLibrary(b));
  EXPECT_FALSE(freeLibrary(a));
  EXPECT_EQ(getModuleHandleW(u"shell32.dll"), nullptr);
}

TEST(WideEnvironment, SizeProtocolAndUpdates) {
  ScopedEnv env;
  env.set("ZT_WIDE", "caf\xC3\xA9");
  env.unset("ZT_UNSET");
  size_t required = 99;
  EXPECT_EQ(wgetenv_s(&required, nullptr, 0, u"ZT_WIDE"), 0);
  EXPECT_EQ(required, 5u);
  char16_t buffer[5];
  EXPECT_EQ(wgetenv_s(&required, buffer, 4, u"ZT_WIDE"), ERANGE);  // one unit short
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(wgetenv_s(&required, buffer, 5, u"ZT_WIDE"), 0);
  EXPECT_EQ(std::u16string(buffer), u"caf\u00e9");
  EXPECT_EQ(wgetenv_s(&required, buffer, 5, u"ZT_UNSET"), 0);
  EXPECT_EQ(required, 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(wgetenv_s(nullptr, buffer, 5, u"ZT_WIDE"), EINVAL);
  EXPECT_EQ(wgetenv_s(&required, nullptr, 5, u"ZT_WIDE"), EINVAL);
  EXPECT_EQ(wgetenv_s(&required, buffer, 5, nullptr), EINVAL);
  EXPECT_EQ(std::u16string(wgetenv(u"ZT_WIDE")), u"caf\u00e9");
  EXPECT_EQ(wgetenv(u"ZT_UNSET"), nullptr);
  EXPECT_EQ(wgetenv(nullptr), nullptr);
  EXPECT_EQ(wgetenv(u""), nullptr);
  const char16_t lone[] = {u'Z', 0xD800, 0};
  EXPECT_EQ(wgetenv(lone), nullptr);
  // A native value that is not UTF-8 has no exact wide form: it is reported as
  // unreadable, never handed out with U+FFFD in place of its bytes.
  for (const char* bytes : {"a\xFF" "b", "\xC3", "\xED\xA0\x80"}) {
    env.set("ZT_BYTES", bytes);
    required = 99;
    buffer[0] = u'x';
    EXPECT_EQ(wgetenv_s(&required, nullptr, 0, u"ZT_BYTES"), EILSEQ);
    EXPECT_EQ(required, 0u);
    EXPECT_EQ(wgetenv_s(&required, buffer, 5, u"ZT_BYTES"), EILSEQ);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(wgetenv(u"ZT_BYTES"), nullptr);
  }
  // Setting, and removing with an empty value.
  env.unset("ZT_SET");
  EXPECT_EQ(wputenv_s(u"ZT_SET", u"\u00e9t\u00e9"), 0);
  EXPECT_STREQ(std::getenv("ZT_SET"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(wputenv_s(u"ZT_SET", u""), 0);
  EXPECT_EQ(std::getenv("ZT_SET"), nullptr);
  EXPECT_EQ(wputenv_s(u"A=B", u"x"), EINVAL);
  EXPECT_EQ(wputenv_s(u"", u"x"), EINVAL);
  EXPECT_EQ(wputenv_s(nullptr, u"x"), EINVAL);
  EXPECT_EQ(wputenv_s(u"ZT_SET", nullptr), EINVAL);
  EXPECT_EQ(wputenv_s(u"ZT_SET", lone), EINVAL);
}

TEST(Locales, EnumerationInAscendingOrderWithEveryNeededLocale) {
  static std::vector<uint32_t> seen;
  seen.clear();
  ASSERT_TRUE(enumSystemLocalesW(
      [](const char16_t* text) {
        std::string digits;
        for (; *text; ++text) digits += static_cast<char>(*text);
        EXPECT_EQ(digits.size(), 8u);
        seen.push_back(static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16)));
        return true;
      },
      kLcidInstalled));
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
  for (uint32_t needed : {0x0405u, 0x0407u, 0x0409u, 0x040Au, 0x0C0Au, 0x040Cu, 0x040Eu, 0x0410u,
                          0x0411u, 0x0412u, 0x0415u, 0x0416u, 0x0816u, 0x0419u, 0x0804u, 0x0404u,
                          0x0809u, 0x0413u})
    EXPECT_NE(std::find(seen.begin(), seen.end(), needed), seen.end()) << std::hex << needed;
  // Stopping early.
  static int calls;
  calls = 0;
  ASSERT_TRUE(enumSystemLocalesW([](const char16_t*) { return ++calls < 3; }, kLcidInstalled));
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(enumSystemLocalesW(nullptr, kLcidInstalled));
  EXPECT_FALSE(enumSystemLocalesW([](const char16_t*) { return true; }, 4));
}

TEST(Locales, InformationAndItsBufferSizes) {
  char16_t buffer[10];
  EXPECT_EQ(getLocaleInfoW(0x0407, kLocaleSAbbrevLangName, nullptr, 0), 4);
  EXPECT_EQ(getLocaleInfoW(0x0407, kLocaleSAbbrevLangName, buffer, 4), 4);
  EXPECT_EQ(std::u16string(buffer), u"DEU");
  EXPECT_EQ(getLocaleInfoW(0x0407, kLocaleSAbbrevLangName, buffer, 3), 0);  // no room for the terminator
  EXPECT_EQ(getLocaleInfoW(0x0413, kLocaleSIso639LangName, buffer, 10), 3);
  EXPECT_EQ(std::u16string(buffer), u"nl");
  EXPECT_EQ(getLocaleInfoW(0x0413, kLocaleSIso3166CtryName, buffer, 10), 3);
  EXPECT_EQ(std::u16string(buffer), u"NL");
  EXPECT_EQ(getLocaleInfoW(0x040A, kLocaleSAbbrevLangName, buffer, 10), 4);
  EXPECT_EQ(std::u16string(buffer), u"ESP");
  EXPECT_EQ(getLocaleInfoW(0x0C0A, kLocaleSAbbrevLangName, buffer, 10), 4);
  EXPECT_EQ(std::u16string(buffer), u"ESN");
  EXPECT_EQ(getLocaleInfoW(0x7777, kLocaleSAbbrevLangName, buffer, 10), 0);
  EXPECT_EQ(getLocaleInfoW(0x0407, 0x9999, buffer, 10), 0);
  EXPECT_EQ(getLocaleInfoW(0x0407, kLocaleSAbbrevLangName, nullptr, 10), 0);
}

TEST(Locales, UserDefaultFollowsThePosixPrecedence) {
  ScopedEnv env;
  clearEnvironmentVariables(env);
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    uint32_t lcid;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 0x0409},
      {nullptr, nullptr, "de_DE.UTF-8", 0x0407},
      {nullptr, "fr_FR", "de_DE.UTF-8", 0x040C},
      {"nl_NL.UTF-8@euro", "fr_FR", "de_DE", 0x0413},
      {"", "", "ja_JP.eucJP", 0x0411},  // empty values count as unset
      {"C", nullptr, "de_DE", 0x0409},
      {"POSIX", nullptr, nullptr, 0x0409},
      {"es_ES.UTF-8", nullptr, nullptr, 0x0C0A},  // the modern sort, not the traditional
      {"en_GB", nullptr, nullptr, 0x0809},
      {"de", nullptr, nullptr, 0x0409},
      {"xx_YY", nullptr, nullptr, 0x0409},
  };
  for (const Case& c : cases) {
    c.all ? env.set("LC_ALL", c.all) : env.unset("LC_ALL");
    c.messages ? env.set("LC_MESSAGES", c.messages) : env.unset("LC_MESSAGES");
    c.lang ? env.set("LANG", c.lang) : env.unset("LANG");
    EXPECT_EQ(getUserDefaultLCID(), c.lcid) << (c.all ? c.all : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(CodePage, AnsiFollowsTheProcessLocale) {
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  const char16_t text[] = u"caf\u00e9 \U0001F600";
  char out[32];
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(wideCharToMultiByte(kCodePageAcp, text, -1, nullptr, 0), 7);
  ASSERT_EQ(wideCharToMultiByte(kCodePageAcp, text, -1, out, 7), 7);
  EXPECT_STREQ(out, "caf? ?");  // one "?" per character, the pair included
  EXPECT_EQ(wideCharToMultiByte(kCodePageAcp, text, -1, out, 6), 0);  // one byte short
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    EXPECT_EQ(wideCharToMultiByte(kCodePageAcp, text, -1, nullptr, 0), 11);
    ASSERT_EQ(wideCharToMultiByte(kCodePageAcp, text, -1, out, sizeof out), 11);
    EXPECT_STREQ(out, "caf\xC3\xA9 \xF0\x9F\x98\x80");
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  // Without the terminator, a count of units.
  EXPECT_EQ(wideCharToMultiByte(kCodePageUtf8Out, text, 3, out, sizeof out), 3);
  const char16_t lone[] = {u'a', 0xDC00, u'b', 0};
  ASSERT_EQ(wideCharToMultiByte(kCodePageUtf8Out, lone, -1, out, sizeof out), 6);
  EXPECT_STREQ(out, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(wideCharToMultiByte(kCodePageAcp, nullptr, -1, out, sizeof out), 0);
  EXPECT_EQ(wideCharToMultiByte(kCodePageAcp, text, 0, out, sizeof out), 0);
  EXPECT_EQ(wideCharToMultiByte(kCodePageAcp, text, -2, out, sizeof out), 0);
  EXPECT_EQ(wideCharToMultiByte(kCodePageAcp, text, -1, nullptr, 5), 0);
  EXPECT_EQ(wideCharToMultiByte(1252, text, -1, out, sizeof out), 0);
}
