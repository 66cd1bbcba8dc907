// SwapDrawContext: a drawing context kept aside in an instance of the caller's and swapped back,
// whole (origin, attributes, named points, an open capture), while the registry stays.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core_fixture.h"
#include "radevad/radevad.h"

namespace {

class SwapContext : public core_test::FreshContext {
protected:
    // A line drawn from (0, 0), read back: it starts at the current origin, or at (0, 0)
    // without one, and has the line style of the current attributes.
    tagObjInfo Line()
    {
        const std::int32_t id = DrawLine(0.0, 0.0, 1.0, 0.0, -1, -1, false);
        tagObjInfo info;
        EXPECT_EQ(GetObjInfo(id, info), 1);
        return info;
    }
    QdPoint Origin() { return Line().aPoints[0]; }
    bool HasPoint(const char* name)
    {
        double x = 0, y = 0;
        return GetOrdPt(x, y, name) == 1;
    }
};

TEST_F(SwapContext, OriginAttributesAndPointsGoAsideAndComeBack)
{
    tagAttrSet attr(3, 2, "F");
    StartDraw(100.0, 50.0, &attr);
    for (int i = 0; i < 40; ++i)  // enough points that the index is more than one slot
        AddOrdPt(i, -i, ("P" + std::to_string(i)).c_str());

    RadEvadData aside;
    SwapDrawContext(aside);
    // The library now has the empty context the instance had...
    QdPoint o = Origin();
    EXPECT_EQ(o.x, 0.0);
    EXPECT_EQ(o.y, 0.0);
    EXPECT_FALSE(HasPoint("P7"));
    EXPECT_EQ(Line().nLineStyle, 1);  // the default attributes
    // ...and the instance holds the context: origin in its own list, attributes, points.
    ASSERT_NE(aside.m_pOrigin, nullptr);
    EXPECT_EQ(aside.m_pOrigin->x, 100.0);
    EXPECT_EQ(aside.m_lstOrdPt.GetCount(), 41);
    EXPECT_EQ(aside.m_attr.nView, 3);
    EXPECT_EQ(aside.m_attr.strLayer, CString("F"));

    // What the library is given meanwhile goes aside on the way back.
    AddOrdPt(1, 1, "Q");
    SwapDrawContext(aside);
    const tagObjInfo back = Line();
    EXPECT_EQ(back.aPoints[0].x, 100.0);
    EXPECT_EQ(back.aPoints[0].y, 50.0);
    EXPECT_EQ(back.nLineStyle, 2);
    double x = 0, y = 0;
    ASSERT_EQ(GetOrdPt(x, y, "P7"), 1);
    EXPECT_EQ(x, 7.0);
    EXPECT_EQ(y, -7.0);
    EXPECT_FALSE(HasPoint("Q"));
    EXPECT_EQ(aside.m_lstOrdPt.GetCount(), 1);
    EXPECT_EQ(aside.m_pOrigin, nullptr);
    // The index came along: deleting and changing points works on the swapped list.
    EXPECT_EQ(DelOrdPt("P7"), 1);
    EXPECT_FALSE(HasPoint("P7"));
    EXPECT_EQ(ChangeOrdPt(5, 5, "P8"), 1);
    EndDraw();  // removes the anonymous origin from the list it lives in now
    o = Origin();
    EXPECT_EQ(o.x, 0.0);
}

TEST_F(SwapContext, ANamedOriginStaysItsPoint)
{
    AddOrdPt(20.0, 30.0, "O");
    StartDraw("O", nullptr);
    RadEvadData aside;
    SwapDrawContext(aside);
    SwapDrawContext(aside);
    EXPECT_EQ(Origin().x, 20.0);
    EXPECT_EQ(DelOrdPt("O"), 1);  // deleting the named origin clears it
    EXPECT_EQ(Origin().x, 0.0);
}

TEST_F(SwapContext, AModeZeroCaptureGoesAsideWithWhatItCollected)
{
    ASSERT_EQ(StartDrawBlock(0), 1);
    EXPECT_EQ(DrawLine(0, 0, 1, 0, -1, -1, false), 0);  // captured: no ID
    RadEvadData aside;
    SwapDrawContext(aside);
    EXPECT_EQ(aside.m_bInBlock, 1);
    EXPECT_EQ(aside.m_arrBlockObj.GetSize(), 1);
    // Outside the capture a line is drawn, and no block can be ended.
    EXPECT_GT(DrawLine(0, 5, 1, 5, -1, -1, false), 0);
    EXPECT_EQ(EndDrawBlock(0.0, 0.0, "B"), 0);
    SwapDrawContext(aside);
    ASSERT_EQ(EndDrawBlock(0.0, 0.0, "B"), 1);
    QdBlockDef* def = db.GetFirstBlockDef();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->GetObjectCount(), 1);
    EXPECT_EQ(db.GetEntityCount(), 1);
}

TEST_F(SwapContext, ACaptureKeptAsideForgetsAnEntityDeletedMeanwhile)
{
    ASSERT_EQ(StartDrawBlock(1), 1);
    const std::int32_t kept = DrawLine(0, 0, 1, 0, -1, -1, false);
    const std::int32_t gone = DrawLine(0, 1, 1, 1, -1, -1, false);
    RadEvadData aside;
    SwapDrawContext(aside);
    // The instance's own destroy listener clears the slot of the entity deleted while aside;
    // the definition would otherwise be handed a destroyed entity.
    ASSERT_EQ(DeleteObject(gone), 1);
    EXPECT_NE(aside.m_arrBlockObj[0], nullptr);
    EXPECT_EQ(aside.m_arrBlockObj[1], nullptr);
    SwapDrawContext(aside);
    ASSERT_EQ(EndDrawBlock(0.0, 0.0, "B"), 1);
    EXPECT_EQ(db.GetFirstBlockDef()->GetObjectCount(), 1);
    EXPECT_GT(kept, 0);
}

TEST_F(SwapContext, AnInstanceDestroyedWithACaptureFreesWhatItOwned)
{
    const std::size_t live = QdLiveObjectCount();
    {
        ASSERT_EQ(StartDrawBlock(0), 1);
        DrawLine(0, 0, 1, 0, -1, -1, false);
        DrawCircle(0, 0, 1, 0, 360, -1, -1, false);
        RadEvadData aside;
        SwapDrawContext(aside);
        EXPECT_EQ(QdLiveObjectCount(), live + 2);
    }
    EXPECT_EQ(QdLiveObjectCount(), live);
    EXPECT_EQ(EndDrawBlock(0.0, 0.0, "B"), 0);  // the library's own context has no capture
}

TEST_F(SwapContext, TheRegistryStays)
{
    const std::int32_t id = DrawLine(0, 0, 1, 0, -1, -1, false);
    RadEvadData aside;
    SwapDrawContext(aside);
    EXPECT_EQ(MoveTo(5.0, 5.0, id), 1);
    EXPECT_EQ(aside.GetObjByID(id), nullptr);
    EXPECT_EQ(DrawLine(0, 0, 1, 0, -1, -1, false), id + 1);
}

}  // namespace
