// ImportDxfBlock: a DXF file's model space as a block definition, its tables merged by name, its
// refusals leaving the drawing untouched, and its references inserted at any scale and angle.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fault.h"
#include "support/fixture.h"
#include "radevad/radevad.h"

namespace {

const std::string kLamp = RADEVAD_SOURCE_DIR "/examples/symbols/lamp.dxf";

QdBlockDef* DefNamed(const CQdDataManager& db, const char* name)
{
    for (int i = 0; i < db.GetBlockDefCount(); ++i)
        if (db.GetBlockDefAt(i)->GetName() == name)
            return db.GetBlockDefAt(i);
    return nullptr;
}

// How many entities of class T the definition holds.
template <class T>
int Count(const QdBlockDef& def)
{
    int n = 0;
    for (int i = 0; i < def.GetObjectCount(); ++i)
        n += dynamic_cast<const T*>(def.GetObjectAt(i)) ? 1 : 0;
    return n;
}

// What a database holds in its tables, to tell that nothing changed.
struct Tables {
    int layers, styles, defs, entities;
    bool operator==(const Tables& o) const
    {
        return layers == o.layers && styles == o.styles && defs == o.defs && entities == o.entities;
    }
};
Tables TablesOf(const CQdDataManager& db)
{
    return {db.GetLayerCount(), db.GetWordStyleCount(), db.GetBlockDefCount(), static_cast<int>(db.GetEntityCount())};
}

TEST_F(DrawingTest, ADxfFileBecomesABlockWithItsBaseAndTables)
{
    const std::uint32_t id = ImportDxfBlock(kLamp.c_str(), "lamp");
    ASSERT_NE(id, 0u) << GetLastErrorText();
    const QdBlockDef* lamp = DefNamed(*db(), "lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->GetID(), id);
    EXPECT_EQ(lamp->GetBasePt().x, 100.0);  // $INSBASE (millimetres)
    EXPECT_EQ(lamp->GetBasePt().y, 50.0);
    EXPECT_EQ(Count<QdCircle>(*lamp), 1);
    EXPECT_EQ(Count<QdLine>(*lamp), 1);
    EXPECT_EQ(Count<QdSText>(*lamp), 1);
    EXPECT_EQ(Count<QdBlockRef>(*lamp), 1);
    // The file's own block came along, and the lamp's reference names it in this drawing.
    const QdBlockDef* cross = DefNamed(*db(), "CROSS");
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(Count<QdLine>(*cross), 2);
    for (int i = 0; i < lamp->GetObjectCount(); ++i) {
        const QdObject* o = lamp->GetObjectAt(i);
        if (const QdBlockRef* ref = dynamic_cast<const QdBlockRef*>(o)) {
            EXPECT_EQ(ref->GetBlockDefID(), cross->GetID());
        }
        if (const QdSText* text = dynamic_cast<const QdSText*>(o)) {
            CWordStyle style;
            ASSERT_TRUE(db()->GetWordStyle(static_cast<unsigned int>(text->GetWSID()), style));
            EXPECT_EQ(style.GetName(), "SYMTXT");
        }
        const QdLayer* layer = db()->FindLayer(o->GetLayerID());
        ASSERT_NE(layer, nullptr);
        EXPECT_TRUE(layer->GetName() == "LAMP" || layer->GetName() == "0");
    }
    tagLayerInfo info;
    ASSERT_EQ(GetLayerInfo("LAMP", info), 1);
    EXPECT_EQ(info.nColor, 1);
    EXPECT_EQ(info.nWidth, 35);
    // No entity of the drawing itself.
    EXPECT_EQ(db()->GetEntityCount(), 0u);
}

TEST_F(DrawingTest, ASecondImportReusesTheDrawingsLayersStylesAndBlocks)
{
    ASSERT_NE(CreateLayer("LAMP", 5, 2), 0u);
    ASSERT_NE(ImportDxfBlock(kLamp.c_str(), "lamp1"), 0u) << GetLastErrorText();
    const Tables once = TablesOf(*db());
    ASSERT_NE(ImportDxfBlock(kLamp.c_str(), "lamp2"), 0u) << GetLastErrorText();
    const Tables twice = TablesOf(*db());
    // Only the new definition is added: layers, styles and CROSS are the drawing's.
    EXPECT_EQ(twice.layers, once.layers);
    EXPECT_EQ(twice.styles, once.styles);
    EXPECT_EQ(twice.defs, once.defs + 1);
    // The drawing's layer keeps its own properties.
    tagLayerInfo info;
    ASSERT_EQ(GetLayerInfo("LAMP", info), 1);
    EXPECT_EQ(info.nColor, 5);
    EXPECT_EQ(info.nLineStyle, 2);
    const QdBlockDef* a = DefNamed(*db(), "lamp1");
    const QdBlockDef* b = DefNamed(*db(), "lamp2");
    ASSERT_TRUE(a && b);
    for (int i = 0; i < a->GetObjectCount(); ++i)
        EXPECT_EQ(a->GetObjectAt(i)->GetLayerID(), b->GetObjectAt(i)->GetLayerID());
}

TEST_F(DrawingTest, RefusedImportsLeaveTheDrawingUntouched)
{
    ASSERT_NE(ImportDxfBlock(kLamp.c_str(), "lamp"), 0u) << GetLastErrorText();
    const std::string bad = std::string(::testing::TempDir()) + "bad_" + std::to_string(::getpid()) + ".dxf";
    {
        std::ofstream out(bad, std::ios::binary);
        out << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nNEW\n10\n0\n20\n0\n11\n1\n";  // no EOF
    }
    const Tables before = TablesOf(*db());
    const struct {
        std::string path, name, reason;
    } cases[] = {
        {kLamp, "lamp", "is defined already"},
        {kLamp, "CROSS", "is defined already"},
        {kLamp, "", "empty block name"},
        {kLamp, "a/b", "'/'"},
        {bad, "other", "line"},
        {"/nonexistent/lamp.dxf", "other", "lamp.dxf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.path);
        EXPECT_EQ(ImportDxfBlock(c.path.c_str(), c.name.c_str()), 0u);
        EXPECT_NE(std::string(GetLastErrorText()).find(c.reason), std::string::npos) << GetLastErrorText();
        EXPECT_TRUE(TablesOf(*db()) == before);
    }
    EXPECT_EQ(db()->GetLayer("NEW"), nullptr);
    // A file that defines a block of the name asked for is refused too.
    CQdDataManager fresh;
    AttachDrawManager(&fresh);
    EXPECT_EQ(ImportDxfBlock(kLamp.c_str(), "CROSS"), 0u);
    EXPECT_NE(std::string(GetLastErrorText()).find("defines a block named"), std::string::npos);
    EXPECT_EQ(fresh.GetBlockDefCount(), 0);
    EXPECT_EQ(fresh.GetLayerCount(), 1);
    AttachDrawManager(db());
    std::remove(bad.c_str());
}

// Every host operation the import reaches, made to fail (or throw) at its n-th call for n = 1, 2,
// ... until the import succeeds: each failure leaves the drawing as it was.
TEST_F(DrawingTest, AHostFailureDuringTheImportTakesEverythingBack)
{
    int failures = 0;
    for (const char* point : {"CQdDataManager::AddLayer", "CQdDataManager::GetLayer", "CQdDataManager::AddBlockDef",
                              "QdBlockDef::AddObject"}) {
        for (QdFaultKind kind : {QdFaultKind::Fail, QdFaultKind::Throw}) {
            for (int n = 1;; ++n) {
                SCOPED_TRACE(std::string(point) + " call " + std::to_string(n));
                ASSERT_LT(n, 100);
                CQdDataManager fresh;
                AttachDrawManager(&fresh);
                ASSERT_NE(CreateLayer("LAMP", 3), 0u);  // the drawing's own, to be kept
                const Tables before = TablesOf(fresh);
                QdFaultArm(point, n, kind);
                const std::uint32_t id = ImportDxfBlock(kLamp.c_str(), "lamp");
                const bool fired = QdFaultFired() > 0;
                QdFaultReset();
                if (!fired) {
                    EXPECT_NE(id, 0u) << GetLastErrorText();
                    break;  // n is past the import's calls of the operation
                }
                if (id) {
                    // A lookup that failed read as "none": the layer was added, as it was new.
                    EXPECT_EQ(std::string(point), "CQdDataManager::GetLayer");
                    continue;
                }
                ++failures;
                EXPECT_TRUE(TablesOf(fresh) == before);
                ASSERT_NE(fresh.FindLayer(1), nullptr);
                EXPECT_EQ(fresh.GetLayerAt(1)->GetColor(), 3);
                EXPECT_EQ(fresh.GetBlockDefCount(), 0);
                EXPECT_NE(std::string(GetLastErrorText()), "");
            }
        }
    }
    AttachDrawManager(db());
    EXPECT_GT(failures, 8);  // every point was reached at least once in each kind
}

TEST_F(DrawingTest, TheSymbolIsInsertedAtAnyScaleAndAngle)
{
    ASSERT_NE(ImportDxfBlock(kLamp.c_str(), "lamp"), 0u) << GetLastErrorText();
    std::int32_t id = 0;
    ASSERT_EQ(InsertBlockRef(10, 20, "lamp", id), 1);
    ASSERT_NE(id, 0);
    double x1, y1, x2, y2;
    ASSERT_EQ(GetObjRect(y1, y2, x1, x2, id), 1);
    // The circle of radius 5 about the base point, the stem 10 below it: at (10, 20).
    EXPECT_NEAR(x1, 5.0, 1e-9);
    EXPECT_NEAR(x2, 15.0, 0.5);  // the text "H" reaches a little further right than the circle
    EXPECT_NEAR(y2, 25.0, 1e-9);
    EXPECT_NEAR(y1, 10.0, 1e-9);
    // Scaled by 2 and turned by 90 degrees about its insertion point: the stem points right.
    ASSERT_EQ(Zoom(2.0, 10, 20, id), 1);
    ASSERT_EQ(Rotate(90.0, 10, 20, id), 1);
    ASSERT_EQ(GetObjRect(y1, y2, x1, x2, id), 1);
    EXPECT_NEAR(x2, 30.0, 1e-9);
    EXPECT_NEAR(y2, 30.0, 1e-9);
    EXPECT_NEAR(y1, 10.0, 1.0);
}

}  // namespace
