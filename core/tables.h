// The library's names for the one open-addressing table (platform/openhash.h) and its allocator
// of large arrays. Internal to the library.
#ifndef RADEVAD_CORE_TABLES_H
#define RADEVAD_CORE_TABLES_H

#include <cstdint>

#include "platform/openhash.h"

namespace radevad_detail {

template <class T>
using TableAllocator = QdTableAllocator<T>;

// Address (never null) to a 32-bit value.
using PtrTable = QdOpenHash<const void*, std::int32_t, QdAddressKey>;

// Hashes of named-point names (QdNameHashKey::Of).
using NameHashKey = QdNameHashKey;

}  // namespace radevad_detail

#endif
