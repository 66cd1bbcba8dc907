// Built by the tests with the project's compile options: a switch over every entity kind builds,
// and the same switch with one kind left out (QD_LEAVE_OUT_A_KIND) must not.
#include "host/qdkind.h"

int KindNumber(QdKind kind)
{
    switch (kind) {
    case QdKind::Line: return 0;
    case QdKind::Circle: return 1;
    case QdKind::Text: return 2;
    case QdKind::PointE: return 3;
    case QdKind::Symbol: return 4;
    case QdKind::Leader: return 5;
    case QdKind::Image: return 6;
#ifndef QD_LEAVE_OUT_A_KIND
    case QdKind::BlockRef: return 7;
#endif
    }
    return -1;
}
