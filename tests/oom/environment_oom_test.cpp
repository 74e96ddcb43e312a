// The product environment with each allocation failing: lookups in the custom
// environment, default locations, locale names and the interop conversions
// either give their whole answer or report the failure (an empty string,
// false), and never a shortened one.
#include <zelkutil/ZelkUtil.h>
#include <zelkutil/flat/memory.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "../environment/env_fixture.h"
#include "environment/text_bridge.h"
#include "oom.h"

using zelk::environment::textOf;

namespace {

class EnvironmentOom : public testing::Test {
 protected:
  void SetUp() override {
    useScratchFolders(env, dir);
    env.set("LC_ALL", "de_DE.UTF-8");
    env.set("ZT_ROOT", "E:\\Root");
    freshEnvironmentStatics();
  }
  void TearDown() override { freshEnvironmentStatics(); }
  void useCustom() {
    env.set("VELTRANE_ZELK_CUSTOM_ENV", dir.drive("custom.xml"));
    dir.write("custom.xml", customEnvDocument({{"ZELK_COMMON_BIN_LOCATION", "$ZT_ROOT\\bin"},
                                               {"ZELK_COMMON_LIB_LOCATION", "$ZT_ROOT\\lib"},
                                               {"ZELK_WEBDEPOT_FILE_LOCATION", "D:/depot"}}));
    freshEnvironmentStatics();
    ASSERT_EQ(ZelkUtil::loadCustomEnvSettings(), zelkUTIL_SUCCESS);
  }

  // Runs `get` under every failure: its answer is `expected` or, only when an
  // allocation failed, empty.
  template <class Get>
  void wholeOrEmpty(Get get, const std::string& expected) {
    everyAllocationFails([&](const Oom& oom) {
      const TStr result = get();
      if (oom.hit() && result.isEmpty()) return;
      EXPECT_EQ(textOf(result), expected) << oom;
    });
  }

  ScopedEnv env;
  ScratchDir dir;
};

}  // namespace

TEST_F(EnvironmentOom, DefaultLocations) {
  const std::string cs = dir.drive("common") + "\\Veltrane Shared\\Zelk\\R10\\";
  wholeOrEmpty([] { return ZelkUtil::getZelkFileLocation(ZELK_COMMON_LOCALIZED_DATA, TStr::null); }, cs);
  TStr locale;
  {
    OomPause pause;
    locale = TStr("fr-fr");
  }
  wholeOrEmpty([&] { return ZelkUtil::getZelkFileLocation(ZELK_WEBDEPOT_FILE, locale); }, cs + "fr-FR\\");
  wholeOrEmpty([] { return ZelkUtil::getZelkLocalUserDataLocation(); },
               dir.drive("local") + "\\Veltrane\\Zelk\\");
}

TEST_F(EnvironmentOom, CustomLookups) {
  useCustom();
  TStr locale;
  {
    OomPause pause;
    locale = TStr("pt_BR");
  }
  wholeOrEmpty([] { return ZelkUtil::getZelkFileLocation(ZELK_COMMON_BIN, TStr::null); }, "E:\\Root\\bin\\");
  wholeOrEmpty([&] { return ZelkUtil::getZelkFileLocation(ZELK_WEBDEPOT_FILE, locale); }, "D:/depot/pt-BR/");
  wholeOrEmpty([] { return ZelkUtil::getZelkAPIFileLocationOverride(ZELK_APPLICATION_RESOURCE, TStr::null); }, "");
}

TEST_F(EnvironmentOom, PathUpdate) {
  useCustom();
  everyAllocationFails([&](const Oom& oom) {
    ::setenv("PATH", "C:\\bin", 1);
    ZelkUtil::setCustomEnvPathVars();
    const std::string path = std::getenv("PATH");
    if (oom.hit() && path == "C:\\bin") return;
    EXPECT_EQ(path, "C:\\bin;E:\\Root\\lib") << oom;
  });
}

TEST_F(EnvironmentOom, LocaleNames) {
  TStr abbrev, name;
  {
    OomPause pause;
    abbrev = TStr("deu");
    name = TStr("PT-br");
  }
  wholeOrEmpty([] { return ZelkUtil::getZelkDefaultLocale(); }, "de_DE");
  wholeOrEmpty([&] { return ZelkUtil::getZelkInternalLocale(abbrev, false); }, "de_DE");
  wholeOrEmpty([&] { return ZelkUtil::getZelkInternalLocale(name, true); }, "pt_BR");
  wholeOrEmpty([&] { return ZelkUtil::getZelkLocaleDir(name); }, "pt-BR");
}

TEST_F(EnvironmentOom, InteropConversions) {
  char16_t text[] = u"d\u00e9j\u00e0 vu";
  everyAllocationFails([&](const Oom& oom) {
    const zelkSTRING in{text, -1};
    TStr out;
    const bool ok = ZelkUtil::zelkSTRINGToTStr(&in, out);
    if (oom.hit() && !ok) return;
    EXPECT_TRUE(ok) << oom;
    EXPECT_EQ(textOf(out), "d\xC3\xA9j\xC3\xA0 vu") << oom;
  });
  everyAllocationFails([&](const Oom& oom) {
    TStr in;
    {
      OomPause pause;
      in = TStr("d\xC3\xA9j\xC3\xA0");
    }
    zelkSTRING rec{nullptr, 99};
    const bool ok = ZelkUtil::TStrTozelkSTRING(in, &rec, false);
    if (oom.hit() && !ok) {
      EXPECT_EQ(rec.pText, nullptr) << oom;
      return;
    }
    ASSERT_TRUE(ok) << oom;
    EXPECT_EQ(rec.nLength, 4) << oom;
    EXPECT_EQ(std::u16string(rec.pText), u"d\u00e9j\u00e0") << oom;
    memory_free(rec.pText);
  });
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C");
  everyAllocationFails([&](const Oom& oom) {
    TStr in;
    {
      OomPause pause;
      in = TStr("caf\xC3\xA9");
    }
    int size = 0;
    const bool ok = ZelkUtil::makeMultiByteString(in, nullptr, size);
    if (oom.hit() && !ok) {
      EXPECT_EQ(size, 0) << oom;
      return;
    }
    EXPECT_TRUE(ok) << oom;
    EXPECT_EQ(size, 5) << oom;
  });
  std::setlocale(LC_CTYPE, saved.c_str());
}
