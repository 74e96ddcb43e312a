// Ordinary heap allocations of the port and of the module failing in turn: a
// variable that cannot be read is never taken for an unset one, and no opened
// registry key is left behind.
#include <zelkutil/ZelkUtil.h>

#include <cerrno>
#include <string>

#include "env_fixture.h"
#include "environment/custom_env.h"
#include "heap_fault.h"
#include "platform/port_env.h"

namespace {

class HeapFailureTest : public testing::Test {
 protected:
  void SetUp() override {
    useScratchFolders(env, dir);
    freshEnvironmentStatics();
  }
  void TearDown() override { freshEnvironmentStatics(); }

  ScopedEnv env;
  ScratchDir dir;
};

}  // namespace

TEST_F(HeapFailureTest, WideLookupTellsAFailedReadFromAnUnsetVariable) {
  const char16_t* name = u"ZT_A_VARIABLE_WITH_A_LONG_NAME";
  env.set("ZT_A_VARIABLE_WITH_A_LONG_NAME", "C:\\some\\long\\directory\\value");
  const std::u16string expected = u"C:\\some\\long\\directory\\value";
  int failures = 0;
  size_t required = 0, read = 0;
  int sizeRc = 0, readRc = 0;
  char16_t buffer[64];
  everyHeapAllocationFails(
      [&] {
        required = read = 99;
        buffer[0] = u'x';
        sizeRc = zelk::port::wgetenv_s(&required, nullptr, 0, name);
        readRc = zelk::port::wgetenv_s(&read, buffer, 64, name);
      },
      [&](const HeapFault&, int64_t nth) {
        if (sizeRc == 0)
          EXPECT_EQ(required, expected.size() + 1) << "allocation " << nth;
        else
          EXPECT_EQ(sizeRc, ENOMEM) << "allocation " << nth;
        if (readRc == 0)
          EXPECT_EQ(std::u16string(buffer), expected) << "allocation " << nth;
        else
          EXPECT_EQ(readRc, ENOMEM) << "allocation " << nth;
        failures += sizeRc != 0 || readRc != 0;
      });
  EXPECT_GT(failures, 0);
}

// The variable names a missing file, so that every run ends in an error and
// only the look-ups of the variables (not the parser) see the failures.
TEST_F(HeapFailureTest, CustomEnvironmentReadFailsRatherThanCountsAsNone) {
  const struct {
    const char* variable;
    zelkUTILSTATUS error;
  } cases[] = {{"VELTRANE_ZELK_CUSTOM_ENV", zelkUTIL_CUSTOM_ENV_ERROR},
               {"VELTRANE_ZELK_THINCLIENT_ENV", zelkUTIL_THINCLIENT_ENV_ERROR}};
  for (const auto& c : cases) {
    clearEnvironmentVariables(env);
    env.set(c.variable, dir.drive("a-missing-custom-environment-file.xml"));
    zelkUTILSTATUS status = zelkUTIL_SUCCESS;
    bool loaded = true;
    everyHeapAllocationFails(
        [&] {
          CZelkUtilCustomEnv custom;
          status = custom.status();
          loaded = custom.hasSettings();
        },
        [&](const HeapFault& fault, int64_t nth) {
          // A failed look-up of the thin-client variable is its error even
          // when only the general one is set.
          EXPECT_TRUE(status == c.error || (fault.hit() && status == zelkUTIL_THINCLIENT_ENV_ERROR))
              << c.variable << ", allocation " << nth << ": status " << status;
          EXPECT_FALSE(loaded) << c.variable << ", allocation " << nth;
        });
  }
}

TEST_F(HeapFailureTest, ReferenceIsExpandedOrTheExpansionFails) {
  env.set("ZT_A_REFERENCED_VARIABLE", "E:\\a\\rather\\long\\root\\directory");
  const std::string written = "$ZT_A_REFERENCED_VARIABLE\\bin";
  for (int64_t nth = 1;; ++nth) {
    std::string value = written;
    testing::internal::CaptureStdout();
    bool ok = false, hit = false;
    {
      HeapFault fault(nth);
      ok = zelk::environment::expandReferences(value);
      hit = fault.hit();
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(value, ok ? "E:\\a\\rather\\long\\root\\directory\\bin" : written) << "allocation " << nth;
    EXPECT_EQ(printed, "") << "allocation " << nth;
    if (!hit) {
      EXPECT_TRUE(ok);
      break;
    }
  }
}

TEST_F(HeapFailureTest, RegistryKeyIsClosedOnEveryPath) {
  env.set("ZELK_PORT_REGISTRY",
          dir.write("registry.reg",
                    "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"
                    "\"CommonFilesDir\"=\"C:\\\\Program Files\\\\Common Files\"\r\n"));
  const std::string expected = "C:\\Program Files\\Common Files\\Veltrane Shared\\Zelk\\R10\\";
  const std::string fallback = dir.drive("common") + "\\Veltrane Shared\\Zelk\\R10\\";
  ASSERT_EQ(std::string(ZelkUtil::getZelkFileLocation(ZELK_COMMON_BIN, TStr()).toUtf8()), expected);
  TStr location;  // tracked memory, outside the balance
  everyHeapAllocationFails(
      [&] { location = ZelkUtil::getZelkFileLocation(ZELK_COMMON_BIN, TStr()); },
      [&](const HeapFault& fault, int64_t nth) {
        const int64_t balance = fault.balance();
        EXPECT_EQ(balance, 0) << "allocation " << nth;
        const std::string result = location.isEmpty() ? std::string() : std::string(location.toUtf8());
        // A failed registry read falls back to the shell folder; never a part.
        if (result != expected && result != fallback) EXPECT_EQ(result, "") << "allocation " << nth;
      });
}
