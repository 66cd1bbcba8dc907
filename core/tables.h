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

// Hashes of named-point names (core/context.cpp), which are even: 1 marks a free slot.
struct NameHashKey {
    static std::uint64_t Empty() { return 1; }
    static std::size_t Hash(std::uint64_t k) { return static_cast<std::size_t>(QdMix64(k)); }
    static bool Equal(std::uint64_t a, std::uint64_t b) { return a == b; }
};

}  // namespace radevad_detail

#endif
