// The drawings of the drawing file's tests: one of every kind with every attribute at an unusual
// value (-0.0, denormals, the largest and smallest numbers), a small one and another one, and the
// values they use.
#ifndef RADEVAD_TESTS_HOST_HOST_FILE_DRAWINGS_H
#define RADEVAD_TESTS_HOST_HOST_FILE_DRAWINGS_H

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/qdhost.h"
#include "support/gbk.h"
#include "support/hatches.h"

namespace filedrawings {

inline double FromBits(std::uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

inline const double kMinDenorm = FromBits(1);
inline const double kDenorm = FromBits(0x000FEDCBA9876543ull);

inline void SetObject(QdObject& o, unsigned layer, unsigned view, int color, int width, int visual, unsigned flag)
{
    o.SetLayerID(layer);
    o.SetView(view);
    o.SetColor(color);
    o.QdObject::SetWidth(width);
    o.SetVisual(visual);
    o.SetFlag(flag);
}

inline void SetCurve(QdCurve& c, int style, double scale, unsigned msg, unsigned status)
{
    c.m_nStyle = style;
    c.m_dLineScale = scale;
    c.m_nMessage = msg;
    c.m_nCurveStatus = status;
}

// A text holding every byte value, then GBK with commas, quotes, CR, LF and backslashes, and a
// GBK character whose trail byte is a backslash.
inline CString NastyText()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += static_cast<char>((i * 37 + 11) & 0xFF);
    s += Gbk(u8"墙,\"体\"\\\r\n第二行\r") + "\x95\x5C" + "\\";
    return CString(s);
}

// Fills db with every kind and every attribute set to unusual values: NaN (with payload and
// negative), -0.0, denormals, infinities, huge values; hidden entities, frozen and off layers,
// word styles, current word style and layer, nested and cyclic block definitions, references to
// missing definitions, deleted entities, layers and definitions (holes in every ID sequence).
inline void BuildRichDrawing(CQdDataManager& db, const std::string& picture)
{
    QdLayer frozen;
    frozen.SetName(Gbk(u8"墙,体").c_str());
    frozen.SetDeclare(CString(Gbk(u8"说明\"a\"\n\\")));
    frozen.Frozen(1);
    frozen.SetColor(QD_COLOR_RGB | 0x123456);
    const unsigned frozenId = db.AddLayer(&frozen);
    QdLayer gone;
    gone.SetName("gone");
    unsigned goneId = db.AddLayer(&gone);
    QdLayer off;
    off.SetName(Gbk(u8"关").c_str());
    off.Off(1);
    off.SetColor(-5);
    int offId = static_cast<int>(db.AddLayer(&off));
    ASSERT_TRUE(frozenId && goneId && offId);
    ASSERT_TRUE(db.DeleteLayer(goneId));
    ASSERT_TRUE(db.SetCurrentLayer(offId));

    CWordStyle ws1;
    ws1.SetName(Gbk(u8"标准").c_str());
    ws1.SetFont(Gbk(u8"仿宋GB_2312").c_str());
    ws1.SetHeight(3.5);
    ws1.SetWFactor(0.7);
    ws1.SetDeclare("d,\"1\"");
    CWordStyle ws2;
    ws2.SetName("S2");
    ws2.SetHeight(DBL_MIN);
    ws2.SetWFactor(-0.0);
    db.AddWordStyle(&ws1);
    const unsigned ws2Id = db.AddWordStyle(&ws2);
    ASSERT_TRUE(db.SetCurWSID(ws2Id));

    QdLine l1;
    SetObject(l1, frozenId, 0xFFFFFFFFu, QD_COLOR_RGB | 0xABCDEF, -1, 0, 0xFFFFFFFFu);
    SetCurve(l1, -7, kMinDenorm, 0x80000000u, QD_CURVE_FROZEN_LINE | 7);
    l1.m_ptStart = QdPoint(-kDenorm, -0.0);
    l1.m_ptEnd = QdPoint(DBL_MAX, -DBL_MAX);
    const QDOBJECTID l1Id = db.AddToDatabase(&l1, 1);
    QdLine l2;
    l2.m_ptEnd = QdPoint(1, 1);
    const QDOBJECTID l2Id = db.AddToDatabase(&l2, 1);
    QdLine l3;
    SetObject(l3, 99, 1, INT_MIN, INT_MAX, 1, 0);
    l3.m_ptStart = QdPoint(0.1, 1e300);
    l3.m_ptEnd = QdPoint(-1e-310, kDenorm);
    db.AddToDatabase(&l3, 1);

    QdCircle c;
    SetObject(c, 1, 2, 3, 4, 5, 6);
    SetCurve(c, 4, DBL_MAX, 1, 2);
    c.m_ptCenter = QdPoint(-kMinDenorm, -DBL_MAX);
    c.m_dRadius = DBL_MAX;
    c.m_dBAngle = -0.0;
    c.m_dEAngle = 1e-310;
    c.m_nFullCircle = 2;
    db.AddToDatabase(&c, 1);

    QdSText t;
    SetObject(t, 1, 7, 256, 3, 0, 0x1000);
    t.m_dHeight = -DBL_MAX;
    t.m_dCharWidth = kDenorm;
    t.m_dAngle = -1e-300;
    t.m_ptBase = QdPoint(-0.0, 12345.6789);
    t.m_nWSID = -5;
    t.m_strText = NastyText();
    db.AddToDatabase(&t, 1);
    QdSText empty;
    empty.m_strText = "";
    db.AddToDatabase(&empty, 1);

    CQdPointE p;
    SetObject(p, 2, 3, 4, 5, 1, QD_FLAG_TEMPORARY);
    p.m_x = 1.0 / 3.0;
    p.m_y = -2.0 / 3.0;
    p.m_nType = INT_MIN;
    p.m_nValue = INT_MAX;
    p.m_dValue = -kDenorm;
    db.AddToDatabase(&p, 1);
    CQdPointE deadPoint;
    const QDOBJECTID deadPointId = db.AddToDatabase(&deadPoint, 1);

    QdLeader ld;
    SetObject(ld, frozenId, 1, 2, 0, 0, 0);
    ld.m_nColor2 = -123456;
    ld.m_ptFirst = QdPoint(1, 2);
    ld.m_ptSecond = QdPoint(3, kMinDenorm);
    ld.m_ptExtra[0] = QdPoint(-0.0, -DBL_MIN);
    ld.m_ptExtra[1] = QdPoint(7, 8);
    ld.m_nExtraPts = 5;
    ld.m_ptEnd = QdPoint(9, 10);
    ld.m_dTextHeight = 1e-300;
    ld.m_strText = Gbk(u8"标注,\"引线\"").c_str();
    ld.m_arrText.RemoveAll();
    ld.m_arrText.Add(Gbk(u8"第一行").c_str());
    ld.m_arrText.Add("");
    ld.m_arrText.Add(NastyText());
    db.AddToDatabase(&ld, 1);
    QdLeader noLines;
    noLines.m_arrText.RemoveAll();
    db.AddToDatabase(&noLines, 1);

    CQdImage missing;
    SetObject(missing, 1, 1, 7, 0, 0, 0);
    missing.m_strFileName = Gbk(u8"图片,1.bmp").c_str();
    missing.m_rcPlace = QdRect(-0.0, 1.5, kMinDenorm, -DBL_MAX);
    missing.m_nReserved = 0xFFFFFFFFFFFFFFFFull;
    missing.m_dAngle = 33.3;
    missing.m_bMirrored = 7;
    db.AddToDatabase(&missing, 1);
    CQdImage pic;
    ASSERT_TRUE(pic.LoadImageByFile(picture.c_str()));
    pic.m_strFileName = picture.c_str();
    pic.m_rcPlace = QdRect(0, 0, 3, 2);
    pic.m_nReserved = 42;
    db.AddToDatabase(&pic, 1);

    // Definitions: A holds one of every kind (a plain symbol too) and a reference to B; B is
    // defined after A and refers back to A (a cycle) and to a definition that does not exist.
    QdBlockDef a;
    a.SetName(Gbk(u8"块,A").c_str());
    a.SetDeclare("\"decl\"\n");
    a.SetBasePt(QdPoint(1.5, -0.0));
    a.AddObject(&l1, 1);
    a.AddObject(&c, 1);
    a.AddObject(&t, 1);
    a.AddObject(&p, 1);
    a.AddObject(&ld, 1);
    QdSymbl sym;
    sym.m_nColor2 = 9;
    sym.m_arrText.Add("x,y");
    sym.m_ptExtra[1] = QdPoint(1e308, 2);
    a.AddObject(&sym, 1);
    a.AddObject(&missing, 1);
    a.AddObject(&pic, 1);
    // Attribute definitions with texts that need quoting, and every alignment and flag.
    QdAttribute att;
    att.m_strTag = Gbk(u8"图号,\"1\"").c_str();
    att.m_strPrompt = "prompt\nline";
    att.m_strValue = Gbk(u8"默认").c_str();
    att.m_ptPos = QdPoint(-0.0, kDenorm);
    att.m_dHeight = 3.5;
    att.m_dAngle = -1e-300;
    att.m_nHAlign = 4;
    att.m_nVAlign = 3;
    att.m_nFlags = 15;
    a.m_attDefs.push_back(att);
    att.m_strTag = "EMPTY";
    att.m_strPrompt = att.m_strValue = "";
    att.m_nHAlign = att.m_nVAlign = att.m_nFlags = 0;
    a.m_attDefs.push_back(att);
    // Curves: a polyline with per-vertex widths, one with none and one vertex, an ellipse and a
    // spline of odd values, a spline with nothing in it.
    QdPolyline pl;
    SetObject(pl, frozenId, 2, 3, 4, 1, 0);
    SetCurve(pl, 2, 0.5, 3, 4);
    pl.m_vertices = {{1e308, -0.0, 1e300}, {kDenorm, DBL_MAX, -1}, {1.0 / 3.0, 2, 0}};
    pl.m_widths = {{-DBL_MAX, 0.25}, {kMinDenorm, 2}, {3, -DBL_MIN}};
    pl.m_dConstWidth = 7;
    pl.m_bClosed = -4;
    db.AddToDatabase(&pl, 1);
    a.AddObject(&pl, 1);
    QdPolyline single;
    single.m_vertices = {{1, 2, 3}};
    db.AddToDatabase(&single, 1);
    QdEllipse el;
    SetObject(el, 1, 1, QD_COLOR_RGB | 0x102030, 5, 0, 0);
    el.m_ptCenter = QdPoint(-0.0, 1e308);
    el.m_ptMajor = QdPoint(1e-310, -DBL_MAX);
    el.m_dRatio = 7;
    el.m_dStartParam = -DBL_MAX;
    el.m_dEndParam = 1.0 / 7.0;
    db.AddToDatabase(&el, 1);
    a.AddObject(&el, 1);
    QdSpline sp;
    SetCurve(sp, 3, 2, 1, 0);
    sp.m_nDegree = INT_MIN;
    sp.m_nFlags = INT_MAX;
    sp.m_knots = {0, 0, -1e-300, 1};
    sp.m_weights = {-0.0};
    sp.m_ctrl = {QdPoint(1, 2), QdPoint(kMinDenorm, -DBL_MAX)};
    sp.m_fit = {QdPoint(5, 6)};
    db.AddToDatabase(&sp, 1);
    a.AddObject(&sp, 1);
    QdSpline bare;
    db.AddToDatabase(&bare, 1);
    const std::uint32_t aId = db.AddBlockDef(&a, 1);
    QdBlockDef dead;
    dead.SetName("dead");
    const std::uint32_t deadId = db.AddBlockDef(&dead, 1);
    QdBlockDef b;
    b.SetName("B");
    QdBlockRef backToA;
    backToA.m_nBlockDefID = aId;
    backToA.m_dScaleX = -0.0;
    b.AddObject(&backToA, 1);
    QdBlockRef toNowhere;
    toNowhere.m_nBlockDefID = 0x100000005ul;
    b.AddObject(&toNowhere, 1);
    const std::uint32_t bId = db.AddBlockDef(&b, 1);
    QdBlockRef aToB;
    aToB.m_nBlockDefID = bId;
    aToB.m_dRotation = -kMinDenorm;
    aToB.m_attribs.push_back(db.FindBlockDef(aId)->m_attDefs[0]);  // a nested reference's value
    ASSERT_TRUE(db.FindBlockDef(aId)->AddObject(&aToB, 1));
    QdBlockDef emptyDef;
    emptyDef.SetName("");
    db.AddBlockDef(&emptyDef, 1);
    ASSERT_TRUE(db.DeleteBlockDef(deadId));
    // Entities in a definition keep whatever object identifier they were given.
    db.FindBlockDef(aId)->GetObjectAt(0)->SetObjectID(77);
    db.FindBlockDef(aId)->GetObjectAt(1)->SetObjectID(l1Id);

    QdBlockRef r1;
    SetObject(r1, 3, 4, 5, 6, 0, 8);
    r1.m_ptInsert = QdPoint(-0.0, 5);
    r1.m_nBlockDefID = aId;
    r1.m_dScaleX = kDenorm;
    r1.m_dScaleY = -DBL_MAX;
    r1.m_dRotation = 1e-310;
    r1.m_attribs = db.FindBlockDef(aId)->m_attDefs;  // a reference's values, the prompt kept
    r1.m_attribs[1].m_strValue = "v";
    db.AddToDatabase(&r1, 1);

    // Hatches: every form of loop, patterned and solid, one inside a block definition.
    QdHatch patterned = SampleHatch(false, -0.0, 1e-310);
    SetObject(patterned, 2, 3, 4, 5, 0, 9);
    patterned.m_strPattern = Gbk(u8"图案,\"x\"").c_str();
    db.AddToDatabase(&patterned, 1);
    QdHatch solid = SampleHatch(true, 5, 5);
    db.AddToDatabase(&solid, 1);
    ASSERT_TRUE(db.FindBlockDef(aId)->AddObject(&solid, 1));
    QdBlockRef r2;
    r2.m_nBlockDefID = 4000000000ul;
    db.AddToDatabase(&r2, 1);

    QdSText justified;  // the record's tail: justification and alignment point
    justified.m_strText = "fit";
    justified.SetAlignment(5, 0, QdPoint(-1e300, kDenorm));
    db.AddToDatabase(&justified, 1);
    QdMText mtext;
    SetObject(mtext, 1, 7, 3, 0, 0, 0);
    mtext.m_ptInsert = QdPoint(kDenorm, -1e300);
    mtext.m_dHeight = 0.1;
    mtext.m_dWidth = 1.0 / 3.0;
    mtext.m_dLineSpacing = 2.5;
    mtext.m_nAttach = 9;
    mtext.m_dAngle = -0.0;
    mtext.m_nWSID = 3;
    mtext.m_strText = "\\fArial|b0|i0;a\\Pb,\"c\"";
    db.AddToDatabase(&mtext, 1);

    // Dimension styles: one of our own, current, and Standard changed.
    QdDimStyle half;
    half.m_strName = Gbk(u8"车间 1:5").c_str();
    half.m_dMeasureScale = 5;
    half.m_nDecimals = 0;
    half.m_strSuffix = Gbk(u8" 毫米").c_str();
    half.m_nArrowKind = kQdDimArrowTick;
    half.m_dTextGap = 0;
    ASSERT_TRUE(db.GetDimStyles().Set(half));
    ASSERT_TRUE(db.GetDimStyles().SetCurrent(half.m_strName));
    QdDimStyle standard;
    standard.m_dTextHeight = kDenorm;
    ASSERT_TRUE(db.GetDimStyles().Set(standard));
    QdDimension dim;
    SetObject(dim, frozenId, 3, 4, 5, 1, 0);
    dim.m_nDimType = kQdDimAngular;
    dim.m_pt1 = QdPoint(-0.0, 1e-300);
    dim.m_pt2 = QdPoint(DBL_MAX, 2);
    dim.m_pt3 = QdPoint(1.0 / 3.0, kDenorm);
    dim.m_pt4 = QdPoint(4, -5);
    dim.m_ptLine = QdPoint(6, 7);
    dim.m_dAngle = -kMinDenorm;
    dim.m_strText = Gbk(u8"孔 <> 深,\"5\"").c_str();
    dim.m_style = half;
    db.AddToDatabase(&dim, 1);
    QdDimension plain;
    db.AddToDatabase(&plain, 1);

    ASSERT_TRUE(db.DeleteObject(l2Id));
    ASSERT_TRUE(db.DeleteObject(deadPointId));
    QdLine last;
    const QDOBJECTID lastId = db.AddToDatabase(&last, 1);
    ASSERT_TRUE(db.DeleteObject(lastId));  // the highest identifier issued names nothing now
}

// A small drawing with one of each kind, a layer, a style and a definition.
inline void BuildSmallDrawing(CQdDataManager& db)
{
    QdLayer l;
    l.SetName("L2");
    l.Frozen(1);
    db.AddLayer(&l);
    CWordStyle w;
    w.SetName("W");
    db.AddWordStyle(&w);
    QdLine line;
    line.m_ptEnd = QdPoint(1.25, -3);
    db.AddToDatabase(&line, 1);
    QdCircle c;
    c.m_dRadius = 2;
    db.AddToDatabase(&c, 1);
    QdSText t;
    t.m_strText = "a,\"b\"";
    db.AddToDatabase(&t, 1);
    CQdPointE p;
    db.AddToDatabase(&p, 1);
    QdLeader ld;
    ld.m_arrText.Add("second");
    db.AddToDatabase(&ld, 1);
    CQdImage im;
    im.m_strFileName = "none.png";
    db.AddToDatabase(&im, 1);
    QdBlockDef d;
    d.SetName("D");
    d.AddObject(&line, 1);
    d.AddObject(&ld, 1);
    const std::uint32_t dId = db.AddBlockDef(&d, 1);
    QdBlockRef r;
    r.m_nBlockDefID = dId;
    db.AddToDatabase(&r, 1);
}

// A different drawing, for checking that a failed load leaves it alone.
inline void BuildOtherDrawing(CQdDataManager& db)
{
    QdLayer l;
    l.SetName("other");
    db.AddLayer(&l);
    QdLine line;
    line.m_ptEnd = QdPoint(100, 100);
    db.AddToDatabase(&line, 1);
    CQdPointE p;
    p.m_x = -1;
    db.AddToDatabase(&p, 1);
}

}  // namespace filedrawings

#endif
