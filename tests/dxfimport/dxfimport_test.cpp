// DXF import: drawings our writer makes come back entity for entity; hostile files are refused
// whole, naming their line, and leave the database as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "dxf/read.h"
#include "export/qdexport.h"
#include "host/qddatabase.h"
#include "host/qderror.h"
#include "host/qdkind.h"
#include "support/gbk.h"
#include "support/hatches.h"
#include "support/kinds.h"
#include "dxfimport_support.h"

namespace {

// Checks the DXF import by round trips and by damaged input. BuildDrawing fills a database that
// the round trip tests export, import and compare through ExpectSameDrawing, which matches layers,
// text styles and blocks and hands pairs of entities to ExpectSame. The hostile tests cut, corrupt
// or handcraft DXF text and import it into a Guarded database, which must be unchanged after a
// refusal. Where the expected place is known, they also check the line the report names. Names
// rather than IDs link the two databases, as the import gives out IDs of its own.
bool Near(double a, double b)
{
    // The tolerance is relative, with a floor of 1.0 that makes it absolute near zero: 1e-9 for
    // values up to 1, but 1e-4 for values near 1e5. A NaN on either side compares false, so it
    // counts as a difference.
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// ---- A drawing of every kind ---------------------------------------------------------------

template <class T>
T* Stored(CQdDataManager& db, T& proto)
{
    const QDOBJECTID id = db.AddToDatabase(&proto, 1);
    return static_cast<T*>(db.GetObject(id));
}

// Layers, the text style and the block definitions are added before the objects that refer to
// them, because those objects need the returned IDs. A kind added here is covered by both round
// trip tests and by the truncation and corruption tests.
void BuildDrawing(CQdDataManager& db)
{
    // Layers: the default one, a red one that is off, a frozen one, one with a true colour.
    QdLayer red;
    red.SetName("walls");
    red.SetColor(1);
    // DXF marks a layer that is off by a negative colour number, so an off layer with a colour of
    // its own shows that the state and the colour are told apart again.
    red.Off(1);
    const unsigned int redId = db.AddLayer(&red);
    QdLayer frozen;
    frozen.SetName(Gbk("冻结层"));
    frozen.SetColor(3);
    frozen.Frozen(1);
    const unsigned int frozenId = db.AddLayer(&frozen);
    QdLayer rgb;
    rgb.SetName("rgb");
    // The flag marks the low 24 bits as a true colour instead of an index.
    rgb.SetColor(QD_COLOR_RGB | 0x123456);
    const unsigned int rgbId = db.AddLayer(&rgb);

    CWordStyle ws;
    ws.SetName("hz");
    ws.SetHeight(3.5);
    ws.SetWFactor(0.8);
    ws.SetFont("simfang.ttf");
    const unsigned int wsId = db.AddWordStyle(&ws);

    const int widths[] = {0, 1, 2, 5, 10, 14, 20, 21};
    const int styles[] = {1, 2, 3, 4};
    for (int i = 0; i < 8; ++i) {
        QdLine l;
        // The coordinates mix numbers that are exact in binary, such as 0.125, with 100.0 / 3.0,
        // which has no finite decimal form, and with large ones near 1e5, so too few written
        // digits would show.
        l.m_ptStart = QdPoint(0.125 * i, -3.3 * i);
        l.m_ptEnd = QdPoint(100.0 / 3.0 + i, 1e5 + i * 0.1);
        l.SetWidth(widths[i]);
        l.SetStyle(styles[i % 4]);
        l.SetLineScale(i % 2 ? 2.5 : 1.0);
        // Even lines take the indexes 17, 51, 85 and 119; odd ones take 256.
        l.SetColor(i % 2 ? 256 : (i + 1) * 17);
        l.SetLayerID(i % 3 == 0 ? 1 : i % 3 == 1 ? redId : rgbId);
        if (i == 5)
            l.SetVisual(0);
        db.AddToDatabase(&l, 1);
    }
    QdLine tc;
    tc.m_ptStart = QdPoint(-1, -1);
    tc.m_ptEnd = QdPoint(-2, -7);
    tc.SetColor(QD_COLOR_RGB | 0xA0B0C0);
    tc.SetLayerID(frozenId);
    db.AddToDatabase(&tc, 1);

    QdCircle full;
    full.SetCenter(10.5, -20.25);
    full.SetRadius(7.125);
    full.SetFullCircle(1);
    full.SetColor(5);
    db.AddToDatabase(&full, 1);
    QdCircle arc;
    arc.SetCenter(-3, 4);
    arc.SetRadius(2.0 / 3.0);
    arc.SetBAngle(30);
    arc.SetEAngle(290);
    arc.SetStyle(3);
    arc.SetColor(2);
    db.AddToDatabase(&arc, 1);
    QdCircle across;
    across.SetCenter(1, 1);
    across.SetRadius(1);
    // The arc crosses 0 degrees: from 350 to 10 it sweeps 20 degrees. An import that swapped or
    // sorted the two angles would return the other 340.
    across.SetBAngle(350);
    across.SetEAngle(10);
    across.SetColor(4);
    db.AddToDatabase(&across, 1);

    QdSText t;
    t.SetText(Gbk("标题栏 A-1 %%c50"));
    t.SetHeight(5);
    t.SetWidth(2.5);
    t.SetAngle(30);
    t.SetBasePoint(QdPoint(12.5, 7.75));
    t.SetWSID(static_cast<int>(wsId));
    t.SetColor(6);
    db.AddToDatabase(&t, 1);
    QdSText plain;
    // A caret introduces a control character in DXF strings, so this text comes back whole only if
    // writer and reader agree on how to escape it.
    plain.SetText("line^one");
    plain.SetHeight(2.5);
    plain.SetWidth(1.75);
    plain.SetBasePoint(QdPoint(-40, 2));
    plain.SetColor(7);
    db.AddToDatabase(&plain, 1);
    // Multi-line texts of every attachment: paragraphs, a width, inline codes, a rotation; one
    // longer than a DXF string, in chunks.
    for (int a = 1; a <= 9; ++a) {
        QdMText m;
        m.m_ptInsert = QdPoint(80, 10.0 * a);
        m.m_dHeight = 2;
        // Odd attachments wrap at a width of 25, even ones have width 0, so both cases pass
        // through the file.
        m.m_dWidth = a % 2 ? 25.0 : 0.0;
        m.m_dLineSpacing = a == 5 ? 1.5 : 1.0;
        m.m_nAttach = a;
        m.m_dAngle = 10.0 * a;
        m.m_strText = (a == 9 ? std::string(600, 'w') + "\\P" : std::string()) + "\\H3;" +
                      Gbk("标题") + "\\P{\\C1;\\fArial|b1|i0;red} words to wrap\\Plast";
        m.SetColor(a);
        db.AddToDatabase(&m, 1);
    }
    // Every justification CAD writes, at an angle; aligned and fit by their two points.
    const int pairs[][2] = {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2},
                            {0, 3}, {1, 3}, {2, 3}, {3, 0}, {4, 0}, {5, 0}};
    for (std::size_t i = 0; i < sizeof pairs / sizeof pairs[0]; ++i) {
        QdSText j;
        j.SetText(CString(("J" + std::to_string(i)).c_str()));
        j.SetHeight(2);
        j.SetWidth(1.5);
        // Codes 3 and 5, aligned and fit, run from the base point to the alignment point. Both
        // points have the same y here, for example (-60, 110) and (-39, 110) at i = 11, so an
        // angle of 0 agrees with them.
        j.SetAngle(pairs[i][0] == 3 || pairs[i][0] == 5 ? 0.0 : 15.0);
        j.SetBasePoint(QdPoint(-60, 10.0 * static_cast<double>(i)));
        j.SetAlignment(pairs[i][0], pairs[i][1], QdPoint(-50 + static_cast<double>(i), 10.0 * static_cast<double>(i)));
        db.AddToDatabase(&j, 1);
    }

    CQdPointE pt;
    pt.m_x = 3.25;
    pt.m_y = -8.5;
    pt.m_nType = 7;
    pt.m_nValue = -42;
    // ExpectSame compares this value exactly, without a tolerance. 0.1 has no exact binary form,
    // so it returns unchanged only if enough digits are written.
    pt.m_dValue = 0.1;
    pt.SetColor(3);
    db.AddToDatabase(&pt, 1);

    QdLeader ld;
    ld.m_ptFirst = QdPoint(0, 0);
    ld.m_ptSecond = QdPoint(5, 5);
    ld.m_nExtraPts = 1;
    ld.m_ptExtra[0] = QdPoint(8, 5);
    ld.m_ptEnd = QdPoint(12, 5);
    ld.m_dTextHeight = 3;
    ld.m_arrText.SetAt(0, Gbk("说明"));
    // An empty line between two filled ones: dropping it would change the number of lines and move
    // "third" up.
    ld.m_arrText.Add(CString());
    ld.m_arrText.Add(CString("third"));
    ld.m_strText = Gbk("说明");
    ld.m_nColor2 = 4;
    ld.SetColor(1);
    db.AddToDatabase(&ld, 1);

    // A dimension of every type, in a style of its own (a drawing at 1:5, ticks, a suffix) and in
    // Standard, with the measurement, a text of its own with the value in it, and a text alone.
    QdDimStyle fifth;
    fifth.m_strName = Gbk("车间");
    fifth.m_dMeasureScale = 5;
    fifth.m_nDecimals = 1;
    fifth.m_strSuffix = " mm";
    fifth.m_nArrowKind = kQdDimArrowTick;
    fifth.m_dTextHeight = 3.5;
    fifth.m_dArrowSize = 2;
    fifth.m_dTextGap = 0.5;
    fifth.m_dExtOffset = 1;
    fifth.m_dExtExtension = 2;
    // The style is registered in the database as well as copied into the dimensions that use it
    // below.
    db.GetDimStyles().Set(fifth);
    const struct {
        int type;
        QdPoint p1, p2, p3, p4, line;
        double angle;
        const char* text;
    } dims[] = {
        {kQdDimLinear, {0, -40}, {30, -35}, {}, {}, {0, -50}, 0, ""},
        {kQdDimLinear, {40, -40}, {45, -10}, {}, {}, {60, 0}, 90, "<> deep"},
        {kQdDimLinear, {0, -60}, {20, -80}, {}, {}, {0, -90}, 30, ""},
        {kQdDimAligned, {50, -60}, {70, -80}, {}, {}, {70, -60}, 0, "about <>"},
        {kQdDimRadius, {100, -50}, {108, -44}, {}, {}, {108, -44}, 0, ""},
        {kQdDimDiameter, {120, -50}, {126, -58}, {}, {}, {126, -58}, 0, "hole"},
        {kQdDimAngular, {0, -100}, {20, -100}, {0, -100}, {10, -90}, {15, -95}, 0, ""},
        {kQdDimAngular3, {40, -100}, {60, -100}, {40, -80}, {}, {50, -92}, 0, ""},
    };
    // Points left as {} are ones the type does not use. ExpectSame compares the third point for
    // the two angular types only, and the fourth for kQdDimAngular only.
    for (std::size_t i = 0; i < sizeof dims / sizeof dims[0]; ++i) {
        QdDimension d;
        d.m_nDimType = dims[i].type;
        d.m_pt1 = dims[i].p1;
        d.m_pt2 = dims[i].p2;
        d.m_pt3 = dims[i].p3;
        d.m_pt4 = dims[i].p4;
        d.m_ptLine = dims[i].line;
        d.m_dAngle = dims[i].angle;
        d.m_strText = dims[i].text;
        // The odd entries, one linear, the aligned, the diameter and the three-point angular
        // dimension, take the style made above. The others keep the style a new dimension starts
        // with.
        if (i % 2)
            d.m_style = fifth;
        d.SetColor(static_cast<int>(i) + 1);
        db.AddToDatabase(&d, 1);
    }

    CQdImage img;
    // No picture is loaded here, so ExpectSame compares the file names instead of pixels.
    img.m_strFileName = "missing-picture.png";
    img.m_rcPlace = QdRect(5, 6, 25, 16);
    img.m_dAngle = 30;
    img.SetColor(7);
    db.AddToDatabase(&img, 1);
    CQdImage mirrored;
    mirrored.m_strFileName = "missing-picture.png";
    // The rectangle reaches across x = 0 with negative corners, so a lost sign or a swap of the
    // corners by the mirroring would show.
    mirrored.m_rcPlace = QdRect(-5, -6, 5, 0);
    mirrored.m_bMirrored = 1;
    mirrored.SetColor(7);
    db.AddToDatabase(&mirrored, 1);

    // Curves, every form: polylines open and closed, straight and with bulges either way, with a
    // constant width and with per-vertex widths; ellipses whole and as arcs, one with its
    // parameters across 0; splines rational, with knots of their own, closed, and made through
    // fit points.
    QdPolyline outline;
    // A bulge is the tangent of a quarter of the arc's angle. 0.41421356 is tan(22.5 degrees), a
    // quarter circle from (40, 0) to (50, 10) with radius 10; the negative bulge turns clockwise.
    outline.m_vertices = {{0, 0, 0}, {40, 0, 0.41421356237309503}, {50, 10, 0}, {50, 30, -0.3}, {0, 30, 0}};
    outline.m_bClosed = 1;
    outline.SetColor(2);
    outline.SetStyle(2);
    db.AddToDatabase(&outline, 1);
    QdPolyline wide;
    // Bulge 1 is a half circle, here of radius 10 between (80, 0) and (80, 20).
    wide.m_vertices = {{60, 0, 0}, {80, 0, 1}, {80, 20, 0}};
    wide.m_dConstWidth = 1.5;
    db.AddToDatabase(&wide, 1);
    QdPolyline arrow;
    arrow.m_vertices = {{60, 40, 0}, {90, 40, 0}, {100, 40, 0.25}, {110, 45, 0}};
    // One pair of start and end width for each of the four vertices; {4, 0} tapers to a point.
    // SetWidth below is a separate attribute that ExpectSame checks for entities of any kind.
    arrow.SetWidths({{0.5, 0.5}, {4, 0}, {0, 2}, {1, 1}});
    arrow.SetWidth(5);
    db.AddToDatabase(&arrow, 1);
    QdEllipse whole;
    whole.m_ptCenter = QdPoint(-40, 10);
    whole.m_ptMajor = QdPoint(-12, 5);
    whole.m_dRatio = 0.4;
    db.AddToDatabase(&whole, 1);
    QdEllipse ellArc;
    ellArc.m_ptCenter = QdPoint(-40, 40);
    ellArc.m_ptMajor = QdPoint(0, 8);
    ellArc.m_dRatio = 0.75;
    // The start lies beyond the end, so the arc runs through 0: 1.2 + 2 pi - 5.9 gives about 1.58
    // radians. Sorting the two parameters would leave the rest of the ellipse instead.
    ellArc.m_dStartParam = 5.9;
    ellArc.m_dEndParam = 1.2;
    ellArc.SetColor(6);
    db.AddToDatabase(&ellArc, 1);
    QdSpline rational;
    rational.m_nDegree = 2;
    rational.m_ctrl = {QdPoint(0, 50), QdPoint(10, 60), QdPoint(20, 50), QdPoint(30, 70)};
    rational.m_weights = {1, 0.5, 2, 1};
    // A spline needs as many knots as control points plus degree plus one: 4 + 2 + 1 = 7. The
    // inner knot 0.4 is off the middle, so knots rebuilt evenly on import would differ.
    rational.m_knots = {0, 0, 0, 0.4, 1, 1, 1};
    db.AddToDatabase(&rational, 1);
    QdSpline closedSpline;
    closedSpline.m_nDegree = 3;
    closedSpline.m_nFlags = 1;
    // The last control point repeats the first. With knots repeated four times at both ends for
    // degree 3, the curve starts and ends there, and 5 + 3 + 1 = 9 knots are due.
    closedSpline.m_ctrl = {QdPoint(40, 50), QdPoint(50, 60), QdPoint(60, 50), QdPoint(50, 40), QdPoint(40, 50)};
    closedSpline.m_knots = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    db.AddToDatabase(&closedSpline, 1);
    QdSpline fitted;
    fitted.m_fit = {QdPoint(70, 50), QdPoint(75, 58), QdPoint(85, 52), QdPoint(95, 60), QdPoint(100, 55)};
    // Knots and control points are computed from the five fit points, so this spline carries both
    // descriptions and both have to come back.
    QdNurbsThroughPoints(fitted.m_fit.data(), fitted.m_fit.size(), 3, fitted.m_knots, fitted.m_ctrl);
    db.AddToDatabase(&fitted, 1);

    // Blocks: an inner one referenced by an outer one, referenced from the drawing.
    QdBlockDef inner;
    inner.SetName("inner");
    // A base point away from the origin shows whether it is written and read at all; one at (0, 0)
    // could be lost unseen.
    inner.SetBasePt(QdPoint(1, 1));
    QdLine* il = new QdLine;
    il->m_ptStart = QdPoint(1, 1);
    il->m_ptEnd = QdPoint(3, 2);
    il->SetColor(0);
    inner.AddObject(il, 0);
    QdCircle* ic = new QdCircle;
    ic->SetCenter(2, 2);
    ic->SetRadius(0.5);
    ic->SetFullCircle(1);
    ic->SetColor(2);
    inner.AddObject(ic, 0);
    inner.AddObject(&arrow, 1);
    inner.AddObject(&ellArc, 1);
    inner.AddObject(&rational, 1);
    // The inner definition must be registered before the outer one is filled, as the nested
    // reference needs its ID.
    const std::uint32_t innerId = db.AddBlockDef(&inner, 1);
    QdBlockDef outer;
    outer.SetName(Gbk("图框"));
    outer.SetBasePt(QdPoint(0, 0));
    QdBlockRef* nested = new QdBlockRef;
    nested->SetBlockDefID(innerId);
    nested->SetInsertPoint(QdPoint(10, 0));
    nested->SetScale_x(2);
    // Scales of opposite sign mirror the nested block, and together with the 45 degree rotation
    // this tests that a mirror is not turned into a different angle.
    nested->SetScale_y(-2);
    nested->SetRotation(45);
    nested->SetColor(3);
    outer.AddObject(nested, 0);
    QdSText* bt = new QdSText;
    bt->SetText("in block");
    bt->SetHeight(2);
    bt->SetWidth(1);
    bt->SetBasePoint(QdPoint(0, -3));
    bt->SetColor(2);
    outer.AddObject(bt, 0);
    const std::uint32_t outerId = db.AddBlockDef(&outer, 1);
    for (int i = 0; i < 3; ++i) {
        QdBlockRef r;
        // References 0 and 1 show the outer block and reference 2 the inner one directly. Number 1
        // is also mirrored: it stands at (150, -25.5) with scales 2 and -1.5, turned by 15
        // degrees.
        r.SetBlockDefID(i == 2 ? innerId : outerId);
        r.SetInsertPoint(QdPoint(100 + 50 * i, -25.5 * i));
        r.SetScale_x(1 + i);
        r.SetScale_y(i == 1 ? -1.5 : 1 + i);
        r.SetRotation(15.0 * i);
        r.SetColor(i + 1);
        db.AddToDatabase(&r, 1);
    }

    // Hatches: solid and patterned, of every form of loop (an island, bulges, an edge path of a
    // line, an arc and a clockwise elliptic arc), one inside a definition.
    QdHatch solid = SampleHatch(true, 300, 0);
    solid.SetColor(5);
    db.AddToDatabase(&solid, 1);
    QdHatch patterned = SampleHatch(false, 300, 200);
    patterned.SetColor(QD_COLOR_RGB | 0x336699);
    db.AddToDatabase(&patterned, 1);
    QdPoint pivot(1, 2);
    // The turn comes after the drawing's hatch was added and before the block's, giving the block
    // loops and pattern lines at coordinates that are not round. ExpectSame compares them exactly.
    patterned.Rotate(33, pivot);
    // The block is looked up by ID because the local definition was already handed to AddBlockDef;
    // the hatch has to go into the one the database holds.
    db.FindBlockDef(innerId)->AddObject(&patterned, 1);
}

// ---- Comparison ----------------------------------------------------------------------------

std::string StyleName(const CQdDataManager& db, int id)
{
    // Styles are compared by name since their IDs may differ between the databases. ID 0 and an
    // unknown ID both give an empty name.
    CWordStyle ws;
    return id != 0 && db.GetWordStyle(static_cast<unsigned int>(id), ws) ? ws.GetName().str() : std::string();
}

std::string BlockName(const CQdDataManager& db, unsigned long id)
{
    const QdBlockDef* d = db.FindBlockDef(static_cast<std::uint32_t>(id));
    // A missing definition gets a fixed text, so a reference that lost its block differs from one
    // that kept it, and the test reports this instead of following a null pointer.
    return d ? d->GetName().str() : "<none>";
}

void ExpectPoint(const QdPoint& a, const QdPoint& b, const std::string& what)
{
    EXPECT_TRUE(Near(a.x, b.x) && Near(a.y, b.y))
        << what << ": (" << a.x << ", " << a.y << ") against (" << b.x << ", " << b.y << ")";
}

// Every number of a curve's own data, in order (counts as numbers too), so that two curves
// compare equal exactly when their data does.
std::vector<double> CurveData(const QdPolyline& p)
{
    std::vector<double> v{static_cast<double>(p.m_bClosed), p.m_dConstWidth,
                          static_cast<double>(p.m_vertices.size()), static_cast<double>(p.m_widths.size())};
    for (const QdPolyVertex& q : p.m_vertices)
        v.insert(v.end(), {q.x, q.y, q.bulge});
    for (const QdPolyWidth& w : p.m_widths)
        v.insert(v.end(), {w.start, w.end});
    return v;
}
std::vector<double> CurveData(const QdEllipse& e)
{
    // The ellipse has a fixed set of seven numbers, so it needs no counts.
    return {e.m_ptCenter.x, e.m_ptCenter.y, e.m_ptMajor.x, e.m_ptMajor.y, e.m_dRatio, e.m_dStartParam, e.m_dEndParam};
}
std::vector<double> CurveData(const QdSpline& s)
{
    std::vector<double> v{static_cast<double>(s.m_nDegree), static_cast<double>(s.m_nFlags)};
    for (const auto* list : {&s.m_knots, &s.m_weights}) {
        // The count in front of a list keeps neighbouring lists apart. One knot of value 1 and no
        // weights gives 1, 1, 0, while no knots and one weight of value 1 gives 0, 1, 1; without
        // counts both would be just 1.
        v.push_back(static_cast<double>(list->size()));
        v.insert(v.end(), list->begin(), list->end());
    }
    for (const auto* list : {&s.m_ctrl, &s.m_fit}) {
        v.push_back(static_cast<double>(list->size()));
        for (const QdPoint& q : *list)
            v.insert(v.end(), {q.x, q.y});
    }
    return v;
}

// Compares what is common to entities first, then the data of the kind. Lengths, angles and points
// mostly go through Near, while hatches, curves and the numbers of a point entity must match
// exactly. The text in where goes into the failure messages to tell which entity differs.
void ExpectSame(const CQdDataManager& da, const QdObject& a, const CQdDataManager& db, const QdObject& b,
                const std::string& where)
{
    // This has to stop the function on a mismatch, because the visitor below casts b to the class
    // of a.
    ASSERT_EQ(a.GetKind(), b.GetKind()) << where;
    EXPECT_EQ(LayerName(da, a.GetLayerID()), LayerName(db, b.GetLayerID())) << where;
    EXPECT_EQ(a.GetColor(), b.GetColor()) << where;
    EXPECT_EQ(a.GetWidth(), b.GetWidth()) << where;
    EXPECT_EQ(a.GetVisual(), b.GetVisual()) << where;
    // QdVisit hands the lambda the object in its own class, and if constexpr compiles only the
    // matching branch for it. An ASSERT inside returns from the lambda.
    QdVisit(a, [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = static_cast<const T&>(b);
        if constexpr (std::is_same_v<T, QdLine>) {
            ExpectPoint(x.m_ptStart, y.m_ptStart, where + " start");
            ExpectPoint(x.m_ptEnd, y.m_ptEnd, where + " end");
            EXPECT_EQ(x.GetStyle(), y.GetStyle()) << where;
            EXPECT_DOUBLE_EQ(x.GetLineScale(), y.GetLineScale()) << where;
        } else if constexpr (std::is_same_v<T, QdCircle>) {
            ExpectPoint(x.GetCenter(), y.GetCenter(), where + " centre");
            EXPECT_TRUE(Near(x.GetRadius(), y.GetRadius())) << where;
            EXPECT_EQ(x.DrawsFullCircle(), y.DrawsFullCircle()) << where;
            if (!x.DrawsFullCircle()) {
                // Angles are first brought into one turn, so that -70 and 290 count as the same
                // start. The sweep is compared as well, because the start alone does not tell the
                // length of the arc.
                EXPECT_TRUE(Near(QdNorm360(x.GetBAngle()), QdNorm360(y.GetBAngle()))) << where;
                EXPECT_TRUE(Near(x.GetSweep(), y.GetSweep())) << where;
            }
            EXPECT_EQ(x.GetStyle(), y.GetStyle()) << where;
        } else if constexpr (std::is_same_v<T, QdSText>) {
            EXPECT_EQ(x.GetText().str(), y.GetText().str()) << where;
            ExpectPoint(x.GetBasePoint(), y.GetBasePoint(), where + " base");
            EXPECT_TRUE(Near(x.GetHeight(), y.GetHeight())) << where;
            EXPECT_TRUE(Near(x.GetCharWidth(), y.GetCharWidth())) << where;
            EXPECT_TRUE(Near(x.GetAngle(), y.GetAngle())) << where;
            EXPECT_EQ(StyleName(da, x.GetWSID()), StyleName(db, y.GetWSID())) << where;
            EXPECT_EQ(x.GetHAlign(), y.GetHAlign()) << where;
            EXPECT_EQ(x.GetVAlign(), y.GetVAlign()) << where;
            // Alignments that do not use the point leave its value without effect, so a difference
            // there is not an error.
            if (QdTextAlignUsesPoint(x.GetHAlign(), x.GetVAlign()))
                ExpectPoint(x.GetAlignPoint(), y.GetAlignPoint(), where + " alignment point");
            // The box origin follows from how the text is laid out, so it also catches a text
            // whose fields match but which would be drawn elsewhere.
            ExpectPoint(x.GetBox().origin, y.GetBox().origin, where + " box");
        } else if constexpr (std::is_same_v<T, CQdPointE>) {
            ExpectPoint(x.GetBasePoint(), y.GetBasePoint(), where);
            EXPECT_EQ(x.m_nType, y.m_nType) << where;
            EXPECT_EQ(x.m_nValue, y.m_nValue) << where;
            EXPECT_EQ(x.m_dValue, y.m_dValue) << where;
            EXPECT_EQ(x.GetFlag(), y.GetFlag()) << where;
        } else if constexpr (std::is_same_v<T, QdLeader> || std::is_same_v<T, QdSymbl>) {
            ExpectPoint(x.m_ptFirst, y.m_ptFirst, where + " first");
            ExpectPoint(x.m_ptSecond, y.m_ptSecond, where + " second");
            // Equal counts are required before the loop, which indexes both arrays by the count of
            // x.
            ASSERT_EQ(x.m_nExtraPts, y.m_nExtraPts) << where;
            for (int i = 0; i < x.m_nExtraPts; ++i)
                ExpectPoint(x.m_ptExtra[i], y.m_ptExtra[i], where + " extra");
            ExpectPoint(x.m_ptEnd, y.m_ptEnd, where + " end");
            EXPECT_TRUE(Near(x.m_dTextHeight, y.m_dTextHeight)) << where;
            ASSERT_EQ(x.m_arrText.GetSize(), y.m_arrText.GetSize()) << where;
            for (int i = 0; i < x.m_arrText.GetSize(); ++i)
                EXPECT_EQ(x.m_arrText.GetAt(i).str(), y.m_arrText.GetAt(i).str()) << where;
            EXPECT_EQ(x.m_nColor2, y.m_nColor2) << where;
        } else if constexpr (std::is_same_v<T, QdDimension>) {
            // The type, the points it uses, the text as given and the style come back; so do the
            // measurement and the text shown.
            EXPECT_EQ(x.m_nDimType, y.m_nDimType) << where;
            ExpectPoint(x.m_pt1, y.m_pt1, where + " p1");
            ExpectPoint(x.m_pt2, y.m_pt2, where + " p2");
            if (x.m_nDimType == kQdDimAngular || x.m_nDimType == kQdDimAngular3)
                ExpectPoint(x.m_pt3, y.m_pt3, where + " p3");
            if (x.m_nDimType == kQdDimAngular)
                ExpectPoint(x.m_pt4, y.m_pt4, where + " p4");
            if (x.m_nDimType == kQdDimLinear) {
                EXPECT_TRUE(Near(QdNorm360(x.m_dAngle), QdNorm360(y.m_dAngle))) << where;
            }
            EXPECT_EQ(x.m_strText.str(), y.m_strText.str()) << where;
            // The whole style is compared, not just its name, so a lost scale, suffix or arrow
            // kind fails here.
            EXPECT_TRUE(x.m_style == y.m_style) << where << " " << y.m_style.m_strName.str();
            double vx = 0, vy = 0;
            // Both dimensions must be measurable; otherwise the two values could match merely by
            // staying 0.
            EXPECT_TRUE(x.Measure(vx) && y.Measure(vy)) << where;
            EXPECT_TRUE(Near(vx, vy)) << where;
            EXPECT_EQ(x.GetShownText().str(), y.GetShownText().str()) << where;
        } else if constexpr (std::is_same_v<T, CQdImage>) {
            if (x.GetPixels()) {
                // A loaded picture travels as a PNG file beside the DXF, named by its file name
                // alone: the same pixels come back from there.
                EXPECT_EQ(y.m_strFileName.str().find('/'), std::string::npos) << where << " " << y.m_strFileName.str();
                ASSERT_NE(y.GetPixels(), nullptr) << where << " " << y.m_strFileName.str();
                // The sizes must be equal before memcmp, which reads width times height times four
                // bytes from both pictures and would run past the end of a smaller one.
                ASSERT_EQ(x.GetWidth(), y.GetWidth()) << where;
                ASSERT_EQ(x.GetHeight(), y.GetHeight()) << where;
                EXPECT_EQ(std::memcmp(x.GetPixels(), y.GetPixels(), std::size_t(x.GetWidth()) * x.GetHeight() * 4), 0)
                    << where;
            } else {
                EXPECT_EQ(x.m_strFileName.str(), y.m_strFileName.str()) << where;
            }
            ExpectPoint(QdPoint(x.m_rcPlace.x1, x.m_rcPlace.y1), QdPoint(y.m_rcPlace.x1, y.m_rcPlace.y1), where);
            ExpectPoint(QdPoint(x.m_rcPlace.x2, x.m_rcPlace.y2), QdPoint(y.m_rcPlace.x2, y.m_rcPlace.y2), where);
            EXPECT_TRUE(Near(x.m_dAngle, y.m_dAngle)) << where << " " << x.m_dAngle << " " << y.m_dAngle;
            EXPECT_EQ(x.m_bMirrored, y.m_bMirrored) << where;
        } else if constexpr (std::is_same_v<T, QdBlockRef>) {
            ExpectPoint(x.m_ptInsert, y.m_ptInsert, where + " insertion");
            EXPECT_EQ(BlockName(da, x.GetBlockDefID()), BlockName(db, y.GetBlockDefID())) << where;
            EXPECT_TRUE(Near(x.m_dScaleX, y.m_dScaleX)) << where;
            EXPECT_TRUE(Near(x.m_dScaleY, y.m_dScaleY)) << where;
            EXPECT_TRUE(Near(x.m_dRotation, y.m_dRotation)) << where;
        } else if constexpr (std::is_same_v<T, QdHatch>) {
            // Exactly: every number of the loops and pattern lines comes back as it was.
            EXPECT_EQ(x.m_strPattern.str(), y.m_strPattern.str()) << where;
            EXPECT_EQ(x.m_nSolid, y.m_nSolid) << where;
            EXPECT_EQ(x.m_dPatternScale, y.m_dPatternScale) << where;
            EXPECT_EQ(x.m_dPatternAngle, y.m_dPatternAngle) << where;
            EXPECT_EQ(x.m_vBoundary, y.m_vBoundary) << where;
            EXPECT_EQ(x.m_vPattern, y.m_vPattern) << where;
        } else if constexpr (std::is_same_v<T, QdMText>) {
            // Itself: the text with its inline codes, as it was.
            EXPECT_EQ(x.m_strText.str(), y.m_strText.str()) << where;
            ExpectPoint(x.m_ptInsert, y.m_ptInsert, where + " insertion");
            EXPECT_TRUE(Near(x.m_dHeight, y.m_dHeight)) << where;
            EXPECT_TRUE(Near(x.m_dWidth, y.m_dWidth)) << where;
            EXPECT_TRUE(Near(x.m_dLineSpacing, y.m_dLineSpacing)) << where;
            EXPECT_TRUE(Near(x.m_dAngle, y.m_dAngle)) << where;
            EXPECT_EQ(x.m_nAttach, y.m_nAttach) << where;
            EXPECT_EQ(StyleName(da, x.m_nWSID), StyleName(db, y.m_nWSID)) << where;
        } else if constexpr (std::is_same_v<T, QdPolyline> || std::is_same_v<T, QdEllipse> ||
                             std::is_same_v<T, QdSpline>) {
            // The curves come back exactly, every attribute of their own and their line style.
            EXPECT_EQ(CurveData(x), CurveData(y)) << where;
            EXPECT_EQ(x.GetStyle(), y.GetStyle()) << where;
            EXPECT_EQ(x.GetLineScale(), y.GetLineScale()) << where;
        } else {
            // The assertion depends on T, so it is checked for a kind that reaches this branch. A
            // new kind with neither a branch above nor kQdKindLeftOut stops the build instead of
            // going uncompared.
            static_assert(kQdKindLeftOut<T>, "ExpectSame: what the DXF round trip keeps of this kind");
        }
    });
}

// Layers and text styles are looked up by name, so their order may change. Block definitions and
// entities are paired by position, so a changed order is a failure. Counts are asserted before the
// loops, which index both databases together.
void ExpectSameDrawing(const CQdDataManager& a, const CQdDataManager& b)
{
    ASSERT_EQ(a.GetLayerCount(), b.GetLayerCount());
    for (int i = 0; i < a.GetLayerCount(); ++i) {
        const QdLayer* la = a.GetLayerAt(i);
        // With equal counts and distinct names, finding each layer of a in b also means that b has
        // no extra one.
        const QdLayer* lb = b.GetLayer(la->GetName());
        ASSERT_NE(lb, nullptr) << la->GetName().str();
        EXPECT_EQ(la->GetColor(), lb->GetColor()) << la->GetName().str();
        EXPECT_EQ(la->IsOff(), lb->IsOff()) << la->GetName().str();
        EXPECT_EQ(la->IsFrozen(), lb->IsFrozen()) << la->GetName().str();
    }
    ASSERT_EQ(a.GetWordStyleCount(), b.GetWordStyleCount());
    for (int i = 0; i < a.GetWordStyleCount(); ++i) {
        const CWordStyle* sa = a.GetWordStyleAt(i);
        CWordStyle sb;
        ASSERT_TRUE(b.GetWordStyle(sa->GetName(), sb)) << sa->GetName().str();
        EXPECT_EQ(sa->GetHeight(), sb.GetHeight());
        EXPECT_EQ(sa->GetWFactor(), sb.GetWFactor());
        EXPECT_EQ(sa->GetFont().str(), sb.GetFont().str());
    }
    ASSERT_EQ(a.GetBlockDefCount(), b.GetBlockDefCount());
    for (int i = 0; i < a.GetBlockDefCount(); ++i) {
        const QdBlockDef* da = a.GetBlockDefAt(i);
        const QdBlockDef* dbb = b.GetBlockDefAt(i);
        EXPECT_EQ(da->GetName().str(), dbb->GetName().str());
        ExpectPoint(da->GetBasePt(), dbb->GetBasePt(), "block base");
        ASSERT_EQ(da->GetObjectCount(), dbb->GetObjectCount()) << da->GetName().str();
        for (int k = 0; k < da->GetObjectCount(); ++k)
            ExpectSame(a, *da->GetObjectAt(k), b, *dbb->GetObjectAt(k), "block " + da->GetName().str());
    }
    const std::vector<QdObject*> ea = All(a), eb = All(b);
    ASSERT_EQ(ea.size(), eb.size());
    for (std::size_t i = 0; i < ea.size(); ++i)
        ExpectSame(a, *ea[i], b, *eb[i], "entity " + std::to_string(i) + " " + QdKindName(ea[i]->GetKind()));
    // The current layer is compared through its name, like other references to layers.
    EXPECT_EQ(LayerName(a, static_cast<unsigned int>(a.GetCurrentLayer())),
              LayerName(b, static_cast<unsigned int>(b.GetCurrentLayer())));
}

// In GBK (R2000) and in UTF-8 (R2007 and later) alike.
TEST(DxfImportRoundTrip, EveryKindComesBackAsItWasWritten)
{
    // One original serves the three versions, and a fresh database receives each import, so
    // nothing left from one version can hide a loss in the next.
    CQdDataManager original;
    BuildDrawing(original);
    // A plain symbol (inside a definition) comes back as the polyline and texts DXF holds of it.
    EXPECT_EQ(KindsMissingFrom(original, {QdKind::Symbol}), std::vector<std::string>{});
    const std::string path = TempPath("every.dxf");
    const struct {
        QdDxfVersion version;
        const char* acadver;
        const char* encoding;
    } versions[] = {{QdDxfVersion::R2000, "AC1015", "ANSI_936"}, {QdDxfVersion::R2007, "AC1021", "UTF-8"},
                    {QdDxfVersion::R2018, "AC1032", "UTF-8"}};
    for (const auto& v : versions) {
        SCOPED_TRACE(v.acadver);
        QdExportOptions opt;
        opt.eDxfVersion = v.version;
        ASSERT_EQ(QdExportDxf(original, path.c_str(), opt), 1) << QdExportLastError();
        CQdDataManager back;
        QdDxfReport rep;
        ASSERT_TRUE(QdImportDxf(back, path.c_str(), &rep)) << QdGetLastError();
        EXPECT_EQ(rep.encoding, v.encoding);
        EXPECT_EQ(rep.version, v.acadver);
        // The report's count is held against the drawing's own entities; the contents of blocks
        // are compared separately in ExpectSameDrawing.
        EXPECT_EQ(rep.entities, static_cast<long>(original.GetEntityCount()));
        ExpectSameDrawing(original, back);
        // The kinds the host holds whole are not counted as approximated.
        for (const char* kind : {"LINE", "CIRCLE", "ARC", "TEXT", "POINT", "INSERT", "IMAGE"})
            EXPECT_EQ(rep.kinds[kind].approximated, 0) << kind;
    }
    std::remove(path.c_str());
}

TEST(DxfImportRoundTrip, ASecondRoundTripWritesTheSameFile)
{
    // Group for group; reals may differ in their last bits (a turned picture's angle comes back
    // through atan2), never beyond 1e-9 relative.
    CQdDataManager original;
    BuildDrawing(original);
    const std::string p1 = TempPath("first.dxf"), p2 = TempPath("second.dxf");
    ASSERT_EQ(QdExportDxf(original, p1.c_str()), 1);
    CQdDataManager back;
    ASSERT_TRUE(QdImportDxf(back, p1.c_str(), nullptr)) << QdGetLastError();
    ASSERT_EQ(QdExportDxf(back, p2.c_str()), 1);
    std::istringstream a(ReadAll(p1)), b(ReadAll(p2));
    std::string la, lb;
    int line = 0;
    while (std::getline(a, la)) {
        ++line;
        // A second file that ends early fails here, and one that is longer fails at the check
        // after the loop.
        ASSERT_TRUE(std::getline(b, lb)) << line;
        if (la == lb)
            continue;
        char* ea = nullptr;
        char* eb = nullptr;
        const double va = std::strtod(la.c_str(), &ea), vb = std::strtod(lb.c_str(), &eb);
        // Lines that differ as text pass only when strtod consumes both whole and the values are
        // near. Thus "0.5" and "0.50" agree, while a changed name fails. An empty la is ruled out
        // because strtod would also stop at its end and return 0.
        ASSERT_TRUE(*ea == 0 && *eb == 0 && !la.empty() && Near(va, vb)) << line << ": " << la << " against " << lb;
    }
    EXPECT_FALSE(std::getline(b, lb));
    std::remove(p1.c_str());
    std::remove(p2.c_str());
}

TEST(DxfImportRoundTrip, TheExamplePanelComesBack)
{
    const std::string program = RADEVAD_BINARY_DIR "/examples/panel_layout";
    // The example is a separate program that may not have been built, which is a reason to skip
    // and not a failure.
    if (::access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << program << " is not built";
    const std::string folder = TempPath("panel/");
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "' && '" + program + "' '" + folder + "' >/dev/null 2>&1").c_str()), 0);
    CQdDataManager original;
    int flags = 0;
    ASSERT_EQ(original.LoadFile((folder + "panel.3xqdg").c_str(), flags, 0, 0), 1);
    // Guards against an example that writes an almost empty drawing, with which the comparison
    // would prove little.
    ASSERT_GT(original.GetEntityCount(), 10u);
    // The DXF goes into the same folder as the drawing, so picture files written beside it are
    // removed with the folder.
    const std::string dxf = folder + "panel.dxf";
    ASSERT_EQ(QdExportDxf(original, dxf.c_str()), 1);
    CQdDataManager back;
    ASSERT_TRUE(QdImportDxf(back, dxf.c_str(), nullptr)) << QdGetLastError();
    ExpectSameDrawing(original, back);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// ---- Hostile files -------------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& text)
{
    // Splits at newlines without keeping them. A final newline adds no empty line, but an empty
    // line in between is kept: "a\n\nb\n" gives "a", "" and "b".
    std::vector<std::string> v;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        v.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return v;
}

std::string Join(const std::vector<std::string>& lines, std::size_t n)
{
    // Gives the first n lines, each ended by a newline again; an n beyond the end gives the whole
    // text.
    std::string s;
    for (std::size_t i = 0; i < n && i < lines.size(); ++i)
        s += lines[i] + "\n";
    return s;
}

TEST(DxfImportHostile, TruncationAtEveryLineIsRefusedAndNamesALine)
{
    CQdDataManager original;
    BuildDrawing(original);
    const std::string full = TempPath("full.dxf");
    ASSERT_EQ(QdExportDxf(original, full.c_str()), 1);
    const std::vector<std::string> lines = Lines(ReadAll(full));
    ASSERT_GT(lines.size(), 100u);
    const std::string cut = TempPath("cut.dxf");
    // n stops short of the full count, so at least the last line is missing and each import has to
    // be refused. n = 0 is the empty file.
    for (std::size_t n = 0; n < lines.size(); ++n) {
        WriteAll(cut, Join(lines, n));
        // A new guarded database per cut, so that damage done by one import cannot be blamed on
        // another.
        Guarded g;
        QdDxfReport rep;
        ASSERT_FALSE(QdImportDxf(g.db, cut.c_str(), &rep)) << "kept " << n << " lines";
        ASSERT_TRUE(g.Unchanged()) << n;
        ASSERT_GE(rep.refusedLine, 1u) << n << ": " << rep.reason;
        ASSERT_LE(rep.refusedLine, n + 1) << n;
        ASSERT_NE(std::string(QdGetLastError()).find("line"), std::string::npos);
    }
    // The file put together again from its lines must import. This shows that the refusals above
    // came from the cuts and not from splitting and joining.
    WriteAll(cut, Join(lines, lines.size()));
    Guarded g;
    EXPECT_TRUE(QdImportDxf(g.db, cut.c_str(), nullptr)) << QdGetLastError();
    std::remove(full.c_str());
    std::remove(cut.c_str());
}

TEST(DxfImportHostile, RandomCorruptionsNeverHurtTheDatabase)
{
    CQdDataManager original;
    BuildDrawing(original);
    const std::string full = TempPath("full2.dxf");
    ASSERT_EQ(QdExportDxf(original, full.c_str()), 1);
    const std::string text = ReadAll(full);
    const std::string bad = TempPath("bad.dxf");
    // A fixed seed repeats the same corruptions on the next run, so the round number in a failure
    // message is enough to find the case again.
    std::mt19937 rng(12345);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::string s = text;
        // One to four edits a round: a byte overwritten, up to 16 bytes removed, up to 8 equal
        // digits inserted, or a line break inserted.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % s.size();
            switch (rng() % 4) {
            case 0: s[at] = static_cast<char>(rng() % 256); break;
            case 1: s.erase(at, 1 + rng() % 16); break;
            case 2: s.insert(at, std::string(1 + rng() % 8, static_cast<char>('0' + rng() % 10))); break;
            // DXF alternates lines of group code and value, so one extra line break makes the
            // values after it stand where codes belong.
            default: s.insert(at, "\n"); break;
            }
        }
        WriteAll(bad, s);
        Guarded g;
        QdDxfReport rep;
        // An import may succeed, since an edit can land in a text or change a digit into another
        // valid one. Thus only refusals are checked, for an unchanged database and a stated
        // reason.
        if (!QdImportDxf(g.db, bad.c_str(), &rep)) {
            ++refused;
            ASSERT_TRUE(g.Unchanged()) << round;
            ASSERT_FALSE(rep.reason.empty()) << round;
        }
    }
    // Without a single refusal the checks inside the loop would not have run, and the test would
    // pass without showing anything.
    EXPECT_GT(refused, 0);
    std::remove(full.c_str());
    std::remove(bad.c_str());
}

// A small DXF whose entities carry the count groups; each count line is marked "@name".
const char kCounted[] =
    "0\nSECTION\n2\nBLOCKS\n"
    "0\nBLOCK\n2\nB\n70\n0\n10\n0.0\n20\n0.0\n30\n0.0\n"
    "0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n11\n1.0\n21\n1.0\n"
    "0\nENDBLK\n"
    "0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLWPOLYLINE\n8\n0\n90\n@vertices\n70\n1\n10\n0.0\n20\n0.0\n42\n0.5\n10\n5.0\n20\n0.0\n10\n5.0\n20\n5.0\n"
    "0\nSPLINE\n8\n0\n70\n8\n71\n3\n72\n@knots\n73\n@control\n74\n@fit\n"
    "40\n0.0\n40\n0.0\n40\n0.0\n40\n0.0\n40\n1.0\n40\n1.0\n40\n1.0\n40\n1.0\n"
    "10\n0.0\n20\n0.0\n30\n0.0\n10\n1.0\n20\n2.0\n30\n0.0\n10\n3.0\n20\n2.0\n30\n0.0\n10\n4.0\n20\n0.0\n30\n0.0\n"
    "0\nINSERT\n8\n0\n2\nB\n10\n0.0\n20\n0.0\n70\n@columns\n71\n@rows\n44\n2.0\n45\n2.0\n"
    "0\nLEADER\n8\n0\n76\n@leader\n10\n0.0\n20\n0.0\n10\n1.0\n20\n1.0\n10\n2.0\n20\n1.0\n"
    "0\nENDSEC\n0\nEOF\n";

// It must differ from the values tried in the test below, so that no value is taken as the right
// count for columns and rows.
constexpr long long kNoCount = -99;  // a count that nothing follows: every value is checked alone

// A tried value is expected to import when it equals actual, and to be refused otherwise.
struct CountCase {
    const char* name;
    long long actual;  // what the file holds (0: no real count, e.g. array columns)
};

// Replaces the marks in kCounted with numbers: value for the mark called name, the fitting count
// for the others. A name that matches no mark gives a valid file and leaves *line alone.
std::string Fill(const std::string& name, long long value, std::size_t* line)
{
    const std::map<std::string, long long> normal = {{"vertices", 3}, {"knots", 8}, {"control", 4}, {"fit", 0},
                                                     {"columns", 2},  {"rows", 3},  {"leader", 3}};
    std::string s = kCounted;
    for (const auto& kv : normal) {
        const std::string mark = "@" + kv.first;
        const std::size_t at = s.find(mark);
        if (kv.first == name) {
            *line = static_cast<std::size_t>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
            s.replace(at, mark.size(), std::to_string(value));
        } else {
            s.replace(at, mark.size(), std::to_string(kv.second));
        }
    }
    return s;
}

TEST(DxfImportHostile, EveryCountGroupIsCheckedAgainstWhatFollows)
{
    const std::string path = TempPath("counts.dxf");
    {
        std::size_t line = 0;
        // The file with fitting counts must import first; otherwise the refusals below could come
        // from some other error in it.
        WriteAll(path, Fill("none", 0, &line));
        CQdDataManager db;
        QdDxfReport rep;
        ASSERT_TRUE(QdImportDxf(db, path.c_str(), &rep)) << QdGetLastError();
        EXPECT_EQ(rep.kinds["INSERT"].read, 1);
        int refs = 0;
        // The single INSERT read becomes one reference per cell of its array.
        db.ForEachEntity([&](QdObject* o) { refs += o->GetKind() == QdKind::BlockRef; });
        EXPECT_EQ(refs, 6);  // 2 columns, 3 rows
    }
    const CountCase cases[] = {{"vertices", 3}, {"knots", 8}, {"control", 4}, {"fit", 0},
                               {"columns", kNoCount}, {"rows", kNoCount}, {"leader", 3}};
    ASSERT_EQ(sizeof cases / sizeof cases[0], 7u);
    // Zero, a negative, and two huge values that would ask for enormous memory if a reader
    // reserved space before looking at the data.
    const long long values[] = {0, -1, 1LL << 30, (1LL << 31) - 1};
    for (const CountCase& c : cases) {
        for (long long v : values) {
            std::size_t line = 0;
            WriteAll(path, Fill(c.name, v, &line));
            Guarded g;
            QdDxfReport rep;
            const bool ok = QdImportDxf(g.db, path.c_str(), &rep);
            // Of the 28 combinations just one is right, "fit" with 0, as the spline has no fit
            // points. The other 27 must be refused.
            if (v == c.actual) {
                EXPECT_TRUE(ok) << c.name << " " << v << ": " << rep.reason;
                continue;
            }
            EXPECT_FALSE(ok) << c.name << " " << v;
            EXPECT_TRUE(g.Unchanged()) << c.name;
            // The refusal has to name the line of the count itself, not a later line where the
            // data runs out.
            EXPECT_EQ(rep.refusedLine, line) << c.name << " " << v << ": " << rep.reason;
            EXPECT_NE(std::string(QdGetLastError()).find("line " + std::to_string(line)), std::string::npos)
                << QdGetLastError();
        }
    }
    std::remove(path.c_str());
}

// Small files, each refused for one reason at one line.
struct BadCase {
    const char* what;
    const char* text;
    std::size_t line;
};

TEST(DxfImportHostile, MalformedFilesAreRefusedAtTheirLine)
{
    const BadCase cases[] = {
        {"not a group code", "0\nSECTION\n2\nENTITIES\nx\nLINE\n", 5},
        {"code out of range", "0\nSECTION\n2\nENTITIES\n1072\nLINE\n", 5},
        {"not a number", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nabc\n0\nENDSEC\n0\nEOF\n", 8},
        {"infinite", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\ninf\n0\nENDSEC\n0\nEOF\n", 8},
        {"block cycle",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nA\n0\nINSERT\n2\nB\n0\nENDBLK\n0\nBLOCK\n2\nB\n0\nINSERT\n2\nA\n0\nENDBLK\n"
         "0\nENDSEC\n0\nEOF\n",
         20},
        {"undefined block", "0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nNOPE\n0\nENDSEC\n0\nEOF\n", 6},
        {"polyline without seqend",
         "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n70\n0\n0\nVERTEX\n10\n1.0\n0\nLINE\n0\nENDSEC\n0\nEOF\n", 14},
        {"binary", "AutoCAD Binary DXF\r\n\x1a", 1},
        {"no EOF", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n", 7},
    };
    const std::string path = TempPath("bad.dxf");
    for (const BadCase& c : cases) {
        WriteAll(path, c.text);
        Guarded g;
        QdDxfReport rep;
        EXPECT_FALSE(QdImportDxf(g.db, path.c_str(), &rep)) << c.what;
        EXPECT_TRUE(g.Unchanged()) << c.what;
        EXPECT_EQ(rep.refusedLine, c.line) << c.what << ": " << rep.reason;
    }
    std::remove(path.c_str());
}

TEST(DxfImportHostile, NestingDeeperThanTheHostsLimitIsRefused)
{
    const std::string path = TempPath("deep.dxf");
    // Both sides of the limit are tried: 64 nested definitions, B0 to B63, must import, and one
    // more must be refused.
    for (int depth : {64, 65}) {
        std::string s = "0\nSECTION\n2\nBLOCKS\n";
        for (int i = 0; i < depth; ++i) {
            s += "0\nBLOCK\n2\nB" + std::to_string(i) + "\n";
            // Each block but the last inserts the next one, which is defined after it. The names
            // therefore have to be resolved across definitions that come later in the file.
            if (i + 1 < depth)
                s += "0\nINSERT\n2\nB" + std::to_string(i + 1) + "\n";
            else
                s += "0\nLINE\n10\n0.0\n20\n0.0\n11\n1.0\n21\n1.0\n";
            s += "0\nENDBLK\n";
        }
        s += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB0\n0\nENDSEC\n0\nEOF\n";
        WriteAll(path, s);
        Guarded g;
        QdDxfReport rep;
        const bool ok = QdImportDxf(g.db, path.c_str(), &rep);
        EXPECT_EQ(ok, depth <= 64) << depth << ": " << rep.reason;
        if (!ok) {
            EXPECT_TRUE(g.Unchanged());
        }
    }
    std::remove(path.c_str());
}

TEST(DxfImportHostile, ArraysCannotAskForUnboundedMemory)
{
    // Each INSERT asks for 256 x 256 references in a few bytes; together they pass the budget of
    // 2^20 added references at the seventeenth.
    std::string s = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    // The text so far has 16 lines and each INSERT adds 8. At i = 16 the variable lines holds 16 +
    // 16 * 8 = 144, so the refusal is expected at 152, the row count of the seventeenth INSERT.
    std::size_t line = 0, lines = 16;
    for (int i = 0; i < 40; ++i) {
        // One INSERT asks for 65536 references, so sixteen reach 2^20 exactly and are still
        // accepted. A limit on single arrays alone would let the sum grow with the length of the
        // file.
        s += "0\nINSERT\n2\nB\n70\n256\n71\n256\n";
        if (i == 16)
            line = lines + 8;
        lines += 8;
    }
    s += "0\nENDSEC\n0\nEOF\n";
    const std::string path = TempPath("arrays.dxf");
    WriteAll(path, s);
    Guarded g;
    QdDxfReport rep;
    EXPECT_FALSE(QdImportDxf(g.db, path.c_str(), &rep));
    EXPECT_TRUE(g.Unchanged());
    EXPECT_EQ(rep.refusedLine, line) << rep.reason;
    std::remove(path.c_str());
}

TEST(DxfImportHostile, PipesDevicesAndMissingFilesAreRefused)
{
    // /dev/zero has no end, so reading it to the end would not return. /tmp is a directory, and
    // the empty path names no file.
    for (const char* p : {"/dev/zero", "/nonexistent/file.dxf", "/tmp", ""}) {
        Guarded g;
        // The report is optional, so with a null pointer the reason has to come through
        // QdGetLastError.
        EXPECT_FALSE(QdImportDxf(g.db, p, nullptr)) << p;
        EXPECT_TRUE(g.Unchanged());
        EXPECT_NE(std::string(QdGetLastError()), "");
    }
}

}  // namespace
