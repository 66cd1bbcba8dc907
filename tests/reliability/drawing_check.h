// Consistency checks of a drawing session, shared by the reliability tests and the fuzz targets:
// a database's own bookkeeping, the library's registry against the databases, and byte snapshots
// of a database. Header only, with no test framework, so that a fuzz target can use it too.
//
// The registry of the library is not exported; it is read through the exports. An ID is
// registered when HighLight accepts it (HighLight fails only without a database or without a
// registered entity, and calls no host operation that can fail); the entity it names is found by
// the unique highlight colour it then has in its database's display. So every database of the
// session must have a display. Every check here must run with no fault armed: it walks the
// databases with their iterators.
#ifndef RADEVAD_TESTS_RELIABILITY_DRAWING_CHECK_H
#define RADEVAD_TESTS_RELIABILITY_DRAWING_CHECK_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "radevad/radevad.h"

namespace reliability {

// The highlight colour that marks the entity of an ID while the registry is resolved; no
// session uses it otherwise.
constexpr DWORD kMarkColour = 0x00BADC0Du;

inline std::string Str(const char* fmt, long long a = 0, long long b = 0, long long c = 0)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

inline const char* ClassName(const QdObject* obj)
{
    return obj ? obj->GetRuntimeClass()->m_lpszClassName : "(none)";
}

// Problems in db's own bookkeeping (empty when none): the entity count against a walk of every
// entity; each class's iterator against that walk; every entity alive, of its class's list,
// belonging to db and found again by its object identifier; identifiers unique; layer IDs and
// names unique and non-empty, word styles likewise; block definitions with unique IDs whose
// entities belong to db; the current layer naming a layer or none.
inline std::string CheckDatabase(const CQdDataManager& db)
{
    std::string problems;
    std::size_t walked = 0;
    std::map<const QdRuntimeClass*, std::vector<const QdObject*>> byClass;
    std::set<QDOBJECTID> ids;
    db.ForEachEntity([&](QdObject* obj) {
        ++walked;
        if (!QdIsLiveObject(obj)) {
            problems += "a walk met an entity that is not alive; ";
            return;
        }
        byClass[obj->GetRuntimeClass()].push_back(obj);
        if (obj->GetDatabase() != &db)
            problems += Str("entity %lld does not name its database; ", obj->GetObjectID());
        if (db.GetObject(obj->GetObjectID()) != obj)
            problems += Str("entity %lld is not found by its identifier; ", obj->GetObjectID());
        if (!ids.insert(obj->GetObjectID()).second)
            problems += Str("identifier %lld is used twice; ", obj->GetObjectID());
    });
    if (walked != db.GetEntityCount())
        problems += Str("entity count %lld, a walk finds %lld; ",
                        static_cast<long long>(db.GetEntityCount()), static_cast<long long>(walked));
    std::size_t iterated = 0;
    for (int i = 0; i < db.GetEntDicSize(); ++i) {
        int index = i;
        const QdRuntimeClass* cls = db.GetEntDicAt(index);
        QdIteratorPtr it(db.CreateIterator(cls));
        if (!it) {
            problems += "no iterator for a dictionary class; ";
            continue;
        }
        std::vector<const QdObject*> seen;
        for (it->First(); !it->IsDone(); it->Next())
            if (QdObject* obj = it->CurrentItem())
                seen.push_back(obj);
        iterated += seen.size();
        if (seen != byClass[cls])
            problems += std::string("the iterator of ") + cls->m_lpszClassName +
                        " disagrees with the walk; ";
    }
    if (iterated != walked)
        problems += Str("the iterators find %lld entities, the walk %lld; ",
                        static_cast<long long>(iterated), static_cast<long long>(walked));

    std::set<unsigned int> layerIds;
    std::set<std::string> layerNames;
    for (int i = 0; i < db.GetLayerCount(); ++i) {
        const QdLayer* layer = db.GetLayerAt(i);
        if (!layer) {
            problems += "a null layer; ";
            continue;
        }
        // Names are byte strings (they may hold zero bytes).
        const std::string name(static_cast<const char*>(layer->GetName()),
                               static_cast<std::size_t>(layer->GetName().GetLength()));
        if (layer->GetID() == 0 || !layerIds.insert(layer->GetID()).second)
            problems += Str("layer ID %lld is 0 or used twice; ", layer->GetID());
        if (name.empty() || !layerNames.insert(name).second)
            problems += "a layer name is empty or used twice; ";
        if (db.FindLayer(layer->GetID()) != layer)
            problems += Str("layer %lld is not found by its ID; ", layer->GetID());
    }
    if (db.GetCurrentLayer() != 0 && !layerIds.count(static_cast<unsigned int>(db.GetCurrentLayer())))
        problems += Str("the current layer %lld names no layer; ", db.GetCurrentLayer());

    std::set<unsigned int> styleIds;
    for (int i = 0; i < db.GetWordStyleCount(); ++i) {
        const CWordStyle* style = db.GetWordStyleAt(i);
        if (!style || style->GetID() == 0 || !styleIds.insert(style->GetID()).second)
            problems += "a word style is null, has ID 0 or an ID used twice; ";
    }
    if (db.GetCurWSID() != 0 && !styleIds.count(db.GetCurWSID()))
        problems += "the current word style names no style; ";

    std::set<std::uint32_t> defIds;
    for (int i = 0; i < db.GetBlockDefCount(); ++i) {
        const QdBlockDef* def = db.GetBlockDefAt(i);
        if (!def) {
            problems += "a null block definition; ";
            continue;
        }
        if (def->GetID() == 0 || !defIds.insert(def->GetID()).second)
            problems += Str("block definition ID %lld is 0 or used twice; ", def->GetID());
        if (def->GetDatabase() != &db)
            problems += Str("block definition %lld does not name its database; ", def->GetID());
        for (int k = 0; k < def->GetObjectCount(); ++k) {
            const QdObject* obj = def->GetObjectAt(k);
            if (!obj || !QdIsLiveObject(obj) || obj->GetDatabase() != &db)
                problems += Str("entity %lld of block definition %lld is null, dead or of another database; ",
                                k, def->GetID());
        }
    }
    return problems;
}

// What the registry answers for one ID: the entity it names and the database that holds it.
struct Registered {
    QdObject* obj = nullptr;
    CQdDataManager* db = nullptr;
};

// Resolves every ID in [first, last] through the exports (see the top of this file) and checks
// the registry against the databases in dbs, each of which must have a display:
// - a registered ID names exactly one entity of one of the databases;
// - every entity to which SeekObject gives an ID is named by that ID, and an entity that no ID
//   names gets -1 (only IDs in [first, last] are looked at);
// - highlighting is left as it was.
// attached is the database the library has attached (or null: then dbs[0] is attached while
// resolving, and detached again). Problems are appended to problems.
inline std::map<std::int32_t, Registered> ResolveRegistry(const std::vector<CQdDataManager*>& dbs,
                                                          CQdDataManager* attached, std::int32_t first,
                                                          std::int32_t last, std::string& problems)
{
    std::map<std::int32_t, Registered> out;
    if (dbs.empty())
        return out;
    struct Prior {
        CQdDataManager* db;
        bool on;
        std::uint32_t colour;
    };
    std::unordered_map<const QdObject*, Prior> prior;
    for (CQdDataManager* db : dbs) {
        CShow* show = db->GetShow();
        if (!show) {
            problems += "a database of the session has no display; ";
            return out;
        }
        db->ForEachEntity([&](QdObject* obj) {
            std::uint32_t c = 0;
            const bool on = show->IsHighlighted(obj, &c);
            prior[obj] = Prior{db, on, c};
        });
    }
    if (!attached)
        AttachDrawManager(dbs[0]);
    for (std::int32_t id = first > 0 ? first : 1; id <= last && id > 0; ++id) {
        if (HighLight(id, kMarkColour, true) != 1)
            continue;
        std::vector<const QdObject*> marked;
        for (const auto& kv : prior) {
            std::uint32_t c = 0;
            if (kv.second.db->GetShow()->IsHighlighted(kv.first, &c) && c == kMarkColour)
                marked.push_back(kv.first);
        }
        if (marked.size() != 1) {
            problems += Str("ID %lld is registered but marks %lld entities of the session; ", id,
                            static_cast<long long>(marked.size()));
            for (const QdObject* obj : marked) {
                const Prior& p = prior[obj];
                p.db->GetShow()->HighLight(obj->GetHunit(), 10, nullptr);
            }
            continue;
        }
        const QdObject* obj = marked[0];
        const Prior& p = prior[obj];
        if (p.on) {
            HighLight(id, p.colour, true);
        } else {
            HighLight(id, 0, false);
        }
        out[id] = Registered{const_cast<QdObject*>(obj), p.db};
    }
    if (!attached)
        DetachDrawManager();

    // Every entity with an ID is named by it; every entity named by an ID has one.
    std::unordered_map<const QdObject*, std::int32_t> named;
    for (const auto& kv : out)
        if (!named.count(kv.second.obj))
            named[kv.second.obj] = kv.first;  // the oldest, as the map is ordered
    for (const auto& kv : prior) {
        const std::int32_t seek = SeekObject(const_cast<QdObject*>(kv.first));
        auto it = named.find(kv.first);
        if (seek == -1) {
            if (it != named.end())
                problems += Str("an entity named by ID %lld is not found by SeekObject; ", it->second);
        } else if (seek >= first && seek <= last) {
            if (it == named.end() || it->second != seek)
                problems += Str("SeekObject gives ID %lld, which does not name that entity first; ", seek);
        } else if (seek <= 0) {
            problems += Str("SeekObject gives the ID %lld; ", seek);
        }
        std::uint32_t c = 0;
        const bool on = kv.second.db->GetShow()->IsHighlighted(kv.first, &c);
        if (on != kv.second.on || (on && c != kv.second.colour))
            problems += "resolving the registry changed the highlighting; ";
    }
    return out;
}

// The number of distinct registered entities of each class (class name to count).
inline std::map<std::string, int> RegisteredPerClass(const std::map<std::int32_t, Registered>& reg)
{
    std::set<const QdObject*> seen;
    std::map<std::string, int> counts;
    for (const auto& kv : reg)
        if (seen.insert(kv.second.obj).second)
            ++counts[ClassName(kv.second.obj)];
    return counts;
}

// The number of entities of db, per class name.
inline std::map<std::string, int> EntitiesPerClass(const CQdDataManager& db)
{
    std::map<std::string, int> counts;
    db.ForEachEntity([&](QdObject* obj) { ++counts[ClassName(obj)]; });
    return counts;
}

// Gives db some content of its own (a line and an off layer "背面"), so that a reader that refuses
// a file has something to leave alone.
inline void AddOwnContent(CQdDataManager& db)
{
    QdLine line;
    line.m_ptStart = QdPoint(1, 2);
    line.m_ptEnd = QdPoint(3, 4);
    db.AddToDatabase(&line, 1);
    QdLayer layer;
    layer.SetName("\xB1\xB3\xC3\xE6" /* 背面 */);
    layer.Off(1);
    db.AddLayer(&layer);
}

// The bytes db writes as a text drawing file at path (which is overwritten), or "" when it
// cannot be written or read back. Run with no fault armed.
inline std::string Snapshot(const CQdDataManager& db, const std::string& path)
{
    if (!db.WriteFile(path.c_str(), 1, 0, 1))
        return std::string();
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::string();
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    std::remove(path.c_str());
    return bytes;
}

}  // namespace reliability

#endif
