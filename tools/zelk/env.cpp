// zelk env - shows whether a custom environment is in force, which variable
// named which file and how reading it went, and where every kind of product
// file lives.
//
// The read is the library's own (its one custom-environment instance), so the
// status and the reason shown are what the library itself found.
#include <zelkutil/ZelkUtil.h>

#include <cstring>
#include <string>

#include "commands.h"
#include "output.h"
#include "environment/custom_env.h"
#include "environment/environment_state.h"
#include "xml/xml_reader.h"

namespace {

const char kHelp[] =
    "Shows the product environment as the zelkutil library resolves it:\n"
    "\n"
    "  custom environment: in force, or not in force\n"
    "  variable:    the variable that named the file (VELTRANE_ZELK_THINCLIENT_ENV\n"
    "               first, else VELTRANE_ZELK_CUSTOM_ENV), or (none)\n"
    "  file:        the file it named, or (none)\n"
    "  status:      0 read, 1 no custom environment, 2 thin-client file failed,\n"
    "               3 custom environment file failed; a failure gives its reason:\n"
    "               missing, not a regular file, too large (over 16 MiB), read\n"
    "               error, or not well-formed (at line N when it is known)\n"
    "  thin client: yes or no\n"
    "  locale:      the NAME given with --locale, or (none)\n"
    "\n"
    "then one line per kind of location, KIND: DIRECTORY, with (none) for a\n"
    "kind that has no location: the eleven file kinds (ZELK_COMMON_BIN ...\n"
    "ZELK_USER_SETTINGS_FILE; the localized kinds use the locale), the two\n"
    "application overrides, and the local user data directory.\n"
    "\n"
    "Without a custom environment the locations come from the registry file\n"
    "(ZELK_PORT_REGISTRY) and the port's folders (ZELK_PORT_COMMON_FILES,\n"
    "ZELK_PORT_COMMON_APPDATA, ZELK_PORT_LOCAL_APPDATA).\n"
    "Exit status: 0 when shown, 1 when the output cannot be written, 2 for a\n"
    "usage error.\n";

const char* const kFileKinds[] = {
    "ZELK_COMMON_BIN",  "ZELK_COMMON_LIB",  "ZELK_COMMON_LOCALIZED_DATA",
    "ZELK_COMMON_DATA", "ZELK_LOG_FILE",    "ZELK_ERROR_TABLE",
    "ZELK_ASR_FILE",    "ZELK_PIT_FILE",    "ZELK_CASCADE_FILE",
    "ZELK_WEBDEPOT_FILE", "ZELK_USER_SETTINGS_FILE"};

std::string reason(const zelk::xml::ReadOutcome& outcome) {
  std::string text = zelk::xml::describe(outcome.status);
  if (outcome.status == zelk::xml::ReadStatus::kNotWellFormed && outcome.line > 0)
    text += " at line " + std::to_string(outcome.line);
  return text;
}

}  // namespace

void envHelp() { tool::write(kHelp); }

int envRun(int argc, char** argv) {
  const char* locale = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--locale") && i + 1 < argc) {
      locale = argv[++i];
    } else {
      return tool::usageError("unexpected argument", argv[i]);
    }
  }
  const zelkUTILSTATUS status = ZelkUtil::loadCustomEnvSettings();
  CZelkUtilCustomEnv& custom = zelk::environment::customEnv();
  tool::print("custom environment: %s\n", ZelkUtil::hasCustomSettings() ? "in force" : "not in force");
  tool::print("variable: %s\n", tool::shownOr(custom.variable().c_str()).c_str());
  tool::print("file: %s\n", tool::shownOr(custom.variable().empty() ? nullptr : custom.path().c_str()).c_str());
  switch (status) {
    case zelkUTIL_SUCCESS: tool::write("status: 0 read\n"); break;
    case zelkUTIL_NO_CUSTOM_ENV: tool::write("status: 1 no custom environment\n"); break;
    case zelkUTIL_THINCLIENT_ENV_ERROR:
      tool::print("status: 2 thin-client file failed: %s\n", reason(custom.outcome()).c_str());
      break;
    case zelkUTIL_CUSTOM_ENV_ERROR:
      tool::print("status: 3 custom environment file failed: %s\n", reason(custom.outcome()).c_str());
      break;
  }
  tool::print("thin client: %s\n", ZelkUtil::isThinClient() ? "yes" : "no");
  tool::print("locale: %s\n", tool::shownOr(locale).c_str());
  const TStr localeText(locale != nullptr ? locale : "");
  for (int kind = 0; kind <= ZELK_USER_SETTINGS_FILE; ++kind)
    tool::print("%s: %s\n", kFileKinds[kind],
                tool::shownOr(ZelkUtil::getZelkFileLocation(static_cast<ZelkFileType>(kind), localeText).toUtf8()).c_str());
  tool::print("ZELK_APPLICATION_RESOURCE: %s\n",
              tool::shownOr(ZelkUtil::getZelkAPIFileLocationOverride(ZELK_APPLICATION_RESOURCE, TStr()).toUtf8()).c_str());
  tool::print("ZELK_APPLICATION_ERROR_LOG: %s\n",
              tool::shownOr(ZelkUtil::getZelkAPIFileLocationOverride(ZELK_APPLICATION_ERROR_LOG, TStr()).toUtf8()).c_str());
  tool::print("local user data: %s\n", tool::shownOr(ZelkUtil::getZelkLocalUserDataLocation().toUtf8()).c_str());
  return 0;
}
