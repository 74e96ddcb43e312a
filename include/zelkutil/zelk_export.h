/**
 * @file
 * Symbol visibility and linkage for the zelkutil library.
 *
 * ZELK_API marks everything the shared library exports; the library is built
 * with hidden visibility, so an unmarked function stays internal.
 * ZELK_EXTERN_C_BEGIN / ZELK_EXTERN_C_END give the flat functions C linkage
 * with undecorated names.
 */
#ifndef ZELKUTIL_ZELK_EXPORT_H
#define ZELKUTIL_ZELK_EXPORT_H

/**
 * @def ZELK_API
 * Marks a declaration as exported from the shared library.
 *
 * On Windows it is `__declspec(dllexport)` while the library itself is built
 * (`ZELK_BUILDING_LIBRARY` defined) and `__declspec(dllimport)` in its
 * clients; elsewhere it gives the declaration default visibility.
 */
#if defined(_WIN32)
#  if defined(ZELK_BUILDING_LIBRARY)
#    define ZELK_API __declspec(dllexport)
#  else
#    define ZELK_API __declspec(dllimport)
#  endif
#else
#  define ZELK_API __attribute__((visibility("default")))
#endif

/**
 * @def ZELK_EXTERN_C_BEGIN
 * Opens a block of declarations with C linkage; nothing when compiled as C.
 */
/**
 * @def ZELK_EXTERN_C_END
 * Closes the block that ZELK_EXTERN_C_BEGIN opened; nothing when compiled as C.
 */
#ifdef __cplusplus
#  define ZELK_EXTERN_C_BEGIN extern "C" {
#  define ZELK_EXTERN_C_END }
#else
#  define ZELK_EXTERN_C_BEGIN
#  define ZELK_EXTERN_C_END
#endif

#endif /* ZELKUTIL_ZELK_EXPORT_H */
