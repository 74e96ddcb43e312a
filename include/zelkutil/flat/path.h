/* path.h - (family not yet built) */
#ifndef ZELKUTIL_FLAT_PATH_H
#define ZELKUTIL_FLAT_PATH_H
#include <stdint.h>
#include <zelkutil/zelk_export.h>
#endif /* ZELKUTIL_FLAT_PATH_H */
