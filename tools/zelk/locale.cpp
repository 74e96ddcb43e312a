// zelk locale - shows the user's default locale and what the library makes of
// locale names: the supported name, the fallback and the directory.
#include <zelkutil/ZelkUtil.h>

#include <string>

#include "commands.h"
#include "output.h"
#include "environment/locale_mgr.h"

namespace {

const char kHelp[] =
    "Shows the user's default locale (from LC_ALL, LC_MESSAGES or LANG, else\n"
    "en_US) and, for each NAME (de-de, DE_de, pt_BR, a Windows abbreviation such\n"
    "as DEU), what the zelkutil library normalises it to:\n"
    "\n"
    "  default: NAME (directory DIR)\n"
    "  NAME: NORMALISED[, not supported] (directory DIR)\n"
    "\n"
    "NORMALISED is the supported locale, the normalised form of a well-formed\n"
    "but unsupported name (marked 'not supported'), or (none) for a name the\n"
    "library cannot read; DIR is the directory of localized files, which falls\n"
    "back to the default locale for names that are not supported.\n"
    "Exit status: 0 when shown, 1 when the output cannot be written.\n";


}  // namespace

void localeHelp() { tool::write(kHelp); }

int localeRun(int argc, char** argv) {
  const TStr fallback = ZelkUtil::getZelkDefaultLocale();
  tool::print("default: %s (directory %s)\n", tool::shownOr(fallback.toUtf8()).c_str(),
              tool::shownOr(ZelkUtil::getZelkLocaleDir(fallback).toUtf8()).c_str());
  for (int i = 0; i < argc && !tool::outputFailed(); ++i) {
    const TStr name(argv[i]);
    const TStr internal = ZelkUtil::getZelkInternalLocale(name, false);
    const bool supported =
        internal.isEmpty() || zelk::environment::isSupportedLocale(internal.toUtf8());
    tool::print("%s: %s%s (directory %s)\n", tool::shown(argv[i]).c_str(), tool::shownOr(internal.toUtf8()).c_str(),
                supported ? "" : ", not supported", tool::shownOr(ZelkUtil::getZelkLocaleDir(name).toUtf8()).c_str());
  }
  return 0;
}
