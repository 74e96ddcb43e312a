/**
 * @file
 * The flat C interface of the zelkutil library.
 *
 * Every function here has C linkage and an undecorated name; the header
 * compiles as C99 and as C++. It gathers one header per family:
 *
 *   flat/memory.h     memory_   tracked memory
 *   flat/str.h        str_      the string object and its six encodings
 *   flat/str_edit.h   str_      comparison, search, editing and token lists
 *   flat/str_format.h str_      placeholders, numbers and escapes
 *   flat/list.h       list_     doubly linked lists and their iterators
 *   flat/hashmap.h    hashmap_  hash maps and their iterators
 *   flat/path.h       path_     Windows-style paths on the file system
 *   flat/pump.h       zelk_pump_ the message pump that runs TTimer's clock
 *
 * Conventions shared by all families:
 *  - 1 is success and 0 failure, or a null pointer, or -1 for "not found",
 *    unless a function says otherwise.
 *  - A function that returns a str_t, list, map or iterator hands a new object
 *    to the caller, who releases it with the family's release function
 *    (str_uninit, list_uninit, hashmap_uninit, ...). A block from an _alloc
 *    function is released with memory_free.
 *  - String lengths and search results are byte offsets into UTF-8 text;
 *    character indexes count UTF-8 sequences.
 */
#ifndef ZELKUTIL_ZELKUTIL_H
#define ZELKUTIL_ZELKUTIL_H

#include <zelkutil/zelk_export.h>
#include <zelkutil/flat/memory.h>
#include <zelkutil/flat/str.h>
#include <zelkutil/flat/str_edit.h>
#include <zelkutil/flat/str_format.h>
#include <zelkutil/flat/list.h>
#include <zelkutil/flat/hashmap.h>
#include <zelkutil/flat/path.h>
#include <zelkutil/flat/pump.h>

#endif /* ZELKUTIL_ZELKUTIL_H */
