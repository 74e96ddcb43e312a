/*
 * zelk_export.h - symbol visibility for the zelkutil library.
 *
 * ZELK_API marks everything the shared library exports; the library is built
 * with hidden visibility, so an unmarked function stays internal.
 * ZELK_EXTERN_C_BEGIN / ZELK_EXTERN_C_END give the flat functions C linkage
 * with undecorated names.
 */
#ifndef ZELKUTIL_ZELK_EXPORT_H
#define ZELKUTIL_ZELK_EXPORT_H

#if defined(_WIN32)
#  if defined(ZELK_BUILDING_LIBRARY)
#    define ZELK_API __declspec(dllexport)
#  else
#    define ZELK_API __declspec(dllimport)
#  endif
#else
#  define ZELK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define ZELK_EXTERN_C_BEGIN extern "C" {
#  define ZELK_EXTERN_C_END }
#else
#  define ZELK_EXTERN_C_BEGIN
#  define ZELK_EXTERN_C_END
#endif

#endif /* ZELKUTIL_ZELK_EXPORT_H */
