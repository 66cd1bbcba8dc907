// Host geometry: points, rectangles, affine maps and the line-crossing routine.
#ifndef RADEVAD_HOST_QDGEOM_H
#define RADEVAD_HOST_QDGEOM_H

// A point or vector of the drawing, in drawing units.
struct QdPoint {
    double x = 0.0;
    double y = 0.0;

    QdPoint() = default;
    QdPoint(double px, double py) : x(px), y(py) {}

    bool operator==(const QdPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const QdPoint& o) const { return !(*this == o); }
    QdPoint operator+(const QdPoint& o) const { return QdPoint(x + o.x, y + o.y); }
    QdPoint operator-(const QdPoint& o) const { return QdPoint(x - o.x, y - o.y); }
    QdPoint operator*(double f) const { return QdPoint(x * f, y * f); }
};

// A rectangle given by two corners, x and y of the first, then x and y of the second. It is
// normalised when the first corner holds the smaller x and the smaller y.
struct QdRect {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;

    QdRect() = default;
    QdRect(double ax, double ay, double bx, double by) : x1(ax), y1(ay), x2(bx), y2(by) {}
    QdRect(const QdPoint& a, const QdPoint& b) : x1(a.x), y1(a.y), x2(b.x), y2(b.y) {}
    // Copies the rectangle that p points to; a null p gives the empty rectangle at (0, 0).
    explicit QdRect(const QdRect* p) { if (p) *this = *p; }

    void SetRect(const QdPoint& a, const QdPoint& b) { x1 = a.x; y1 = a.y; x2 = b.x; y2 = b.y; }
    void SetRect(double ax, double ay, double bx, double by) { x1 = ax; y1 = ay; x2 = bx; y2 = by; }
    // Orders each pair so that the first corner holds the smaller x and the smaller y.
    void NormalizeRect();
    double Width() const { return x2 - x1; }
    double Height() const { return y2 - y1; }
    QdPoint TopLeft() const { return QdPoint(x1, y1); }
    QdPoint BottomRight() const { return QdPoint(x2, y2); }
    // Grows this normalised rectangle to hold p (inline: extents call it for every point).
    void Include(const QdPoint& p)
    {
        x1 = p.x < x1 ? p.x : x1;
        y1 = p.y < y1 ? p.y : y1;
        x2 = x2 < p.x ? p.x : x2;
        y2 = y2 < p.y ? p.y : y2;
    }
    // Grows this normalised rectangle to hold the normalised rectangle r.
    void Include(const QdRect& r)
    {
        x1 = r.x1 < x1 ? r.x1 : x1;
        y1 = r.y1 < y1 ? r.y1 : y1;
        x2 = x2 < r.x2 ? r.x2 : x2;
        y2 = y2 < r.y2 ? r.y2 : y2;
    }
    bool operator==(const QdRect& o) const
    {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    }
    bool operator!=(const QdRect& o) const { return !(*this == o); }
};

// Extents grown point by point: empty (any false, Get the rectangle at (0, 0)) until the first
// point, then the normalised rectangle of every point and rectangle added.
struct QdExtents {
    bool any = false;
    QdRect r;

    void Add(const QdPoint& p)
    {
        if (!any) {
            r = QdRect(p, p);
            any = true;
        } else {
            r.Include(p);
        }
    }
    // Adds a normalised rectangle.
    void Add(const QdRect& q)
    {
        Add(QdPoint(q.x1, q.y1));
        Add(QdPoint(q.x2, q.y2));
    }
    QdRect Get() const { return any ? r : QdRect(); }
};

// The affine map p -> (a*x + c*y + e, b*x + d*y + f). Used for block references (insertion,
// scale, rotation) and for the transforms of the entities.
struct QdAffine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static QdAffine Identity() { return QdAffine(); }
    static QdAffine Translate(double dx, double dy);
    static QdAffine Scale(double sx, double sy);
    // Rotation by angle degrees, counter-clockwise, about the origin.
    static QdAffine Rotate(double degrees);
    // Reflection in the axis through p at angle degrees.
    static QdAffine Mirror(const QdPoint& p, double degrees);
    // The map that applies this first, then next: next(this(p)).
    QdAffine Then(const QdAffine& next) const;
    QdPoint Apply(const QdPoint& p) const { return QdPoint(a * p.x + c * p.y + e, b * p.x + d * p.y + f); }
    // The linear part applied to a vector (no translation).
    QdPoint ApplyVector(const QdPoint& v) const { return QdPoint(a * v.x + c * v.y, b * v.x + d * v.y); }
    double Determinant() const { return a * d - b * c; }
};

// Cosine and sine of an angle in degrees; multiples of 90 degrees give exact values, so that
// axis-parallel geometry keeps whole coordinates.
void QdCosSinDeg(double degrees, double& c, double& s);
// An angle in degrees reduced into [0, 360).
double QdNorm360(double degrees);

// The similarity nearest to a map's linear part: scale sqrt(|det|), the rotation angle of its
// polar decomposition (degrees), and whether it mirrors. A mirroring map is s * R(t) * D with
// D the reflection in the x axis.
struct QdSimilarity {
    double scale;
    double angle;
    bool mirrors;
};
QdSimilarity QdSimilarityOf(const QdAffine& m);

// Crossings of the line through (x1, y1), (x2, y2) with the line through (x3, y3), (x4, y4).
// With nMode 1 (or any value other than 0) both lines are taken as infinite lines; with nMode 0
// only the segments between the given points count, end points included. At most one crossing
// is written to xs[0], ys[0]. Returns the number of crossings: 1, or 0 when the lines are
// parallel within dTol (relative to the lengths of the two direction vectors) or, with nMode 0,
// when the crossing lies outside a segment. Degenerate lines (two equal points) and coordinates
// that are not finite have no crossing. nFlag1 and nFlag2 are reserved and ignored; xs or ys may
// be null when only the count is wanted.
int sec_i_LL(double& x1, double& y1, double& x2, double& y2, double& x3, double& y3, double& x4,
             double& y4, double* xs, double* ys, int& nMode, unsigned int nFlag1, unsigned int nFlag2,
             double dTol);

#endif
