// The geometry step of each entity kind: what a creating function writes on its entity after the
// shared attributes, from points already moved by the current origin. Each step uses the host
// entity alone (and, for texts, the database's word styles), so it can be run on an entity of
// any origin.
#ifndef RADEVAD_ENTITIES_GEOMETRY_H
#define RADEVAD_ENTITIES_GEOMETRY_H

#include <cmath>

#include "host/qdhost.h"

namespace radevad_entities {

// A full circle is asked for only by the pair (0, 360) degrees, each within this tolerance
// (compared strictly); every other pair, (90, 450) or (-180, 180) too, is an arc.
constexpr double kFullCircleTolerance = 0.00001;
// The character width of a text is this fraction of its height.
constexpr double kTextWidthFactor = 0.4;
// The word style that texts take when the database has it.
constexpr const char kPreferredWordStyle[] = "WS_HAC";

inline bool IsFullCircleRequest(double startAngle, double endAngle)
{
    return std::fabs(startAngle) < kFullCircleTolerance &&
           std::fabs(endAngle - 360.0) < kFullCircleTolerance;
}

inline void SetLineGeometry(QdLine& line, const QdPoint& start, const QdPoint& end)
{
    line.m_ptStart = start;
    line.m_ptEnd = end;
}

// A line on a frozen layer: marked in its curve status word, the other bits kept.
inline void MarkFrozenLine(QdLine& line)
{
    line.m_nCurveStatus |= QD_CURVE_FROZEN_LINE;
}

inline void SetPointPosition(CQdPointE& point, const QdPoint& at)
{
    point.m_x = at.x;
    point.m_y = at.y;
}

// A point entity with its members: first integer 0, then the caller's integer and real.
inline void SetPointGeometry(CQdPointE& point, const QdPoint& at, int nValue, double dValue)
{
    SetPointPosition(point, at);
    point.m_nType = 0;
    point.m_nValue = nValue;
    point.m_dValue = dValue;
}

// A temporary point: bit QD_FLAG_TEMPORARY added to its flag word, every other bit kept. Its
// integer and real members keep the host's defaults.
inline void MarkTemporaryPoint(CQdPointE& point)
{
    point.SetFlag(point.GetFlag() | QD_FLAG_TEMPORARY);
}

// Centre, radius and angles unchanged (not normalised, not validated), curve message 0, and the
// full-circle flag for the pair (0, 360) only; an arc keeps the host's default flag.
inline void SetCircleGeometry(QdCircle& circle, const QdPoint& centre, double radius,
                              double startAngle, double endAngle)
{
    circle.SetCenter(centre.x, centre.y);
    circle.SetRadius(radius);
    circle.SetBAngle(startAngle);
    circle.SetEAngle(endAngle);
    circle.SetMessage(0);
    if (IsFullCircleRequest(startAngle, endAngle))
        circle.SetFullCircle(1);
}

// The word style of a text the library draws: "WS_HAC" when db has it, else db's current style
// (0 when none).
inline int TextStyleId(CQdDataManager& db)
{
    CWordStyle style;
    if (db.GetWordStyle(CString(kPreferredWordStyle), style))
        return static_cast<int>(style.GetID());
    return static_cast<int>(db.GetCurWSID());
}

// Height, character width (kTextWidthFactor of the height, whatever the word style says),
// angle, text (a null text is empty), base point, and the word style: "WS_HAC" when db has it,
// else db's current style (0 when none).
inline void SetTextGeometry(QdSText& text, CQdDataManager& db, const QdPoint& base,
                            const char* str, double height, double angle)
{
    text.SetHeight(height);
    text.SetWidth(height * kTextWidthFactor);
    text.SetAngle(angle);
    text.SetText(CString(str));
    text.SetBasePoint(base);
    text.SetWSID(TextStyleId(db));
}

// Insertion point, height, wrapping width, attachment, angle, the text (null: empty) with its
// inline codes, and the word style as a single-line text's.
inline void SetMTextGeometry(QdMText& text, CQdDataManager& db, const QdPoint& insert, const char* str,
                             double height, double width, int attachment, double angle)
{
    text.m_ptInsert = insert;
    text.m_dHeight = height;
    text.m_dWidth = width;
    text.m_nAttach = attachment;
    text.m_dAngle = angle;
    text.m_strText = CString(str);
    text.m_nWSID = TextStyleId(db);
}

// Second colour (the leader's colour, or colour2 when it is not -1), the first and second
// point members at start, the end point member at end, and the text (null: empty) as text
// line 0 and as the text member. The further point members stay as the host built them. A
// leader that comes without any text line gets one, so the text is never lost; otherwise the
// lines are not resized.
inline void SetLeaderGeometry(QdLeader& leader, const QdPoint& start, const QdPoint& end,
                              const char* str, int colour2)
{
    leader.m_nColor2 = leader.GetColor();
    if (colour2 != -1)
        leader.m_nColor2 = colour2;
    leader.m_ptFirst = start;
    leader.m_ptSecond = start;
    leader.m_ptEnd = end;
    const CString text(str);
    if (leader.m_arrText.GetSize() == 0)
        leader.m_arrText.Add(text);
    else
        leader.m_arrText.SetAt(0, text);
    leader.m_strText = text;
}

// Loads the picture of fileName (null: empty) into image and places it: first corner at
// corner, one drawing unit per pixel, the placement rectangle normalised. The 8-byte member
// after the rectangle is cleared first. False when the host cannot load the file; the image is
// then incomplete and must not be used.
inline bool SetImageGeometry(CQdImage& image, const QdPoint& corner, const char* fileName)
{
    image.m_nReserved = 0;
    image.m_strFileName = CString(fileName);
    if (!image.LoadImageByFile(CString(image.m_strFileName)))
        return false;
    const QdPoint opposite(corner.x + static_cast<double>(image.GetWidth()),
                      corner.y + static_cast<double>(image.GetHeight()));
    QdRect place;
    place.SetRect(corner, opposite);
    place.NormalizeRect();
    image.m_rcPlace = place;
    return true;
}

}  // namespace radevad_entities

#endif
