// Built by the tests with the project's compile options: a switch over every kind of the kind
// table builds, and the same switch over kinds with one more than the table lists
// (QD_LEAVE_OUT_A_KIND) must not.
#include "host/qdkind.h"

enum class Listed {
#define LISTED_KIND(kind, ...) kind,
    QD_EVERY_KIND(LISTED_KIND)
#undef LISTED_KIND
#ifdef QD_LEAVE_OUT_A_KIND
    NotInTheSwitch,
#endif
};

int KindNumber(Listed kind)
{
    switch (kind) {
#define LISTED_CASE(k, ...) \
    case Listed::k: return static_cast<int>(QdKind::k);
        QD_EVERY_KIND(LISTED_CASE)
#undef LISTED_CASE
    }
    return -1;
}
