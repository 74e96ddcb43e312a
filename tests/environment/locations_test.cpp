// Product file locations: the defaults built from the registry and the shell
// folders, the custom environment's values, and the PATH update.
#include <zelkutil/ZelkUtil.h>

#include <cstdlib>
#include <string>

#include "env_fixture.h"
#include "platform/port_shell.h"

namespace {

std::string text(const TStr& s) { return s.isEmpty() ? std::string() : std::string(s.toUtf8()); }

// A registry file with CommonFilesDir given as `data` (the text after "=").
std::string registryFile(const char* header, const std::string& data) {
  return std::string(header) +
         "\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"
         "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\r\n\"CommonFilesDir\"=" +
         data + "\r\n";
}

// The UTF-16LE form with a byte-order mark, as the registry editor exports.
std::string utf16le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += c, out += '\0';
  return out;
}

class LocationsTest : public testing::Test {
 protected:
  void SetUp() override {
    useScratchFolders(env, dir);
    env.set("LC_ALL", "de_DE.UTF-8");
    freshEnvironmentStatics();
  }
  void TearDown() override { freshEnvironmentStatics(); }

  void useRegistry(const std::string& bytes) {
    env.set("ZELK_PORT_REGISTRY", dir.write("registry.reg", bytes));
  }
  void useCustom(const std::map<std::string, std::string>& keys) {
    env.set("VELTRANE_ZELK_CUSTOM_ENV", dir.drive("custom.xml"));
    dir.write("custom.xml", customEnvDocument(keys));
    freshEnvironmentStatics();
  }
  std::string location(ZelkFileType kind, const char* locale = "") {
    return text(ZelkUtil::getZelkFileLocation(kind, TStr(locale)));
  }

  ScopedEnv env;
  ScratchDir dir;
};

}  // namespace

TEST_F(LocationsTest, EveryKindByDefault) {
  const std::string cs = dir.drive("common") + "\\Veltrane Shared\\Zelk\\";
  const std::string pd = dir.drive("data") + "\\Veltrane\\Zelk\\";
  const std::string la = dir.drive("local") + "\\Veltrane\\Zelk\\";
  const struct {
    ZelkFileType kind;
    const char* locale;
    std::string expected;
  } cases[] = {
      {ZELK_COMMON_BIN, "", cs + "R10\\"},
      {ZELK_COMMON_LIB, "", cs + "R10\\"},
      {ZELK_COMMON_LOCALIZED_DATA, "de_DE", cs + "R10\\de-DE\\"},
      {ZELK_COMMON_LOCALIZED_DATA, "", cs + "R10\\"},
      {ZELK_COMMON_LOCALIZED_DATA, "xx", cs + "R10\\de-DE\\"},  // the user's default
      {ZELK_WEBDEPOT_FILE, "fr-fr", cs + "R10\\fr-FR\\"},
      {ZELK_COMMON_DATA, "de_DE", pd + "R10\\"},
      {ZELK_LOG_FILE, "", pd + "R10\\"},
      {ZELK_ERROR_TABLE, "", pd + "R10\\"},
      {ZELK_ASR_FILE, "", pd + "ASR\\"},
      {ZELK_PIT_FILE, "", pd},
      {ZELK_CASCADE_FILE, "", pd},
      {ZELK_USER_SETTINGS_FILE, "", la},
      {static_cast<ZelkFileType>(11), "", ""},
      {static_cast<ZelkFileType>(-1), "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(location(c.kind, c.locale), c.expected) << c.kind << " " << c.locale;
  EXPECT_EQ(text(ZelkUtil::getZelkLocalUserDataLocation()), la);
}

TEST_F(LocationsTest, PortDefaultsOfTheShellFolders) {
  env.unset("ZELK_PORT_COMMON_FILES");
  env.unset("ZELK_PORT_COMMON_APPDATA");
  env.unset("ZELK_PORT_LOCAL_APPDATA");
  env.set("XDG_DATA_HOME", dir.native("xdg"));
  EXPECT_EQ(location(ZELK_COMMON_BIN), "C:\\opt\\Veltrane Shared\\Zelk\\R10\\");
  EXPECT_EQ(location(ZELK_PIT_FILE), "C:\\var\\opt\\Veltrane\\Zelk\\");
  EXPECT_EQ(location(ZELK_USER_SETTINGS_FILE), dir.drive("xdg") + "\\Veltrane\\Zelk\\");
  env.unset("XDG_DATA_HOME");
  env.set("HOME", dir.native("home"));
  EXPECT_EQ(location(ZELK_USER_SETTINGS_FILE), dir.drive("home") + "\\.local\\share\\Veltrane\\Zelk\\");
}

TEST_F(LocationsTest, MissingFoldersLeaveTheirKindsEmpty) {
  env.set("ZELK_PORT_COMMON_FILES", "");
  env.set("ZELK_PORT_COMMON_APPDATA", "");
  env.set("ZELK_PORT_LOCAL_APPDATA", "");
  for (int kind = ZELK_COMMON_BIN; kind <= ZELK_USER_SETTINGS_FILE; ++kind)
    EXPECT_EQ(location(static_cast<ZelkFileType>(kind), "de_DE"), "") << kind;
  EXPECT_EQ(text(ZelkUtil::getZelkLocalUserDataLocation()), "");
}

TEST_F(LocationsTest, KnownFolderLookupFallsBack) {
  // Without SHGetKnownFolderPath in shell32, CSIDL_LOCAL_APPDATA answers.
  env.set("ZELK_PORT_NO_KNOWN_FOLDER_PATH", "1");
  zelk::port::ModuleHandle shell = zelk::port::loadLibraryW(u"SHELL32.DLL");
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(zelk::port::getProcAddress(shell, "SHGetKnownFolderPath"), nullptr);
  EXPECT_TRUE(zelk::port::freeLibrary(shell));
  EXPECT_EQ(location(ZELK_USER_SETTINGS_FILE), dir.drive("local") + "\\Veltrane\\Zelk\\");
  // The module is released again after each lookup.
  EXPECT_EQ(zelk::port::getModuleHandleW(u"shell32.dll"), nullptr);
}

TEST_F(LocationsTest, CommonFilesFromTheRegistryInEachForm) {
  const std::string expected = "C:\\Program Files\\Common Files\\Veltrane Shared\\Zelk\\R10\\";
  const std::string v5 = registryFile("Windows Registry Editor Version 5.00",
                                      "\"C:\\\\Program Files\\\\Common Files\"");
  const std::string v4 = registryFile("REGEDIT4", "\"C:\\\\Program Files\\\\Common Files\"");
  const std::string fallback = dir.drive("common") + "\\Veltrane Shared\\Zelk\\R10\\";
  const struct {
    const char* what;
    std::string file;
    std::string expected;
  } cases[] = {
      {"version 5 in UTF-16LE with a mark", utf16le(v5), expected},
      {"version 5 in UTF-8", v5, expected},
      {"REGEDIT4", v4, expected},
      {"a dword value is no REG_SZ", registryFile("REGEDIT4", "dword:00000001"), fallback},
      {"a REG_EXPAND_SZ value is no REG_SZ",
       registryFile("REGEDIT4", "hex(2):43,00,3a,00,5c,00,00,00"), fallback},
      {"no value", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n", fallback},
      {"malformed file", registryFile("REGEDIT4", "\"unterminated"), fallback},
      {"no header", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n", fallback},
  };
  for (const auto& c : cases) {
    useRegistry(c.file);
    EXPECT_EQ(location(ZELK_COMMON_BIN), c.expected) << c.what;
  }
  env.unset("ZELK_PORT_REGISTRY");
  EXPECT_EQ(location(ZELK_COMMON_BIN), fallback);
  env.set("ZELK_PORT_REGISTRY", dir.native("no-such.reg"));
  EXPECT_EQ(location(ZELK_COMMON_BIN), fallback);
  // The registry does not touch the program-data kinds.
  useRegistry(v5);
  EXPECT_EQ(location(ZELK_PIT_FILE), dir.drive("data") + "\\Veltrane\\Zelk\\");
}

TEST_F(LocationsTest, CustomValuesAndTheirSeparators) {
  env.set("ZT_ROOT", "E:\\Root");
  useCustom({{"ZELK_COMMON_BIN_LOCATION", "D:/Product/bin"},
             {"ZELK_COMMON_LIB_LOCATION", "D:\\Product\\bin\\"},
             {"ZELK_COMMON_DATA_LOCATION", "D:\\mixed/dir"},
             {"ZELK_ERROR_TABLE_LOCATION", "D:\\mixed/dir/"},
             {"ZELK_WEBDEPOT_FILE_LOCATION", "D:\\Depot"},
             {"ZELK_COMMON_LOCALIZED_DATA_LOCATION", "$ZT_ROOT\\loc"},
             {"ZELK_APPLICATION_ZELK_RESOURCE_LOCATION", "$ZT_ROOT\\res"},
             {"ZELK_USER_SETTINGS_FILE_LOCATION", "D:/u/"}});
  EXPECT_EQ(location(ZELK_COMMON_BIN), "D:/Product/bin/");
  EXPECT_EQ(location(ZELK_COMMON_LIB), "D:\\Product\\bin\\");
  EXPECT_EQ(location(ZELK_COMMON_DATA), "D:\\mixed/dir/");
  EXPECT_EQ(location(ZELK_ERROR_TABLE), "D:\\mixed/dir/");
  EXPECT_EQ(location(ZELK_WEBDEPOT_FILE, "fr_FR"), "D:\\Depot\\fr-FR\\");
  EXPECT_EQ(location(ZELK_WEBDEPOT_FILE, ""), "D:\\Depot\\");
  EXPECT_EQ(location(ZELK_COMMON_LOCALIZED_DATA, "pt-br"), "E:\\Root\\loc\\pt-BR\\");
  EXPECT_EQ(location(ZELK_USER_SETTINGS_FILE), "D:/u/");
  // A kind the file does not list has no location at all, not the default.
  EXPECT_EQ(location(ZELK_LOG_FILE), "");
  EXPECT_EQ(location(ZELK_PIT_FILE), "");
  EXPECT_EQ(text(ZelkUtil::getZelkAPIFileLocationOverride(ZELK_APPLICATION_RESOURCE, TStr("x"))),
            "E:\\Root\\res");
  EXPECT_EQ(text(ZelkUtil::getZelkAPIFileLocationOverride(ZELK_APPLICATION_ERROR_LOG, TStr())), "");
  EXPECT_EQ(text(ZelkUtil::getZelkAPIFileLocationOverride(static_cast<ZelkAPIFileType>(2), TStr())), "");
  // The local user data directory never comes from the file.
  EXPECT_EQ(text(ZelkUtil::getZelkLocalUserDataLocation()), dir.drive("local") + "\\Veltrane\\Zelk\\");
}

TEST_F(LocationsTest, OverridesNeedACustomEnvironment) {
  EXPECT_EQ(text(ZelkUtil::getZelkAPIFileLocationOverride(ZELK_APPLICATION_RESOURCE, TStr())), "");
  // A file that cannot be read counts as none: the defaults apply.
  env.set("VELTRANE_ZELK_CUSTOM_ENV", dir.drive("missing.xml"));
  freshEnvironmentStatics();
  EXPECT_EQ(location(ZELK_PIT_FILE), dir.drive("data") + "\\Veltrane\\Zelk\\");
}

TEST_F(LocationsTest, PathVariableGetsTheLibraryDirectoryOnce) {
  const struct {
    const char* what;
    const char* before;  // null: PATH unset
    const char* after;
  } cases[] = {
      {"unset", nullptr, "D:\\lib"},
      {"appended after a separator", "C:\\bin", "C:\\bin;D:\\lib"},
      {"no separator doubled", "C:\\bin;", "C:\\bin;D:\\lib"},
      {"present at the end", "C:\\bin;D:\\lib", "C:\\bin;D:\\lib"},
      {"present in another case", "d:\\LIB;C:\\bin", "d:\\LIB;C:\\bin"},
      {"present with a backslash", "D:\\lib\\;C:\\bin", "D:\\lib\\;C:\\bin"},
      {"present with a backslash at the end: not a form that counts", "C:\\bin;D:\\lib\\",
       "C:\\bin;D:\\lib\\;D:\\lib"},
      {"present at the end in another case", "C:\\bin;d:\\LIB", "C:\\bin;d:\\LIB"},
      {"present at the end after a longer entry", "D:\\lib2;D:\\lib", "D:\\lib2;D:\\lib"},
      {"only the start of a longer entry", "D:\\library;C:\\bin", "D:\\library;C:\\bin;D:\\lib"},
      {"a longer entry, then the entry", "D:\\library;D:\\lib", "D:\\library;D:\\lib"},
  };
  useCustom({{"ZELK_COMMON_BIN_LOCATION", "D:\\bin"}, {"ZELK_COMMON_LIB_LOCATION", "D:\\lib\\"}});
  for (const auto& c : cases) {
    if (c.before)
      env.set("PATH", c.before);
    else
      env.unset("PATH");
    ZelkUtil::setCustomEnvPathVars();
    const char* path = std::getenv("PATH");
    EXPECT_STREQ(path ? path : "(unset)", c.after) << c.what;
    ZelkUtil::setCustomEnvPathVars();  // a second call finds it
    path = std::getenv("PATH");
    EXPECT_STREQ(path ? path : "(unset)", c.after) << c.what << ", second call";
  }
}

// PATH is rewritten only from its exact text: a PATH whose bytes are not UTF-8
// has no exact wide form and is left as it is.
TEST_F(LocationsTest, PathVariableThatIsNotUtf8StaysUnchanged) {
  useCustom({{"ZELK_COMMON_BIN_LOCATION", "D:\\bin"}, {"ZELK_COMMON_LIB_LOCATION", "D:\\lib"}});
  for (const char* before : {"a\xFF" "b", "C:\\caf\xE9;C:\\bin", "\xC3"}) {
    env.set("PATH", before);
    ZelkUtil::setCustomEnvPathVars();
    EXPECT_STREQ(std::getenv("PATH"), before);
  }
  env.set("PATH", "C:\\caf\xC3\xA9");  // UTF-8 is kept exactly
  ZelkUtil::setCustomEnvPathVars();
  EXPECT_STREQ(std::getenv("PATH"), "C:\\caf\xC3\xA9;D:\\lib");
}

TEST_F(LocationsTest, PathVariableUnchangedWhenTheDirectoriesAgree) {
  env.set("PATH", "C:\\bin");
  ZelkUtil::setCustomEnvPathVars();  // the defaults: bin and lib are one directory
  EXPECT_STREQ(std::getenv("PATH"), "C:\\bin");
  useCustom({{"ZELK_COMMON_BIN_LOCATION", "D:\\Lib"}, {"ZELK_COMMON_LIB_LOCATION", "d:\\lib\\"}});
  ZelkUtil::setCustomEnvPathVars();  // equal but for case and the separator
  EXPECT_STREQ(std::getenv("PATH"), "C:\\bin");
  useCustom({{"ZELK_COMMON_LIB_LOCATION", "D:\\lib"}});
  ZelkUtil::setCustomEnvPathVars();  // the bin key is missing
  EXPECT_STREQ(std::getenv("PATH"), "C:\\bin");
}
