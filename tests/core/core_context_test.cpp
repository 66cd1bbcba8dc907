// The drawing context (StartDraw, EndDraw: current origin and attributes) and the named points of
// the library's drawing state, through the exported calls.
//
// The anonymous origin is a point with the empty name, so GetOrdPt("") shows it (or the first
// other point with an empty name); where the origin itself matters, a line is drawn and its
// stored end points are read back from the database.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "radevad/radevad.h"
#include "support/gbk.h"

namespace {

// The probe is itself a drawing call: OriginSeenByDrawing adds a line to the database, so a later
// LastLine returns that probe line and not one drawn before it.
class Context : public core_test::FreshContext {
protected:
    // Where a line drawn from (0, 0) lands: the current origin, or (0, 0) without one.
    QdPoint OriginSeenByDrawing()
    {
        // The line starts at (0, 0), so its stored start point equals the origin itself: under
        // StartDraw(3, 4) it is stored at (3, 4).
        const std::int32_t id = DrawLine(0.0, 0.0, 1.0, 0.0, -1, -1, false);
        EXPECT_GT(id, 0);
        // EXPECT_GT does not leave the function, so the list can still be empty here. The far-off
        // point returned then matches no origin these tests expect, and the comparison fails
        // without reading an empty list.
        std::vector<QdObject*> lines = Entities(&QdLine::classQdLine);
        if (lines.empty())
            return QdPoint(1e300, 1e300);
        return static_cast<QdLine*>(lines.back())->m_ptStart;
    }
    // Null when the drawing holds no line, so tests assert on it before the first use. Call it
    // again after each draw, because an earlier result still points to the older line.
    QdLine* LastLine()
    {
        std::vector<QdObject*> lines = Entities(&QdLine::classQdLine);
        return lines.empty() ? nullptr : static_cast<QdLine*>(lines.back());
    }

    // The anonymous point as GetOrdPt("") finds it: 1 and its coordinates, or 0.
    int Anonymous(double& x, double& y) { return GetOrdPt(x, y, ""); }
};

// Compares within a few units in the last place. A failure is reported at the lines below and not
// at the call, so the printed values must identify the case.
void ExpectPoint(const QdPoint& p, double x, double y)
{
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
}

// --- Named points ---------------------------------------------------------------------------

TEST_F(Context, DuplicateNamesAnswerInListOrder)
{
    AddOrdPt(1.0, 1.0, "A");
    // The second add appends a point and does not overwrite the first, which the two deletions
    // below depend on.
    AddOrdPt(2.0, 2.0, "A");
    double x = 0, y = 0;
    ASSERT_EQ(GetOrdPt(x, y, "A"), 1);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
    // Change and delete must both hit the first point. Had the change gone to the second one, the
    // read after the deletion would give (5, 6) instead of (2, 2).
    ASSERT_EQ(ChangeOrdPt(5.0, 6.0, "A"), 1);  // the first one
    ASSERT_EQ(DelOrdPt("A"), 1);
    ASSERT_EQ(GetOrdPt(x, y, "A"), 1);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(y, 2.0);
    ASSERT_EQ(DelOrdPt("A"), 1);
    EXPECT_EQ(GetOrdPt(x, y, "A"), 0);
    EXPECT_EQ(DelOrdPt("A"), 0);
    EXPECT_EQ(ChangeOrdPt(0.0, 0.0, "A"), 0);
}

TEST_F(Context, NamesCompareExactlyAndCaseSensitive)
{
    const std::string gbkUpper = Gbk(u8"点A");
    const std::string gbkLower = Gbk(u8"点a");
    const std::string trail7C = "\x81\x7C" "R";  // a double-byte character whose trail is '|'
    AddOrdPt(1.0, 0.0, "a");
    AddOrdPt(2.0, 0.0, "A");
    AddOrdPt(3.0, 0.0, gbkUpper.c_str());
    AddOrdPt(4.0, 0.0, gbkLower.c_str());
    AddOrdPt(5.0, 0.0, trail7C.c_str());
    AddOrdPt(6.0, 0.0, "A ");
    // The misses include leading parts of stored names, such as the lone lead byte and the
    // double-byte character without its R. Their expected x of -9 is the value preset in the loop,
    // so a failed lookup must also leave x untouched.
    const struct {
        std::string name;
        int found;
        double x;
    } cases[] = {
        {"a", 1, 1.0},        {"A", 1, 2.0},          {gbkUpper, 1, 3.0}, {gbkLower, 1, 4.0},
        {trail7C, 1, 5.0},    {"A ", 1, 6.0},         {" A", 0, -9.0},    {"\x81", 0, -9.0},
        {"\x81\x7C", 0, -9.0}, {Gbk(u8"点"), 0, -9.0}, {"aa", 0, -9.0},    {"", 0, -9.0},
    };
    for (const auto& c : cases) {
        double x = -9.0, y = -9.0;
        EXPECT_EQ(GetOrdPt(x, y, c.name.c_str()), c.found) << core_test::Shown(c.name);
        EXPECT_EQ(x, c.x) << core_test::Shown(c.name);
    }
}

TEST_F(Context, MissingOrNullNameFailsAndLeavesOutputsAlone)
{
    AddOrdPt(1.0, 2.0, "P");
    double x = 7.0, y = 8.0;
    EXPECT_EQ(GetOrdPt(x, y, "Q"), 0);
    EXPECT_EQ(GetOrdPt(x, y, nullptr), 0);
    EXPECT_EQ(x, 7.0);
    EXPECT_EQ(y, 8.0);
    EXPECT_EQ(ChangeOrdPt(0.0, 0.0, nullptr), 0);
    EXPECT_EQ(DelOrdPt(nullptr), 0);
    // A null reference name matches no point, so the relative add fails and must not leave a point
    // R behind.
    EXPECT_EQ(AddOrdPt(1.0, 1.0, "R", nullptr), 0);
    EXPECT_EQ(GetOrdPt(x, y, "R"), 0);
    // P still reads 1, which shows that the change and the deletion with a null name did not fall
    // back to an existing point.
    ASSERT_EQ(GetOrdPt(x, y, "P"), 1);
    EXPECT_EQ(x, 1.0);
}

TEST_F(Context, NullNameAddsAnAnonymousPoint)
{
    // Adding treats null as the empty name, while looking up null finds nothing. The point is
    // therefore reachable through "" alone.
    AddOrdPt(3.0, 4.0, nullptr);
    double x = 0, y = 0;
    ASSERT_EQ(GetOrdPt(x, y, ""), 1);
    EXPECT_EQ(x, 3.0);
    EXPECT_EQ(y, 4.0);
}

TEST_F(Context, RelativePointIsReferencePlusOffsetWithoutTheOrigin)
{
    AddOrdPt(10.0, 20.0, "Ref");
    // An origin far from the points makes a wrong shift visible: Rel must be 10 + 1.5 = 11.5, and
    // with the origin added it would be 111.5.
    StartDraw(100.0, 200.0, nullptr);
    EXPECT_EQ(AddOrdPt(1.5, -2.5, "Rel", "Missing"), 0);
    double x = 0, y = 0;
    EXPECT_EQ(GetOrdPt(x, y, "Rel"), 0);
    EXPECT_EQ(AddOrdPt(1.5, -2.5, "Rel", "Ref"), 1);
    ASSERT_EQ(GetOrdPt(x, y, "Rel"), 1);
    EXPECT_EQ(x, 11.5);
    EXPECT_EQ(y, 17.5);
    // A point added relative to itself refers to the older point of the name.
    EXPECT_EQ(AddOrdPt(1.0, 1.0, "Ref", "Ref"), 1);
    // This removes the older Ref at (10, 20) and uncovers the newer one, stored at 10 + 1 and 20 +
    // 1.
    ASSERT_EQ(DelOrdPt("Ref"), 1);
    ASSERT_EQ(GetOrdPt(x, y, "Ref"), 1);
    EXPECT_EQ(x, 11.0);
    EXPECT_EQ(y, 21.0);
}

TEST_F(Context, PlainAddAndChangeStoreAbsoluteCoordinates)
{
    // If the origin were applied to named points, P would read 103 and 104 after the change.
    StartDraw(100.0, 100.0, nullptr);
    AddOrdPt(1.0, 2.0, "P");
    ASSERT_EQ(ChangeOrdPt(3.0, 4.0, "P"), 1);
    double x = 0, y = 0;
    ASSERT_EQ(GetOrdPt(x, y, "P"), 1);
    EXPECT_EQ(x, 3.0);
    EXPECT_EQ(y, 4.0);
}

TEST_F(Context, ClearAllRemovesEveryPointAndTheOriginButKeepsAttributes)
{
    tagAttrSet attr(3, 2, "L");
    AddOrdPt(1.0, 1.0, "A");
    StartDraw(5.0, 5.0, &attr);
    ClearAllOrdPt();
    double x = 0, y = 0;
    EXPECT_EQ(GetOrdPt(x, y, "A"), 0);
    EXPECT_EQ(Anonymous(x, y), 0);
    // The line drawn by this probe is also the one whose view and style are checked below, so the
    // probe has to come first.
    ExpectPoint(OriginSeenByDrawing(), 0.0, 0.0);
    ASSERT_NE(LastLine(), nullptr);
    EXPECT_EQ(LastLine()->GetView(), 3u);
    EXPECT_EQ(LastLine()->GetStyle(), 2);
}

// --- Drawing context ------------------------------------------------------------------------

TEST_F(Context, StartDrawAtCoordinatesTwiceKeepsOneAnonymousPoint)
{
    StartDraw(1.0, 2.0, nullptr);
    StartDraw(3.0, 4.0, nullptr);
    double x = 0, y = 0;
    ASSERT_EQ(Anonymous(x, y), 1);
    EXPECT_EQ(x, 3.0);
    EXPECT_EQ(y, 4.0);
    ExpectPoint(OriginSeenByDrawing(), 3.0, 4.0);
    // One deletion must be enough. If the second StartDraw had added a point instead of moving the
    // first, another empty name would still be found.
    ASSERT_EQ(DelOrdPt(""), 1);
    EXPECT_EQ(Anonymous(x, y), 0);
    ExpectPoint(OriginSeenByDrawing(), 0.0, 0.0);  // deleting the origin's point clears it
}

TEST_F(Context, EndDrawRemovesTheAnonymousPointOnly)
{
    StartDraw(1.0, 2.0, nullptr);
    AddOrdPt(7.0, 8.0, "Q");
    EndDraw();
    double x = 0, y = 0;
    EXPECT_EQ(Anonymous(x, y), 0);
    ASSERT_EQ(GetOrdPt(x, y, "Q"), 1);
    EXPECT_EQ(x, 7.0);
    EXPECT_EQ(y, 8.0);
    ExpectPoint(OriginSeenByDrawing(), 0.0, 0.0);
}

TEST_F(Context, NamedOriginFollowsItsPointAndStaysWhenCoordinatesTakeOver)
{
    AddOrdPt(10.0, 20.0, "P");
    StartDraw("P", nullptr);
    ExpectPoint(OriginSeenByDrawing(), 10.0, 20.0);
    // The origin refers to the point and is no copy of its coordinates, so changing P moves the
    // origin without another StartDraw.
    ASSERT_EQ(ChangeOrdPt(30.0, 40.0, "P"), 1);
    ExpectPoint(OriginSeenByDrawing(), 30.0, 40.0);

    StartDraw(1.0, 1.0, nullptr);  // a new anonymous origin; P stays unchanged
    ExpectPoint(OriginSeenByDrawing(), 1.0, 1.0);
    EndDraw();
    double x = 0, y = 0;
    ASSERT_EQ(GetOrdPt(x, y, "P"), 1);
    EXPECT_EQ(x, 30.0);
    EXPECT_EQ(y, 40.0);
    EXPECT_EQ(Anonymous(x, y), 0);
}

TEST_F(Context, DeletingTheNamedOriginClearsTheOrigin)
{
    AddOrdPt(10.0, 20.0, "P");
    StartDraw("P", nullptr);
    // The origin must be dropped together with its point, or later drawing would refer to a point
    // that no longer exists.
    ASSERT_EQ(DelOrdPt("P"), 1);
    ExpectPoint(OriginSeenByDrawing(), 0.0, 0.0);
}

TEST_F(Context, StartDrawAtAMissingName)
{
    // Right after EndDraw: no origin.
    StartDraw("Nowhere", nullptr);
    ExpectPoint(OriginSeenByDrawing(), 0.0, 0.0);
    // With an anonymous origin: it is removed and none is left.
    StartDraw(5.0, 5.0, nullptr);
    // The anonymous origin goes before the name is looked up, so a failed lookup leaves no origin
    // at all. A named origin is not removed in that step and survives the failure.
    StartDraw("Nowhere", nullptr);
    double x = 0, y = 0;
    EXPECT_EQ(Anonymous(x, y), 0);
    ExpectPoint(OriginSeenByDrawing(), 0.0, 0.0);
    // With a named origin: it stays the origin.
    AddOrdPt(2.0, 3.0, "P");
    StartDraw("P", nullptr);
    StartDraw("Nowhere", nullptr);
    ExpectPoint(OriginSeenByDrawing(), 2.0, 3.0);
    StartDraw(static_cast<const char*>(nullptr), nullptr);  // a null name matches nothing either
    ExpectPoint(OriginSeenByDrawing(), 2.0, 3.0);
}

TEST_F(Context, StartDrawAtANameRemovesTheAnonymousOrigin)
{
    AddOrdPt(2.0, 3.0, "P");
    StartDraw(5.0, 5.0, nullptr);
    StartDraw("P", nullptr);
    double x = 0, y = 0;
    EXPECT_EQ(Anonymous(x, y), 0);
    ExpectPoint(OriginSeenByDrawing(), 2.0, 3.0);
}

TEST_F(Context, AnEmptyNamedPointChosenAsOriginIsRemovedByEndDraw)
{
    AddOrdPt(4.0, 5.0, "");
    StartDraw("", nullptr);
    ExpectPoint(OriginSeenByDrawing(), 4.0, 5.0);
    // What counts as anonymous is the empty name of the origin's point, not how the point was
    // added. The point from AddOrdPt is moved to (6, 7), and EndDraw then deletes it.
    StartDraw(6.0, 7.0, nullptr);  // reused as the anonymous origin
    double x = 0, y = 0;
    ASSERT_EQ(Anonymous(x, y), 1);
    EXPECT_EQ(x, 6.0);
    EndDraw();
    EXPECT_EQ(Anonymous(x, y), 0);
}

TEST_F(Context, AttributesAreCopiedAtStartDrawAndResetByEndDraw)
{
    QdLayer layer;
    const std::string name = Gbk(u8"前层");
    layer.SetName(name.c_str());
    const unsigned int layerId = db.AddLayer(&layer);
    // An ID above 1 keeps this layer distinct from layer 1, which the checks after EndDraw expect
    // as the default.
    ASSERT_GT(layerId, 1u);

    tagAttrSet attr(4, 3, name.c_str());
    StartDraw(0.0, 0.0, &attr);
    attr.Init(9, 2, "Other");  // later changes of the caller's record do not count
    ASSERT_GT(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    ASSERT_NE(LastLine(), nullptr);
    EXPECT_EQ(LastLine()->GetView(), 4u);
    EXPECT_EQ(LastLine()->GetStyle(), 3);
    EXPECT_EQ(LastLine()->GetLayerID(), layerId);

    EndDraw();
    ASSERT_GT(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    EXPECT_EQ(LastLine()->GetView(), 1u);
    EXPECT_EQ(LastLine()->GetStyle(), 1);  // line style 0 maps to 1
    EXPECT_EQ(LastLine()->GetLayerID(), 1u);

    // The record now holds the values given to Init. The second StartDraw must replace them with
    // the defaults, so a view of 9 below would mean that a null record kept the previous
    // attributes.
    StartDraw(0.0, 0.0, &attr);
    StartDraw(1.0, 1.0, nullptr);  // no attributes given: the defaults
    ASSERT_GT(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    EXPECT_EQ(LastLine()->GetView(), 1u);
    EXPECT_EQ(LastLine()->GetLayerID(), 1u);
}

TEST_F(Context, EndDrawWithoutContextResetsTheAttributes)
{
    EndDraw();
    ASSERT_GT(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    EXPECT_EQ(LastLine()->GetView(), 1u);
    EXPECT_EQ(LastLine()->GetLayerID(), 1u);
}

// --- The named points against a linear walk -------------------------------------------------

// A model of the point list searched by a walk from its first element with _mbscmp, and of the
// origin bookkeeping the context calls do. Driven by a seeded random sequence, the library's
// answers must equal the model's for every name after every step.
struct PointModel {
    struct Pt {
        double x, y;
        std::string name;
    };
    // A list keeps iterators to the other points valid while points are added or erased, which
    // lets origin be held as an iterator.
    std::list<Pt> pts;
    // The end iterator stands for no origin. This member must stay declared after pts, whose end
    // it is initialised from, and a copied model would still refer to the source's list.
    std::list<Pt>::iterator origin = pts.end();

    // The first match in list order wins. Null finds nothing, whereas "" can find a point with the
    // empty name.
    std::list<Pt>::iterator Find(const char* name)
    {
        if (!name)
            return pts.end();
        for (auto it = pts.begin(); it != pts.end(); ++it)
            if (_mbscmp(it->name.c_str(), name) == 0)
                return it;
        return pts.end();
    }
    // The test for end comes first because the end iterator must not be dereferenced.
    bool Anonymous() const { return origin != pts.end() && origin->name.empty(); }
    void Remove(std::list<Pt>::iterator it)
    {
        // The comparison has to precede the erase, which invalidates the iterator.
        if (it == origin)
            origin = pts.end();
        pts.erase(it);
    }
};

TEST_F(Context, NamedPointsMatchALinearWalkStepByStep)
{
    // The names are chosen to be confusable: they differ in case, are leading parts of one another
    // (P1 and P10), or contain the byte of '|' either alone or as a trail byte.
    const std::vector<std::string> names = {
        "",    "A",   "a",   "B",   Gbk(u8"点"), Gbk(u8"点A"), "\x81\x7C", "\x81\x7C" "R",
        "A|R", "\x81", "P1", "P10",
    };
    PointModel m;
    // The fixed seed repeats the same sequence on each run, so the step number in a failure
    // message can be reproduced.
    std::mt19937 rng(77);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto randomName = [&]() -> const char* {
        // One index beyond the twelve names stands for null, so null is drawn about once in
        // thirteen picks.
        const std::size_t k = pick(names.size() + 1);
        return k == names.size() ? nullptr : names[k].c_str();
    };

    for (int step = 0; step < 5000; ++step) {
        // Whole numbers keep the sums of relative points exact, which allows plain equality below.
        // Taking x from 0 to 999 and y from 0 down to -999 exposes swapped coordinates.
        const double x = static_cast<double>(pick(1000));
        const double y = -static_cast<double>(pick(1000));
        const char* name = randomName();
        // Two of nine values add a plain point, and the default branch clears in one of eight
        // cases, about once in 72 steps, so the list has time to grow and collect duplicates.
        switch (pick(9)) {
        case 0:
        case 1:
            AddOrdPt(x, y, name);
            m.pts.push_back({x, y, name ? name : ""});
            break;
        case 2: {
            const char* ref = randomName();
            auto r = m.Find(ref);
            const int expect = r == m.pts.end() ? 0 : 1;
            // The reference was found before the new point is appended, so a point added relative
            // to its own name uses the older one.
            if (expect)
                m.pts.push_back({r->x + x, r->y + y, name ? name : ""});
            ASSERT_EQ(AddOrdPt(x, y, name, ref), expect) << step;
            break;
        }
        case 3: {
            auto it = m.Find(name);
            if (it != m.pts.end()) {
                it->x = x;
                it->y = y;
            }
            ASSERT_EQ(ChangeOrdPt(x, y, name), it != m.pts.end() ? 1 : 0) << step;
            break;
        }
        case 4: {
            auto it = m.Find(name);
            // The result is stored first because Remove invalidates the iterator.
            const int expect = it != m.pts.end() ? 1 : 0;
            if (expect)
                m.Remove(it);
            ASSERT_EQ(DelOrdPt(name), expect) << step;
            break;
        }
        case 5:
            StartDraw(x, y, nullptr);
            // Only an origin with an empty name is reused. Other empty-named points in the list
            // are left alone, and the new one goes behind them, so a lookup of "" can still answer
            // with an older point.
            if (!m.Anonymous()) {
                m.pts.push_back({0.0, 0.0, ""});
                m.origin = std::prev(m.pts.end());
            }
            m.origin->x = x;
            m.origin->y = y;
            break;
        case 6: {
            StartDraw(name, nullptr);
            // Removal comes before the search: with the empty name, the old origin must not be
            // found again. If nothing matches, a named origin stays in place.
            if (m.Anonymous())
                m.Remove(m.origin);
            auto it = m.Find(name);
            if (it != m.pts.end())
                m.origin = it;
            break;
        }
        case 7:
            EndDraw();
            if (m.Anonymous())
                m.Remove(m.origin);
            // Remove has already reset an anonymous origin. This line releases a named one, whose
            // point stays in the list.
            m.origin = m.pts.end();
            break;
        default:
            if (pick(8) == 0) {
                ClearAllOrdPt();
                m.pts.clear();
                m.origin = m.pts.end();
            }
            break;
        }
        // Each probe adds a line to the drawing, so the origin is sampled on 200 of the 5000
        // steps. The probe leaves the points unchanged and the model needs no matching step.
        if (step % 25 == 0) {
            const QdPoint o = OriginSeenByDrawing();
            const bool has = m.origin != m.pts.end();
            ASSERT_EQ(o.x, has ? m.origin->x : 0.0) << "step " << step;
            ASSERT_EQ(o.y, has ? m.origin->y : 0.0) << "step " << step;
        }
        // Each name is checked, not just the one used in this step, so a side effect on another
        // point shows up at the step that caused it.
        for (const std::string& n : names) {
            double gx = -1.0, gy = -1.0;
            auto it = m.Find(n.c_str());
            const int found = GetOrdPt(gx, gy, n.c_str());
            // A mismatch ends the test here, so the iterator is known to refer to a point when its
            // coordinates are read below.
            ASSERT_EQ(found, it != m.pts.end() ? 1 : 0) << "step " << step << " " << core_test::Shown(n);
            if (found) {
                ASSERT_EQ(gx, it->x) << "step " << step;
                ASSERT_EQ(gy, it->y) << "step " << step;
            }
        }
    }
}

}  // namespace
