// port_env.h - the wide-character environment calls of the runtime library
// (_wgetenv, _wgetenv_s, _wputenv_s) over the process environment.
//
// Names and values are UTF-16 here and UTF-8 in the native environment. A name
// or value holding an unpaired surrogate has no native form: a lookup of such a
// name finds nothing and setting it fails with EINVAL. A native value that is not
// UTF-8 has no exact UTF-16 form and is never handed out in a replaced form: the
// lookups report it as unreadable, so that nobody writes a corrupted copy back.
#pragma once

#include <cstddef>

namespace zelk::port {

// wgetenv - _wgetenv(name): the value of `name`, or null when it is not set (or
// `name` is null or holds no native form), and also when it cannot be read: its
// native value is not UTF-8, or memory runs out. A caller that must tell an
// unset variable from one it cannot read uses wgetenv_s.
//
// The pointer addresses a buffer of the calling thread that stays valid until
// the thread's next wgetenv call; copy the value before asking for another.
const char16_t* wgetenv(const char16_t* name);

// wgetenv_s - _wgetenv_s(required, buffer, units, name) with its size protocol.
//
// *required receives the units the value needs, terminator included, or 0 when
// the variable is not set. With a null buffer and `units` 0 only the size is
// reported (result 0). Otherwise the value and its terminator are written into
// `buffer` of `units` units (an unset variable writes an empty string) and the
// result is 0; when they do not fit, the result is ERANGE and buffer[0] is 0.
// A null `required` or `name`, or a null buffer with `units` > 0, is EINVAL. A
// set variable that cannot be read is EILSEQ (its native value is not UTF-8) or
// ENOMEM (memory ran out), with *required 0 and buffer[0] (if any) 0; an unset
// variable is never one of these.
int wgetenv_s(size_t* required, char16_t* buffer, size_t units, const char16_t* name);

// wputenv_s - _wputenv_s(name, value): sets `name` to `value`; an empty value
// removes the variable, as on Windows. Result 0, or EINVAL for a null or empty
// name, a name holding "=", a null value or text without native form, or the
// error of the native call (ENOMEM).
int wputenv_s(const char16_t* name, const char16_t* value);

}  // namespace zelk::port
