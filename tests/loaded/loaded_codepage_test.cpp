// The text code page: every export that takes a text, in one table, run in GBK and in UTF-8 with
// the same texts: the same stored bytes and the same saved files; bad UTF-8 and characters that
// GBK lacks refused with nothing created.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/qderror.h"
#include "loaded/loaded_helpers.h"
#include "support/fixture.h"
#include "support/gbk.h"

namespace {

// The fixture, with the code page GBK at the start and again at the end.
class CodePageTest : public LoadedFixture {
protected:
    void SetUp() override
    {
        LoadedFixture::SetUp();
        SetTextCodePage(936);
    }
    void TearDown() override
    {
        SetTextCodePage(936);
        LoadedFixture::TearDown();
    }
};

// What one row's steps share: the database and the IDs its setup made.
struct Ctx {
    CQdDataManager* db = nullptr;
    std::int32_t id = 0;   // an entity made by the setup (or the call)
    std::int32_t ref = 0;  // a block reference made by the setup
    std::string stored;    // the name a record keeps (the record rows)
};

// Runs f with the code page set to 936 (for setups and checks, which speak GBK), then restores
// the code page under test.
void InGbk(const std::function<void()>& f)
{
    const int was = SetTextCodePage(936);
    f();
    SetTextCodePage(was);
}

bool HasPoint(const std::string& gbkName, double* x = nullptr, double* y = nullptr)
{
    bool found = false;
    InGbk([&] {
        double px = 0, py = 0;
        found = GetOrdPt(px, py, gbkName.c_str()) == 1;
        if (x)
            *x = px;
        if (y)
            *y = py;
    });
    return found;
}

const QdBlockDef* BlockNamed(const CQdDataManager& db, const std::string& gbk)
{
    for (int i = 0; i < db.GetBlockDefCount(); ++i)
        if (std::string(static_cast<const char*>(db.GetBlockDefAt(i)->GetName())) == gbk)
            return db.GetBlockDefAt(i);
    return nullptr;
}

template <class T>
T* Last(const CQdDataManager& db)
{
    T* last = nullptr;
    db.ForEachEntity([&last](QdObject* o) {
        if (typeid(*o) == typeid(T))
            last = static_cast<T*>(o);
    });
    return last;
}

// One export that takes a text. setup prepares what the call needs (in GBK, with the GBK form
// of the row's text); call makes the call with the text in the code page under test and gives
// non-zero for success; check reads back what was stored (GBK).
struct Row {
    const char* name;  // starts with the name the last error gives the call
    std::function<void(Ctx&, const std::string& gbk)> setup;
    std::function<int(Ctx&, const char* text)> call;
    std::function<void(Ctx&, const std::string& gbk)> check;
};

std::vector<Row> Rows()
{
    auto none = [](Ctx&, const std::string&) {};
    auto pointAt100 = [](Ctx& c, const std::string& g) {
        AddOrdPt(100.0, 100.0, g.c_str());
        c.id = DrawLine(0, 0, 1, 1, -1, -1, false);
    };
    auto storedIs = [](Ctx& c, const std::string& g) { EXPECT_EQ(c.stored, g); };
    auto movedTo100 = [](Ctx& c, const std::string&) {
        const QdLine* l = Last<QdLine>(*c.db);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->m_ptStart.x, 100.0);
    };
    return {
        {"DrawTextA", none,
         [](Ctx& c, const char* t) { return c.id = DrawTextA(1, 2, t, 2.5, 0, -1); },
         [](Ctx& c, const std::string& g) {
             const QdSText* s = Last<QdSText>(*c.db);
             ASSERT_NE(s, nullptr);
             EXPECT_EQ(std::string(static_cast<const char*>(s->GetText())), g);
         }},
        {"DrawLeader", none,
         [](Ctx& c, const char* t) {
             return c.id = DrawLeader(0, 0, 5, 5, 0, -1, 0, 0, 0, 2, 0, "", 0, 0, t, false);
         },
         [](Ctx& c, const std::string& g) {
             const QdLeader* l = Last<QdLeader>(*c.db);
             ASSERT_NE(l, nullptr);
             EXPECT_EQ(std::string(static_cast<const char*>(l->m_strText)), g);
             EXPECT_EQ(std::string(static_cast<const char*>(l->m_arrText[0])), g);
         }},
        {"CreateFrozenLayer", none,
         [](Ctx&, const char* t) { return static_cast<int>(CreateFrozenLayer(t)); },
         [](Ctx& c, const std::string& g) {
             const QdLayer* l = c.db->GetLayer(g.c_str());
             ASSERT_NE(l, nullptr);
             EXPECT_TRUE(l->IsFrozen());
         }},
        {"DrawFrozenLine", [](Ctx&, const std::string& g) { CreateFrozenLayer(g.c_str()); },
         [](Ctx& c, const char* t) { return c.id = DrawFrozenLine(0, 0, 3, 3, -1, -1, t); },
         [](Ctx& c, const std::string& g) {
             const QdLine* l = Last<QdLine>(*c.db);
             ASSERT_NE(l, nullptr);
             ASSERT_NE(c.db->GetLayer(g.c_str()), nullptr);
             EXPECT_EQ(l->GetLayerID(), c.db->GetLayer(g.c_str())->GetID());
         }},
        {"DeleteFrozenLayer", [](Ctx&, const std::string& g) { CreateFrozenLayer(g.c_str()); },
         [](Ctx&, const char* t) { return DeleteFrozenLayer(t); },
         [](Ctx& c, const std::string& g) { EXPECT_EQ(c.db->GetLayer(g.c_str()), nullptr); }},
        {"tagAttrSet(view, style, layer)", none,
         [](Ctx& c, const char* t) {
             tagAttrSet a(2, 3, t);
             c.stored = static_cast<const char*>(a.strLayer);
             return a.nView == 2 && !a.strLayer.IsEmpty() ? 1 : 0;
         },
         storedIs},
        {"tagAttrSet::Init(view, style, layer)", none,
         [](Ctx& c, const char* t) {
             tagAttrSet a;
             a.Init(2, 3, t);
             c.stored = static_cast<const char*>(a.strLayer);
             return a.nView == 2 ? 1 : 0;
         },
         storedIs},
        {"tagOrdPt(x, y, name)", none,
         [](Ctx& c, const char* t) {
             tagOrdPt p(1.0, 2.0, t);
             c.stored = static_cast<const char*>(p.strName);
             return p.x == 1.0 && !p.strName.IsEmpty() ? 1 : 0;
         },
         storedIs},
        {"tagOrdPt::Init(x, y, name)", none,
         [](Ctx& c, const char* t) {
             tagOrdPt p;
             p.Init(1.0, 2.0, t);
             c.stored = static_cast<const char*>(p.strName);
             return p.x == 1.0 ? 1 : 0;
         },
         storedIs},
        {"tagAttrSet in StartDraw(x, y, record)", [](Ctx& c, const std::string& g) { AddNamedLayer(*c.db, g.c_str()); },
         [](Ctx& c, const char* t) {
             tagAttrSet a(1, 0, t);
             if (a.strLayer.IsEmpty())
                 return 0;
             StartDraw(0.0, 0.0, &a);
             c.id = DrawLine(0, 0, 2, 2, -1, -1, false);
             EndDraw();
             return c.id;
         },
         [](Ctx& c, const std::string& g) {
             const QdLine* l = Last<QdLine>(*c.db);
             ASSERT_NE(l, nullptr);
             EXPECT_EQ(l->GetLayerID(), c.db->GetLayer(g.c_str())->GetID());
         }},
        {"AddOrdPt(x, y, name)", none,
         [](Ctx&, const char* t) {
             QdClearLastError();
             AddOrdPt(3.0, 4.0, t);
             return *QdGetLastError() == '\0' ? 1 : 0;  // no result: a refusal leaves its reason
         },
         [](Ctx&, const std::string& g) {
             double x = 0, y = 0;
             EXPECT_TRUE(HasPoint(g, &x, &y));
             EXPECT_EQ(x, 3.0);
         }},
        {"AddOrdPt(dx, dy, name, reference)", [](Ctx&, const std::string& g) { AddOrdPt(10.0, 10.0, (g + "-ref").c_str()); },
         [](Ctx&, const char* t) { return AddOrdPt(1.0, 1.0, t, (std::string(t) + "-ref").c_str()); },
         [](Ctx&, const std::string& g) {
             double x = 0, y = 0;
             EXPECT_TRUE(HasPoint(g, &x, &y));
             EXPECT_EQ(x, 11.0);
         }},
        {"ChangeOrdPt", [](Ctx&, const std::string& g) { AddOrdPt(0.0, 0.0, g.c_str()); },
         [](Ctx&, const char* t) { return ChangeOrdPt(7.0, 8.0, t); },
         [](Ctx&, const std::string& g) {
             double x = 0, y = 0;
             EXPECT_TRUE(HasPoint(g, &x, &y));
             EXPECT_EQ(y, 8.0);
         }},
        {"GetOrdPt", [](Ctx&, const std::string& g) { AddOrdPt(5.0, 6.0, g.c_str()); },
         [](Ctx&, const char* t) {
             double x = 0, y = 0;
             return GetOrdPt(x, y, t) == 1 && x == 5.0 && y == 6.0 ? 1 : 0;
         },
         none},
        {"DelOrdPt", [](Ctx&, const std::string& g) { AddOrdPt(5.0, 6.0, g.c_str()); },
         [](Ctx&, const char* t) { return DelOrdPt(t); },
         [](Ctx&, const std::string& g) { EXPECT_FALSE(HasPoint(g)); }},
        {"StartDraw(point name)", pointAt100,
         [](Ctx& c, const char* t) {
             StartDraw(t, nullptr);
             MoveTo(0.0, 0.0, c.id);  // the origin is the named point
             EndDraw();
             const QdLine* l = Last<QdLine>(*c.db);
             return l && l->m_ptStart.x == 100.0 ? 1 : 0;
         },
         movedTo100},
        {"EndDrawBlock(x, y, block)", [](Ctx&, const std::string&) {
             StartDrawBlock(0);
             DrawLine(0, 0, 1, 0, -1, -1, false);
         },
         [](Ctx&, const char* t) { return EndDrawBlock(0.0, 0.0, t); },
         [](Ctx& c, const std::string& g) { EXPECT_NE(BlockNamed(*c.db, g), nullptr); }},
        {"EndDrawBlock(point, block)", [](Ctx&, const std::string& g) {
             AddOrdPt(2.0, 2.0, g.c_str());
             StartDrawBlock(0);
             DrawLine(0, 0, 1, 0, -1, -1, false);
         },
         [](Ctx&, const char* t) { return EndDrawBlock(t, t); },
         [](Ctx& c, const std::string& g) {
             const QdBlockDef* def = BlockNamed(*c.db, g);
             ASSERT_NE(def, nullptr);
             EXPECT_EQ(def->GetBasePt().x, 2.0);
         }},
        {"InsertBlockRef(x, y, block)", [](Ctx&, const std::string& g) {
             StartDrawBlock(0);
             DrawLine(0, 0, 1, 0, -1, -1, false);
             EndDrawBlock(0.0, 0.0, g.c_str());
         },
         [](Ctx& c, const char* t) { return InsertBlockRef(4.0, 4.0, t, c.id); },
         [](Ctx& c, const std::string&) { EXPECT_NE(Last<QdBlockRef>(*c.db), nullptr); }},
        {"InsertBlockRef(point, block)", [](Ctx&, const std::string& g) {
             AddOrdPt(6.0, 6.0, g.c_str());
             StartDrawBlock(0);
             DrawLine(0, 0, 1, 0, -1, -1, false);
             EndDrawBlock(0.0, 0.0, g.c_str());
         },
         [](Ctx& c, const char* t) { return InsertBlockRef(t, t, c.id); },
         [](Ctx& c, const std::string&) { EXPECT_NE(Last<QdBlockRef>(*c.db), nullptr); }},
        {"MoveTo(point)", pointAt100, [](Ctx& c, const char* t) { return MoveTo(t, c.id); }, movedTo100},
        {"Rotate(point)", pointAt100, [](Ctx& c, const char* t) { return Rotate(90.0, t, c.id); }, none},
        {"Mirror(point)", pointAt100, [](Ctx& c, const char* t) { return Mirror(45.0, t, c.id); }, none},
        {"Zoom(point)", pointAt100, [](Ctx& c, const char* t) { return Zoom(2.0, t, c.id); }, none},
        {"Scale(point)", [](Ctx& c, const std::string& g) {
             AddOrdPt(1.0, 1.0, g.c_str());
             StartDrawBlock(0);
             DrawLine(0, 0, 1, 0, -1, -1, false);
             EndDrawBlock(0.0, 0.0, (g + "-blk").c_str());
             InsertBlockRef(0.0, 0.0, (g + "-blk").c_str(), c.ref);
         },
         [](Ctx& c, const char* t) { return Scale(2.0, 3.0, t, c.ref); },
         [](Ctx& c, const std::string&) {
             const QdBlockRef* r = Last<QdBlockRef>(*c.db);
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->GetScale_y(), 3.0);
         }},
        {"GetObjIDs", [](Ctx& c, const std::string& g) {
             AddNamedLayer(*c.db, g.c_str());
             tagAttrSet a;
             a.strLayer = g.c_str();  // the record's member holds GBK
             StartDraw(0.0, 0.0, &a);
             c.id = DrawLine(0, 0, 1, 1, -1, -1, false);
             EndDraw();
         },
         [](Ctx& c, const char* t) {
             CArray<int, int> ids;
             return GetObjIDs(ids, t) == 1 && ids[0] == c.id ? 1 : 0;
         },
         none},
        {"ParseNameAndRAlign", none,
         [](Ctx&, const char* t) {
             RadEvadData own;
             CString s(t);
             s += "|R";
             // The suffix goes and the text comes back in the caller's code page, unchanged.
             return own.ParseNameAndRAlign(s) == 4 && std::string(static_cast<const char*>(s)) == t ? 1 : 0;
         },
         none},
    };
}

constexpr int kRows = 27;

// The texts every row runs with (UTF-8 here; the GBK run gets them converted).
const char* const kTexts[] = {u8"中文图层", u8"温度℃①②", "Plain-7"};

// Runs every row with every text in code page cp into db; the texts carry the row's number, so
// that the rows' layers, points and blocks do not meet.
void RunTable(CQdDataManager& db, int cp)
{
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    AttachDrawManager(&db);
    ClearAllOrdPt();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (const char* text : kTexts) {
            const std::string utf8 = std::string(text) + "#" + std::to_string(r);
            const std::string gbk = Gbk(utf8);
            const std::string given = cp == 936 ? gbk : utf8;
            Ctx c;
            c.db = &db;
            SetTextCodePage(936);
            rows[r].setup(c, gbk);
            ASSERT_EQ(SetTextCodePage(cp), 936);
            EXPECT_NE(rows[r].call(c, given.c_str()), 0) << rows[r].name << " cp " << cp << " " << utf8;
            SetTextCodePage(936);
            rows[r].check(c, gbk);
        }
    }
}

TEST_F(CodePageTest, EveryTextExportStoresTheSameBytesAndFilesInBothCodePages)
{
    std::string files[2];
    const int pages[2] = {936, 65001};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(pages[k]);
        CQdDataManager db;
        RunTable(db, pages[k]);
        const std::string name = TestFileName(std::to_string(pages[k]).c_str());
        SetTextCodePage(pages[k]);
        ASSERT_EQ(SaveFile("", name.c_str()), 1);  // file names are bytes: ASCII here
        SetTextCodePage(936);
        files[k] = FileBytes(name + ".3xqdg");
        AttachDrawManager(this->db());
    }
    ASSERT_GT(files[0].size(), 1000u);
    EXPECT_TRUE(files[0] == files[1]) << "the saved files differ";
    // And the texts are in the file as GBK.
    EXPECT_NE(files[0].find(Gbk(u8"温度℃①②#0")), std::string::npos);
}

// Bad UTF-8 and characters that GBK lacks: every row refuses them, with the reason in the last
// error, nothing stored, raw or replaced, and nothing else done.
TEST_F(CodePageTest, BadTextsAreRefusedWithNothingCreated)
{
    const char* const kBad[] = {
        "\xE4\xB8",                        // a three-byte character cut short
        u8"中" "\xFF",                     // a byte that is never UTF-8
        "\xC0\xAF",                        // an over-long form of '/'
        "\xED\xA0\x80",                    // a surrogate
        "\xF4\x90\x80\x80",                // above U+10FFFF
        "\x80" "abc",                      // a continuation byte first
        u8"温度😀",                        // an emoji: not in GBK
        u8"ก",                             // Thai: not in GBK
    };
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    int refusedChecked = 0;
    constexpr int kBadCount = sizeof kBad / sizeof kBad[0];
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int b = 0; b < kBadCount; ++b) {
            const char* bad = kBad[b];
            SCOPED_TRACE(std::string(rows[r].name) + " with bad text " + std::to_string(b));
            CQdDataManager db;
            AttachDrawManager(&db);
            ClearAllOrdPt();
            Ctx c;
            c.db = &db;
            rows[r].setup(c, Gbk(u8"好名字"));
            const std::string name = TestFileName();
            ASSERT_EQ(SaveFile("", (name + "-before").c_str()), 1);
            const std::size_t entities = db.GetEntityCount();
            const int layers = db.GetLayerCount();
            const int blocks = db.GetBlockDefCount();

            ASSERT_EQ(SetTextCodePage(65001), 936);
            QdClearLastError();
            EXPECT_EQ(rows[r].call(c, bad), 0);
            const std::string why = QdGetLastError();
            const std::string callName(rows[r].name, std::strcspn(rows[r].name, "(: "));
            EXPECT_EQ(why.compare(0, callName.size() + 1, callName + ":"), 0) << why;
            EXPECT_TRUE(why.find("not valid UTF-8") != std::string::npos || why.find("GBK") != std::string::npos) << why;
            SetTextCodePage(936);

            EXPECT_EQ(db.GetEntityCount(), entities);
            EXPECT_EQ(db.GetLayerCount(), layers);
            EXPECT_EQ(db.GetBlockDefCount(), blocks);
            EXPECT_EQ(db.GetLayer(bad), nullptr);
            EXPECT_EQ(BlockNamed(db, bad), nullptr);
            EXPECT_FALSE(HasPoint(bad));
            ASSERT_EQ(SaveFile("", (name + "-after").c_str()), 1);
            EXPECT_TRUE(FileBytes(name + "-before.3xqdg") == FileBytes(name + "-after.3xqdg"))
                << "the drawing changed";
            ++refusedChecked;
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    AttachDrawManager(this->db());
    EXPECT_EQ(refusedChecked, kRows * kBadCount);
}

// A refused block name leaves the definition open: the caller can end it with a good name.
TEST_F(CodePageTest, RefusedBlockNameLeavesTheDefinitionOpen)
{
    ASSERT_EQ(StartDrawBlock(0), 1);
    DrawLine(0, 0, 1, 1, -1, -1, false);
    SetTextCodePage(65001);
    EXPECT_EQ(EndDrawBlock(0.0, 0.0, "\xFF"), 0);
    EXPECT_EQ(EndDrawBlock(0.0, 0.0, u8"好"), 1);
    ASSERT_EQ(db()->GetBlockDefCount(), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(db()->GetBlockDefAt(0)->GetName())), Gbk(u8"好"));
    EXPECT_EQ(db()->GetBlockDefAt(0)->GetObjectCount(), 1);
}

// The setting: 936 and 65001 only; each call gives the previous one; anything else changes
// nothing.
TEST_F(CodePageTest, SetTextCodePageTakesOnlyGbkAndUtf8)
{
    EXPECT_EQ(SetTextCodePage(65001), 936);
    EXPECT_EQ(SetTextCodePage(65001), 65001);
    for (int other : {0, -1, 1252, 54936, 65000, 20936}) {
        QdClearLastError();
        EXPECT_EQ(SetTextCodePage(other), 0) << other;
        EXPECT_STRNE(QdGetLastError(), "");
    }
    EXPECT_EQ(SetTextCodePage(936), 65001);  // still UTF-8 after the refusals
    EXPECT_EQ(SetTextCodePage(936), 936);
    // In GBK mode the bytes are taken as they are, as always.
    const std::int32_t id = DrawTextA(0, 0, "\xFF\xFE", 1, 0, -1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(std::string(static_cast<const char*>(Last<QdSText>(*db())->GetText())), "\xFF\xFE");
}

}  // namespace
