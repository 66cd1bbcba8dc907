// AdoptObjects: IDs for the entities of a drawing read from a file, copied between databases or
// added straight to the host database.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "host/qderror.h"
#include "loaded/loaded_helpers.h"
#include "support/fixture.h"

namespace {

using LoadedTest = LoadedFixture;

template <class T>
T* FirstOf(const std::vector<QdObject*>& all)
{
    for (QdObject* o : all)
        if (typeid(*o) == typeid(T))
            return static_cast<T*>(o);
    return nullptr;
}

// Load, adopt, edit by ID, save, load again: the edits are in the file.
TEST_F(LoadedTest, EditsByAdoptedIdsSurviveSavingAndReading)
{
    const std::vector<std::int32_t> drawn = DrawEveryKind(*db());
    const std::string name = TestFileName();
    ASSERT_TRUE(SaveAndReload(name));

    // Loaded entities have no IDs, and the IDs of the drawing before name nothing.
    const std::size_t n = Entities().size();
    ASSERT_EQ(n, drawn.size() + 1);  // the image has no ID of the library
    for (std::int32_t id : IdsOf(*db()))
        EXPECT_EQ(id, -1);
    for (std::int32_t id : drawn) {
        double a = 0, b = 0, c = 0, d = 0;
        EXPECT_EQ(GetObjRect(a, b, c, d, id), 0) << id;
        EXPECT_EQ(MoveTo(1.0, 1.0, id), 0) << id;
    }

    ASSERT_EQ(AdoptObjects(), static_cast<int>(n));
    // One new ID each, issued in the database's order, after every ID issued before.
    const std::vector<std::int32_t> adopted = IdsOf(*db());
    const std::int32_t first = *std::max_element(drawn.begin(), drawn.end()) + 1;
    for (std::size_t k = 0; k < n; ++k)
        EXPECT_EQ(adopted[k], first + static_cast<std::int32_t>(k)) << k;
    EXPECT_EQ(AdoptObjects(), 0);
    EXPECT_EQ(IdsOf(*db()), adopted);

    // Edits by ID on the loaded entities.
    const std::vector<QdObject*> all = Entities();
    const std::int32_t line = SeekObject(FirstOf<QdLine>(all));
    const std::int32_t circle = SeekObject(FirstOf<QdCircle>(all));
    const std::int32_t text = SeekObject(FirstOf<QdSText>(all));
    const std::int32_t point = SeekObject(FirstOf<CQdPointE>(all));
    const std::int32_t image = SeekObject(FirstOf<CQdImage>(all));
    ASSERT_EQ(MoveTo(100.0, 200.0, line), 1);
    ASSERT_EQ(SetColor(circle, 5), 1);
    ASSERT_EQ(ChangeWidth(circle, 3), 1);
    ASSERT_EQ(DeleteObject(text), 1);
    ASSERT_EQ(MoveTo(-7.0, 9.0, point), 1);
    ASSERT_EQ(SetVisual(image, 0), 1);
    double x = 0, y = 0;
    ASSERT_EQ(FetchPointE(point, x, y), 1);
    EXPECT_EQ(x, -7.0);
    EXPECT_EQ(y, 9.0);

    ASSERT_TRUE(SaveAndReload(name));
    const std::vector<QdObject*> again = Entities();
    EXPECT_EQ(again.size(), n - 1);
    EXPECT_EQ(FirstOf<QdSText>(again), nullptr);
    const QdLine* l = FirstOf<QdLine>(again);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_ptStart.x, 100.0);
    EXPECT_EQ(l->m_ptStart.y, 200.0);
    EXPECT_EQ(l->m_ptEnd.x, 110.0);
    EXPECT_EQ(l->m_ptEnd.y, 205.0);
    const QdCircle* c = FirstOf<QdCircle>(again);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetColor(), 5);
    EXPECT_EQ(c->GetWidth(), 3);
    const CQdPointE* p = FirstOf<CQdPointE>(again);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_x, -7.0);
    EXPECT_EQ(p->m_y, 9.0);
    const CQdImage* img = FirstOf<CQdImage>(again);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->GetVisual(), 0);
}

// Every function that takes an ID works on adopted entities, the display included: a table of
// the by-ID functions over every entity of a read drawing.
TEST_F(LoadedTest, EveryByIdFunctionAcceptsAdoptedEntities)
{
    CShow show;
    show.Attach(db());
    DrawEveryKind(*db());
    ASSERT_TRUE(SaveAndReload(TestFileName()));
    ASSERT_GT(AdoptObjects(), 0);
    struct ByIdCall {
        const char* name;
        std::function<int(std::int32_t)> call;
        bool (*applies)(const QdObject&);  // null: every kind
    };
    auto isRef = [](const QdObject& o) { return typeid(o) == typeid(QdBlockRef); };
    auto isPoint = [](const QdObject& o) { return typeid(o) == typeid(CQdPointE); };
    const ByIdCall calls[] = {
        {"MoveTo", [](std::int32_t id) { return MoveTo(1.0, 2.0, id); }, nullptr},
        {"Rotate", [](std::int32_t id) { return Rotate(30.0, 0.0, 0.0, id); }, nullptr},
        {"Mirror", [](std::int32_t id) { return Mirror(45.0, 0.0, 0.0, id); }, nullptr},
        {"Zoom", [](std::int32_t id) { return Zoom(2.0, 0.0, 0.0, id); }, nullptr},
        {"Scale", [](std::int32_t id) { return Scale(2.0, 2.0, 0.0, 0.0, id); }, isRef},
        {"ChangeWidth", [](std::int32_t id) { return ChangeWidth(id, 2); }, nullptr},
        {"SetVisual", [](std::int32_t id) { return SetVisual(id, 1); }, nullptr},
        {"ChangeColor", [](std::int32_t id) { return ChangeColor(id, 3); }, nullptr},
        {"SetColor", [](std::int32_t id) { return SetColor(id, 4); }, nullptr},
        {"HighLight", [](std::int32_t id) { return HighLight(id, 1, true); }, nullptr},
        {"GetObjRect", [](std::int32_t id) { double a, b, c, d; return GetObjRect(a, b, c, d, id); }, nullptr},
        {"FetchPointE", [](std::int32_t id) { double x, y; return FetchPointE(id, x, y); }, isPoint},
        {"DeleteObject", [](std::int32_t id) { return DeleteObject(id); }, nullptr},  // last
    };
    ASSERT_EQ(sizeof calls / sizeof calls[0], 13u);
    const std::vector<QdObject*> all = Entities();
    ASSERT_EQ(all.size(), 16u);  // every kind DrawEveryKind draws, curves, a hatch, a multi-line text and a dimension among them
    std::vector<std::int32_t> ids;
    for (QdObject* o : all)
        ids.push_back(SeekObject(o));
    for (const ByIdCall& c : calls) {
        for (std::size_t k = 0; k < all.size(); ++k) {
            const bool applies = !c.applies || c.applies(*all[k]);
            if (std::string(c.name) == "HighLight" && applies) {
                ASSERT_EQ(c.call(ids[k]), 1) << c.name << " " << typeid(*all[k]).name();
                EXPECT_TRUE(show.IsHighlighted(all[k])) << typeid(*all[k]).name();
                continue;
            }
            EXPECT_EQ(c.call(ids[k]), applies ? 1 : 0) << c.name << " " << typeid(*all[k]).name();
        }
    }
    EXPECT_TRUE(Entities().empty());
}

// A later ReadFile makes the adopted IDs name nothing, as for deleted entities; adopting again
// gives fresh IDs.
TEST_F(LoadedTest, AdoptedIdsNameNothingAfterTheNextRead)
{
    DrawEveryKind(*db());
    const std::string name = TestFileName();
    ASSERT_TRUE(SaveAndReload(name));
    const int n = AdoptObjects();
    ASSERT_GT(n, 0);
    const std::vector<std::int32_t> adopted = IdsOf(*db());
    ASSERT_EQ(ReadFile("", (name + ".3xqdg").c_str()), 1);
    for (std::int32_t id : adopted) {
        double a = 0, b = 0, c = 0, d = 0;
        EXPECT_EQ(GetObjRect(a, b, c, d, id), 0) << id;
        EXPECT_EQ(SetColor(id, 1), 0) << id;
        EXPECT_EQ(DeleteObject(id), 0) << id;
    }
    CArray<int, int> ids;
    EXPECT_EQ(GetObjIDs(ids), 0);
    EXPECT_EQ(ids.GetSize(), 0);
    ASSERT_EQ(AdoptObjects(), n);
    const std::vector<std::int32_t> again = IdsOf(*db());
    EXPECT_GT(*std::min_element(again.begin(), again.end()),
              *std::max_element(adopted.begin(), adopted.end()));
}

// CopyObjects' copies get IDs too; entities that had one keep it.
TEST_F(LoadedTest, CopiedEntitiesAreAdopted)
{
    CQdDataManager source;
    AttachDrawManager(&source);
    DrawLine(0, 0, 1, 1, -1, -1, false);
    DrawCircle(5, 5, 1, 0, 360, -1, -1, false);
    DrawTextA(3, 3, "COPY", 1.0, 0, -1);
    DrawLeader(0, 0, 2, 2, 0, -1, 0, 0, 0, 1, 0, "", 0, 0, "L", false);
    const std::vector<std::int32_t> sourceIds = IdsOf(source);
    AttachDrawManager(db());
    const std::int32_t own = DrawLine(9, 9, 8, 8, -1, -1, false);
    ASSERT_EQ(CopyObjects(&source, db(), 1), 1);
    const std::vector<QdObject*> all = Entities();
    ASSERT_EQ(all.size(), 5u);
    const std::vector<std::int32_t> before = IdsOf(*db());
    EXPECT_EQ(std::count(before.begin(), before.end(), -1), 4);

    ASSERT_EQ(AdoptObjects(), 4);
    const std::vector<std::int32_t> ids = IdsOf(*db());
    EXPECT_EQ(ids[0], own);  // the database's order: the first line is the own one
    EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()).size(), 5u);
    for (QdObject* o : all) {
        double a = 0, b = 0, c = 0, d = 0;
        EXPECT_EQ(GetObjRect(a, b, c, d, SeekObject(o)), 1);
    }
    // The source's entities keep the IDs they were drawn with.
    EXPECT_EQ(IdsOf(source), sourceIds);
}

// The entities inside block definitions are not entities of the drawing and get no ID, whether
// the definition was captured in mode 0 or in a non-zero mode, before or after a file.
TEST_F(LoadedTest, BlockDefinitionContentsGetNoId)
{
    ASSERT_EQ(StartDrawBlock(0), 1);
    DrawLine(0, 0, 1, 1, -1, -1, false);
    DrawCircle(0, 0, 1, 0, 360, -1, -1, false);
    ASSERT_EQ(EndDrawBlock(0.0, 0.0, "ZERO"), 1);
    ASSERT_EQ(StartDrawBlock(1), 1);
    DrawLine(5, 5, 6, 6, -1, -1, false);  // in the drawing (with an ID) and in the definition
    ASSERT_EQ(EndDrawBlock(5.0, 5.0, "ONE"), 1);
    std::int32_t ref = 0;
    ASSERT_EQ(InsertBlockRef(10.0, 10.0, "ZERO", ref), 1);

    auto contentsHaveNoId = [this] {
        int contents = 0;
        for (int i = 0; i < db()->GetBlockDefCount(); ++i) {
            const QdBlockDef* def = db()->GetBlockDefAt(i);
            for (int k = 0; k < def->GetObjectCount(); ++k, ++contents)
                EXPECT_EQ(SeekObject(def->GetObjectAt(k)), -1) << i << " " << k;
        }
        return contents;
    };
    EXPECT_EQ(AdoptObjects(), 0);  // the drawing's two entities have their IDs
    EXPECT_EQ(contentsHaveNoId(), 3);

    ASSERT_TRUE(SaveAndReload(TestFileName()));
    EXPECT_EQ(AdoptObjects(), 2);
    EXPECT_EQ(Entities().size(), 2u);
    EXPECT_EQ(contentsHaveNoId(), 3);
}

// An entity added straight to the host database is adopted; one the library drew keeps its ID.
TEST_F(LoadedTest, HostEntitiesAreAdoptedInTheDatabasesOrder)
{
    const std::int32_t circle = DrawCircle(0, 0, 1, 0, 360, -1, -1, false);
    QdLine line;
    line.m_ptEnd = QdPoint(1, 1);
    ASSERT_NE(db()->AddToDatabase(&line, 1), 0u);
    ASSERT_NE(db()->AddToDatabase(&line, 1), 0u);
    const std::int32_t point = DrawPointE(1, 1, 0, 0, -1, -1, false);
    ASSERT_EQ(AdoptObjects(), 2);
    // Dictionary order: lines (adopted in order of adding), then the circle, then the point.
    EXPECT_EQ(IdsOf(*db()), (std::vector<std::int32_t>{point + 1, point + 2, circle, point}));
}

TEST_F(LoadedTest, WithoutDatabaseAdoptAndFindFail)
{
    DrawLine(0, 0, 1, 1, -1, -1, false);
    DetachDrawManager();
    QdClearLastError();
    EXPECT_EQ(AdoptObjects(), -1);
    EXPECT_STRNE(QdGetLastError(), "");
    CArray<int, int> ids;
    ids.Add(42);
    QdClearLastError();
    EXPECT_EQ(GetObjIDs(ids), -1);
    EXPECT_EQ(ids.GetSize(), 0);
    EXPECT_STRNE(QdGetLastError(), "");
}

// A host failure during the walk: -1 with the reason kept; the IDs given before stay, and a
// second call gives the rest. Swept over every iterator the walk asks for.
TEST_F(LoadedTest, HostFailureDuringAdoptionKeepsWhatWasGiven)
{
    DrawEveryKind(*db());
    const std::string name = TestFileName();
    ASSERT_TRUE(SaveAndReload(name));
    const int n = static_cast<int>(Entities().size());
    const int classes = db()->GetEntDicSize();
    for (QdFaultKind kind : {QdFaultKind::Fail, QdFaultKind::Throw}) {
        for (int nth = 1; nth <= classes; ++nth) {
            ASSERT_EQ(ReadFile("", (name + ".3xqdg").c_str()), 1);
            QdFaultArm("CQdDataManager::CreateIterator", nth, kind);
            QdClearLastError();
            EXPECT_EQ(AdoptObjects(), -1) << nth;
            EXPECT_STRNE(QdGetLastError(), "") << nth;
            QdFaultReset();
            const std::vector<std::int32_t> ids = IdsOf(*db());
            const int given = static_cast<int>(std::count_if(ids.begin(), ids.end(),
                                                             [](std::int32_t id) { return id > 0; }));
            EXPECT_EQ(AdoptObjects(), n - given) << nth;
            const std::vector<std::int32_t> all = IdsOf(*db());
            EXPECT_EQ(std::count(all.begin(), all.end(), -1), 0) << nth;
        }
    }
}

}  // namespace
