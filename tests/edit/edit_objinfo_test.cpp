// GetObjInfo: an entity read back by ID, for every kind, and its failures.
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "support/gbk.h"
#include "radevad/radevad.h"

namespace {

// A record with every field set, so that a field GetObjInfo leaves unwritten shows.
tagObjInfo Dirty()
{
    // The value 99 matches none of the values the cases below expect, so a member GetObjInfo skips
    // fails its comparison instead of passing by luck. The failure tests rely on the reverse:
    // there 99 and "dirty" must survive the call.
    tagObjInfo r;
    r.nKind = r.nColor = r.nWidth = r.bHidden = r.nLineStyle = r.nPoints = r.nValue = 99;
    r.nFlags = r.nLayerID = 99;
    // The points past nPoints are checked too, so the whole array starts away from the origin.
    for (QdPoint& p : r.aPoints)
        p = QdPoint(99, 99);
    r.dRadius = r.dStartAngle = r.dEndAngle = r.dHeight = r.dAngle = 99;
    r.dScaleX = r.dScaleY = r.dRotation = r.dValue = 99;
    r.strLayer = r.strText = r.strBlock = "dirty";
    return r;
}

// Adopted is public because the callers are the lambdas in Cases(), which are not members and
// reach it through the ObjInfo& they are given.
class ObjInfo : public DrawingTest {
public:
    // Adds a copy of e to the database and gives it an ID (AdoptObjects): the kinds no exported
    // call creates, and kinds with values no call sets.
    template <class T>
    std::int32_t Adopted(T& e)
    {
        // AdoptObjects must report exactly one entity, so a case may leave no other entity without
        // an ID behind.
        db()->AddToDatabase(&e, 1);
        EXPECT_EQ(AdoptObjects(), 1);
        // The ID is read from the last stored entity of class T, not from e, which is only the
        // caller's local.
        return SeekObject(EntitiesOf<T>().back());
    }
};

// One row of the table. EveryKindIsReadBack runs make to get an ID, compares kind, flags and
// points itself, and leaves the rest to own. The points must match in number and order.
struct Case {
    const char* name;
    std::function<std::int32_t(ObjInfo&)> make;
    int kind;
    unsigned flags;
    std::vector<QdPoint> points;
    std::function<void(const tagObjInfo&)> own;  // the values of the kind
};

// The bytes are GBK, written as escapes because the literals of this source are UTF-8. It is what
// strLayer holds while the code page is 936; TextsFollowTheCodePage expects the same name in
// UTF-8.
const std::string kDefLayer = "\xCD\xBC\xB2\xE3" /* 图层 */;

// The cases run in this order on one database within a single test, so a make that calls StartDraw
// must call EndDraw before it returns, or its origin and attributes would carry over into the
// cases after it.
std::vector<Case> Cases()
{
    return {
        {"line", [](ObjInfo&) { return DrawLine(1, 2, 3, 4, 1, 5, true); }, RADEVAD_OBJ_LINE, 0,
         {{1, 2}, {3, 4}},
         [](const tagObjInfo& r) {
             // Colour 1, width 5 and hidden are the last three arguments of DrawLine; the line
             // style 1 and layer 1 were not passed and are the defaults.
             EXPECT_EQ(r.nColor, 1);
             EXPECT_EQ(r.nWidth, 5);
             EXPECT_EQ(r.bHidden, 1);
             EXPECT_EQ(r.nLineStyle, 1);
             EXPECT_EQ(r.nLayerID, 1u);
             EXPECT_EQ(std::string(r.strLayer), kDefLayer);
         }},
        {"frozen line",
         [](ObjInfo&) {
             // The layer has to exist before the line is drawn on it by name. Its ID must also
             // differ from 1, the layer the plain line gets.
             EXPECT_NE(CreateFrozenLayer("F"), 0u);
             return DrawFrozenLine(0, 0, 5, 0, -1, -1, "F");
         },
         RADEVAD_OBJ_LINE, RADEVAD_OBJ_FROZEN, {{0, 0}, {5, 0}},
         [](const tagObjInfo& r) {
             EXPECT_EQ(std::string(r.strLayer), "F");
             EXPECT_NE(r.nLayerID, 1u);
             EXPECT_EQ(r.bHidden, 0);
         }},
        {"dashed circle",
         [](ObjInfo&) {
             // The 2 is the line style that own expects back. No argument of DrawCircle carries
             // it, so it can only arrive through the attributes given to StartDraw.
             tagAttrSet dashed(1, 2, nullptr);
             StartDraw(0.0, 0.0, &dashed);
             const std::int32_t id = DrawCircle(10, 20, 5, 0, 360, -1, -1, false);
             EndDraw();
             return id;
         },
         RADEVAD_OBJ_CIRCLE, RADEVAD_OBJ_FULLCIRCLE, {{10, 20}},
         [](const tagObjInfo& r) {
             // The sweep from 0 to 360 is what sets RADEVAD_OBJ_FULLCIRCLE; the arc from 30 to 120
             // in the next case has the same kind but no flag.
             EXPECT_EQ(r.dRadius, 5);
             EXPECT_EQ(r.dStartAngle, 0);
             EXPECT_EQ(r.dEndAngle, 360);
             EXPECT_EQ(r.nLineStyle, 2);
         }},
        {"arc", [](ObjInfo&) { return DrawCircle(0, 0, 2, 30, 120, -1, -1, false); },
         RADEVAD_OBJ_CIRCLE, 0, {{0, 0}},
         [](const tagObjInfo& r) {
             EXPECT_EQ(r.dRadius, 2);
             EXPECT_EQ(r.dStartAngle, 30);
             EXPECT_EQ(r.dEndAngle, 120);
         }},
        {"text", [](ObjInfo&) { return DrawTextA(1, 2, Gbk("配电箱 A").c_str(), 3.5, 30, 3); },
         RADEVAD_OBJ_TEXT, 0, {{1, 2}},
         [](const tagObjInfo& r) {
             EXPECT_EQ(std::string(r.strText), Gbk("配电箱 A"));
             EXPECT_EQ(r.dHeight, 3.5);
             EXPECT_EQ(r.dAngle, 30);
             EXPECT_EQ(r.nColor, 3);
             EXPECT_EQ(r.nLineStyle, 0);  // a text is no curve
         }},
        {"justified text", [](ObjInfo&) { return DrawTextA(1, 2, "fit", 3.5, 0, -1, 5, 0, 11, 2); },
         RADEVAD_OBJ_TEXT, 0, {{1, 2}, {11, 2}},
         [](const tagObjInfo& r) {
             // The second alignment point (11, 2) comes back as the second entry of points, while
             // the plain text above has only one.
             EXPECT_EQ(r.nHAlign, 5);
             EXPECT_EQ(r.nVAlign, 0);
             EXPECT_EQ(r.dHeight, 3.5);
         }},
        {"multi-line text", [](ObjInfo&) { return DrawMText(1, 2, "\\H5;a\\Pb", 2.5, 30, 5, 15, 4, false); },
         RADEVAD_OBJ_MTEXT, 0, {{1, 2}},
         [](const tagObjInfo& r) {
             // The formatting codes come back as they were given, and the height stays the 2.5 of
             // the argument although the text contains \H5.
             EXPECT_EQ(std::string(r.strText), "\\H5;a\\Pb");
             EXPECT_EQ(r.dHeight, 2.5);
             EXPECT_EQ(r.dWidth, 30);
             EXPECT_EQ(r.nAttach, 5);
             EXPECT_EQ(r.dAngle, 15);
             // No argument of the call sets the line spacing; 1 is what an entity drawn without
             // one reports.
             EXPECT_EQ(r.dLineSpacing, 1);
             EXPECT_EQ(r.nColor, 4);
         }},
        {"point entity", [](ObjInfo&) { return DrawPointE(1, 2, 7, 4.5, -1, -1, false); },
         RADEVAD_OBJ_POINT, 0, {{1, 2}},
         [](const tagObjInfo& r) {
             EXPECT_EQ(r.nValue, 7);
             EXPECT_EQ(r.dValue, 4.5);
         }},
        {"temporary point", [](ObjInfo&) { return DrawTempPt(3, 4, -1, -1, false); },
         RADEVAD_OBJ_TEMPPOINT, 0, {{3, 4}}, [](const tagObjInfo&) {}},
        {"leader",
         [](ObjInfo&) {
             // The call gives only a start (0, 0) and an end (10, 10), yet three points are read
             // back, the start appearing twice.
             return DrawLeader(0, 0, 10, 10, 0, -1, 0, 0, 0, -1, 0, "", 0, 0, Gbk("标签").c_str(), false);
         },
         RADEVAD_OBJ_LEADER, 0, {{0, 0}, {0, 0}, {10, 10}},
         [](const tagObjInfo& r) {
             EXPECT_EQ(std::string(r.strText), Gbk("标签"));
             EXPECT_GT(r.dHeight, 0);
         }},
        {"stored leader, extra points clamped",
         [](ObjInfo& t) {
             QdLeader s;
             s.m_ptFirst = {1, 1};
             s.m_ptSecond = {2, 2};
             s.m_ptExtra[0] = {3, 3};
             s.m_ptExtra[1] = {4, 4};
             // With the count cut to 2, the points are first, second, two extras and end, which
             // makes five. Taking 5 at its word would read beyond the two extras set here.
             s.m_nExtraPts = 5;  // the host draws two
             s.m_ptEnd = {5, 5};
             s.m_dTextHeight = 4;
             s.m_strText = "S";
             return t.Adopted(s);
         },
         RADEVAD_OBJ_LEADER, 0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}},
         [](const tagObjInfo& r) {
             EXPECT_EQ(std::string(r.strText), "S");
             EXPECT_EQ(r.dHeight, 4);
         }},
        {"mirrored image turned 90 degrees",
         [](ObjInfo& t) {
             CQdImage img;
             // The corners are turned about (10, 20): the offset (4, 0) becomes (0, 4), giving
             // (10, 24); (4, 3) becomes (-3, 4), giving (7, 24); (0, 3) becomes (-3, 0), giving
             // (7, 20). Mirroring shows in the flag alone and does not reorder the corners.
             img.m_rcPlace = QdRect(10, 20, 14, 23);  // 4 wide, 3 tall
             img.m_dAngle = 90;
             img.m_bMirrored = 1;
             img.m_strFileName = "logo.png";
             return t.Adopted(img);
         },
         RADEVAD_OBJ_IMAGE, RADEVAD_OBJ_MIRRORED, {{10, 20}, {10, 24}, {7, 24}, {7, 20}},
         [](const tagObjInfo& r) {
             EXPECT_EQ(std::string(r.strText), "logo.png");
             EXPECT_EQ(r.dAngle, 90);
         }},
        {"block reference",
         [](ObjInfo&) {
             // The line drawn between StartDrawBlock and EndDrawBlock goes into the block, so the
             // ID to read back is that of the reference, which InsertBlockRef hands out through
             // its last argument.
             EXPECT_EQ(StartDrawBlock(0), 1);
             DrawLine(0, 0, 1, 0, -1, -1, false);
             EXPECT_EQ(EndDrawBlock(0.0, 0.0, Gbk("端子").c_str()), 1);
             std::int32_t id = 0;
             EXPECT_EQ(InsertBlockRef(5.0, 6.0, Gbk("端子").c_str(), id), 1);
             // Scaling and turning are both done about the insertion point (5, 6), so the expected
             // point stays there and only the factors and the angle change.
             EXPECT_EQ(Scale(2, 3, 5.0, 6.0, id), 1);
             EXPECT_EQ(Rotate(30, 5.0, 6.0, id), 1);
             return id;
         },
         RADEVAD_OBJ_BLOCKREF, 0, {{5, 6}},
         [](const tagObjInfo& r) {
             EXPECT_EQ(std::string(r.strBlock), Gbk("端子"));
             EXPECT_EQ(r.dScaleX, 2);
             EXPECT_EQ(r.dScaleY, 3);
             EXPECT_DOUBLE_EQ(r.dRotation, 30);
             EXPECT_EQ(std::string(r.strText), "");
         }},
        {"hatch",
         [](ObjInfo&) {
             // A 10 x 10 square with a 2 x 2 island, the current origin at (1, 1).
             const double xy[] = {0, 0, 10, 0, 10, 10, 0, 10, 2, 2, 4, 2, 4, 4, 2, 4};
             // Each entry is the number of vertices of one contour in xy: the first four pairs are
             // the square, the next four the island.
             const int sizes[] = {4, 4};
             StartDraw(1.0, 1.0, nullptr);
             const std::int32_t id = DrawHatch(xy, sizes, 2, "ansi31", 2, 30, 3, false);
             EndDraw();
             return id;
         },
         RADEVAD_OBJ_HATCH, 0, {{1, 1}},
         [](const tagObjInfo& r) {
             EXPECT_EQ(r.nColor, 3);
             // The two contours give 2, and the area is 10 x 10 less the 2 x 2 island, 100 - 4 =
             // 96. The shifted origin moves the first point to (1, 1) but leaves the area alone.
             EXPECT_EQ(r.nValue, 2);
             EXPECT_EQ(r.dValue, 96);
             EXPECT_EQ(r.dScaleX, 2);
             EXPECT_EQ(r.dAngle, 30);
             // The pattern was passed in lower case and is reported in capitals.
             EXPECT_EQ(std::string(r.strText), "ANSI31");
         }},
        {"dimension",
         [](ObjInfo&) { return DrawDimLinear(0, 0, 30, 40, 0, 50, 90, "<> mm", 2, -1, false); },
         RADEVAD_OBJ_DIMENSION, 0, {{0, 0}, {30, 40}, {0, 50}},
         [](const tagObjInfo& r) {
             EXPECT_EQ(r.nValue, 0);  // linear
             // At an angle of 90 the vertical distance is measured, 40 - 0 = 40; the straight
             // distance between the points would be 50. The "<>" in the text is replaced by that
             // value with two decimals.
             EXPECT_DOUBLE_EQ(r.dValue, 40);
             EXPECT_DOUBLE_EQ(r.dAngle, 90);
             EXPECT_DOUBLE_EQ(r.dHeight, 2.5);
             EXPECT_EQ(std::string(r.strText), "40.00 mm");
             EXPECT_EQ(r.nColor, 2);
         }},
        {"polyline",
         [](ObjInfo&) {
             // Six vertices, the origin at (1, 1): the first five are read back.
             const double xy[] = {0, 0, 10, 0, 10, 5, 5, 8, 0, 5, -2, 2};
             StartDraw(1.0, 1.0, nullptr);
             const std::int32_t id = DrawPolyline(6, xy, nullptr, true, 0.5, nullptr, 4, -1, false);
             EndDraw();
             return id;
         },
         RADEVAD_OBJ_POLYLINE, RADEVAD_OBJ_CLOSED, {{1, 1}, {11, 1}, {11, 6}, {6, 9}, {1, 6}},
         [](const tagObjInfo& r) {
             EXPECT_EQ(r.nColor, 4);
             // The count is that of the whole polyline, so nValue is larger than nPoints here; the
             // sixth vertex, (-1, 3) after the shift, is not among the points.
             EXPECT_EQ(r.nValue, 6);
             EXPECT_EQ(r.dValue, 0.5);
         }},
        {"ellipse",
         [](ObjInfo&) { return DrawEllipse(3, 4, 0, 6, 0.5, 30, 120, -1, -1, false); },
         RADEVAD_OBJ_ELLIPSE, 0, {{3, 4}, {3, 10}},
         [](const tagObjInfo& r) {
             // The axis is passed as the vector (0, 6) from the centre (3, 4). Its end is the
             // second point (3, 10), its length 6 the radius and its direction 90 the angle; 0.5
             // is the ratio of the axes.
             EXPECT_DOUBLE_EQ(r.dRadius, 6);
             EXPECT_DOUBLE_EQ(r.dAngle, 90);
             EXPECT_EQ(r.dScaleX, 0.5);
             EXPECT_NEAR(r.dStartAngle, 30, 1e-12);
             EXPECT_NEAR(r.dEndAngle, 120, 1e-12);
         }},
        {"spline",
         [](ObjInfo&) {
             const double xy[] = {0, 0, 5, 5, 10, 0, 15, 5};
             return DrawSpline(2, 4, xy, nullptr, nullptr, 0, 0, nullptr, -1, -1, false);
         },
         RADEVAD_OBJ_SPLINE, 0, {{0, 0}, {5, 5}, {10, 0}, {15, 5}},
         [](const tagObjInfo& r) {
             // The 4 is the number of points and the 2 the degree, the first two arguments of the
             // call in reverse order.
             EXPECT_EQ(r.nValue, 4);
             EXPECT_EQ(r.dValue, 2);
         }},
    };
}

TEST_F(ObjInfo, EveryKindIsReadBack)
{
    const std::vector<Case> cases = Cases();
    // A case added to or removed from Cases() needs this number changed with it.
    ASSERT_EQ(cases.size(), 18u);
    std::set<int> hostKinds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t id = c.make(*this);
        ASSERT_GT(id, 0);
        // The kind is taken from the stored entity and not from the record, so the count at the
        // end does not depend on GetObjInfo. Being a set, it counts the two line cases once.
        hostKinds.insert(static_cast<int>(Entity(id)->GetKind()));
        tagObjInfo r = Dirty();
        ASSERT_EQ(GetObjInfo(id, r), 1) << GetLastErrorText();
        EXPECT_EQ(r.nKind, c.kind);
        EXPECT_EQ(r.nFlags, c.flags);
        // This has to stop the test on a mismatch, since the loop below indexes c.points by
        // r.nPoints.
        ASSERT_EQ(r.nPoints, static_cast<int>(c.points.size()));
        for (int i = 0; i < RADEVAD_OBJ_MAXPOINTS; ++i) {
            // Entries from nPoints on must have been reset to the origin; Dirty left them at (99,
            // 99).
            const QdPoint want = i < r.nPoints ? c.points[i] : QdPoint();
            EXPECT_DOUBLE_EQ(r.aPoints[i].x, want.x) << i;
            EXPECT_DOUBLE_EQ(r.aPoints[i].y, want.y) << i;
        }
        // Every field is written: what the kind lacks is 0 or empty.
        const bool circle = c.kind == RADEVAD_OBJ_CIRCLE || c.kind == RADEVAD_OBJ_ELLIPSE;
        // These are the kinds that may report a line style; for the others nLineStyle must be 0.
        const bool curve = circle || c.kind == RADEVAD_OBJ_LINE || c.kind == RADEVAD_OBJ_POLYLINE ||
                           c.kind == RADEVAD_OBJ_SPLINE;
        const bool labelled = c.kind == RADEVAD_OBJ_TEXT || c.kind == RADEVAD_OBJ_LEADER || c.kind == RADEVAD_OBJ_MTEXT;
        EXPECT_TRUE(circle || (r.dRadius == 0 && r.dStartAngle == 0 && r.dEndAngle == 0));
        const bool hatch = c.kind == RADEVAD_OBJ_HATCH;
        const bool dimension = c.kind == RADEVAD_OBJ_DIMENSION;
        // Hatches and ellipses are let through because they use dScaleX, for the pattern scale and
        // the axis ratio.
        EXPECT_TRUE(c.kind == RADEVAD_OBJ_BLOCKREF || hatch || c.kind == RADEVAD_OBJ_ELLIPSE || (r.dScaleX == 0 && r.dRotation == 0 && r.strBlock.IsEmpty()));
        const bool counted = c.kind == RADEVAD_OBJ_POLYLINE || c.kind == RADEVAD_OBJ_SPLINE;
        EXPECT_TRUE(c.kind == RADEVAD_OBJ_POINT || hatch || counted || dimension || (r.nValue == 0 && r.dValue == 0));
        EXPECT_TRUE(labelled || dimension || r.dHeight == 0);
        EXPECT_TRUE(curve || r.nLineStyle == 0);
        // strcmp gives 0 only for the frozen line, so every other case, the adopted entities
        // included, is expected on the default layer.
        EXPECT_EQ(std::string(r.strLayer), std::strcmp(c.name, "frozen line") ? kDefLayer : "F");
        c.own(r);
    }
    // Every kind a database stores; a symbol is not one (only as a leader's base).
    EXPECT_EQ(hostKinds.size(), static_cast<std::size_t>(kQdKindCount - 1)) << "a kind has no case";
}

TEST_F(ObjInfo, ColourWidthAndVisibilityAreTheStoredOnes)
{
    const std::int32_t id = DrawLine(0, 0, 1, 0, -1, -1, false);
    // The colour is read back with its QD_COLOR_RGB part, not reduced to the 0x102030.
    ASSERT_EQ(SetColor(id, QD_COLOR_RGB | 0x102030), 1);
    ASSERT_EQ(ChangeWidth(id, 7), 1);
    ASSERT_EQ(SetVisual(id, 0), 1);
    ASSERT_EQ(MoveTo(10.0, 10.0, id), 1);
    tagObjInfo r;
    ASSERT_EQ(GetObjInfo(id, r), 1);
    EXPECT_EQ(r.nColor, QD_COLOR_RGB | 0x102030);
    EXPECT_EQ(r.nWidth, 7);
    EXPECT_EQ(r.bHidden, 1);
    // MoveTo puts the start of the line at (10, 10), so its end goes from x = 1 to 11.
    EXPECT_EQ(r.aPoints[1].x, 11);
}

TEST_F(ObjInfo, FailuresLeaveTheRecordAndSayWhy)
{
    const std::int32_t line = DrawLine(0, 0, 1, 0, -1, -1, false);
    const std::int32_t gone = DrawLine(0, 0, 2, 0, -1, -1, false);
    ASSERT_EQ(DeleteObject(gone), 1);
    // The deleted line was the last to get an ID, so gone + 100 was never given out.
    for (const std::int32_t id : {0, -1, gone, gone + 100}) {
        SCOPED_TRACE(id);
        tagObjInfo r = Dirty();
        EXPECT_EQ(GetObjInfo(id, r), 0);
        EXPECT_EQ(r.nKind, 99);
        EXPECT_EQ(std::string(r.strText), "dirty");
        EXPECT_NE(std::string(GetLastErrorText()).find("GetObjInfo: no entity has ID " + std::to_string(id)),
                  std::string::npos)
            << GetLastErrorText();
    }
    // The line's ID was good until here, so this refusal comes from the missing database alone.
    DetachDrawManager();
    tagObjInfo r = Dirty();
    EXPECT_EQ(GetObjInfo(line, r), 0);
    EXPECT_EQ(r.nPoints, 99);
    EXPECT_NE(std::string(GetLastErrorText()).find("no database"), std::string::npos);
}

TEST_F(ObjInfo, TextsFollowTheCodePage)
{
    ASSERT_EQ(SetTextCodePage(65001), 936);
    // The literal is passed without Gbk(), because under code page 65001 the call takes UTF-8.
    const std::int32_t text = DrawTextA(0, 0, "温度 25℃", 3, 0, -1);
    QdSText bad;
    // The bytes are put into the entity directly and adopted, so that the failure comes when the
    // text is read, not when it is drawn.
    bad.SetText(CString("\xFF\xFF"));  // no GBK text: cannot be given as UTF-8
    const std::int32_t stored = Adopted(bad);
    tagObjInfo r;
    ASSERT_EQ(GetObjInfo(text, r), 1);
    EXPECT_EQ(std::string(r.strText), "温度 25℃");
    EXPECT_EQ(std::string(r.strLayer), "图层");
    r = Dirty();
    EXPECT_EQ(GetObjInfo(stored, r), 0);
    // The entity exists and only its text fails, yet the record is untouched: nothing may be
    // written to it before the text has been converted.
    EXPECT_EQ(r.nKind, 99);
    EXPECT_NE(std::string(GetLastErrorText()).find("GetObjInfo: the text"), std::string::npos)
        << GetLastErrorText();
    SetTextCodePage(936);
    ASSERT_EQ(GetObjInfo(stored, r), 1);  // GBK mode gives the bytes as stored
    EXPECT_EQ(std::string(r.strText), "\xFF\xFF");
}

}  // namespace
