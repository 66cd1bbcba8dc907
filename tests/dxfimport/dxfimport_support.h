// DXF import tests: files written for one case, the entities a database holds, and a database
// that shows whether a refused import left it alone.
#ifndef RADEVAD_TESTS_DXFIMPORT_SUPPORT_H
#define RADEVAD_TESTS_DXFIMPORT_SUPPORT_H

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/qddatabase.h"
#include "host/qdkind.h"

inline std::string TempPath(const std::string& name)
{
    return std::string(::testing::TempDir()) + "dxfin_" + std::to_string(::getpid()) + "_" + name;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::vector<QdObject*> All(const CQdDataManager& db)
{
    std::vector<QdObject*> v;
    db.ForEachEntity([&](QdObject* o) { v.push_back(o); });
    return v;
}

// The entities of db of that kind (whose class is T), in the database's order.
template <class T>
std::vector<const T*> AllOf(const CQdDataManager& db, QdKind kind)
{
    std::vector<const T*> v;
    for (QdObject* o : All(db))
        if (o->GetKind() == kind)
            v.push_back(static_cast<const T*>(o));
    return v;
}

// The union of the extents of objs in box: false (box untouched) when there is none.
inline bool UnionOfExtents(const std::vector<QdObject*>& objs, QdRect& box)
{
    for (std::size_t i = 0; i < objs.size(); ++i) {
        const QdRect r = objs[i]->GetRect();
        if (i == 0)
            box = r;
        else
            box.Include(r);
    }
    return !objs.empty();
}

inline std::string LayerName(const CQdDataManager& db, unsigned int id)
{
    const QdLayer* l = db.FindLayer(id);
    return l ? l->GetName().str() : "<none " + std::to_string(id) + ">";
}

// A database with one line in it, to see that a refused import leaves it as it was.
struct Guarded {
    CQdDataManager db;
    QDOBJECTID id = 0;
    Guarded()
    {
        QdLine l;
        l.m_ptStart = QdPoint(1, 2);
        l.m_ptEnd = QdPoint(3, 4);
        id = db.AddToDatabase(&l, 1);
    }
    bool Unchanged() const
    {
        const QdObject* o = db.GetObject(id);
        return db.GetEntityCount() == 1 && o && o->GetKind() == QdKind::Line && db.GetLayerCount() == 1 &&
               db.GetBlockDefCount() == 0;
    }
};

#endif
