// zelk locale - shows the user's default locale and what the library makes of
// locale names: the supported name, the fallback and the directory.
#include <zelkutil/ZelkUtil.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "environment/locale_mgr.h"

namespace {

const char kUsage[] =
    "usage: zelk locale [NAME...]\n"
    "\n"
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
    "Exit status: 0 when shown.\n";

std::string shown(const TStr& s) { return s.isEmpty() ? "(none)" : s.toUtf8(); }

}  // namespace

void zelkLocaleUsage() { std::fputs(kUsage, stdout); }

int zelkLocale(int argc, char** argv) {
  const TStr fallback = ZelkUtil::getZelkDefaultLocale();
  std::printf("default: %s (directory %s)\n", shown(fallback).c_str(),
              shown(ZelkUtil::getZelkLocaleDir(fallback)).c_str());
  for (int i = 0; i < argc; ++i) {
    const TStr name(argv[i]);
    const TStr internal = ZelkUtil::getZelkInternalLocale(name, false);
    const bool supported =
        internal.isEmpty() || zelk::environment::isSupportedLocale(internal.toUtf8());
    std::printf("%s: %s%s (directory %s)\n", argv[i], shown(internal).c_str(),
                supported ? "" : ", not supported", shown(ZelkUtil::getZelkLocaleDir(name)).c_str());
  }
  return 0;
}
