// Fault injection registry: per-point call counters and armed faults.
#include "platform/fault.h"

#include <cstring>

// Keeps one call counter and one armed-fault slot per fault point in a single process-wide
// registry. The inline QdFaultHit enters QdFaultHitSlow only while this flag is set, which arming
// and QdFaultStartCounting do and QdFaultReset undoes. The slow path counts the call, then decides
// from the point's slot whether the operation goes on, fails or throws.
bool g_qdFaultActive = false;

namespace {

// Built from the same list as the enum, so kNames[i] is the name of the point whose value is i.
const char* const kNames[kQdFaultPointCount] = {
#define QD_FAULT_POINT_NAME(id, name) name,
    QD_FAULT_POINTS(QD_FAULT_POINT_NAME)
#undef QD_FAULT_POINT_NAME
};

struct Armed {
    bool armed = false;
    int nth = 0;
    QdFaultKind kind = QdFaultKind::Fail;
    bool sticky = false;
};

struct Registry {
    Armed armed[kQdFaultPointCount];
    int calls[kQdFaultPointCount] = {};
    int fired = 0;

    // Leaves the armed slots alone, which lets QdFaultArm restart the counts without losing faults
    // on other points.
    void ResetCounts()
    {
        for (int& c : calls)
            c = 0;
        fired = 0;
    }
    void Disarm()
    {
        for (Armed& a : armed)
            a = Armed();
    }
};

Registry& registry()
{
    static Registry* r = new Registry;  // never destroyed: operations may run during exit
    return *r;
}

int Index(QdFaultPoint point) { return static_cast<int>(point); }

QdFaultPoint Named(const char* op)
{
    QdFaultPoint point;
    if (!QdFaultPointNamed(op, point))
        throw std::invalid_argument(std::string("not a fault point: \"") + (op ? op : "") + "\"");
    return point;
}

}  // namespace

const char* QdFaultName(QdFaultPoint point)
{
    const int i = Index(point);
    return i >= 0 && i < kQdFaultPointCount ? kNames[i] : "";
}

bool QdFaultPointNamed(const char* name, QdFaultPoint& point)
{
    if (!name)
        return false;
    for (int i = 0; i < kQdFaultPointCount; ++i)
        if (std::strcmp(kNames[i], name) == 0) {
            point = static_cast<QdFaultPoint>(i);
            return true;
        }
    return false;
}

void QdFaultArm(QdFaultPoint point, int nth, QdFaultKind kind, bool sticky)
{
    Registry& r = registry();
    // Faults already armed elsewhere start over too: one with nth 3 that has seen two calls needs
    // three more.
    r.ResetCounts();
    r.armed[Index(point)] = Armed{true, nth, kind, sticky};
    g_qdFaultActive = true;
}

void QdFaultArm(const char* op, int nth, QdFaultKind kind, bool sticky)
{
    QdFaultArm(Named(op), nth, kind, sticky);
}

void QdFaultReset()
{
    Registry& r = registry();
    r.Disarm();
    r.ResetCounts();
    g_qdFaultActive = false;
}

void QdFaultStartCounting()
{
    Registry& r = registry();
    // Clears old faults but sets the flag below, so calls are counted and none fails.
    r.Disarm();
    r.ResetCounts();
    g_qdFaultActive = true;
}

int QdFaultCalls(QdFaultPoint point) { return registry().calls[Index(point)]; }

int QdFaultCalls(const char* op) { return QdFaultCalls(Named(op)); }

int QdFaultFired() { return registry().fired; }

bool QdFaultHitSlow(QdFaultPoint point)
{
    Registry& r = registry();
    const int i = Index(point);
    // Counted before the armed test, so points without a fault are counted as well.
    const int n = ++r.calls[i];
    const Armed& a = r.armed[i];
    if (!a.armed)
        return false;
    // With nth 3, calls 1 and 2 pass and call 3 fires; call 4 fires only when sticky.
    if (n < a.nth || (n > a.nth && !a.sticky))
        return false;
    // Raised before the throw so that both kinds of fault are counted.
    ++r.fired;
    if (a.kind == QdFaultKind::Throw)
        throw QdHostError(std::string("injected fault in ") + kNames[i]);
    return true;
}
