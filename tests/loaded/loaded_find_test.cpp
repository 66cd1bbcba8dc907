// GetObjIDs: the IDs of the registered entities by layer, kind and rectangle, against a model
// that filters every entity by hand.
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "host/qderror.h"
#include "host/qdkind.h"
#include "loaded/loaded_helpers.h"
#include "support/fixture.h"
#include "support/gbk.h"

namespace {

using FindTest = LoadedFixture;

std::vector<int> Found(const char* layer, unsigned int mask, const QdRect* within)
{
    CArray<int, int> ids;
    const int n = GetObjIDs(ids, layer, mask, within);
    std::vector<int> out(ids.GetData(), ids.GetData() + ids.GetSize());
    EXPECT_EQ(n, static_cast<int>(out.size()));
    return out;
}

// The model's own kind table, by the entity's class.
unsigned int ModelKindBit(const QdObject& o)
{
    const std::type_info& t = typeid(o);
    if (t == typeid(QdLine))
        return RADEVAD_KIND_LINES;
    if (t == typeid(QdCircle))
        return RADEVAD_KIND_CIRCLES;
    if (t == typeid(QdSText))
        return RADEVAD_KIND_TEXTS;
    if (t == typeid(CQdPointE))
        return RADEVAD_KIND_POINTS;
    if (t == typeid(QdLeader) || t == typeid(QdSymbl))
        return RADEVAD_KIND_LEADERS;
    if (t == typeid(CQdImage))
        return RADEVAD_KIND_IMAGES;
    if (t == typeid(QdMText))
        return RADEVAD_KIND_MTEXTS;
    if (t == typeid(QdBlockRef))
        return RADEVAD_KIND_BLOCKREFS;
    if (t == typeid(QdHatch))
        return RADEVAD_KIND_HATCHES;
    if (t == typeid(QdDimension))
        return RADEVAD_KIND_DIMENSIONS;
    if (t == typeid(QdPolyline))
        return RADEVAD_KIND_POLYLINES;
    if (t == typeid(QdEllipse))
        return RADEVAD_KIND_ELLIPSES;
    if (t == typeid(QdSpline))
        return RADEVAD_KIND_SPLINES;
    ADD_FAILURE() << "unknown class " << t.name();
    return 0;
}

// The random drawing with the model's record of it: the ID under which each entity was first
// registered, and the layers by name.
struct RandomDrawing {
    std::map<const QdObject*, int> firstId;
    std::map<std::string, unsigned int> layers;  // GBK name -> ID
    std::int32_t lastId = 0;
};

// The one entity db holds that before did not, or null.
QdObject* NewEntity(const CQdDataManager& db, const std::set<QdObject*>& before)
{
    QdObject* found = nullptr;
    int count = 0;
    db.ForEachEntity([&](QdObject* o) {
        if (!before.count(o)) {
            found = o;
            ++count;
        }
    });
    return count == 1 ? found : nullptr;
}

std::set<QdObject*> EntitySet(const CQdDataManager& db)
{
    std::set<QdObject*> s;
    db.ForEachEntity([&s](QdObject* o) { s.insert(o); });
    return s;
}

RandomDrawing BuildRandomDrawing(CQdDataManager& db, std::uint32_t seed, int count)
{
    RandomDrawing d;
    d.layers[Gbk("图层")] = 1;
    for (const char* name : {"L0", "L1", "L2"})
        d.layers[name] = AddNamedLayer(db, name);
    d.layers[Gbk("电气")] = AddNamedLayer(db, Gbk("电气").c_str());
    d.layers["FROZEN"] = CreateFrozenLayer("FROZEN");
    std::vector<std::string> names;
    for (const auto& kv : d.layers)
        if (kv.first != "FROZEN")
            names.push_back(kv.first);

    EXPECT_EQ(StartDrawBlock(0), 1);
    DrawLine(0, 0, 3, 0, -1, -1, false);
    DrawCircle(1, 1, 1, 0, 360, -1, -1, false);
    EXPECT_EQ(EndDrawBlock(0.0, 0.0, "BLK"), 1);

    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(-100.0, 100.0);
    std::uniform_real_distribution<double> size(0.0, 20.0);
    for (int i = 0; i < count; ++i) {
        const std::string& layer = names[rng() % names.size()];
        tagAttrSet attr(1, 0, layer.c_str());  // GBK mode: the name as stored
        StartDraw(0.0, 0.0, &attr);
        const double x = coord(rng), y = coord(rng), w = size(rng), h = size(rng);
        const std::set<QdObject*> before = EntitySet(db);
        std::int32_t id = 0;
        const double xy[] = {x, y, x + w, y, x + w, y + h};
        switch (rng() % 16) {
        case 0: id = DrawLine(x, y, x + w, y - h, -1, -1, false); break;
        case 1: id = DrawFrozenLine(x, y, x - w, y + h, -1, -1, "FROZEN"); break;
        case 2: id = DrawCircle(x, y, w + 0.1, 0, 360, -1, -1, false); break;
        case 3: id = DrawCircle(x, y, w + 0.1, 10.0 * h, 200.0, -1, -1, false); break;
        case 4: id = DrawTextA(x, y, "T", h + 0.5, 0, -1); break;
        case 5: id = DrawPointE(x, y, 0, 0, -1, -1, false); break;
        case 6: id = DrawTempPt(x, y, -1, -1, false); break;
        case 7: id = DrawLeader(x, y, x + w, y + h, 0, -1, 0, 0, 0, 1, 0, "", 0, 0, "LD", false); break;
        case 8: InsertBlockRef(x, y, "BLK", id); break;
        case 14: id = DrawMText(x, y, "M\\Pt", h + 0.5, w, 5, 0, -1, false); break;
        case 9: id = DrawPolyline(3, xy, nullptr, rng() % 2 == 0, 0, nullptr, -1, -1, false); break;
        case 10: id = DrawEllipse(x, y, w + 0.1, h, 0.5, 0, 360, -1, -1, false); break;
        case 11: id = DrawSpline(2, 3, xy, nullptr, nullptr, 0, 0, nullptr, -1, -1, false); break;
        case 12:  // an image the library did not draw: no ID until adopted
            AddImage(db, x, y, x + w, y + h, d.layers[layer]);
            break;
        case 13: {  // a triangle
            const double tri[] = {x, y, x + w + 0.1, y, x, y + h + 0.1};
            const int n = 3;
            id = DrawHatch(tri, &n, 1, "SOLID", 1, 0, -1, false);
            break;
        }
        default: {  // a line straight in the host database, never registered
            QdLine line;
            line.m_ptStart = QdPoint(x, y);
            line.m_ptEnd = QdPoint(x + w, y + h);
            line.SetLayerID(d.layers[layer]);
            db.AddToDatabase(&line, 1);
            break;
        }
        }
        EndDraw();
        QdObject* made = NewEntity(db, before);
        EXPECT_NE(made, nullptr) << i;
        if (id > 0 && made) {
            d.firstId[made] = id;
            d.lastId = std::max(d.lastId, id);
        }
    }
    // Deleted entities leave nothing behind.
    std::vector<int> ids;
    for (const auto& kv : d.firstId)
        ids.push_back(kv.second);
    std::sort(ids.begin(), ids.end());
    for (std::size_t k = 0; k < ids.size(); k += 7) {
        EXPECT_EQ(DeleteObject(ids[k]), 1);
        for (auto it = d.firstId.begin(); it != d.firstId.end(); ++it)
            if (it->second == ids[k]) {
                d.firstId.erase(it);
                break;
            }
    }
    // The first four point entities registered a second time: they keep their first ID.
    int a = 0, b = 0, c = 0, e = 0;
    GetBasePtsID(a, b, c, e);
    for (int extra : {a, b, c, e})
        d.lastId = std::max(d.lastId, extra);
    return d;
}

// What GetObjIDs must answer, by hand.
std::vector<int> Model(const CQdDataManager& db, const RandomDrawing& d, const char* layer,
                       unsigned int mask, const QdRect* within)
{
    std::vector<int> out;
    unsigned int layerId = 0;
    if (layer) {
        auto it = d.layers.find(layer);
        if (it == d.layers.end())
            return out;
        layerId = it->second;
    }
    db.ForEachEntity([&](QdObject* o) {
        auto it = d.firstId.find(o);
        if (it == d.firstId.end())
            return;
        if (layer && o->GetLayerID() != layerId)
            return;
        if (mask && !(ModelKindBit(*o) & mask))
            return;
        if (within) {
            const QdRect e = o->GetRect();
            const double rx1 = std::min(within->x1, within->x2), rx2 = std::max(within->x1, within->x2);
            const double ry1 = std::min(within->y1, within->y2), ry2 = std::max(within->y1, within->y2);
            if (e.x2 < rx1 || e.x1 > rx2 || e.y2 < ry1 || e.y1 > ry2)
                return;
        }
        out.push_back(it->second);
    });
    return out;
}

TEST_F(FindTest, AgreesWithTheModelOverRandomDrawingsAndQueries)
{
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        CQdDataManager own;
        AttachDrawManager(&own);
        RandomDrawing d = BuildRandomDrawing(own, seed, 400);
        std::vector<std::string> layerNames;
        for (const auto& kv : d.layers)
            layerNames.push_back(kv.first);
        layerNames.push_back("NOSUCH");

        auto check = [&](int rounds, std::mt19937& rng) {
            std::uniform_real_distribution<double> coord(-120.0, 120.0);
            for (int q = 0; q < rounds; ++q) {
                const std::size_t pick = rng() % (layerNames.size() + 2);
                const char* layer = pick < layerNames.size() ? layerNames[pick].c_str() : nullptr;
                const unsigned int mask = rng() % 3 == 0 ? 0u : rng() % 128u;
                QdRect r(coord(rng), coord(rng), coord(rng), coord(rng));  // corners in any order
                const QdRect* within = rng() % 3 == 0 ? nullptr : &r;
                ASSERT_EQ(Found(layer, mask, within), Model(own, d, layer, mask, within))
                    << "seed " << seed << " query " << q << " layer " << (layer ? layer : "(all)")
                    << " mask " << mask << (within ? " with" : " without") << " rectangle";
            }
        };
        std::mt19937 rng(seed * 7919u);
        check(300, rng);
        // Everything adopted: the images and the host's lines join, with the IDs given in the
        // database's order after the last one issued.
        const int given = AdoptObjects();
        ASSERT_GT(given, 0);
        std::int32_t next = d.lastId;
        own.ForEachEntity([&](QdObject* o) {
            if (!d.firstId.count(o))
                d.firstId[o] = ++next;
        });
        EXPECT_EQ(next - d.lastId, given);
        check(300, rng);
        // No filter: every entity of the database once.
        EXPECT_EQ(Found(nullptr, 0, nullptr).size(), own.GetEntityCount());
        AttachDrawManager(db());
    }
}

// The rectangle: entities whose extents touch it count, corners in any order, a degenerate
// rectangle (a point) too.
TEST_F(FindTest, RectangleEdgesTouchingCount)
{
    const int line = DrawLine(0, 0, 10, 0, -1, -1, false);       // extents (0,0)-(10,0)
    const int circle = DrawCircle(20, 0, 2, 0, 360, -1, -1, false);  // (18,-2)-(22,2)
    struct Case {
        QdRect r;
        std::vector<int> want;
    };
    const Case cases[] = {
        {QdRect(10, -1, 18, 1), {line, circle}},      // touches the line's end and the circle's left
        {QdRect(18, 1, 10, -1), {line, circle}},      // the same, corners swapped
        {QdRect(10.001, -1, 17.999, 1), {}},          // between them
        {QdRect(5, 0, 5, 0), {line}},                 // a point on the line
        {QdRect(22, 2, 30, 30), {circle}},            // the circle's corner
        {QdRect(-5, 0.001, 30, 1.99), {circle}},      // above the line
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], 6u);
    for (const Case& c : cases)
        EXPECT_EQ(Found(nullptr, 0, &c.r), c.want) << c.r.x1 << "," << c.r.y1 << " " << c.r.x2 << "," << c.r.y2;
}

// The masks are public: their values never change, whatever kinds follow.
TEST(FindMasks, KeepTheirValues)
{
    const struct {
        unsigned int mask, value;
    } masks[] = {
        {RADEVAD_KIND_LINES, 1},   {RADEVAD_KIND_CIRCLES, 2}, {RADEVAD_KIND_TEXTS, 4},     {RADEVAD_KIND_POINTS, 8},
        {RADEVAD_KIND_LEADERS, 16}, {RADEVAD_KIND_IMAGES, 32}, {RADEVAD_KIND_BLOCKREFS, 64},
    };
    ASSERT_EQ(sizeof masks / sizeof masks[0], 7u);
    for (const auto& m : masks)
        EXPECT_EQ(m.mask, m.value);
    // A plain symbol answers to the leaders' bit.
    EXPECT_EQ(QdKindMaskBit(QdKind::Symbol), static_cast<unsigned int>(RADEVAD_KIND_LEADERS));
}

// An entity registered under two IDs appears once, with its older ID.
TEST_F(FindTest, EntityRegisteredTwiceAppearsOnceWithItsOlderId)
{
    const int p = DrawPointE(1, 1, 0, 0, -1, -1, false);
    int a = 0, b = 0, c = 0, d = 0;
    GetBasePtsID(a, b, c, d);
    ASSERT_GT(a, p);
    EXPECT_EQ(Found(nullptr, RADEVAD_KIND_POINTS, nullptr), std::vector<int>{p});
    ASSERT_EQ(DeleteObject(p) + 0, 1);  // the entity goes with all its IDs
    EXPECT_EQ(Found(nullptr, 0, nullptr), std::vector<int>{});
}

// The layer filter: by name as stored; a name of no layer gives nothing (not every layer), and
// a mask bit that names no kind selects nothing.
TEST_F(FindTest, LayerAndMaskEdges)
{
    AddNamedLayer(*db(), "A");
    tagAttrSet onA(1, 0, "A");
    StartDraw(0, 0, &onA);
    const int l = DrawLine(0, 0, 1, 1, -1, -1, false);
    EndDraw();
    const int t = DrawTextA(0, 0, "X", 1, 0, -1);
    EXPECT_EQ(Found("A", 0, nullptr), std::vector<int>{l});
    EXPECT_EQ(Found(Gbk("图层").c_str(), 0, nullptr), std::vector<int>{t});
    EXPECT_EQ(Found("a", 0, nullptr), std::vector<int>{});
    EXPECT_EQ(Found("", 0, nullptr), std::vector<int>{});
    unsigned int everyKind = 0;
    for (int k = 0; k < kQdKindCount; ++k)
        everyKind |= QdKindMaskBit(static_cast<QdKind>(k));
    const unsigned int noKind = (everyKind + 1) & ~everyKind;  // the lowest bit no kind has
    ASSERT_NE(noKind, 0u);
    EXPECT_EQ(Found(nullptr, noKind, nullptr), std::vector<int>{});
    EXPECT_EQ(Found(nullptr, RADEVAD_KIND_TEXTS | RADEVAD_KIND_LINES, nullptr), (std::vector<int>{l, t}));
    // A host failure is a failure, not a short answer.
    QdFaultArm("CQdDataManager::CreateIterator", 1);
    CArray<int, int> ids;
    EXPECT_EQ(GetObjIDs(ids), -1);
    EXPECT_EQ(ids.GetSize(), 0);
    QdFaultReset();
}

}  // namespace
