// Block attributes: DefineAttribute inside a definition, references inserted with values by
// tag, SetAttribute and GetAttribute, the refusals and their reasons, the extents, and the
// transforms that carry a reference's attribute texts.
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "blocks_helpers.h"

namespace {

// A title block: a frame line and four attributes, the scale constant and the designer hidden,
// with the base point at (10, 10).
void DefineTitle()
{
    ASSERT_EQ(1, StartDrawBlock(0));
    DrawLine(10, 10, 110, 10, -1, -1, false);  // captured: no ID in mode 0
    ASSERT_EQ(1, DefineAttribute(12, 14, "DWGNO", "Drawing number", "0000", 3.5, 0, 0, 0));
    ASSERT_EQ(1, DefineAttribute(60, 14, "DATE", "Date", "", 2.5, 1, 0, 0));
    ASSERT_EQ(1, DefineAttribute(108, 20, "DESIGNER", "Designer", "nobody", 2.5, 2, 3, RADEVAD_ATTRIB_INVISIBLE));
    ASSERT_EQ(1, DefineAttribute(12, 20, "SCALE", "Scale", "1:1", 2.5, 0, 0, RADEVAD_ATTRIB_CONSTANT));
    ASSERT_EQ(1, EndDrawBlock(10, 10, "TITLE"));
}

std::int32_t InsertTitle(double x, double y)
{
    const char* tags[] = {"DATE", "DWGNO"};
    const char* values[] = {"2027-01-02", "A3-0042"};
    std::int32_t id = 0;
    EXPECT_EQ(1, InsertBlockRef(x, y, "TITLE", tags, values, 2, id)) << GetLastErrorText();
    return id;
}

// The reference added last to db (entities stay where they are while the database holds them).
QdBlockRef* LastRef(CQdDataManager& db)
{
    QdBlockRef* last = nullptr;
    QdIteratorPtr it(db.CreateIterator(&QdBlockRef::classQdBlockRef));
    for (it->First(); !it->IsDone(); it->Next())
        last = static_cast<QdBlockRef*>(it->CurrentItem());
    return last;
}

std::string Value(std::int32_t id, const char* tag)
{
    CString v("untouched");
    EXPECT_EQ(1, GetAttribute(id, tag, v)) << GetLastErrorText();
    return static_cast<const char*>(v);
}

// The corners of the text an attribute shows.
QdRect TextRect(const QdAttribute& a)
{
    QdSText t;
    a.PlaceText(t);
    return t.GetRect();
}

void ExpectNear(const QdRect& want, const QdRect& have, const char* what)
{
    const double tol = 1e-9;
    EXPECT_NEAR(want.x1, have.x1, tol) << what;
    EXPECT_NEAR(want.y1, have.y1, tol) << what;
    EXPECT_NEAR(want.x2, have.x2, tol) << what;
    EXPECT_NEAR(want.y2, have.y2, tol) << what;
}

TEST_F(BlocksTest, DefinitionsAreKeptOnTheBlockInOrder)
{
    DefineTitle();
    const std::vector<QdBlockDef*> defs = DefsNamed(Db(), "TITLE");
    ASSERT_EQ(1u, defs.size());
    const QdBlockDef& def = *defs[0];
    ASSERT_EQ(4u, def.m_attDefs.size());
    EXPECT_STREQ("DWGNO", def.m_attDefs[0].m_strTag);
    EXPECT_STREQ("Drawing number", def.m_attDefs[0].m_strPrompt);
    EXPECT_STREQ("0000", def.m_attDefs[0].m_strValue);
    EXPECT_EQ(QdPoint(12, 14), def.m_attDefs[0].m_ptPos);
    EXPECT_EQ(3.5, def.m_attDefs[0].m_dHeight);
    EXPECT_EQ(2, def.m_attDefs[2].m_nHAlign);
    EXPECT_EQ(3, def.m_attDefs[2].m_nVAlign);
    EXPECT_TRUE(def.m_attDefs[2].IsInvisible());
    EXPECT_TRUE(def.m_attDefs[3].IsConstant());
    EXPECT_EQ(1, def.GetObjectCount());  // the line alone: definitions are not entities
    EXPECT_EQ(0, Db().GetEntityCount());
}

// In a non-zero capture mode the entities stay in the drawing too; the definitions never do.
TEST_F(BlocksTest, DefinitionsNeverBecomeEntitiesOfTheDrawing)
{
    ASSERT_EQ(1, StartDrawBlock(1));
    ASSERT_EQ(1, DefineAttribute(0, 0, "A", "", "x", 2.5, 0, 0, 0));
    ASSERT_EQ(1, EndDrawBlock(0, 0, "B"));
    EXPECT_EQ(0, Db().GetEntityCount());
    EXPECT_EQ(1u, DefsNamed(Db(), "B")[0]->m_attDefs.size());
}

// A definition opened afresh forgets what the first one had collected.
TEST_F(BlocksTest, StartingAfreshDropsTheCollectedDefinitions)
{
    ASSERT_EQ(1, StartDrawBlock(0));
    ASSERT_EQ(1, DefineAttribute(0, 0, "A", "", "x", 2.5, 0, 0, 0));
    ASSERT_EQ(1, StartDrawBlock(0));
    ASSERT_EQ(1, DefineAttribute(0, 0, "B", "", "y", 2.5, 0, 0, 0));
    ASSERT_EQ(1, EndDrawBlock(0, 0, "K"));
    const QdBlockDef& def = *DefsNamed(Db(), "K")[0];
    ASSERT_EQ(1u, def.m_attDefs.size());
    EXPECT_STREQ("B", def.m_attDefs[0].m_strTag);
}

// The definitions collected for an open block belong to the drawing context, as the open block
// does: a context set aside keeps its own.
TEST_F(BlocksTest, DefinitionsGoAsideWithTheDrawingContext)
{
    ASSERT_EQ(1, StartDrawBlock(0));
    ASSERT_EQ(1, DefineAttribute(0, 0, "A", "", "x", 2.5, 0, 0, 0));
    RadEvadData aside;
    SwapDrawContext(aside);
    ASSERT_EQ(0, DefineAttribute(0, 0, "B", "", "y", 2.5, 0, 0, 0));  // no block open here
    ASSERT_EQ(1, StartDrawBlock(0));
    ASSERT_EQ(1, DefineAttribute(0, 0, "A", "", "y", 2.5, 0, 0, 0));  // its own tags
    ASSERT_EQ(1, EndDrawBlock(0, 0, "K2"));
    SwapDrawContext(aside);
    ASSERT_EQ(1, EndDrawBlock(0, 0, "K1"));
    const QdBlockDef& k1 = *DefsNamed(Db(), "K1")[0];
    const QdBlockDef& k2 = *DefsNamed(Db(), "K2")[0];
    ASSERT_EQ(1u, k1.m_attDefs.size());
    ASSERT_EQ(1u, k2.m_attDefs.size());
    EXPECT_STREQ("x", k1.m_attDefs[0].m_strValue);
    EXPECT_STREQ("y", k2.m_attDefs[0].m_strValue);
}

// A copy into another database carries each reference's values.
TEST_F(BlocksTest, CopiesCarryTheValues)
{
    DefineTitle();
    const std::int32_t id = InsertTitle(0, 0);
    ASSERT_GT(id, 0);
    CQdDataManager other;
    ASSERT_EQ(1, CopyObjects(&Db(), &other, 1));
    const QdBlockRef* copy = LastRef(other);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(LastRef(Db())->m_attribs, copy->m_attribs);
}

TEST_F(BlocksTest, DefinitionsAreRelativeToTheOrigin)
{
    tagAttrSet attr;
    StartDraw(100, 200, &attr);
    ASSERT_EQ(1, StartDrawBlock(0));
    ASSERT_EQ(1, DefineAttribute(1, 2, "A", "", "x", 2.5, 0, 0, 0));
    ASSERT_EQ(1, EndDrawBlock(0, 0, "K"));
    EndDraw();
    EXPECT_EQ(QdPoint(101, 202), DefsNamed(Db(), "K")[0]->m_attDefs[0].m_ptPos);
}

TEST_F(BlocksTest, InsertFillsByTagAndTakesDefaults)
{
    DefineTitle();
    const std::int32_t id = InsertTitle(200, 100);
    ASSERT_GT(id, 0);
    EXPECT_EQ("A3-0042", Value(id, "DWGNO"));
    EXPECT_EQ("2027-01-02", Value(id, "DATE"));
    EXPECT_EQ("nobody", Value(id, "DESIGNER"));
    EXPECT_EQ("1:1", Value(id, "SCALE"));
    // Placed by the insertion: the definition's point less the base, plus the insertion point.
    const QdBlockRef* ref = LastRef(Db());
    ASSERT_NE(nullptr, ref);
    ASSERT_EQ(4u, ref->m_attribs.size());
    EXPECT_EQ(QdPoint(202, 104), ref->m_attribs[0].m_ptPos);
    EXPECT_EQ(QdPoint(298, 110), ref->m_attribs[2].m_ptPos);
    EXPECT_TRUE(ref->m_attribs[0].m_strPrompt.IsEmpty());

    // The plain overload gives every attribute its default.
    std::int32_t plain = 0;
    ASSERT_EQ(1, InsertBlockRef(0, 0, "TITLE", plain));
    EXPECT_EQ("0000", Value(plain, "DWGNO"));

    EXPECT_EQ(1, SetAttribute(id, "DWGNO", "A3-0043"));
    EXPECT_EQ("A3-0043", Value(id, "DWGNO"));
    EXPECT_EQ("0000", Value(plain, "DWGNO"));  // each reference has its own values
}

// Every refusal leaves a reason naming what was wrong, and an insertion refused inserts nothing.
TEST_F(BlocksTest, BadAttributesAreRefusedWithTheReason)
{
    EXPECT_EQ(0, DefineAttribute(0, 0, "A", "", "", 2.5, 0, 0, 0));
    EXPECT_NE(nullptr, std::strstr(GetLastErrorText(), "no block definition is open"));

    struct Case {
        const char* tag;
        double height;
        int h, v, flags;
        const char* reason;
    };
    const Case cases[] = {
        {"", 2.5, 0, 0, 0, "not one word"},
        {nullptr, 2.5, 0, 0, 0, "not one word"},
        {"TWO WORDS", 2.5, 0, 0, 0, "not one word"},
        {"TAB\tTAG", 2.5, 0, 0, 0, "not one word"},
        {"DWGNO", 2.5, 0, 0, 0, "already defines attribute \"DWGNO\""},
        {"H", 0.0, 0, 0, 0, "out of range"},
        {"H", 2.5, 6, 0, 0, "out of range"},
        {"H", 2.5, 0, 4, 0, "out of range"},
        {"H", 2.5, 0, 0, 16, "out of range"},
    };
    ASSERT_EQ(9u, sizeof cases / sizeof cases[0]);
    ASSERT_EQ(1, StartDrawBlock(0));
    ASSERT_EQ(1, DefineAttribute(0, 0, "DWGNO", "", "", 2.5, 0, 0, 0));
    for (const Case& c : cases) {
        EXPECT_EQ(0, DefineAttribute(0, 0, c.tag, "", "", c.height, c.h, c.v, c.flags)) << c.reason;
        EXPECT_NE(nullptr, std::strstr(GetLastErrorText(), c.reason)) << GetLastErrorText();
    }
    ASSERT_EQ(1, EndDrawBlock(0, 0, "ONE"));
    EXPECT_EQ(1u, DefsNamed(Db(), "ONE")[0]->m_attDefs.size());

    DefineTitle();
    struct InsertCase {
        std::vector<const char*> tags, values;
        const char* reason;
    };
    const InsertCase inserts[] = {
        {{"NOPE"}, {"x"}, "defines no attribute \"NOPE\""},
        {{"DATE", "DATE"}, {"x", "y"}, "given twice"},
        {{"SCALE"}, {"2:1"}, "is constant"},
    };
    for (const InsertCase& c : inserts) {
        std::int32_t id = 5;
        EXPECT_EQ(0, InsertBlockRef(0, 0, "TITLE", c.tags.data(), c.values.data(), static_cast<int>(c.tags.size()), id));
        EXPECT_EQ(0, id);
        EXPECT_NE(nullptr, std::strstr(GetLastErrorText(), c.reason)) << GetLastErrorText();
    }
    EXPECT_EQ(0, Db().GetEntityCount());

    const std::int32_t id = InsertTitle(0, 0);
    const std::int32_t line = DrawLine(0, 0, 1, 1, -1, -1, false);
    CString v("kept");
    EXPECT_EQ(0, SetAttribute(id, "SCALE", "2:1"));
    EXPECT_NE(nullptr, std::strstr(GetLastErrorText(), "is constant"));
    EXPECT_EQ(0, SetAttribute(id, "NOPE", "x"));
    EXPECT_NE(nullptr, std::strstr(GetLastErrorText(), "no attribute \"NOPE\""));
    EXPECT_EQ(0, GetAttribute(line, "DATE", v));
    EXPECT_NE(nullptr, std::strstr(GetLastErrorText(), "not a block reference"));
    EXPECT_EQ(0, GetAttribute(9999, "DATE", v));
    EXPECT_STREQ("kept", v);
    EXPECT_EQ("1:1", Value(id, "SCALE"));
}

// A reference's extents hold the texts of its visible attributes, not of the hidden ones.
TEST_F(BlocksTest, ExtentsHoldTheVisibleAttributeTexts)
{
    ASSERT_EQ(1, StartDrawBlock(0));
    DrawLine(0, 0, 10, 0, -1, -1, false);
    ASSERT_EQ(1, DefineAttribute(0, 50, "SHOWN", "", "abc", 2.0, 0, 0, 0));
    ASSERT_EQ(1, DefineAttribute(0, -80, "HIDDEN", "", "abc", 2.0, 0, 0, RADEVAD_ATTRIB_INVISIBLE));
    ASSERT_EQ(1, EndDrawBlock(0, 0, "K"));
    std::int32_t id = 0;
    ASSERT_EQ(1, InsertBlockRef(0, 0, "K", id));
    Extents e;
    ASSERT_TRUE(ObjExtents(id, e));
    EXPECT_DOUBLE_EQ(0.0, e.minY);  // the hidden text below is left out
    EXPECT_DOUBLE_EQ(52.0, e.maxY);  // the shown text's top
    EXPECT_DOUBLE_EQ(10.0, e.maxX);
    EXPECT_EQ(1, SetAttribute(id, "SHOWN", "a much longer value"));
    ASSERT_TRUE(ObjExtents(id, e));
    EXPECT_NEAR(19 * QdAttribute::kCharWidthFactor * 2.0, e.maxX, 1e-9);  // the extents follow the value
}

// Every transform of a reference carries its attribute texts exactly as the same map carries a
// text drawn there; without mirroring the attributes stay where the definition's points land.
TEST_F(BlocksTest, TransformsCarryTheAttributeTexts)
{
    DefineTitle();
    struct Case {
        const char* what;
        int (*apply)(std::int32_t);
        QdAffine map;
    };
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const Case cases[] = {
        {"move", [](std::int32_t id) { return MoveTo(50, 60, id); }, QdAffine{1, 0, 0, 1, 50 - 200, 60 - 100}},
        {"rotate", [](std::int32_t id) { return Rotate(30, 0, 0, id); }, QdAffine{c30, s30, -s30, c30, 0, 0}},
        {"zoom", [](std::int32_t id) { return Zoom(2, 0, 0, id); }, QdAffine{2, 0, 0, 2, 0, 0}},
        {"mirror", [](std::int32_t id) { return Mirror(90, 0, 0, id); }, QdAffine{-1, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::int32_t id = InsertTitle(200, 100);
        const QdBlockRef* ref = LastRef(Db());
        const std::vector<QdAttribute> before = ref->m_attribs;
        ASSERT_EQ(1, c.apply(id)) << c.what;
        ASSERT_EQ(before.size(), ref->m_attribs.size());
        const QdBlockDef* def = Db().FindBlockDef(static_cast<std::uint32_t>(ref->GetBlockDefID()));
        for (std::size_t i = 0; i < before.size(); ++i) {
            QdSText want;
            before[i].PlaceText(want);
            want.Transform(c.map);
            ExpectNear(want.GetRect(), TextRect(ref->m_attribs[i]), c.what);
            EXPECT_EQ(before[i].m_strValue, ref->m_attribs[i].m_strValue);
            if (c.map.Determinant() > 0) {
                const QdPoint p = ref->GetPlacement(def->GetBasePt()).Apply(def->m_attDefs[i].m_ptPos);
                EXPECT_NEAR(p.x, ref->m_attribs[i].m_ptPos.x, 1e-9) << c.what;
                EXPECT_NEAR(p.y, ref->m_attribs[i].m_ptPos.y, 1e-9) << c.what;
            }
        }
    }
}

}  // namespace
