// port_shell.h - the shell's known folders (SHGetFolderPathW, SHGetKnownFolderPath
// with CoTaskMemFree) and the dynamic lookup of entry points through which the
// library reaches SHGetKnownFolderPath (GetModuleHandleW, LoadLibraryW,
// GetProcAddress, FreeLibrary).
//
// Folders of the POSIX backend, each overridable by a port variable (a native
// directory, given in drive form by the calls; set but empty: the folder cannot
// be found and the call fails):
//   common files          (CSIDL_PROGRAM_FILES_COMMON)  C:\opt
//                         ZELK_PORT_COMMON_FILES
//   common application data (CSIDL_COMMON_APPDATA)      C:\var\opt
//                         ZELK_PORT_COMMON_APPDATA
//   local application data (CSIDL_LOCAL_APPDATA, FOLDERID_LocalAppData)
//                         $XDG_DATA_HOME, else $HOME/.local/share
//                         ZELK_PORT_LOCAL_APPDATA
// ZELK_PORT_NO_KNOWN_FOLDER_PATH (set to anything) makes the lookup of
// "SHGetKnownFolderPath" fail, as on systems that lack it.
#pragma once

#include <cstdint>

#include "platform/port_limits.h"

namespace zelk::port {

// Folder identifiers of SHGetFolderPathW.
inline constexpr int32_t kCsidlLocalAppData = 0x001C;
inline constexpr int32_t kCsidlCommonAppData = 0x0023;
inline constexpr int32_t kCsidlProgramFilesCommon = 0x002B;
// SHGFP_TYPE_DEFAULT.
inline constexpr uint32_t kShgfpTypeDefault = 1;
// HRESULT values.
inline constexpr int32_t kSOk = 0;
inline constexpr int32_t kEFail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kEInvalidArg = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t kEOutOfMemory = static_cast<int32_t>(0x8007000Eu);

// A known-folder identifier (GUID).
struct KnownFolderId {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
};
// FOLDERID_LocalAppData {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}.
inline constexpr KnownFolderId kFolderIdLocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

// shGetFolderPathW - SHGetFolderPathW(window, csidl, token, flags, path).
//
// Writes the folder in drive form with its terminator into `path` of kMaxPath
// units and returns kSOk; kEFail (path[0] set to 0) when the folder cannot be
// found or does not fit; kEInvalidArg for an unknown csidl or a null path.
int32_t shGetFolderPathW(void* window, int32_t csidl, void* token, uint32_t flags, char16_t* path);

// The type of SHGetKnownFolderPath, as getProcAddress hands it out.
using ShGetKnownFolderPathFn = int32_t (*)(const KnownFolderId* id, uint32_t flags, void* token,
                                           char16_t** path);

// shGetKnownFolderPath - SHGetKnownFolderPath(id, flags, token, path).
//
// kSOk with *path a new block holding the folder in drive form, freed with
// coTaskMemFree; otherwise a negative result and *path null. Knows
// FOLDERID_LocalAppData only (kEInvalidArg for others).
int32_t shGetKnownFolderPath(const KnownFolderId* id, uint32_t flags, void* token, char16_t** path);

// coTaskMemFree - CoTaskMemFree(block); null is allowed.
void coTaskMemFree(void* block);

// A module handle.
using ModuleHandle = struct ModuleRecord*;

// getModuleHandleW - GetModuleHandleW(name): the handle of a loaded module, or
// null. "shell32.dll" (any case) is loaded only while a loadLibraryW holds it.
ModuleHandle getModuleHandleW(const char16_t* name);

// loadLibraryW - LoadLibraryW(name): loads "shell32.dll" (any case), the only
// module of this port, counting the loads; null for any other name.
ModuleHandle loadLibraryW(const char16_t* name);

// getProcAddress - GetProcAddress(module, name): "SHGetKnownFolderPath" of
// shell32 (unless ZELK_PORT_NO_KNOWN_FOLDER_PATH is set), else null.
void* getProcAddress(ModuleHandle module, const char* name);

// freeLibrary - FreeLibrary(module): drops one load; false for a null handle or
// a module that is not loaded.
bool freeLibrary(ModuleHandle module);

}  // namespace zelk::port
