// zelk settings - lists, reads and changes a settings file through ZelkSettings,
// so that a change made from a script takes the file's lock and merges with
// what other processes save, as the product's own programs do.
//
// Listing needs the section names, which the store does not enumerate: they
// are read from the file with the library's own reader, and every value shown
// comes from the store.
#include <zelkutil/ZelkSettings.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "output.h"
#include "platform/port_files.h"
#include "xml/xml_reader.h"

namespace {

const char kHelp[] =
    "Without an action, lists every section and value of FILE:\n"
    "\n"
    "  [SECTION]\n"
    "  NAME = VALUE\n"
    "\n"
    "sections in the order of the file, names sorted; a text holding a control\n"
    "character, a byte outside UTF-8 or a leading double quote is shown in\n"
    "double quotes with C escapes.\n"
    "\n"
    "  get SECTION NAME         print the value and a line feed\n"
    "  set SECTION NAME VALUE   set the value and save FILE\n"
    "  remove SECTION NAME      remove the value and save FILE\n"
    "  remove-section SECTION   remove every value of the section and save FILE\n"
    "  --shared                 a save makes FILE readable and writable for every\n"
    "                           user (mode 0666)\n"
    "\n"
    "FILE is a path in drive form (C:\\dir\\app.xml; \"/\" separates as well); a\n"
    "set creates FILE and its directories when they are missing. Every change is\n"
    "saved under the file's lock and merged with what other processes saved.\n"
    "Section and value names are not empty and hold no \"/\"; a value is not\n"
    "empty. White space in values is condensed on the way through the file.\n"
    "\n"
    "Exit status: 0 done; 1 a missing file or value, a file that is not a\n"
    "settings file, a refused name or value, or a failed save; 2 for a usage\n"
    "error.\n";

std::string textOf(const TStr& s) { return s.isEmpty() ? std::string() : std::string(s.toUtf8()); }

// Why the file could not be opened, as the reader found it.
std::string whyNotOpened(const char* file) {
  TiXmlDocument doc;
  const std::u16string wide = zelk::port::pathFromUtf8(file);
  const zelk::xml::ReadOutcome outcome = zelk::xml::loadFile(wide.c_str(), doc);
  if (outcome.ok()) return "not a settings file (no ZelkSettings root holding a value)";
  std::string text = zelk::xml::describe(outcome.status);
  if (outcome.status == zelk::xml::ReadStatus::kNotWellFormed && outcome.line > 0)
    text += " at line " + std::to_string(outcome.line);
  return text;
}

bool fileExists(const char* file) {
  const std::u16string wide = zelk::port::pathFromUtf8(file);
  zelk::port::Stat64i32 record{};
  return zelk::port::wstat64i32(wide.c_str(), &record) == 0;
}

// The names of the file's sections, first occurrences in document order.
std::vector<std::string> sectionNames(const char* file) {
  std::vector<std::string> names;
  TiXmlDocument doc;
  const std::u16string wide = zelk::port::pathFromUtf8(file);
  if (!zelk::xml::loadFile(wide.c_str(), doc).ok()) return names;
  const TiXmlElement* root = doc.FirstChildElement("ZelkSettings");
  std::set<std::string> seen;
  for (const TiXmlElement* s = root != nullptr ? root->FirstChildElement("Section") : nullptr; s != nullptr;
       s = s->NextSiblingElement("Section")) {
    const char* name = s->Attribute("Name");
    if (name != nullptr && *name != '\0' && seen.insert(name).second) names.push_back(name);
  }
  return names;
}

int list(ZelkSettings& settings, const char* file) {
  bool first = true;
  for (const std::string& section : sectionNames(file)) {
    std::map<TStr, TStr> values;
    if (!settings.getSection(section.c_str(), values)) continue;
    if (values.empty()) continue;
    tool::print("%s[%s]\n", first ? "" : "\n", tool::shown(section).c_str());
    first = false;
    for (const auto& [name, value] : values)
      tool::print("%s = %s\n", tool::shown(textOf(name)).c_str(), tool::shown(textOf(value)).c_str());
    if (tool::outputFailed()) break;
  }
  return 0;
}

}  // namespace

void settingsHelp() { tool::write(kHelp); }

int settingsRun(int argc, char** argv) {
  bool shared = false;
  std::vector<const char*> args;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--shared")) {
      shared = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.empty()) return tool::usageError("missing FILE");
  const char* file = args[0];
  const std::string action = args.size() > 1 ? args[1] : "";
  const size_t operands = args.size() > 1 ? args.size() - 2 : 0;
  const bool changes = action == "set" || action == "remove" || action == "remove-section";
  if (action.empty() || action == "get") {
    if (action == "get" && operands != 2) return tool::usageError("get needs SECTION NAME");
  } else if (action == "set") {
    if (operands != 3) return tool::usageError("set needs SECTION NAME VALUE");
  } else if (action == "remove") {
    if (operands != 2) return tool::usageError("remove needs SECTION NAME");
  } else if (action == "remove-section") {
    if (operands != 1) return tool::usageError("remove-section needs SECTION");
  } else {
    return tool::usageError("unknown action", action.c_str());
  }

  const std::string shownFile = tool::shown(file);
  // Only a change may start a new file; reading one that is missing is an error.
  if (!changes && !fileExists(file)) return tool::fail("%s: no such file", shownFile.c_str());
  ZelkSettings settings(shared);
  const TPath path(file);
  if (!settings.open(path)) return tool::fail("%s: %s", shownFile.c_str(), whyNotOpened(file).c_str());

  if (action.empty()) return list(settings, file);
  const char* section = args[2];
  const std::string key = tool::shown(std::string(section) + (operands >= 2 ? std::string("/") + args[3] : ""));
  if (action == "get") {
    TStr value;
    if (!settings.getData(section, args[3], value))
      return tool::fail("%s: no value %s", shownFile.c_str(), key.c_str());
    tool::print("%s\n", tool::shown(textOf(value)).c_str());
    return 0;
  }
  if (action == "set") {
    if (!settings.setData(section, args[3], args[4]))
      return tool::fail("refused: names must be non-empty and hold no \"/\", values non-empty (%s)",
                        key.c_str());
  } else if (action == "remove") {
    if (!settings.removeData(section, args[3]))
      return tool::fail("%s: no value %s", shownFile.c_str(), key.c_str());
  } else if (!settings.removeSection(section)) {
    return tool::fail("refused: a section name is non-empty and holds no \"/\" (%s)", key.c_str());
  }
  if (!settings.save(path))
    return tool::fail("%s: cannot save (not written when no value would be left, or the file cannot be written%s)",
                      shownFile.c_str(), shared ? " or shared" : "");
  return 0;
}
