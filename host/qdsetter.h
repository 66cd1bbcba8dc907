// The entities' setters with a fault point each: one helper for the host's entity sources.
// Internal to the host; not installed.
#ifndef RADEVAD_HOST_QDSETTER_H
#define RADEVAD_HOST_QDSETTER_H

#include <string>

#include "platform/fault.h"

namespace qdhost_detail {

// A setter has no failure result: an injected failure is raised as an error, before anything
// changes.
inline void SetterFault(QdFaultPoint point)
{
    if (QdFaultHit(point))
        throw QdHostError(std::string(QdFaultName(point)) + " failed");
}

}  // namespace qdhost_detail

// Defines cls::Set<name>(type value), which stores value in member after the setter's own fault
// point, cls_Set<name>, has been checked.
#define QD_SETTER(cls, name, type, member)                               \
    void cls::Set##name(type value)                                      \
    {                                                                    \
        qdhost_detail::SetterFault(QdFaultPoint::cls##_Set##name);       \
        member = value;                                                  \
    }

#endif
