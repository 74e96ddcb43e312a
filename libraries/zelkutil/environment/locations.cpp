// locations.cpp - the product's file locations: from the custom environment
// when one is in force, else from the platform's folders.
#include <zelkutil/ZelkUtil.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "environment/custom_env.h"
#include "environment/environment_state.h"
#include "environment/locale_mgr.h"
#include "environment/text_bridge.h"
#include "platform/port_env.h"
#include "platform/port_registry.h"
#include "platform/port_shell.h"

namespace zelk::environment {
namespace {

const char* locationKey(int kind) {
  static const char* const kKeys[] = {
      "ZELK_COMMON_BIN_LOCATION",   "ZELK_COMMON_LIB_LOCATION",
      "ZELK_COMMON_LOCALIZED_DATA_LOCATION", "ZELK_COMMON_DATA_LOCATION",
      "ZELK_LOG_FILE_LOCATION",     "ZELK_ERROR_TABLE_LOCATION",
      "ZELK_ASR_FILE_LOCATION",     "ZELK_PIT_FILE_LOCATION",
      "ZELK_CASCADE_FILE_LOCATION", "ZELK_WEBDEPOT_FILE_LOCATION",
      "ZELK_USER_SETTINGS_FILE_LOCATION"};
  return kind >= 0 && kind <= ZELK_USER_SETTINGS_FILE ? kKeys[kind] : "";
}

const char* apiLocationKey(int kind) {
  switch (kind) {
    case ZELK_APPLICATION_RESOURCE: return "ZELK_APPLICATION_ZELK_RESOURCE_LOCATION";
    case ZELK_APPLICATION_ERROR_LOG: return "ZELK_APPLICATION_ERROR_LOG_FILE";
    default: return "";
  }
}

bool isLocalized(int kind) { return kind == ZELK_COMMON_LOCALIZED_DATA || kind == ZELK_WEBDEPOT_FILE; }

// A shell folder through SHGetFolderPathW; "" when it cannot be found.
std::string shellFolder(int32_t csidl) {
  char16_t buffer[port::kMaxPath] = {};
  std::string out;
  if (port::shGetFolderPathW(nullptr, csidl, nullptr, port::kShgfpTypeDefault, buffer) < 0) return out;
  if (!utf16ToUtf8(buffer, out)) out.clear();
  return out;
}

// An opened registry key, closed on every way out of its scope (an allocation
// failure below throws).
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (mKey != nullptr) port::regCloseKey(mKey);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  port::RegKey* out() { return &mKey; }
  port::RegKey get() const { return mKey; }

 private:
  port::RegKey mKey = nullptr;
};

// CommonFilesDir from the registry, accepted only as REG_SZ.
std::string registryCommonFiles() {
  OpenKey key;
  std::string out;
  if (port::regOpenKeyExW(port::registryLocalMachine(), u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                          0, port::kKeyRead, key.out()) != port::kErrorSuccess)
    return out;
  uint32_t type = 0, bytes = 0;
  if (port::regQueryValueExW(key.get(), u"CommonFilesDir", nullptr, &type, nullptr, &bytes) ==
          port::kErrorSuccess &&
      type == port::kRegSz && bytes > 0) {
    // Room for the data and one more zero unit, so that the text ends inside
    // the buffer even when the stored data lacks its terminator.
    std::u16string data(bytes / 2 + 1, u'\0');
    if (port::regQueryValueExW(key.get(), u"CommonFilesDir", nullptr, &type,
                               reinterpret_cast<uint8_t*>(data.data()), &bytes) == port::kErrorSuccess &&
        type == port::kRegSz) {
      if (!utf16ToUtf8(data.c_str(), out)) out.clear();
    }
  }
  return out;
}

// The local application-data folder: SHGetKnownFolderPath looked up in shell32,
// else SHGetFolderPathW.
std::string localAppData() {
  std::string out;
  port::ModuleHandle shell = port::getModuleHandleW(u"shell32.dll");
  bool loaded = false;
  if (shell == nullptr) {
    shell = port::loadLibraryW(u"shell32.dll");
    loaded = shell != nullptr;
  }
  if (shell != nullptr) {
    auto known = reinterpret_cast<port::ShGetKnownFolderPathFn>(
        port::getProcAddress(shell, "SHGetKnownFolderPath"));
    if (known != nullptr) {
      char16_t* path = nullptr;
      if (known(&port::kFolderIdLocalAppData, 0, nullptr, &path) >= 0 && path != nullptr) {
        if (!utf16ToUtf8(path, out)) out.clear();
      }
      port::coTaskMemFree(path);
    }
  }
  if (loaded) port::freeLibrary(shell);
  if (out.empty()) out = shellFolder(port::kCsidlLocalAppData);
  return out;
}

std::string withProductFolder(std::string root, const char* folder) {
  if (!root.empty()) root.append(folder).append("\\");
  return root;
}

std::string commonSharedDir() {
  std::string dir = registryCommonFiles();
  if (dir.empty()) dir = shellFolder(port::kCsidlProgramFilesCommon);
  return withProductFolder(std::move(dir), "\\Veltrane Shared\\Zelk");
}

std::string programDataDir() {
  return withProductFolder(shellFolder(port::kCsidlCommonAppData), "\\Veltrane\\Zelk");
}

std::string localUserDataDir() { return withProductFolder(localAppData(), "\\Veltrane\\Zelk"); }

std::string releaseFolder() {
  const std::string_view version(zelkUtilVersionString());
  return "R" + std::string(version.substr(0, version.find('.')));
}

// Appends `part` only to a non-empty text.
void appendTo(std::string& text, std::string_view part) {
  if (!text.empty()) text.append(part);
}

std::string defaultLocation(int kind, const std::string& locale) {
  std::string dir;
  switch (kind) {
    case ZELK_COMMON_BIN:
    case ZELK_COMMON_LIB:
    case ZELK_COMMON_LOCALIZED_DATA:
    case ZELK_WEBDEPOT_FILE:
      dir = commonSharedDir();
      appendTo(dir, releaseFolder() + "\\");
      if (isLocalized(kind) && !locale.empty()) {
        const std::string localeDirName = localeDir(localeMgr(), locale);
        if (!localeDirName.empty()) appendTo(dir, localeDirName + "\\");
      }
      return dir;
    case ZELK_COMMON_DATA:
    case ZELK_LOG_FILE:
    case ZELK_ERROR_TABLE:
      dir = programDataDir();
      appendTo(dir, releaseFolder() + "\\");
      return dir;
    case ZELK_ASR_FILE:
      dir = programDataDir();
      appendTo(dir, "ASR\\");
      return dir;
    case ZELK_PIT_FILE:
    case ZELK_CASCADE_FILE:
      return programDataDir();
    case ZELK_USER_SETTINGS_FILE:
      return localUserDataDir();
    default:
      return dir;
  }
}

// Appends the separator of `value` ("/" when it holds one, else "\") unless
// it ends with it already.
void endWithSeparator(std::string& value) {
  const char sep = value.find('/') != std::string::npos ? '/' : '\\';
  if (value.back() != sep) value += sep;
}

std::string customLocation(int kind, const std::string& locale) {
  std::string value(textOf(customEnv().getValue(toTStr(locationKey(kind)))));
  if (value.empty()) return value;
  endWithSeparator(value);
  if (isLocalized(kind) && !locale.empty()) {
    const std::string dir = localeDir(localeMgr(), locale);
    if (!dir.empty()) {
      endWithSeparator(value);
      value += dir;
      endWithSeparator(value);
    }
  }
  return value;
}

}  // namespace
}  // namespace zelk::environment

namespace ZelkUtil {

using namespace zelk::environment;

TStr getZelkFileLocation(ZelkFileType kind, const TStr& locale) {
  try {
    const std::string localeText(textOf(locale));
    if (locationKey(kind)[0] != '\0' && customEnv().hasSettings())
      return toTStr(customLocation(kind, localeText));
    return toTStr(defaultLocation(kind, localeText));
  } catch (const std::bad_alloc&) {
    return noText();
  }
}

TStr getZelkAPIFileLocationOverride(ZelkAPIFileType kind, const TStr&) {
  const char* key = apiLocationKey(kind);
  if (key[0] == '\0' || !customEnv().hasSettings()) return noText();
  return customEnv().getValue(toTStr(key));
}

TStr getZelkLocalUserDataLocation() {
  try {
    return toTStr(localUserDataDir());
  } catch (const std::bad_alloc&) {
    return noText();
  }
}

void setCustomEnvPathVars() {
  try {
    std::string bin(textOf(getZelkFileLocation(ZELK_COMMON_BIN, noText())));
    std::string lib(textOf(getZelkFileLocation(ZELK_COMMON_LIB, noText())));
    if (bin.empty() || lib.empty()) return;
    if (bin.back() == '\\') bin.pop_back();
    if (lib.back() == '\\') lib.pop_back();
    auto upper = [](std::string s) {
      for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      return s;
    };
    if (upper(bin) == upper(lib)) return;
    size_t units = 0;
    std::u16string wideLib;
    if (!utf8ToUtf16(lib, wideLib)) return;
    if (zelk::port::wgetenv_s(&units, nullptr, 0, u"PATH") != 0) return;
    if (units == 0) {
      zelk::port::wputenv_s(u"PATH", wideLib.c_str());
      return;
    }
    auto* buffer = static_cast<char16_t*>(std::malloc(units * sizeof(char16_t)));
    if (buffer == nullptr) return;
    std::string path;
    const bool read = zelk::port::wgetenv_s(&units, buffer, units, u"PATH") == 0 &&
                      utf16ToUtf8(buffer, path);
    std::free(buffer);
    if (!read) return;
    const std::string haystack = upper(path), needle = upper(lib);
    bool present = false;
    for (size_t at = haystack.find(needle); at != std::string::npos && !present;
         at = haystack.find(needle, at + needle.size())) {
      const size_t end = at + needle.size();
      present = end == haystack.size() || haystack[end] == ';' ||
                (haystack[end] == '\\' && end + 1 < haystack.size() && haystack[end + 1] == ';');
    }
    if (present) return;
    if (!path.empty() && path.back() != ';') path += ';';
    path += lib;
    std::u16string widePath;
    if (utf8ToUtf16(path, widePath)) zelk::port::wputenv_s(u"PATH", widePath.c_str());
  } catch (const std::bad_alloc&) {
    // PATH stays as it was.
  }
}

}  // namespace ZelkUtil
