// port.h - the platform port: the one narrow interface through which the library
// reaches the operating system.
//
// Only the files of this folder include operating-system headers. Each service has
// a header of its own beside this one, declaring functions in namespace zelk::port
// whose arguments and results follow the Windows service that they stand in for
// (UTF-16 strings where Windows passes wide strings). Each operating system gets a
// backend: posix_*.cpp now; a Windows backend forwarding to the real calls would be
// win_*.cpp beside them, with nothing above this folder changing.
//
// Services:
//   port_text.h      code-page conversion (MultiByteToWideChar / WideCharToMultiByte)
//
// Every tunable default of the POSIX backend is read from an environment variable
// named ZELK_PORT_*, listed in docs/platform.md.
#pragma once

#include "platform/port_text.h"
