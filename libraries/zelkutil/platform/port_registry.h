// port_registry.h - reading registry values (RegOpenKeyExW, RegQueryValueExW,
// RegCloseKey) from a registry file in the text format that the Windows
// registry editor exports.
//
// The file is named by the port variable ZELK_PORT_REGISTRY (a native path) and
// read at every RegOpenKeyExW. Without the variable, without the file, or with a
// malformed file, opening any key fails. Accepted forms:
//   - "Windows Registry Editor Version 5.00", in UTF-16LE with a byte-order mark
//     (what the editor exports) or in UTF-8 (with or without a mark);
//   - "REGEDIT4", in ASCII (UTF-8 is accepted as well).
// Inside: blank lines, comments (";" first), "[key]" lines (full key names from
// HKEY_LOCAL_MACHINE, compared without regard to ASCII case; "[-key]" deletes
// nothing here and its values are ignored), and value lines "name"=data or
// @=data (the default value), where data is "text" (REG_SZ, with the two
// escapes of a backslash and of a quote), dword:XXXXXXXX (REG_DWORD), hex:bb,bb,... (REG_BINARY) or
// hex(N):bb,... (type N), hex lists continued over lines with a trailing "\",
// or "-" (deletes nothing here). A later value of the same name replaces an
// earlier one. Anything else makes the whole file malformed. The file is read
// through readRegularFile with a limit of 16 MiB.
#pragma once

#include <cstdint>

namespace zelk::port {

// A key handle. The predefined root is registryLocalMachine(); opened keys are
// released with regCloseKey.
using RegKey = struct RegKeyRecord*;

// The port variable that names the registry file.
inline constexpr const char kRegistryVariable[] = "ZELK_PORT_REGISTRY";

// Result codes, as Windows numbers them.
inline constexpr int32_t kErrorSuccess = 0;
inline constexpr int32_t kErrorFileNotFound = 2;
inline constexpr int32_t kErrorInvalidHandle = 6;
inline constexpr int32_t kErrorNotEnoughMemory = 8;
inline constexpr int32_t kErrorInvalidParameter = 87;
inline constexpr int32_t kErrorMoreData = 234;

// Access rights and value types.
inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;

// registryLocalMachine - HKEY_LOCAL_MACHINE, the only root this port knows.
RegKey registryLocalMachine();

// regOpenKeyExW - RegOpenKeyExW(root, subKey, options, access, result).
//
// Opens `subKey` of `root` (a path of key names separated by "\") when the
// registry file has a "[HKEY_LOCAL_MACHINE\subKey]" section. Result
// kErrorSuccess with *result set; kErrorFileNotFound when the variable, the file
// or the key is missing, the file is malformed, or `root` is not the local
// machine; kErrorInvalidParameter for a null `subKey` or `result`;
// kErrorNotEnoughMemory. On failure *result (if given) is null.
int32_t regOpenKeyExW(RegKey root, const char16_t* subKey, uint32_t options, uint32_t access,
                      RegKey* result);

// regQueryValueExW - RegQueryValueExW(key, name, reserved, type, data, bytes).
//
// `name` null or empty asks for the default value (@). *type (if given) gets the
// value's type. With `data` null, *bytes gets the size of the data (a REG_SZ
// value's UTF-16LE text with its zero unit). With `data`, up to *bytes bytes are
// written: kErrorSuccess and *bytes set to the size, or kErrorMoreData with *bytes
// set to the size and nothing written. kErrorFileNotFound for a missing value;
// kErrorInvalidHandle for a null or predefined key; kErrorInvalidParameter for a
// null `bytes` with `data` given.
int32_t regQueryValueExW(RegKey key, const char16_t* name, uint32_t* reserved, uint32_t* type,
                         uint8_t* data, uint32_t* bytes);

// regCloseKey - RegCloseKey(key): releases an opened key. kErrorSuccess, or
// kErrorInvalidHandle for a null key; closing the predefined root does nothing.
int32_t regCloseKey(RegKey key);

}  // namespace zelk::port
