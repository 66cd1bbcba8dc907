// Host entity kinds: lines, circles and arcs, single-line texts, point entities, leaders,
// images and block references.
//
// Conventions of every kind: angles in degrees, counter-clockwise; GetRect gives the exact,
// normalised extents of what the entity shows; Transform applies an affine map so that the
// entity keeps a meaning a CAD user recognises (each class says how).
#ifndef RADEVAD_HOST_QDENTITIES_H
#define RADEVAD_HOST_QDENTITIES_H

#include <memory>
#include <vector>

#include "host/qdobject.h"

// A straight line from m_ptStart to m_ptEnd. Base point: the start.
class QdLine : public QdCurve {
    QD_DECLARE_CLASS(QdLine)
public:
    QdObject* Clone() const override { return new QdLine(*this); }
    QdRect GetRect() const override;
    QdPoint GetBasePoint() const override { return m_ptStart; }
    void Transform(const QdAffine& m) override;

    QdPoint m_ptStart;
    QdPoint m_ptEnd;
};

// A circle, or an arc from the start angle counter-clockwise to the end angle (degrees, not
// normalised). With the full-circle flag set the whole circle is drawn whatever the angles.
// Base point: the centre. Under a map that mirrors, an arc keeps its curve: its angles are
// reflected and swapped. Under a non-uniform map the extents are those of the mapped curve.
class QdCircle : public QdCurve {
    QD_DECLARE_CLASS(QdCircle)
public:
    QdObject* Clone() const override { return new QdCircle(*this); }
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override { return m_ptCenter; }
    void Transform(const QdAffine& m) override;

    void SetCenter(double x, double y);
    QdPoint GetCenter() const { return m_ptCenter; }
    void SetRadius(double r);
    double GetRadius() const { return m_dRadius; }
    void SetBAngle(double degrees);
    double GetBAngle() const { return m_dBAngle; }
    void SetEAngle(double degrees);
    double GetEAngle() const { return m_dEAngle; }
    void SetFullCircle(int full);
    int IsFullCircle() const { return m_nFullCircle; }
    // True when the entity draws the whole circle: the flag is set or the sweep covers 360
    // degrees or more.
    bool DrawsFullCircle() const;

    QdPoint m_ptCenter;
    double m_dRadius = 0.0;
    double m_dBAngle = 0.0;
    double m_dEAngle = 360.0;
    int m_nFullCircle = 0;
};

// A single-line text. Its box starts at the base point, runs along the angle for the text's
// advance and is the height tall: an ASCII byte advances by the character width, a GBK
// double-byte character by twice the character width (one wide character). Extents are those of
// the rotated box. Base point: the base point. A map moves the base point, scales height and
// character width by the map's scale (the square root of the determinant's magnitude), turns the
// angle with the map, and keeps a mirrored text readable (reflected position, text not reversed).
class QdSText : public QdObject {
    QD_DECLARE_CLASS(QdSText)
public:
    QdObject* Clone() const override { return new QdSText(*this); }
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override { return m_ptBase; }
    void Transform(const QdAffine& m) override;

    void SetHeight(double h);
    double GetHeight() const { return m_dHeight; }
    // Character width (of a single-byte character).
    void SetWidth(double w);
    double GetCharWidth() const { return m_dCharWidth; }
    void SetAngle(double degrees);
    double GetAngle() const { return m_dAngle; }
    void SetText(const CString& text);
    const CString& GetText() const { return m_strText; }
    void SetBasePoint(const QdPoint& p);
    void SetWSID(int id);
    int GetWSID() const { return m_nWSID; }
    // Width of the text's box: the advance of all its characters.
    double GetAdvance() const;

    // SetWidth(double) above hides the line width setter; the line width of a text is reached
    // as QdObject::SetWidth.

    double m_dHeight = 2.5;
    double m_dCharWidth = 2.5;
    double m_dAngle = 0.0;
    CString m_strText;
    QdPoint m_ptBase;
    int m_nWSID = 0;
};

// A point entity at (m_x, m_y) with two ints and a real whose meaning is the caller's. Its
// extents are the point itself. Base point: the position.
class CQdPointE : public QdObject {
    QD_DECLARE_CLASS(CQdPointE)
public:
    QdObject* Clone() const override { return new CQdPointE(*this); }
    QdRect GetRect() const override { return QdRect(m_x, m_y, m_x, m_y); }
    QdPoint GetBasePoint() const override { return QdPoint(m_x, m_y); }
    void Transform(const QdAffine& m) override;

    double m_x = 0.0;
    double m_y = 0.0;
    int m_nType = 0;
    int m_nValue = 0;
    double m_dValue = 0.0;
};

// A symbol: a polyline through its point members carrying text lines, drawn in two colours (the
// line in the entity colour, the text in m_nColor2). The path runs m_ptFirst, m_ptSecond, the
// first m_nExtraPts of m_ptExtra, m_ptEnd; the text lines stand at the end point, m_dTextHeight
// tall, one below the other. Base point: the first point.
class QdSymbl : public QdObject {
    QD_DECLARE_CLASS(QdSymbl)
public:
    QdSymbl();
    QdObject* Clone() const override { return new QdSymbl(*this); }
    QdRect GetRect() const override;
    QdPoint GetBasePoint() const override { return m_ptFirst; }
    void Transform(const QdAffine& m) override;

    int m_nColor2 = QD_COLOR_DEFAULT;
    QdPoint m_ptFirst;
    QdPoint m_ptSecond;
    QdPoint m_ptExtra[2];
    int m_nExtraPts = 0;
    QdPoint m_ptEnd;
    double m_dTextHeight = 2.5;
    CStringArray m_arrText;  // one empty line after construction
    CString m_strText;
};

// A leader: a symbol that points from its first point to its end point and labels it.
class QdLeader : public QdSymbl {
    QD_DECLARE_CLASS(QdLeader)
public:
    QdObject* Clone() const override { return new QdLeader(*this); }
};

// A picture placed in the rectangle m_rcPlace. One pixel spans one drawing unit when placed
// by DrawImage. Extents: the placement rectangle (normalised). Base point: the first corner. A
// map moves and scales the rectangle (extents of the mapped corners); rotation is kept in
// m_dAngle (degrees, about the first corner), mirroring in m_bMirrored.
class CQdImage : public QdObject {
    QD_DECLARE_CLASS(CQdImage)
public:
    CQdImage() = default;
    QdObject* Clone() const override { return new CQdImage(*this); }
    QdRect GetRect() const override;
    QdPoint GetBasePoint() const override { return QdPoint(m_rcPlace.x1, m_rcPlace.y1); }
    void Transform(const QdAffine& m) override;

    // Loads the picture file at path (PNG, JPEG or BMP; a relative path is taken from the
    // working folder). Non-zero on success. On failure (missing, unreadable, truncated, not a
    // picture, or more than kMaxPixels pixels) it returns 0 and the entity keeps no picture.
    BOOL LoadImageByFile(CString path);
    unsigned long GetWidth() const { return m_nPixWidth; }
    unsigned long GetHeight() const { return m_nPixHeight; }
    // RGBA pixels, row 0 at the top, or null when no picture is loaded (shared between copies).
    const std::uint8_t* GetPixels() const { return m_pixels ? m_pixels->data() : nullptr; }

    static constexpr unsigned long kMaxPixels = 1UL << 26;  // 64 Mi pixels

    CString m_strFileName;
    QdRect m_rcPlace;
    std::uint64_t m_nReserved = 0;  // the 8-byte member after the placement rectangle
    double m_dAngle = 0.0;
    int m_bMirrored = 0;
    unsigned long m_nPixWidth = 0;
    unsigned long m_nPixHeight = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> m_pixels;
};

// A reference to a block definition of its database, placed by insertion point, scale factors
// and rotation: world = insertion + rotation(scale(p - base)), base being the definition's base
// point. A reference to a missing definition shows nothing and has the extents of its insertion
// point. It caches its extents; SetObjectBuf refreshes what it caches of its definition.
class QdBlockRef : public QdObject {
    QD_DECLARE_CLASS(QdBlockRef)
public:
    QdObject* Clone() const override { return new QdBlockRef(*this); }
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override { return m_ptInsert; }
    void Transform(const QdAffine& m) override;

    void SetInsertPoint(const QdPoint& p);
    QdPoint GetInsertPoint() const { return m_ptInsert; }
    void SetBlockDefID(unsigned long id);
    unsigned long GetBlockDefID() const { return m_nBlockDefID; }
    void SetScale_x(double sx);
    void SetScale_y(double sy);
    double GetScale_x() const { return m_dScaleX; }
    double GetScale_y() const { return m_dScaleY; }
    void SetRotation(double degrees);
    double GetRotation() const { return m_dRotation; }
    // The map from definition coordinates to drawing coordinates, given the definition's base.
    QdAffine GetPlacement(const QdPoint& base) const;
    // Refreshes what the reference caches of its definition (its extents); owner is the
    // reference itself, mode is reserved (0).
    void SetObjectBuf(QdObject* owner, int mode);

    QdPoint m_ptInsert;
    unsigned long m_nBlockDefID = 0;
    double m_dScaleX = 1.0;
    double m_dScaleY = 1.0;
    double m_dRotation = 0.0;

private:
    mutable bool m_bCacheValid = false;
    mutable QdRect m_rcCache;
};

#endif
