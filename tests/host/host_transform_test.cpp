// Host entity transforms: for every kind and many random MoveTo, Rotate, Mirror and Zoom
// sequences, the entity shows the transformed shape and its extents are that shape's; and the
// rules each kind follows to keep its meaning (arcs keep their curve, texts stay readable,
// references and images record rotation and mirroring).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "host/qddatabase.h"
#include "host/qdentities.h"
#include "host/qdkind.h"
#include "host_shapes.h"
#include "support/gbk.h"

using namespace shapes;

namespace {

// Reduces an angle to one turn counted from 0. fmod keeps the sign of its argument, so -90 stays
// -90 and becomes 270 by the added turn, while 450 gives 90. Checks go through it where angles
// that differ by whole turns mean the same direction.
double Angle360(double deg)
{
    double r = std::fmod(deg, 360.0);
    return r < 0 ? r + 360.0 : r;
}

// Difference of two angles in degrees, in [0, 180].
double AngleGap(double a, double b)
{
    const double d = Angle360(a - b);
    // The shorter way round is taken: for 1 and 359 the reduced difference is 2, for 359 and 1 it
    // is 358, and both give 2.
    return std::min(d, 360.0 - d);
}

::testing::AssertionResult MapNear(const Map& got, const Map& want, double tol)
{
    const double g[6] = {got.a, got.b, got.c, got.d, got.e, got.f};
    const double w[6] = {want.a, want.b, want.c, want.d, want.e, want.f};
    // The tolerance is absolute and the same for all six coefficients, so callers scale it by the
    // size of the coordinates. The first coefficient outside it ends the comparison and is the one
    // reported.
    for (int i = 0; i < 6; ++i)
        if (std::fabs(g[i] - w[i]) > tol)
            return ::testing::AssertionFailure() << "coefficient " << i << ": " << g[i] << " vs " << w[i];
    return ::testing::AssertionSuccess();
}

// Copies letter by letter, which relies on both types giving a to f the same roles. If one of them
// changed its layout, the image check of the property test would compare unrelated coefficients.
Map FromAffine(const QdAffine& m)
{
    Map r;
    r.a = m.a; r.b = m.b; r.c = m.c; r.d = m.d; r.e = m.e; r.f = m.f;
    return r;
}

// A database with definition "A" (a line and an arc, base (2, 1)) and "B" (a point and a
// reference to A), for the references of the property test.
struct Drawing {
    // The references made by MakeEntity are given a pointer to this database, so a Drawing has to
    // outlive them; the property test declares it before any entity.
    CQdDataManager db;
    std::uint32_t a = 0, b = 0;

    Drawing()
    {
        QdBlockDef defA;
        defA.SetBasePt(QdPoint(2, 1));
        auto* line = new QdLine;
        line->m_ptStart = QdPoint(-3, 0);
        line->m_ptEnd = QdPoint(7, 4);
        // Mode 0 hands the heap object over to the definition, which deletes it later, so there is
        // no delete here.
        defA.AddObject(line, 0);
        auto* arc = new QdCircle;
        arc->m_ptCenter = QdPoint(1, 1);
        arc->m_dRadius = 4;
        // The end angle lies below the begin angle, so the arc runs counter-clockwise through 0:
        // 180 degrees from 300 to 120.
        arc->m_dBAngle = 300;
        arc->m_dEAngle = 120;
        defA.AddObject(arc, 0);
        // AddBlockDef stores a deep copy, so the local definition may go out of scope. A has to be
        // added first, because the reference inside B needs its ID.
        a = db.AddBlockDef(&defA, 1);
        QdBlockDef defB;
        auto* pt = new CQdPointE;
        pt->m_x = 9;
        pt->m_y = -9;
        defB.AddObject(pt, 0);
        QdBlockRef inner;
        inner.m_nBlockDefID = a;
        inner.m_ptInsert = QdPoint(-5, 5);
        // Unequal scales together with a rotation of 45 make the nested line and arc of A appear
        // sheared once an outer reference with its own unequal scales is applied, which is the
        // hard case for the extents.
        inner.m_dScaleX = 0.5;
        inner.m_dScaleY = 1.5;
        inner.m_dRotation = 45;
        // Mode 1 stores a copy. The reference lives on the stack and must not be taken over.
        defB.AddObject(&inner, 1);
        b = db.AddBlockDef(&defB, 1);
    }
};

// One source of random values for the whole property test. The seed is fixed, so a failing run
// comes back in the next execution of the same build; adding or removing a draw anywhere changes
// all entities made after it.
struct Rng {
    std::mt19937 gen{20240611u};
    double U(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); }
    int I(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
    QdPoint P(double r = 50) { return QdPoint(U(-r, r), U(-r, r)); }
    // Angles: mostly arbitrary, sometimes whole quarter turns.
    double A() { return I(0, 3) == 0 ? 90.0 * I(-4, 4) : U(-400, 400); }
};

// Joins one to five parts, mixing single-byte and double-byte characters, and converts the result
// to GBK, the encoding the texts are stored in. The index range 0 to 5 has to match the six parts.
std::string RandomText(Rng& g)
{
    static const char* parts[] = {"A", "bc", u8"中", u8"图层", "7", " "};
    std::string s;
    const int n = g.I(1, 5);
    for (int i = 0; i < n; ++i)
        s += parts[g.I(0, 5)];
    return Gbk(s);
}

// A random entity of kind. No default: a kind of the table left out here does not build.
std::unique_ptr<QdObject> MakeEntity(QdKind kind, Rng& g, Drawing& d)
{
    switch (kind) {
    case QdKind::Line: {
        auto l = std::make_unique<QdLine>();
        l->m_ptStart = g.P();
        l->m_ptEnd = g.P();
        return l;
    }
    case QdKind::Circle: {
        auto c = std::make_unique<QdCircle>();
        c->m_ptCenter = g.P();
        c->m_dRadius = g.U(1, 20);
        c->m_dBAngle = g.A();
        // One arc in six gets a difference of 360 to 500, a whole turn or more. The others end up
        // to 359 degrees before or after the begin angle, so ends numerically below their begin
        // are common.
        c->m_dEAngle = c->m_dBAngle + (g.I(0, 5) == 0 ? g.U(360, 500) : g.U(-359, 359));
        c->m_nFullCircle = g.I(0, 9) == 0;
        return c;
    }
    case QdKind::Text: {
        auto t = std::make_unique<QdSText>();
        t->m_ptBase = g.P();
        t->m_dHeight = g.U(0.5, 5);
        t->m_dCharWidth = g.U(0.2, 3);
        t->m_dAngle = g.A();
        t->m_strText = CString(RandomText(g));
        // Every justification, by its pair (left on the base line most often).
        static const int kPairs[][2] = {{0, 0}, {0, 0}, {1, 0}, {2, 1}, {0, 2}, {1, 3}, {3, 0}, {4, 0}, {5, 0}};
        // The index range has to follow the length of the pair table, nine entries here. The pairs
        // 3, 4 and 5 appear only with a vertical value of 0, the only one valid for them.
        const auto& pair = kPairs[g.I(0, 8)];
        t->SetAlignment(pair[0], pair[1], g.P());
        return t;
    }
    case QdKind::PointE: {
        auto p = std::make_unique<CQdPointE>();
        const QdPoint q = g.P();
        p->m_x = q.x;
        p->m_y = q.y;
        return p;
    }
    case QdKind::Symbol:
    case QdKind::Leader: {
        // Both kinds share this branch because a leader is handled through the symbol type; only
        // the object created differs.
        std::unique_ptr<QdSymbl> s(kind == QdKind::Symbol ? new QdSymbl : new QdLeader);
        s->m_ptFirst = g.P();
        s->m_ptSecond = g.P();
        s->m_ptExtra[0] = g.P();
        s->m_ptExtra[1] = g.P();
        // Both extra points receive values even when the count is lower, so a point beyond the
        // count that wrongly showed up would lie at a random place and disturb the samples.
        s->m_nExtraPts = g.I(0, 2);
        s->m_ptEnd = g.P();
        s->m_dTextHeight = g.U(0.5, 4);
        s->m_arrText.SetAt(0, CString(RandomText(g)));
        for (int i = g.I(0, 2); i > 0; --i)
            s->m_arrText.Add(CString(RandomText(g)));
        return s;
    }
    case QdKind::Image: {
        auto im = std::make_unique<CQdImage>();
        const QdPoint p = g.P();
        // The second corner is the first plus positive sizes, so the rectangle is never empty or
        // turned inside out.
        im->m_rcPlace = QdRect(p.x, p.y, p.x + g.U(1, 30), p.y + g.U(1, 30));
        im->m_dAngle = g.A();
        im->m_bMirrored = g.I(0, 1);
        return im;
    }
    case QdKind::Dimension: {
        auto dim = std::make_unique<QdDimension>();
        dim->m_nDimType = g.I(0, kQdDimTypeCount - 1);
        dim->m_pt1 = g.P();
        dim->m_pt2 = g.P();
        dim->m_pt3 = g.P();
        dim->m_pt4 = g.P();
        dim->m_ptLine = g.P();
        dim->m_dAngle = g.A();
        dim->m_style.m_dTextHeight = g.U(0.5, 4);
        dim->m_style.m_nArrowKind = g.I(0, 1);
        return dim;
    }
    case QdKind::BlockRef: {
        auto r = std::make_unique<QdBlockRef>();
        // The reference finds its definition through the database, so without this it would have
        // no shape to sample or measure.
        r->SetDatabase(&d.db);
        r->m_nBlockDefID = g.I(0, 1) ? d.a : d.b;
        r->m_ptInsert = g.P();
        // Each scale is negative in one case out of four, independently. That gives references
        // that are mirrored already (one negative) and ones that are turned half way (both
        // negative) before any operation.
        r->m_dScaleX = g.U(0.3, 3) * (g.I(0, 3) == 0 ? -1 : 1);
        r->m_dScaleY = g.U(0.3, 3) * (g.I(0, 3) == 0 ? -1 : 1);
        r->m_dRotation = g.A();
        return r;
    }
    case QdKind::Hatch: {
        // A polyline loop with some bulges and an edge path of every edge type (the
        // transforms need no closed loops), patterned or solid.
        QdHatchLoop poly;
        // A vertex and its bulge are added together, which keeps the two arrays the same length. A
        // bulge is the tangent of a quarter of the arc's angle: 0 is a straight side, and 2 sweeps
        // about 254 degrees.
        for (int i = g.I(3, 6); i > 0; --i) {
            poly.vertices.push_back(g.P());
            poly.bulges.push_back(g.I(0, 2) == 0 ? 0.0 : g.U(-2, 2));
        }
        QdHatchLoop edges;
        edges.flags = 0;
        // Walks the edge types by number, so it relies on the constants from kLine to kEllipse
        // being consecutive. The spline edge follows separately because it needs controls and
        // knots.
        for (int type = QdHatchEdge::kLine; type <= QdHatchEdge::kEllipse; ++type) {
            QdHatchEdge e;
            e.type = type;
            e.p0 = g.P();
            e.p1 = type == QdHatchEdge::kLine ? g.P() : g.P(20);
            e.radius = type == QdHatchEdge::kArc ? g.U(1, 20) : g.U(0.1, 1);
            e.start = g.A();
            // One edge in six has equal start and end angles, the borderline between no sweep and
            // a whole turn.
            e.end = g.I(0, 5) == 0 ? e.start : g.A();
            e.ccw = g.I(0, 1) == 1;
            edges.edges.push_back(e);
        }
        QdHatchEdge spline;  // clamped, uniform inner knots, sometimes rational
        spline.type = QdHatchEdge::kSpline;
        spline.degree = g.I(1, 3);
        const int controls = spline.degree + g.I(1, 4);
        for (int i = 0; i < controls; ++i) {
            spline.controls.push_back(g.P());
            if (g.I(0, 1))
                spline.weights.push_back(g.U(0.5, 2));
        }
        // Weights go with all controls or with none. Each control drew one with even chance, so
        // the list survives only if every draw succeeded: one time in four with two controls, one
        // in 128 with seven.
        if (spline.weights.size() != spline.controls.size())
            spline.weights.clear();
        for (int i = 0; i <= spline.degree; ++i)
            spline.knots.push_back(0);
        // Together with the repeated end values this gives controls + degree + 1 knots. Degree 2
        // with 4 controls yields 0 0 0 1 2 2 2, seven knots; with only degree + 1 controls there
        // is no inner knot.
        for (int i = 1; i < controls - spline.degree; ++i)
            spline.knots.push_back(i);
        for (int i = 0; i <= spline.degree; ++i)
            spline.knots.push_back(controls - spline.degree);
        edges.edges.push_back(spline);
        auto h = std::make_unique<QdHatch>();
        h->SetLoops({poly, edges});
        const std::vector<std::string> names = QdStandardPatternNames();
        std::vector<QdHatchPatternLine> lines;
        QdStandardPattern(names[g.I(0, static_cast<int>(names.size()) - 1)].c_str(), g.U(0.5, 3), g.A(), lines);
        h->SetPatternLines(lines);
        h->m_nSolid = g.I(0, 1);
        return h;
    }
    case QdKind::MText: {
        auto t = std::make_unique<QdMText>();
        t->m_ptInsert = g.P();
        t->m_dHeight = g.U(0.5, 5);
        t->m_dWidth = g.I(0, 1) ? 0.0 : g.U(2, 20);
        t->m_dLineSpacing = g.U(0.8, 2);
        t->m_nAttach = g.I(1, 9);
        t->m_dAngle = g.A();
        std::string s;
        // Half of the pieces are followed by a paragraph break, a quarter by a relative height
        // change that stays in force, and a quarter by a group with its own height that ends at
        // the brace. Line heights therefore differ within one text.
        for (int i = g.I(1, 4); i > 0; --i)
            s += RandomText(g) + (g.I(0, 1) ? "\\P" : g.I(0, 1) ? "\\H1.5x;" : " {\\H3;x} ");
        t->m_strText = CString(s.c_str());
        return t;
    }
    case QdKind::Polyline: {
        auto p = std::make_unique<QdPolyline>();
        const int n = g.I(2, 6);
        for (int i = 0; i < n; ++i) {
            const QdPoint q = g.P();
            // Bulges up to 2.5 give arcs of about 273 degrees, so segments bulge out beyond their
            // end points and the extents cannot be taken from the vertices.
            p->m_vertices.push_back({q.x, q.y, g.I(0, 2) == 0 ? 0.0 : g.U(-2.5, 2.5)});
        }
        p->m_bClosed = g.I(0, 1);
        // The three width cases are none, one constant width, and a start and end width per
        // vertex. In the last, a start width can be 0, giving segments that taper from a point.
        switch (g.I(0, 2)) {
        case 0: break;
        case 1: p->m_dConstWidth = g.U(0.1, 4); break;
        default:
            for (int i = 0; i < n; ++i)
                p->m_widths.push_back({g.I(0, 3) == 0 ? 0.0 : g.U(0.1, 4), g.U(0, 4)});
        }
        return p;
    }
    case QdKind::Ellipse: {
        auto e = std::make_unique<QdEllipse>();
        e->m_ptCenter = g.P();
        e->m_ptMajor = g.P(20);
        e->m_dRatio = g.I(0, 5) == 0 ? 1.0 : g.U(0.05, 1);
        e->m_dStartParam = g.U(-7, 7);
        // One ellipse in five spans exactly a whole turn. Otherwise both parameters are
        // independent, so the end may lie below the start or more than a turn away.
        e->m_dEndParam = g.I(0, 4) == 0 ? e->m_dStartParam + 2 * kPi : g.U(-7, 7);
        return e;
    }
    case QdKind::Spline: {
        auto s = std::make_unique<QdSpline>();
        s->m_nDegree = g.I(1, 4);
        const int n = s->m_nDegree + 1 + g.I(0, 4);
        for (int i = 0; i < n; ++i)
            s->m_ctrl.push_back(g.P());
        if (g.I(0, 1)) {
            s->m_knots = QdNurbsUniformKnots(static_cast<std::size_t>(n), s->m_nDegree);
        } else {
            double k = 0;  // unclamped, some knots repeated
            // A step of 0 repeats the previous knot. The loop makes n + degree + 1 knots, the
            // count a spline of n controls requires.
            for (int i = 0; i < n + s->m_nDegree + 1; ++i)
                s->m_knots.push_back(k += g.I(0, 3) == 0 ? 0.0 : g.U(0.2, 2));
        }
        if (g.I(0, 1))
            for (int i = 0; i < n; ++i)
                s->m_weights.push_back(g.U(0.2, 3));
        // A spline is drawn between the knots at index degree and index n. With degree 1 and 2
        // controls these are the second and third of four knots; if they coincide nothing is left
        // to sample, so uniform knots replace them.
        if (!s->IsDrawable())  // the repeated knots left no parameters to draw
            s->m_knots = QdNurbsUniformKnots(static_cast<std::size_t>(n), s->m_nDegree);
        s->m_fit = {g.P(), g.P()};
        return s;
    }
    }
    // Each case returns, so this is reached only by a value that is not one of the enumerators.
    return nullptr;
}

// Applies one random host operation (or a direct Transform) to e and returns the map it stands
// for.
Map RandomOperation(QdObject& e, Rng& g, std::string& what)
{
    QdPoint p = g.P(30);
    switch (g.I(0, 4)) {
    case 0: {
        // The base point has to be read before the move, since MoveTo changes it and the map is
        // the difference between the two.
        const QdPoint base = e.GetBasePoint();
        e.MoveTo(p);
        what += " MoveTo";
        return Translation(p.x - base.x, p.y - base.y);
    }
    case 1: {
        const double a = g.A();
        e.Rotate(a, p);
        what += " Rotate";
        return Rotation(a, p);
    }
    case 2: {
        const double a = g.A();
        e.Mirror(p, a);
        what += " Mirror";
        return Reflection(p, a);
    }
    case 3: {
        // One factor in three is negative, which is a half turn about p combined with a scaling by
        // the absolute value. Both axes get the same factor, so the map remains a similarity.
        const double f = g.U(0.5, 2) * (g.I(0, 2) == 0 ? -1 : 1);
        e.Zoom(f, p);
        what += " Zoom";
        return Scaling(f, f, p);
    }
    default: {
        // Any similarity at once: a scaled reflection.
        const double k = g.U(0.5, 2);
        // The scaling comes first and the reflection after it. A similarity is needed here, since
        // a circle or an upright text could not show an unequal scaling.
        const Map s = Reflection(p, g.A()).After(Scaling(k, k, g.P(10)));
        e.Transform(s.ToAffine());
        what += " Transform";
        return s;
    }
    }
}

// What a symbol shows after the map m by its rule: every point mapped, the text height scaled,
// the lines horizontal at the mapped end point.
std::unique_ptr<QdSymbl> ExpectedSymbol(const QdSymbl& s, const Map& m)
{
    std::unique_ptr<QdSymbl> x(static_cast<QdSymbl*>(s.Clone()));
    x->m_ptFirst = m(s.m_ptFirst);
    x->m_ptSecond = m(s.m_ptSecond);
    x->m_ptExtra[0] = m(s.m_ptExtra[0]);
    x->m_ptExtra[1] = m(s.m_ptExtra[1]);
    x->m_ptEnd = m(s.m_ptEnd);
    // A similarity of factor k has determinant k squared, negative if it mirrors, so the root of
    // the absolute value is k. A doubling reflection has determinant -4 and doubles the text
    // height.
    x->m_dTextHeight = s.m_dTextHeight * std::sqrt(std::fabs(m.Det()));
    return x;
}

// What a dimension shows after the map m by its rule: its points mapped, the linear kind's
// direction mapped, its style (text and arrow sizes) kept, the picture drawn anew.
std::unique_ptr<QdDimension> ExpectedDimension(const QdDimension& d, const Map& m)
{
    std::unique_ptr<QdDimension> x(static_cast<QdDimension*>(d.Clone()));
    for (QdPoint QdDimension::*p : {&QdDimension::m_pt1, &QdDimension::m_pt2, &QdDimension::m_pt3,
                                    &QdDimension::m_pt4, &QdDimension::m_ptLine})
        (*x).*p = m(d.*p);
    const QdPoint o = m(QdPoint(0, 0));
    // Mapping the origin and the tip of the unit direction and subtracting removes the
    // translation. For 30 degrees mirrored in a vertical axis through the origin, the tip goes to
    // (-0.866, 0.5) and the angle becomes 150.
    const QdPoint u = m(QdPoint(std::cos(Rad(d.m_dAngle)), std::sin(Rad(d.m_dAngle))));
    x->m_dAngle = std::atan2(u.y - o.y, u.x - o.x) * 180 / kPi;
    return x;
}

double Magnitude(const Points& pts)
{
    // Starting at 1 keeps the tolerances above zero for shapes close to the origin.
    double m = 1;
    for (const QdPoint& p : pts)
        m = std::max({m, std::fabs(p.x), std::fabs(p.y)});
    return m;
}

// Compares two independent routes: the entity after its operations, and the samples of an
// untouched clone put through the composed map. Symbols and dimensions keep parts of their picture
// unscaled or unturned, so for them an expected object is built by their own rule and sampled
// instead.
TEST(HostTransform, EveryKindShowsTheTransformedShapeAndItsExtents)
{
    Drawing d;
    Rng g;
    constexpr int kRuns = 60;
    for (int k = 0; k < kQdKindCount; ++k) {
        const QdKind kind = static_cast<QdKind>(k);
        for (int run = 0; run < kRuns; ++run) {
            std::unique_ptr<QdObject> e = MakeEntity(kind, g, d);
            std::unique_ptr<QdObject> before(e->Clone());
            // The clone is sampled later and needs its definition then, so it is given the
            // database explicitly.
            if (kind == QdKind::BlockRef)
                before->SetDatabase(&d.db);
            Map t;
            std::string what = QdKindName(kind);
            // The newest operation is composed after the ones before it. In the reverse order a
            // move followed by a rotation would be expected as a rotation followed by a move.
            for (int i = g.I(1, 4); i > 0; --i)
                t = RandomOperation(*e, g, what).After(t);
            SCOPED_TRACE(what + " run " + std::to_string(run));

            std::unique_ptr<QdObject> expectedObj;
            if (kind == QdKind::Symbol || kind == QdKind::Leader)
                expectedObj = ExpectedSymbol(static_cast<const QdSymbl&>(*before), t);
            if (kind == QdKind::Dimension)
                expectedObj = ExpectedDimension(static_cast<const QdDimension&>(*before), t);
            // Curves need dense samples for their extents; polygons only their corners.
            const bool curved = kind == QdKind::Circle || kind == QdKind::BlockRef || kind == QdKind::Hatch ||
                                kind == QdKind::Polyline || kind == QdKind::Ellipse || kind == QdKind::Spline;
            const int dn = kind == QdKind::Spline ? 40000 : curved ? 4000 : 4;
            const Points dense = expectedObj ? Samples(*expectedObj, dn) : MapAll(t, Samples(*before, dn));
            const double mag = Magnitude(dense);
            const QdRect rect = e->GetRect();
            // Two checks bound the extents from both sides. Samples may hardly stick out at all,
            // but the box may exceed them slightly, because samples can miss the extreme point: on
            // a whole circle of 4000 steps by up to 3.1e-7 of the radius.
            EXPECT_TRUE(Contains(rect, dense, 1e-9 * mag));
            EXPECT_TRUE(RectNear(rect, BoxOf(dense), 1e-6 * Size(BoxOf(dense)) + 1e-9 * mag));

            // The entity shows exactly the transformed shape (sample for sample, up to order; a
            // whole circle may start its samples elsewhere on the curve).
            const int n = 24;
            const Points want = expectedObj ? Samples(*expectedObj, n) : MapAll(t, Samples(*before, n));
            const Points got = Samples(*e, n);
            double tol = 1e-8 * mag;
            // Samples that start elsewhere on a whole circle fall between the expected ones, so
            // one sample step is allowed: with radius 10 and 24 samples about 2.6 units.
            if (auto* c = dynamic_cast<const QdCircle*>(e.get()); c && Sweep(*c) == 360.0)
                tol += 2 * kPi * std::fabs(c->m_dRadius) / n;
            // The distance is taken between the two sets of points, so a reversed direction, as
            // after mirroring, does not count as a difference.
            EXPECT_LT(Hausdorff(got, want), tol);

            if (auto* im = dynamic_cast<const CQdImage*>(e.get())) {
                // The frame looks the same for a picture and its mirror image. Comparing the whole
                // picture maps also shows whether the content is turned or mirrored the right way.
                const Map old = FromAffine(static_cast<const CQdImage&>(*before).GetPictureMap());
                EXPECT_TRUE(MapNear(FromAffine(im->GetPictureMap()), t.After(old), 1e-9 * mag));
            }
            if (auto* r = dynamic_cast<const QdBlockRef*>(e.get())) {
                const QdPoint base = d.db.FindBlockDef(r->m_nBlockDefID)->GetBasePt();
                const Map old = Placement(static_cast<const QdBlockRef&>(*before), base);
                // The placement is compared as well as the samples, so rotation and signs of the
                // scales must combine to the exact map even where the definition's shape would
                // look alike.
                EXPECT_TRUE(MapNear(Placement(*r, base), t.After(old), 1e-9 * mag));
            }
        }
    }
}

TEST(HostTransform, MirroredArcKeepsItsCurve)
{
    // Includes arcs through 0 (350 to 10), one of 340 degrees (100 to 80), a negative begin angle
    // and a sliver of half a degree. Swapping the ends wrongly would turn each into its
    // complement.
    const double arcs[][2] = {{10, 80}, {350, 10}, {100, 80}, {-30, 45}, {200, 200.5}};
    const double axes[] = {0, 90, 33, -120};
    for (const auto& a : arcs) {
        for (double axis : axes) {
            QdCircle c;
            c.SetCenter(3, -1);
            c.SetRadius(5);
            c.SetBAngle(a[0]);
            c.SetEAngle(a[1]);
            QdCircle m(c);
            QdPoint p(1, 2);
            m.Mirror(p, axis);
            const Map r = Reflection(p, axis);
            EXPECT_LT(Hausdorff(Samples(m, 360), MapAll(r, Samples(c, 360))), 1e-9)
                << a[0] << " " << a[1] << " axis " << axis;
            EXPECT_NEAR(Sweep(m), Sweep(c), 1e-9);
        }
    }
    // 10 to 80 mirrored in the y axis is 100 to 170.
    QdCircle c;
    c.SetRadius(1);
    c.SetBAngle(10);
    c.SetEAngle(80);
    QdPoint o(0, 0);
    // A mirror in an axis at angle w sends direction d to 2w - d and reverses the sense, so the
    // ends change places: the new begin is 180 - 80 and the new end 180 - 10.
    c.Mirror(o, 90);
    EXPECT_NEAR(Angle360(c.GetBAngle()), 100, 1e-9);
    EXPECT_NEAR(Angle360(c.GetEAngle()), 170, 1e-9);
    EXPECT_EQ(c.GetRadius(), 1);
}

TEST(HostTransform, MirroredTextStaysReadableInTheMirrorImageOfItsBox)
{
    // "AB": 2 wide, 1 tall, at (2, 0).
    const struct {
        const char* name;
        double angle, axisAngle;
        QdPoint axisPoint;
        double wantAngle;
        // The base point is the lower left corner of the mirrored box, seen along the text. In the
        // first case the box from x = 2 to 4 becomes -4 to -2, so the base is at -4; in the second
        // the box hangs below the axis and the base drops by the height, to y = -1.
        QdPoint wantBase;
    } cases[] = {
        {"axis across the text: still reads left to right", 0, 90, {0, 0}, 0, {-4, 0}},
        {"axis along the text: upright on the other side", 0, 0, {0, 0}, 0, {2, -1}},
        {"slanted text, axis along it", 30, 30, {2, 0}, 30, {2.5, -std::cos(kPi / 6)}},
        {"slanted text, axis across it", 30, 120, {2, 0}, 30, {2 - 2 * std::cos(kPi / 6), -2 * std::sin(kPi / 6)}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QdSText t;
        t.SetText(CString("AB"));
        t.SetBasePoint(QdPoint(2, 0));
        t.SetHeight(1);
        t.SetWidth(1);
        t.SetAngle(k.angle);
        QdSText m(t);
        QdPoint p = k.axisPoint;
        m.Mirror(p, k.axisAngle);
        // Compared as a gap, because rounding may turn an expected 0 into a value just below 360.
        EXPECT_LT(AngleGap(m.GetAngle(), k.wantAngle), 1e-9);
        EXPECT_NEAR(m.m_ptBase.x, k.wantBase.x, 1e-9);
        EXPECT_NEAR(m.m_ptBase.y, k.wantBase.y, 1e-9);
        EXPECT_GE(m.GetAngle(), 0);
        EXPECT_LT(m.GetAngle(), 360);
        // Mirrored again in the same axis, the text is back.
        m.Mirror(p, k.axisAngle);
        EXPECT_LT(AngleGap(m.GetAngle(), k.angle), 1e-9);
        EXPECT_NEAR(m.m_ptBase.x, 2, 1e-9);
        EXPECT_NEAR(m.m_ptBase.y, 0, 1e-9);
    }
}

TEST(HostTransform, ReferenceRecordsMirroringAsNegativeYScale)
{
    CQdDataManager db;
    QdBlockRef r;
    // The database is empty, so the results come from the reference's own fields without any
    // definition.
    r.SetDatabase(&db);
    r.SetInsertPoint(QdPoint(10, 5));
    r.SetRotation(30);
    r.SetScale_x(2);
    r.SetScale_y(3);
    QdPoint o(0, 0);
    r.Mirror(o, 90);
    EXPECT_EQ(r.GetInsertPoint(), QdPoint(-10, 5));
    // The direction of 30 degrees mirrored in the vertical axis is 180 - 30 = 150. The x scale
    // keeps its sign and the y scale takes the minus, which records the mirroring.
    EXPECT_NEAR(r.GetRotation(), 150, 1e-9);
    EXPECT_NEAR(r.GetScale_x(), 2, 1e-12);
    EXPECT_NEAR(r.GetScale_y(), -3, 1e-12);
    r.Zoom(-2, o);  // a half turn and twice the size
    EXPECT_EQ(r.GetInsertPoint(), QdPoint(20, -10));
    EXPECT_NEAR(Angle360(r.GetRotation()), 330, 1e-9);
    EXPECT_NEAR(r.GetScale_x(), 4, 1e-12);
    EXPECT_NEAR(r.GetScale_y(), -6, 1e-12);
}

TEST(HostTransform, ImageMirrorTogglesItsFlagAndFillsTheMirroredFrame)
{
    CQdImage im;
    im.m_rcPlace = QdRect(0, 0, 4, 2);
    QdPoint o(0, 0);
    im.Mirror(o, 90);
    EXPECT_EQ(im.m_bMirrored, 1);
    // The angle remains 0 instead of becoming 180, because the flag alone carries the mirroring in
    // this axis.
    EXPECT_EQ(im.m_dAngle, 0);
    EXPECT_TRUE(RectNear(im.m_rcPlace, QdRect(-4, 0, 0, 2), 1e-12));
    // The picture's left edge now shows at the right: u = 0 lands at x = 0.
    const QdPoint left = im.GetPictureMap().Apply(QdPoint(0, 0));
    EXPECT_NEAR(left.x, 0, 1e-12);
    im.Mirror(o, 90);
    EXPECT_EQ(im.m_bMirrored, 0);
    EXPECT_TRUE(RectNear(im.m_rcPlace, QdRect(0, 0, 4, 2), 1e-12));
}

// Exact comparisons are intended: a move may change nothing but the position. Passing through a
// general transform could reduce -98.7 to 261.3 or trade the negative x scale for a rotation, the
// same shape with other stored values.
TEST(HostTransform, MoveToKeepsAnglesScalesAndSizesExactly)
{
    CQdDataManager db;
    QdCircle c;
    c.SetCenter(1, 1);
    c.SetRadius(3);
    c.SetBAngle(12.345);
    c.SetEAngle(-98.7);
    QdSText t;
    t.SetAngle(17.25);
    t.SetHeight(3.3);
    QdBlockRef r;
    r.SetRotation(-33.3);
    r.SetScale_x(-1.25);
    r.SetScale_y(0.7);
    CQdImage im;
    im.m_rcPlace = QdRect(1, 2, 4.5, 7.25);
    im.m_dAngle = 11.5;
    QdPoint to(100.5, -20.25);
    c.MoveTo(to);
    t.MoveTo(to);
    r.MoveTo(to);
    im.MoveTo(to);
    EXPECT_EQ(c.GetCenter(), to);
    EXPECT_EQ(c.GetBAngle(), 12.345);
    EXPECT_EQ(c.GetEAngle(), -98.7);
    EXPECT_EQ(c.GetRadius(), 3);
    EXPECT_EQ(t.m_ptBase, to);
    EXPECT_EQ(t.GetAngle(), 17.25);
    EXPECT_EQ(t.GetHeight(), 3.3);
    EXPECT_EQ(r.GetInsertPoint(), to);
    EXPECT_EQ(r.GetRotation(), -33.3);
    EXPECT_EQ(r.GetScale_x(), -1.25);
    EXPECT_EQ(r.GetScale_y(), 0.7);
    // The lower left corner lands on the target and the size of 3.5 by 5.25 is kept. These
    // coordinates are exact in binary, so no tolerance is needed.
    EXPECT_EQ(im.m_rcPlace, QdRect(100.5, -20.25, 104, -15));
    EXPECT_EQ(im.m_dAngle, 11.5);
}

TEST(HostTransform, CircleUnderNegativeZoomTurnsHalfWay)
{
    QdCircle c;
    c.SetCenter(1, 0);
    c.SetRadius(2);
    c.SetBAngle(0);
    c.SetEAngle(90);
    QdPoint o(0, 0);
    c.Zoom(-2, o);
    EXPECT_EQ(c.GetCenter(), QdPoint(-2, 0));
    EXPECT_NEAR(c.GetRadius(), 4, 1e-12);
    EXPECT_NEAR(Angle360(c.GetBAngle()), 180, 1e-9);
    EXPECT_NEAR(Angle360(c.GetEAngle()), 270, 1e-9);
    // The quarter from 180 to 270 about (-2, 0) with radius 4 reaches left to -6 and down to -4,
    // and touches the centre's x and y on its other two sides.
    EXPECT_TRUE(RectNear(c.GetRect(), QdRect(-6, -4, -2, 0), 1e-9));
}

}  // namespace
