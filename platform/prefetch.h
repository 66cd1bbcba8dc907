// The one way the host and the library ask for memory ahead of its use. Internal: not installed.
//
// A prefetch is a hint that the cache line holding p will soon be read (QdPrefetch) or written
// (QdPrefetchToWrite): it never faults whatever p is, changes nothing a program can observe and
// costs a few cycles when wrong. Only the tables call these, in their own code: the index tables
// fetch the slot of a key they are about to be asked for (QdOpenHash::Prefetch and
// EntityTable::Prefetch, given the key by their owner; EntityTable::Insert, the slot of the key
// its own last keys' spacing points to), and the database's walks of its entity table fetch the
// entity a few places ahead. Nothing outside them guesses where memory lies. docs/performance.md
// has what each use was measured to give.
#ifndef RADEVAD_PLATFORM_PREFETCH_H
#define RADEVAD_PLATFORM_PREFETCH_H

inline void QdPrefetch(const void* p)
{
    __builtin_prefetch(p, 0);
}

inline void QdPrefetchToWrite(const void* p)
{
    __builtin_prefetch(p, 1);
}

#endif
