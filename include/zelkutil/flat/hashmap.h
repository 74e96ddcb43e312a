/* hashmap.h - (family not yet built) */
#ifndef ZELKUTIL_FLAT_HASHMAP_H
#define ZELKUTIL_FLAT_HASHMAP_H
#include <stdint.h>
#include <zelkutil/zelk_export.h>
#endif /* ZELKUTIL_FLAT_HASHMAP_H */
