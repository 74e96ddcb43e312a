// shell.cpp - the shell's known folders and the module stand-ins through which
// SHGetKnownFolderPath is looked up.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/port_files.h"
#include "platform/port_shell.h"

struct zelk::port::ModuleRecord {
  int loads;
};

namespace zelk::port {
namespace {

ModuleRecord gShell32{0};

// The folder of `csidl` in drive form; false when it cannot be found.
bool folderOf(int32_t csidl, std::u16string& out) {
  const char* variable = nullptr;
  std::string native;
  switch (csidl) {
    case kCsidlProgramFilesCommon:
      variable = "ZELK_PORT_COMMON_FILES";
      native = "/opt";
      break;
    case kCsidlCommonAppData:
      variable = "ZELK_PORT_COMMON_APPDATA";
      native = "/var/opt";
      break;
    case kCsidlLocalAppData: {
      variable = "ZELK_PORT_LOCAL_APPDATA";
      const char* xdg = std::getenv("XDG_DATA_HOME");
      const char* home = std::getenv("HOME");
      // XDG_DATA_HOME counts only as an absolute path, as the XDG rules say.
      if (xdg != nullptr && xdg[0] == '/')
        native = xdg;
      else if (home != nullptr && home[0] == '/')
        native = std::string(home) + "/.local/share";
      break;
    }
    default:
      return false;
  }
  if (const char* value = std::getenv(variable)) native = value;
  if (native.empty() || native[0] != '/') return false;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  out = driveFormPath(native);
  return !out.empty();
}

bool isShell32(const char16_t* name) {
  static const char kName[] = "shell32.dll";
  if (name == nullptr) return false;
  size_t i = 0;
  for (; kName[i] != '\0'; ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(kName[i])) return false;
  }
  return name[i] == 0;
}

}  // namespace

int32_t shGetFolderPathW(void*, int32_t csidl, void*, uint32_t, char16_t* path) try {
  if (path == nullptr) return kEInvalidArg;
  path[0] = 0;
  if (csidl != kCsidlProgramFilesCommon && csidl != kCsidlCommonAppData &&
      csidl != kCsidlLocalAppData)
    return kEInvalidArg;
  std::u16string folder;
  if (!folderOf(csidl, folder) || folder.size() >= static_cast<size_t>(kMaxPath)) return kEFail;
  std::memcpy(path, folder.c_str(), (folder.size() + 1) * sizeof(char16_t));
  return kSOk;
} catch (const std::bad_alloc&) {
  path[0] = 0;
  return kEOutOfMemory;
}

int32_t shGetKnownFolderPath(const KnownFolderId* id, uint32_t, void*, char16_t** path) try {
  if (path == nullptr) return kEInvalidArg;
  *path = nullptr;
  if (id == nullptr || std::memcmp(id, &kFolderIdLocalAppData, sizeof *id) != 0) return kEInvalidArg;
  std::u16string folder;
  if (!folderOf(kCsidlLocalAppData, folder)) return kEFail;
  auto* block = static_cast<char16_t*>(std::malloc((folder.size() + 1) * sizeof(char16_t)));
  if (block == nullptr) return kEOutOfMemory;
  std::memcpy(block, folder.c_str(), (folder.size() + 1) * sizeof(char16_t));
  *path = block;
  return kSOk;
} catch (const std::bad_alloc&) {
  return kEOutOfMemory;
}

void coTaskMemFree(void* block) { std::free(block); }

ModuleHandle getModuleHandleW(const char16_t* name) {
  return isShell32(name) && gShell32.loads > 0 ? &gShell32 : nullptr;
}

ModuleHandle loadLibraryW(const char16_t* name) {
  if (!isShell32(name)) return nullptr;
  ++gShell32.loads;
  return &gShell32;
}

void* getProcAddress(ModuleHandle module, const char* name) {
  if (module != &gShell32 || gShell32.loads == 0 || name == nullptr) return nullptr;
  if (std::strcmp(name, "SHGetKnownFolderPath") != 0) return nullptr;
  if (std::getenv("ZELK_PORT_NO_KNOWN_FOLDER_PATH") != nullptr) return nullptr;
  return reinterpret_cast<void*>(&shGetKnownFolderPath);
}

bool freeLibrary(ModuleHandle module) {
  if (module != &gShell32 || gShell32.loads == 0) return false;
  --gShell32.loads;
  return true;
}

}  // namespace zelk::port
