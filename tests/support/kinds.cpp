// The kinds a drawing holds no entity of.
#include "support/kinds.h"

#include <algorithm>

#include "host/qdkind.h"

// Marks each kind met among the drawing's own entities and inside its block definitions, then
// lists, in the order of the kind numbers, the names still unmarked and not excepted. An empty
// result means nothing is lacking.
std::vector<std::string> KindsMissingFrom(const CQdDataManager& db, std::initializer_list<QdKind> except)
{
    std::vector<bool> held(kQdKindCount, false);
    auto note = [&held](const QdObject& e) {
        QdKind kind;
        // kind holds no value until the lookup succeeds, so it may index held only after a true
        // answer.
        if (QdKindOfClass(e.GetRuntimeClass(), kind))
            held[static_cast<std::size_t>(kind)] = true;
    };
    db.ForEachEntity([&note](QdObject* e) { note(*e); });
    for (int i = 0; i < db.GetBlockDefCount(); ++i) {
        const QdBlockDef* def = db.GetBlockDefAt(i);
        for (int k = 0; k < def->GetObjectCount(); ++k)
            if (const QdObject* e = def->GetObjectAt(k))
                note(*e);
    }
    std::vector<std::string> missing;
    for (int k = 0; k < kQdKindCount; ++k) {
        const QdKind kind = static_cast<QdKind>(k);
        if (!held[static_cast<std::size_t>(k)] && std::find(except.begin(), except.end(), kind) == except.end())
            missing.push_back(QdKindName(kind));
    }
    return missing;
}
