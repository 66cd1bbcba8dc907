// Reading an entity back by ID: GetObjInfo fills a tagObjInfo with its kind, attributes,
// defining points and the values of its kind, through one visitor over every kind.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/entity_lookup.h"
#include "core/lasterror.h"
#include "core/state.h"
#include "core/textarg.h"
#include "host/qdkind.h"

using radevad_detail::FindEntity;
using radevad_detail::HomeDb;

namespace {

// What each kind adds to the record; the attributes every entity has are read before. A kind
// that QdVisit hands over and this visitor lacks does not build.
struct KindReader {
    // This is GetObjInfo's local record, not the caller's, so values written before an exception
    // never reach the caller.
    tagObjInfo& info;
    const CQdDataManager* db;  // the database that holds the entity (names of layer and block)
    CString gbkText;           // the text to give out in strText (GBK, as stored)
    CString gbkBlock;          // the definition name to give out in strBlock

    // Appends at the next free place with no check of the room. The kinds with a fixed set of
    // points add at most five (an angular dimension, a symbol with two extra points), so aPoints
    // must hold at least that many; lists of open length go through Points, which stops at the
    // limit.
    void Point(const QdPoint& p) { info.aPoints[info.nPoints++] = p; }
    void Curve(const QdCurve& c) { info.nLineStyle = c.GetStyle(); }

    void operator()(const QdLine& e)
    {
        info.nKind = RADEVAD_OBJ_LINE;
        if (e.m_nCurveStatus & QD_CURVE_FROZEN_LINE)
            info.nFlags |= RADEVAD_OBJ_FROZEN;
        Curve(e);
        Point(e.m_ptStart);
        Point(e.m_ptEnd);
    }
    void operator()(const QdCircle& e)
    {
        info.nKind = RADEVAD_OBJ_CIRCLE;
        if (e.DrawsFullCircle())
            info.nFlags |= RADEVAD_OBJ_FULLCIRCLE;
        Curve(e);
        Point(e.GetCenter());
        info.dRadius = e.GetRadius();
        info.dStartAngle = e.GetBAngle();
        info.dEndAngle = e.GetEAngle();
    }
    void operator()(const QdSText& e)
    {
        info.nKind = RADEVAD_OBJ_TEXT;
        Point(e.m_ptBase);
        // The alignment point is added only when the two alignments use it, so nPoints is 1 or 2
        // and a reader must check it before taking aPoints[1].
        if (QdTextAlignUsesPoint(e.GetHAlign(), e.GetVAlign()))
            Point(e.GetAlignPoint());
        info.nHAlign = e.GetHAlign();
        info.nVAlign = e.GetVAlign();
        info.dHeight = e.GetHeight();
        info.dAngle = e.GetAngle();
        gbkText = e.GetText();
    }
    void operator()(const QdMText& e)
    {
        info.nKind = RADEVAD_OBJ_MTEXT;
        Point(e.m_ptInsert);
        info.dHeight = e.m_dHeight;
        info.dAngle = e.m_dAngle;
        info.dWidth = e.m_dWidth;
        info.dLineSpacing = e.m_dLineSpacing;
        info.nAttach = e.m_nAttach;
        gbkText = e.m_strText;
    }
    void operator()(const CQdPointE& e)
    {
        info.nKind = (e.GetFlag() & QD_FLAG_TEMPORARY) ? RADEVAD_OBJ_TEMPPOINT : RADEVAD_OBJ_POINT;
        Point(QdPoint(e.m_x, e.m_y));
        info.nValue = e.m_nValue;
        info.dValue = e.m_dValue;
    }
    // Shared by symbols and leaders. The end point goes in last, whatever the number of extra
    // points: with one extra it is aPoints[3].
    void Label(const QdSymbl& e)
    {
        Point(e.m_ptFirst);
        Point(e.m_ptSecond);
        // Held to 0 to 2, so a stored -1 gives no extra point and a stored 5 gives two; the loop
        // then reads indices 0 and 1 at most.
        const int extra = e.m_nExtraPts < 0 ? 0 : e.m_nExtraPts > 2 ? 2 : e.m_nExtraPts;
        for (int i = 0; i < extra; ++i)
            Point(e.m_ptExtra[i]);
        Point(e.m_ptEnd);
        info.dHeight = e.m_dTextHeight;
        gbkText = e.m_strText;
    }
    void operator()(const QdSymbl& e)
    {
        info.nKind = RADEVAD_OBJ_SYMBOL;
        Label(e);
    }
    void operator()(const QdLeader& e)
    {
        info.nKind = RADEVAD_OBJ_LEADER;
        Label(e);
    }
    void operator()(const CQdImage& e)
    {
        info.nKind = RADEVAD_OBJ_IMAGE;
        if (e.m_bMirrored)
            info.nFlags |= RADEVAD_OBJ_MIRRORED;
        // The frame W x H turned by the angle about its first corner.
        const QdRect& rc = e.m_rcPlace;
        // Width and height keep their sign, so at angle 0 a frame stored with x2 below x1 runs to
        // the left of its first corner.
        const double w = rc.x2 - rc.x1;
        const double h = rc.y2 - rc.y1;
        double c = 1.0;
        double s = 0.0;
        QdCosSinDeg(e.m_dAngle, c, s);  // exact at multiples of 90 degrees
        const QdPoint first(rc.x1, rc.y1);
        // The corners go round the frame in order. A frame from (0, 0) to (4, 2) at 90 degrees has
        // c = 0 and s = 1 and gives (0, 0), (0, 4), (-2, 4), (-2, 0).
        Point(first);
        Point(first + QdPoint(w * c, w * s));
        Point(first + QdPoint(w * c - h * s, w * s + h * c));
        Point(first + QdPoint(-h * s, h * c));
        info.dAngle = e.m_dAngle;
        gbkText = e.m_strFileName;
    }
    // A dimension: its defining points (those its type uses, then where its line passes), its
    // measurement in dValue, the linear kind's direction in dAngle, the text as shown.
    void operator()(const QdDimension& e)
    {
        info.nKind = RADEVAD_OBJ_DIMENSION;
        Point(e.m_pt1);
        Point(e.m_pt2);
        // kQdDimAngular gives five points in all, kQdDimAngular3 four and the other types three.
        // The line's point comes last, so it is found at nPoints - 1, not at a fixed index.
        if (e.m_nDimType == kQdDimAngular || e.m_nDimType == kQdDimAngular3)
            Point(e.m_pt3);
        if (e.m_nDimType == kQdDimAngular)
            Point(e.m_pt4);
        Point(e.m_ptLine);
        info.nValue = e.m_nDimType;
        e.Measure(info.dValue);
        info.dAngle = e.m_dAngle;
        info.dHeight = e.m_style.m_dTextHeight;
        gbkText = e.GetShownText();
    }
    void operator()(const QdBlockRef& e)
    {
        info.nKind = RADEVAD_OBJ_BLOCKREF;
        Point(e.GetInsertPoint());
        info.dScaleX = e.GetScale_x();
        info.dScaleY = e.GetScale_y();
        info.dRotation = e.GetRotation();
        // Without a database or a matching definition the block name stays empty; that alone is
        // not treated as a failure.
        if (const QdBlockDef* def = db ? db->FindBlockDef(e.GetBlockDefID()) : nullptr)
            gbkBlock = def->GetName();
    }
    void operator()(const QdHatch& e)
    {
        info.nKind = RADEVAD_OBJ_HATCH;
        if (e.m_nSolid)
            info.nFlags |= RADEVAD_OBJ_SOLID;
        Point(e.GetBasePoint());
        std::vector<QdHatchLoop> loops;
        e.GetLoops(loops);
        info.nValue = static_cast<std::int32_t>(loops.size());
        const QdRect box = e.GetRect();
        // The tolerance follows the larger side of the extents, so it suits small and large
        // hatches alike: a box of 200 by 50 gives 2e-5.
        info.dValue = QdHatchArea(QdHatchPolygons(loops, 1e-7 * std::max(box.Width(), box.Height())));
        info.dScaleX = e.m_dPatternScale;
        info.dAngle = e.m_dPatternAngle;
        gbkText = e.m_strPattern;
    }
    // The first points of a list, as many as aPoints holds.
    template <class List, class ToPoint>
    void Points(const List& list, ToPoint to)
    {
        // Points beyond the limit are left out without a failure. A polyline's nValue holds its
        // full vertex count, so a reader can see the cut by comparing it with nPoints.
        for (std::size_t i = 0; i < list.size() && info.nPoints < RADEVAD_OBJ_MAXPOINTS; ++i)
            Point(to(list[i]));
    }
    void operator()(const QdPolyline& e)
    {
        info.nKind = RADEVAD_OBJ_POLYLINE;
        if (e.IsClosed())
            info.nFlags |= RADEVAD_OBJ_CLOSED;
        Curve(e);
        Points(e.m_vertices, [](const QdPolyVertex& v) { return QdPoint(v.x, v.y); });
        info.nValue = static_cast<std::int32_t>(std::min<std::size_t>(e.m_vertices.size(), INT32_MAX));
        // The constant width is given only when no widths are stored per vertex; otherwise dValue
        // is 0.
        info.dValue = e.m_widths.empty() ? e.m_dConstWidth : 0.0;
    }
    void operator()(const QdEllipse& e)
    {
        info.nKind = RADEVAD_OBJ_ELLIPSE;
        if (e.IsFull())
            info.nFlags |= RADEVAD_OBJ_FULLCIRCLE;
        Curve(e);
        Point(e.m_ptCenter);
        // m_ptMajor is an offset from the centre, so the sum is the end of the major axis. Centre
        // (10, 5) with offset (3, 4) gives the point (13, 9), a dRadius of 5 and a dAngle of about
        // 53.13.
        Point(e.m_ptCenter + e.m_ptMajor);
        info.dRadius = std::hypot(e.m_ptMajor.x, e.m_ptMajor.y);
        info.dAngle = std::atan2(e.m_ptMajor.y, e.m_ptMajor.x) * 180.0 / kQdPi;
        info.dScaleX = e.m_dRatio;
        // The parameters are stored in radians and given in degrees, the reverse of what
        // DrawEllipse does: pi / 2 becomes 90.
        info.dStartAngle = e.m_dStartParam * 180.0 / kQdPi;
        info.dEndAngle = e.m_dEndParam * 180.0 / kQdPi;
    }
    void operator()(const QdSpline& e)
    {
        info.nKind = RADEVAD_OBJ_SPLINE;
        if (e.m_nFlags & 1)
            info.nFlags |= RADEVAD_OBJ_CLOSED;
        Curve(e);
        // Fit points are given only when there are no control points. nValue counts control
        // points, so a 0 there tells the reader that aPoints holds fit points.
        const std::vector<QdPoint>& shown = e.m_ctrl.empty() ? e.m_fit : e.m_ctrl;
        Points(shown, [](const QdPoint& p) { return p; });
        info.nValue = static_cast<std::int32_t>(std::min<std::size_t>(e.m_ctrl.size(), INT32_MAX));
        info.dValue = e.m_nDegree;
    }
};

}  // namespace

// Gathers everything in a local record and hands it over in one move at the end. It returns 1 with
// info replaced as a whole, or 0 from an earlier exit with info as it was.
int GetObjInfo(std::int32_t id, tagObjInfo& info)
{
    CQdDataManager* attached = RadDb();
    if (!attached) {
        radevad_detail::FailNoDb("GetObjInfo");
        return 0;
    }
    const QdObject* obj = FindEntity(id);
    if (!obj) {
        radevad_detail::FailUnknownId("GetObjInfo", id);
        return 0;
    }
    // Layer and block IDs are looked up in the database that holds the entity, which need not be
    // the attached one.
    const CQdDataManager* db = HomeDb(obj, attached);
    try {
        tagObjInfo read;
        read.nColor = obj->GetColor();
        read.nWidth = obj->GetWidth();
        read.bHidden = obj->GetVisual() == 0 ? 1 : 0;
        read.nLayerID = obj->GetLayerID();
        KindReader reader{read, db, CString(), CString()};
        // The visitor writes into read through its reference and leaves the GBK texts in reader
        // for the conversion below.
        QdVisit(*obj, reader);
        const QdLayer* layer = db->FindLayer(read.nLayerID);
        const CString gbkLayer = layer ? layer->GetName() : CString();
        // The three texts are converted in turn, and the first one refused ends the call before
        // info is touched.
        if (!RadTextOut(gbkLayer, read.strLayer, "GetObjInfo: the layer name") ||
            !RadTextOut(reader.gbkText, read.strText, "GetObjInfo: the text") ||
            !RadTextOut(reader.gbkBlock, read.strBlock, "GetObjInfo: the block name"))
            return 0;
        info = std::move(read);
    } catch (...) {
        radevad_detail::FailFromException("GetObjInfo");
        return 0;
    }
    return 1;
}
