// Queries by ID: extents, point positions, and the ID of a host entity.
#include <array>
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "edit/edit_helpers.h"
#include "support/fixture.h"
#include "radevad/radevad.h"

namespace {

// GetObjRect's four outputs for id, in the order it gives them (lowest y, highest y, lowest x,
// highest x); nothing when it fails.
std::optional<std::array<double, 4>> ObjRect(std::int32_t id)
{
    std::array<double, 4> r{};
    if (GetObjRect(r[0], r[1], r[2], r[3], id) != 1)
        return std::nullopt;
    return r;
}

TEST_F(DrawingTest, GetObjRectGivesYThenXEachLowBeforeHigh)
{
    // Corners (5, 9) and (1, 3), in that order.
    const std::int32_t id = DrawLine(5, 9, 1, 3, -1, -1, false);
    EXPECT_EQ(ObjRect(id), (std::array<double, 4>{3, 9, 1, 5}));
}

TEST_F(DrawingTest, QueriesGiveTheDatabasesOwnCoordinates)
{
    tagAttrSet attr;
    StartDraw(100, 200, &attr);
    const std::int32_t line = DrawLine(5, 9, 1, 3, -1, -1, false);
    const std::int32_t point = DrawPointE(10, 20, 0, 0.0, -1, -1, false);
    EndDraw();
    // A new origin changes nothing of what the queries give.
    StartDraw(-50, -50, &attr);
    EXPECT_EQ(ObjRect(line), (std::array<double, 4>{203, 209, 101, 105}));
    double x = 0, y = 0;
    ASSERT_EQ(FetchPointE(point, x, y), 1);
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y, 220);
    EndDraw();
}

TEST_F(DrawingTest, QueryFailuresLeaveTheOutputsUntouched)
{
    const std::int32_t line = DrawLine(0, 0, 1, 1, -1, -1, false);
    const std::int32_t point = DrawPointE(1, 2, 0, 0.0, -1, -1, false);
    const std::int32_t gone = DrawPointE(3, 4, 0, 0.0, -1, -1, false);
    ASSERT_EQ(DeleteObject(gone), 1);
    CShow show;
    show.Attach(db());

    struct Case {
        std::int32_t id;
        bool rectFails;
    };
    const Case cases[] = {{0, true}, {-4, true}, {gone, true}, {gone + 9, true}, {line, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        double x = 77, y = 88;
        EXPECT_EQ(FetchPointE(c.id, x, y), 0);  // a line is no point entity either
        EXPECT_EQ(x, 77);
        EXPECT_EQ(y, 88);
        double a = 1, b = 2, d = 3, e = 4;
        EXPECT_EQ(GetObjRect(a, b, d, e, c.id), c.rectFails ? 0 : 1);
        if (c.rectFails) {
            EXPECT_EQ(a, 1);
            EXPECT_EQ(e, 4);
        }
    }
    EXPECT_EQ(show.GetTotalRedraws(), 0);

    // Without a database every ID fails, valid ones included.
    DetachDrawManager();
    double x = 77, y = 88, a = 1, b = 2;
    EXPECT_EQ(FetchPointE(point, x, y), 0);
    EXPECT_EQ(GetObjRect(x, y, a, b, line), 0);
    EXPECT_EQ(x, 77);
    EXPECT_EQ(b, 2);
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(DrawingTest, FetchPointEReadsPointsAndTemporaryPointsAndRedrawsThem)
{
    const std::int32_t point = DrawPointE(1.5, -2.25, 7, 3.5, -1, -1, false);
    const std::int32_t temp = DrawTempPt(4, 5, -1, -1, true);
    double x = 0, y = 0;
    ASSERT_EQ(FetchPointE(point, x, y), 1);  // no display: read all the same
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2.25);

    CShow show;
    show.Attach(db());
    ASSERT_EQ(FetchPointE(temp, x, y), 1);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(show.GetRedrawCount(Entity(temp)), 1);
    EXPECT_EQ(show.GetTotalRedraws(), 1);
}

TEST_F(DrawingTest, SeekObjectGivesTheIdOfARegisteredEntity)
{
    const auto [first, a] = DrawTestLine(1, 1);
    const auto [second, b] = DrawTestLine(2, 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SeekObject(a), first);
    EXPECT_EQ(SeekObject(b), second);

    // An entity the library never registered, and null.
    QdLine loose;
    const QDOBJECTID objId = db()->AddToDatabase(&loose, 1);
    ASSERT_NE(objId, 0u);
    EXPECT_EQ(SeekObject(db()->GetObject(objId)), -1);
    EXPECT_EQ(SeekObject(&loose), -1);
    EXPECT_EQ(SeekObject(nullptr), -1);

    // No database is needed.
    DetachDrawManager();
    EXPECT_EQ(SeekObject(a), first);
    EXPECT_EQ(SeekObject(nullptr), -1);
    AttachDrawManager(db());

    // Deleted, directly in the database: the entity is found no more.
    ASSERT_NE(db()->DeleteObject(b->GetObjectID()), 0);
    EXPECT_EQ(SeekObject(b), -1);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    EXPECT_EQ(GetObjRect(y1, y2, x1, x2, second), 0);
}

TEST_F(DrawingTest, SeekObjectGivesTheOlderOfTwoIds)
{
    // GetBasePtsID registers the drawing's point entities a second time.
    const std::int32_t p1 = DrawPointE(0, 0, 0, 0.0, -1, -1, false);
    ASSERT_GT(p1, 0);
    int first = 0, second = -9, third = -9, fourth = -9;
    GetBasePtsID(first, second, third, fourth);
    ASSERT_EQ(first, p1 + 1);
    QdObject* pt = Entity(p1);
    ASSERT_NE(pt, nullptr);
    EXPECT_EQ(SeekObject(pt), p1);
    double x = 1, y = 1;
    EXPECT_EQ(FetchPointE(first, x, y), 1);
    EXPECT_EQ(x, 0);
    // Deleting by one ID removes that entry; the other then finds nothing, its entity is gone.
    EXPECT_EQ(DeleteObject(first), 1);
    EXPECT_EQ(SeekObject(pt), -1);
    EXPECT_EQ(FetchPointE(p1, x, y), 0);
}

}  // namespace
