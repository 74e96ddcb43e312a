// port.h - the platform port: the one narrow interface through which the library
// reaches the operating system.
//
// Only the files of this folder include operating-system headers. Each service has
// a header of its own beside this one, declaring functions in namespace zelk::port
// whose arguments and results follow the Windows service that they stand in for
// (UTF-16 strings where Windows passes wide strings). Each operating system gets a
// backend in a folder of its own, chosen by the target system in CMake: posix/
// for Linux; a Windows backend forwarding to the real calls goes into win/, with
// nothing above this folder changing.
//
// Services:
//   port_text.h      code-page conversion: UTF-8 into UTF-16 (MultiByteToWideChar,
//                    CP_UTF8)
//   port_files.h     paths in drive form <-> native paths; the wide runtime file calls
//                    (_wfopen, _wstat64i32, _waccess, _wmkdir, _wrmdir, _wunlink,
//                    _wchdir, _wgetcwd), GetFileAttributesW, and the attributes with
//                    the status record in one query
//   port_cmdline.h   GetCommandLineW, CommandLineToArgvW, the quoting of command
//                    lines, the executable suffix of the platform
//   port_pump.h      thread timers (SetTimer / KillTimer with a timer procedure and
//                    no window), the message pump that runs them, _time64
//   port_env.h       _wgetenv, _wgetenv_s, _wputenv_s
//   port_fileread.h  reading a whole regular file (configuration files)
//   port_locale.h    EnumSystemLocalesW, GetLocaleInfoW, GetUserDefaultLCID,
//                    WideCharToMultiByte
//   port_registry.h  RegOpenKeyExW, RegQueryValueExW, RegCloseKey
//   port_shell.h     SHGetFolderPathW, SHGetKnownFolderPath, CoTaskMemFree and the
//                    module calls (GetModuleHandleW, LoadLibraryW, GetProcAddress,
//                    FreeLibrary)
//   port_process.h   anonymous pipes, CreateProcessW, OpenProcess, CloseHandle
//   port_mutex.h     named mutexes (CreateMutexW, WaitForSingleObject, ReleaseMutex)
//   port_security.h  GetUserNameExW (NameUniqueId), SetNamedSecurityInfoW (all users)
//   port_filewrite.h replacing a file's content in one step; printing into memory
//
// Every tunable default of the POSIX backend is read from an environment variable
// named ZELK_PORT_*, listed in docs/platform.md.
#pragma once

#include "platform/port_cmdline.h"
#include "platform/port_env.h"
#include "platform/port_fileread.h"
#include "platform/port_filewrite.h"
#include "platform/port_files.h"
#include "platform/port_pump.h"
#include "platform/port_locale.h"
#include "platform/port_registry.h"
#include "platform/port_shell.h"
#include "platform/port_mutex.h"
#include "platform/port_process.h"
#include "platform/port_security.h"
#include "platform/port_text.h"
