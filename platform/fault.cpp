// Fault injection registry: per-operation call counters and armed faults.
#include "platform/fault.h"

#include <map>
#include <string>

bool g_qdFaultActive = false;

namespace {

struct Armed {
    int nth = 0;
    QdFaultKind kind = QdFaultKind::Fail;
    bool sticky = false;
};

struct Registry {
    std::map<std::string, Armed> armed;
    std::map<std::string, int> calls;
    int fired = 0;
};

Registry& registry()
{
    static Registry* r = new Registry;  // never destroyed: operations may run during exit
    return *r;
}

}  // namespace

void QdFaultArm(const char* op, int nth, QdFaultKind kind, bool sticky)
{
    Registry& r = registry();
    r.calls.clear();
    r.fired = 0;
    r.armed[op ? op : ""] = Armed{nth, kind, sticky};
    g_qdFaultActive = true;
}

void QdFaultReset()
{
    Registry& r = registry();
    r.armed.clear();
    r.calls.clear();
    r.fired = 0;
    g_qdFaultActive = false;
}

void QdFaultStartCounting()
{
    Registry& r = registry();
    r.armed.clear();
    r.calls.clear();
    r.fired = 0;
    g_qdFaultActive = true;
}

int QdFaultCalls(const char* op)
{
    Registry& r = registry();
    auto it = r.calls.find(op ? op : "");
    return it == r.calls.end() ? 0 : it->second;
}

int QdFaultFired() { return registry().fired; }

bool QdFaultHitSlow(const char* op)
{
    Registry& r = registry();
    std::string name(op ? op : "");
    int n = ++r.calls[name];
    auto it = r.armed.find(name);
    if (it == r.armed.end())
        return false;
    const Armed& a = it->second;
    if (n < a.nth || (n > a.nth && !a.sticky))
        return false;
    ++r.fired;
    if (a.kind == QdFaultKind::Throw)
        throw QdHostError("injected fault in " + name);
    return true;
}
