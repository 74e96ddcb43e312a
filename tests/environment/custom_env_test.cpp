// The custom environment: which variable names the file, the one-time read,
// lookups by platform and key, and the expansion of $NAME references.
#include <zelkutil/ZelkUtil.h>

#include <cstdio>
#include <string>

#include "env_fixture.h"
#include "environment/custom_env.h"

namespace {

class CustomEnvTest : public testing::Test {
 protected:
  void SetUp() override { clearEnvironmentVariables(env); }

  // Writes `doc` and names it by `variable`.
  void name(const char* variable, const std::string& file, const std::string& doc) {
    dir.write(file, doc);
    env.set(variable, dir.drive(file));
  }
  std::string value(CZelkUtilCustomEnv& custom, const char* id) {
    const TStr v = custom.getValue(id);
    return v.isEmpty() ? std::string() : std::string(v.toUtf8());
  }

  ScopedEnv env;
  ScratchDir dir;
};

const char kThin[] = "VELTRANE_ZELK_THINCLIENT_ENV";
const char kCustom[] = "VELTRANE_ZELK_CUSTOM_ENV";

}  // namespace

TEST_F(CustomEnvTest, NeitherVariable) {
  CZelkUtilCustomEnv custom;
  EXPECT_EQ(custom.rawStatus(), -1);
  EXPECT_EQ(custom.status(), zelkUTIL_NO_CUSTOM_ENV);
  EXPECT_FALSE(custom.hasSettings());
  EXPECT_FALSE(custom.thinClient());
  EXPECT_EQ(value(custom, "ZELK_COMMON_BIN_LOCATION"), "");
}

TEST_F(CustomEnvTest, VariablePrecedenceAndErrors) {
  const std::string good = customEnvDocument({{"K", "thin"}});
  const std::string other = customEnvDocument({{"K", "custom"}});
  struct Case {
    const char* what;
    const char* thinFile;    // null: variable unset; "": names a missing file
    const char* customFile;
    zelkUTILSTATUS status;
    const char* k;
    bool thinClient;
  };
  const Case cases[] = {
      {"both valid: only the thin-client file", "thin.xml", "custom.xml", zelkUTIL_SUCCESS, "thin", true},
      {"general only", nullptr, "custom.xml", zelkUTIL_SUCCESS, "custom", false},
      {"thin-client missing, general valid: no fallback", "", "custom.xml",
       zelkUTIL_THINCLIENT_ENV_ERROR, "", false},
      {"general missing", nullptr, "", zelkUTIL_CUSTOM_ENV_ERROR, "", false},
      {"general empty file", nullptr, "empty.xml", zelkUTIL_CUSTOM_ENV_ERROR, "", false},
      {"thin-client malformed", "bad.xml", nullptr, zelkUTIL_THINCLIENT_ENV_ERROR, "", false},
      {"general names a directory", nullptr, "sub", zelkUTIL_CUSTOM_ENV_ERROR, "", false},
  };
  dir.write("thin.xml", good);
  dir.write("custom.xml", other);
  dir.write("empty.xml", "");
  dir.write("bad.xml", "<ZELKCUSTOMENV>");
  dir.write("sub/x", "");
  for (const Case& c : cases) {
    env.unset(kThin);
    env.unset(kCustom);
    if (c.thinFile) env.set(kThin, dir.drive(*c.thinFile ? c.thinFile : "missing.xml"));
    if (c.customFile) env.set(kCustom, dir.drive(*c.customFile ? c.customFile : "missing.xml"));
    CZelkUtilCustomEnv custom;
    EXPECT_EQ(custom.status(), c.status) << c.what;
    EXPECT_EQ(custom.hasSettings(), c.status == zelkUTIL_SUCCESS) << c.what;
    EXPECT_EQ(custom.thinClient(), c.thinClient) << c.what;
    EXPECT_EQ(value(custom, "K"), c.k) << c.what;
  }
}

TEST_F(CustomEnvTest, TheFileIsReadOnce) {
  name(kCustom, "env.xml", customEnvDocument({{"K", "first"}}));
  CZelkUtilCustomEnv custom;
  EXPECT_FALSE(custom.thinClient());
  EXPECT_EQ(value(custom, "K"), "first");
  dir.write("env.xml", customEnvDocument({{"K", "second"}}));
  env.unset(kCustom);
  EXPECT_EQ(value(custom, "K"), "first");
  EXPECT_EQ(custom.status(), zelkUTIL_SUCCESS);
}

TEST_F(CustomEnvTest, ThinClientIsKnownOnlyAfterTheRead) {
  name(kThin, "env.xml", customEnvDocument({}));
  CZelkUtilCustomEnv custom;
  EXPECT_FALSE(custom.thinClient());
  EXPECT_TRUE(custom.hasSettings());
  EXPECT_TRUE(custom.thinClient());
}

TEST_F(CustomEnvTest, PlatformAndKeyMatching) {
  name(kCustom, "env.xml",
       "<?xml version=\"1.0\"?>\n<!-- settings -->\n<ZELKCUSTOMENV>\n"
       "  <!-- a comment among the platforms -->\n"
       "  <PLATFORM OS=\"windows\"><KEY ID=\"CASE_OS\"><STRING>lower</STRING></KEY></PLATFORM>\n"
       "  <PLATFORM><KEY ID=\"NO_OS\"><STRING>x</STRING></KEY></PLATFORM>\n"
       "  <OTHER OS=\"Windows\"><KEY ID=\"OTHER\"><STRING>other element</STRING></KEY></OTHER>\n"
       "  <PLATFORM OS=\"Windows\">\n"
       "    <KEY><STRING>no id</STRING></KEY>\n"
       "    <KEY ID=\"later\"><STRING>wrong case</STRING></KEY>\n"
       "    <KEY ID=\"LATER\"><STRING>first</STRING></KEY>\n"
       "    <KEY ID=\"TWICE\"><NOSTRING/></KEY>\n"
       "    <KEY ID=\"TWICE\"><STRING>first with STRING</STRING></KEY>\n"
       "    <KEY ID=\"TWICE\"><STRING>second</STRING></KEY>\n"
       "    <KEY ID=\"KEEP\"><STRING>kept</STRING></KEY>\n"
       "    <KEY ID=\"ELEMENT_FIRST\"><STRING><b/>text</STRING></KEY>\n"
       "  </PLATFORM>\n"
       "  <PLATFORM OS=\"Windows\">\n"
       "    <KEY ID=\"LATER\"><STRING>later platform</STRING></KEY>\n"
       "    <KEY ID=\"KEEP\"><STRING></STRING></KEY>\n"
       "  </PLATFORM>\n"
       "</ZELKCUSTOMENV>\n");
  CZelkUtilCustomEnv custom;
  const struct {
    const char* id;
    const char* expected;
  } cases[] = {
      {"CASE_OS", ""},          // OS compared with its case
      {"NO_OS", ""},            // a PLATFORM without OS is passed over
      {"OTHER", "other element"},  // siblings after the first PLATFORM are visited whatever their name
      {"later", "wrong case"},  // ID compared with its case
      {"LATER", "later platform"},  // a later platform replaces the value
      {"TWICE", "first with STRING"},
      {"KEEP", "kept"},         // an empty STRING keeps the value found so far
      {"ELEMENT_FIRST", ""},    // only a text node as the first child counts
      {"MISSING", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(value(custom, c.id), c.expected) << c.id;
}

TEST_F(CustomEnvTest, DocumentsWithoutTheRootOrPlatform) {
  name(kCustom, "env.xml", "<OTHERROOT><PLATFORM OS=\"Windows\"><KEY ID=\"K\"><STRING>x</STRING></KEY></PLATFORM></OTHERROOT>");
  CZelkUtilCustomEnv noRoot;
  EXPECT_TRUE(noRoot.hasSettings());
  EXPECT_EQ(value(noRoot, "K"), "");
  name(kCustom, "env2.xml", "<ZELKCUSTOMENV><PLATFORM OS=\"Linux\"><KEY ID=\"K\"><STRING>x</STRING></KEY></PLATFORM></ZELKCUSTOMENV>");
  CZelkUtilCustomEnv noPlatform;
  EXPECT_EQ(value(noPlatform, "K"), "");
}

TEST_F(CustomEnvTest, Expansion) {
  env.set("ZT_DIR", "C:\\Tmp");
  env.set("ZT_LOOP", "$ZT_DIR");
  env.set("ZT_DOLLAR", "x$ZT_DIR");
  env.set("ZT_EMPTY", "");
  env.unset("ZT_UNSET");
  struct Case {
    const char* value;
    const char* expected;
    const char* printed;
  };
  const Case cases[] = {
      {"$ZT_DIR\\logs", "C:\\Tmp\\logs", ""},
      {"$ZT_DIR", "C:\\Tmp", ""},
      {"pre$ZT_DIR\\a\\$ZT_DIR\\b", "preC:\\Tmp\\a\\C:\\Tmp\\b", ""},
      {"trailing$", "trailing$", ""},
      {"$ZT_UNSET\\x", "$ZT_UNSET\\x", "Environment variable ZT_UNSET cannot be found\n"},
      {"%s%n$ZT_UNSET", "%s%n$ZT_UNSET", "Environment variable ZT_UNSET cannot be found\n"},
      // Text brought in is scanned from its second character: a leading "$"
      // of the inserted text is not expanded again, a later one is.
      {"$ZT_LOOP", "$ZT_DIR", ""},
      {"$ZT_DOLLAR", "xC:\\Tmp", ""},
      {"$ZT_EMPTY", "", ""},
      {"a$ZT_EMPTY\\b", "a\\b", ""},
      {"$\\x", "$\\x", "Environment variable  cannot be found\n"},
  };
  for (const Case& c : cases) {
    std::string value = c.value;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(zelk::environment::expandReferences(value));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.value;
    EXPECT_EQ(value, c.expected) << c.value;
  }
}

TEST_F(CustomEnvTest, FormatCharactersInAnUnsetNameArePrintedAsText) {
  name(kCustom, "env.xml", customEnvDocument({{"K", "$%s%x%n\\tail"}}));
  CZelkUtilCustomEnv custom;
  testing::internal::CaptureStdout();
  EXPECT_EQ(value(custom, "K"), "$%s%x%n\\tail");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Environment variable %s%x%n cannot be found\n");
}

TEST_F(CustomEnvTest, LookupsExpandThroughTheDocument) {
  env.set("ZT_ROOT", "D:\\Product");
  name(kCustom, "env.xml", customEnvDocument({{"BIN", "$ZT_ROOT\\bin"}}));
  CZelkUtilCustomEnv custom;
  EXPECT_EQ(value(custom, "BIN"), "D:\\Product\\bin");
}

TEST_F(CustomEnvTest, HardenedReadCases) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  const Case cases[] = {
      {"deep nesting", "<ZELKCUSTOMENV>" + deep},
      {"cut UTF-8 sequence at the end", customEnvDocument({{"K", "v"}}) + "\xC3"},
      {"invalid UTF-8", customEnvDocument({{"K", "\xFF"}})},
      {"over the size limit", std::string(zelk::xml::kMaxFileBytes + 1, ' ')},
  };
  for (const Case& c : cases) {
    name(kThin, "hard.xml", c.bytes);
    CZelkUtilCustomEnv custom;
    EXPECT_EQ(custom.status(), zelkUTIL_THINCLIENT_ENV_ERROR) << c.what;
    EXPECT_FALSE(custom.hasSettings()) << c.what;
  }
  ASSERT_EQ(mkfifo(dir.native("fifo").c_str(), 0600), 0);
  env.set(kThin, dir.drive("fifo"));
  CZelkUtilCustomEnv fifo;
  EXPECT_EQ(fifo.status(), zelkUTIL_THINCLIENT_ENV_ERROR);
  EXPECT_EQ(fifo.outcome().status, zelk::xml::ReadStatus::kNotRegular);
}

// The exported functions work on the library's one instance, whose read
// happens once per process.
TEST_F(CustomEnvTest, ExportsReadOncePerProcess) {
  name(kThin, "env.xml", customEnvDocument({{"K", "v"}}));
  freshEnvironmentStatics();
  EXPECT_FALSE(ZelkUtil::isThinClient());
  EXPECT_EQ(ZelkUtil::loadCustomEnvSettings(), zelkUTIL_SUCCESS);
  EXPECT_TRUE(ZelkUtil::isThinClient());
  EXPECT_TRUE(ZelkUtil::hasCustomSettings());
  env.unset(kThin);
  EXPECT_EQ(ZelkUtil::loadCustomEnvSettings(), zelkUTIL_SUCCESS);
  freshEnvironmentStatics();
  EXPECT_EQ(ZelkUtil::loadCustomEnvSettings(), zelkUTIL_NO_CUSTOM_ENV);
  EXPECT_FALSE(ZelkUtil::hasCustomSettings());
}

// The same in a process of its own, as a host sees it: the library's load
// builds the instance and nothing reads the file before the first call.
TEST_F(CustomEnvTest, InANewProcessTheFirstCallReads) {
  name(kCustom, "env.xml", customEnvDocument({{"ZELK_LOG_FILE_LOCATION", "D:\\logs"}}));
  EXPECT_EXIT(
      {
        freshEnvironmentStatics();
        const bool before = ZelkUtil::isThinClient();
        const TStr log = ZelkUtil::getZelkFileLocation(ZELK_LOG_FILE, TStr(""));
        const bool ok = !before && ZelkUtil::hasCustomSettings() && log == "D:\\logs\\" &&
                        ZelkUtil::loadCustomEnvSettings() == zelkUTIL_SUCCESS;
        std::fprintf(stderr, "%s", ok ? "" : "unexpected result\n");
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
