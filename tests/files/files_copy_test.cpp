// Copying entities between databases: the filters, the pairing of point entities, the layer of
// the copies, and the batch around it all.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "radevad/radevad.h"
#include "support/gbk.h"

namespace {

// The entities that db's iterator of cls visits, in its order, as T.
template <class T>
std::vector<T*> Iterated(const CQdDataManager& db, const QdRuntimeClass* cls)
{
    std::vector<T*> v;
    QdIteratorPtr it(db.CreateIterator(cls));
    for (it->First(); !it->IsDone(); it->Next())
        v.push_back(static_cast<T*>(it->CurrentItem()));
    return v;
}

std::vector<QdLine*> Lines(const CQdDataManager& db) { return Iterated<QdLine>(db, &QdLine::classQdLine); }

std::vector<CQdPointE*> Points(const CQdDataManager& db)
{
    return Iterated<CQdPointE>(db, &CQdPointE::classCQdPointE);
}

// Where the point entities of db stand, in the order of Points.
std::vector<QdPoint> Positions(const CQdDataManager& db)
{
    std::vector<QdPoint> v;
    for (const CQdPointE* p : Points(db))
        v.push_back(QdPoint(p->m_x, p->m_y));
    return v;
}

int CountOf(const CQdDataManager& db, const QdRuntimeClass* cls)
{
    return static_cast<int>(Iterated<QdObject>(db, cls).size());
}

// The x coordinate doubles as a tag: the line runs from (x, 0) to (x, 1), so a start point read
// back shows which source line was copied.
QDOBJECTID AddLine(CQdDataManager& db, double x, unsigned int layer = 1)
{
    QdLine l;
    l.m_ptStart = QdPoint(x, 0);
    l.m_ptEnd = QdPoint(x, 1);
    l.SetLayerID(layer);
    return db.AddToDatabase(&l, 1);
}

// The defaults make an ordinary point on layer 1. A temporary point differs only by one extra flag
// bit, or-ed in so that flags already set remain.
QDOBJECTID AddPoint(CQdDataManager& db, double x, double y, bool temporary = false,
                    unsigned int layer = 1)
{
    CQdPointE p;
    p.m_x = x;
    p.m_y = y;
    p.SetLayerID(layer);
    if (temporary)
        p.SetFlag(p.GetFlag() | QD_FLAG_TEMPORARY);
    return db.AddToDatabase(&p, 1);
}

QDOBJECTID AddLeader(CQdDataManager& db)
{
    QdLeader l;
    l.m_ptEnd = QdPoint(3, 3);
    return db.AddToDatabase(&l, 1);
}

// Returns the ID the database gave the layer. IDs belong to one database, so the same name can
// have different IDs in source and destination.
unsigned int AddLayer(CQdDataManager& db, const std::string& name, int frozen)
{
    QdLayer layer;
    layer.SetName(CString(name.c_str()));
    layer.Frozen(frozen);
    return db.AddLayer(&layer);
}

// GoogleTest builds a new fixture object for each test, so both databases start afresh and layer
// IDs count up from the same point.
class CopyTest : public DrawingTest {
protected:
    CQdDataManager src;
    CQdDataManager dst;
};

TEST_F(CopyTest, LeadersOnlyWhenAskedFor)
{
    AddLine(src, 1);
    AddLeader(src);
    AddLeader(dst);  // the destination's own leaders play no part
    // The result 1 means success and is not a count of copies: two empty databases give 1 as well.
    EXPECT_EQ(CopyObjects(&src, &dst, 0), 1);
    EXPECT_EQ(CountOf(dst, &QdLine::classQdLine), 1);
    EXPECT_EQ(CountOf(dst, &QdLeader::classQdLeader), 1);
    EXPECT_EQ(CopyObjects(&src, &dst, 1), 1);
    // The second copy does not look for entities already copied, so the same source line arrives
    // again: 1 + 1 = 2. The leader count is the destination's own plus one copy.
    EXPECT_EQ(CountOf(dst, &QdLine::classQdLine), 2);
    EXPECT_EQ(CountOf(dst, &QdLeader::classQdLeader), 2);
    EXPECT_EQ(src.GetEntityCount(), 2u);
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(CopyTest, CurvesAreCopiedWithAllTheirData)
{
    QdPolyline p;
    p.m_vertices = {{0, 0, 0.5}, {10, 0, 0}, {10, 5, -1}};
    p.SetWidths({{1, 2}, {2, 0}, {0, 0}});
    p.m_bClosed = 1;
    QdEllipse e;
    e.m_ptMajor = QdPoint(3, 4);
    e.m_dRatio = 0.5;
    e.m_dEndParam = 2;
    QdSpline s;
    s.m_nDegree = 2;
    s.m_ctrl = {QdPoint(0, 0), QdPoint(1, 2), QdPoint(3, 0)};
    s.m_weights = {1, 2, 1};
    s.m_knots = {0, 0, 0, 1, 1, 1};
    s.m_fit = {QdPoint(0, 0), QdPoint(3, 0)};
    src.AddToDatabase(&p, 1);
    src.AddToDatabase(&e, 1);
    src.AddToDatabase(&s, 1);
    EXPECT_EQ(CopyObjects(&src, &dst, 0), 1);
    std::vector<QdObject*> copies;
    dst.ForEachEntity([&](QdObject* o) { copies.push_back(o); });
    ASSERT_EQ(copies.size(), 3u);
    const QdPolyline& cp = dynamic_cast<const QdPolyline&>(*copies[0]);
    EXPECT_EQ(cp.m_widths.size(), 3u);
    EXPECT_EQ(cp.m_vertices[2].bulge, -1.0);
    EXPECT_TRUE(cp.IsClosed());
    EXPECT_EQ(dynamic_cast<const QdEllipse&>(*copies[1]).m_ptMajor, QdPoint(3, 4));
    const QdSpline& cs = dynamic_cast<const QdSpline&>(*copies[2]);
    EXPECT_EQ(cs.m_weights, s.m_weights);
    EXPECT_EQ(cs.m_fit.size(), 2u);
    const QdObject* originals[] = {&p, &e, &s};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copies[i]->GetRect(), originals[i]->GetRect()) << i;
}

TEST_F(CopyTest, FrozenLayersMissingLayersAndTemporaryPointsStayBehind)
{
    const unsigned int frozen = AddLayer(src, "frozen", 1);
    const unsigned int thawed = AddLayer(src, "thawed", 0);
    AddLine(src, 1, frozen);
    AddLine(src, 2, 99);  // a layer the source does not have
    AddLine(src, 3, thawed);
    AddPoint(src, 5, 5, true);
    AddPoint(src, 6, 6, false, frozen);
    // Of five source entities only the line at x = 3 passes. Each of the others fails for one
    // reason alone: a frozen layer, an unknown layer or the temporary flag.
    EXPECT_EQ(CopyObjects(&src, &dst, 1), 1);
    ASSERT_EQ(Lines(dst).size(), 1u);
    EXPECT_EQ(Lines(dst)[0]->m_ptStart, QdPoint(3, 0));
    EXPECT_TRUE(Points(dst).empty());
}

TEST_F(CopyTest, TemporaryPointsOfTheDestinationAreNeverMoved)
{
    AddPoint(dst, 100, 100, true);
    AddPoint(dst, 200, 200, false, AddLayer(dst, "frozen", 1));  // a frozen target is a target
    AddPoint(src, 1, 2);
    AddPoint(src, 3, 4);
    EXPECT_EQ(CopyObjects(&src, &dst, 0), 1);
    EXPECT_EQ(Positions(dst), (std::vector<QdPoint>{{100, 100}, {1, 2}, {3, 4}}));
}

TEST_F(CopyTest, ThreeSourcePointsOntoTwoDestinationPoints)
{
    const unsigned int own = AddLayer(dst, "own", 0);
    AddPoint(dst, 100, 100, false, own);
    AddPoint(dst, 200, 200);
    std::vector<CQdPointE*> targets = Points(dst);
    targets[0]->SetColor(5);
    AddPoint(src, 1, 2, false, AddLayer(src, "srclayer", 0));
    AddPoint(src, 3, 4);
    AddPoint(src, 5, 6);
    Points(src)[2]->m_nValue = 42;

    EXPECT_EQ(CopyObjects(&src, &dst, 0), 1);
    const std::vector<CQdPointE*> pts = Points(dst);
    ASSERT_EQ(pts.size(), 3u);
    // The targets moved, in order, and kept everything else.
    EXPECT_EQ(pts[0], targets[0]);
    EXPECT_EQ(pts[1], targets[1]);
    EXPECT_EQ(Positions(dst), (std::vector<QdPoint>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(pts[0]->GetLayerID(), own);
    EXPECT_EQ(pts[0]->GetColor(), 5);
    // The surplus is a copy on the matched layer ("图层", ID 1 here).
    EXPECT_EQ(pts[2]->m_nValue, 42);
    EXPECT_EQ(pts[2]->GetLayerID(), 1u);
}

TEST_F(CopyTest, OneSourcePointOntoThreeDestinationPoints)
{
    AddPoint(dst, 10, 10);
    AddPoint(dst, 20, 20);
    AddPoint(dst, 30, 30);
    AddPoint(src, 1, 1);
    EXPECT_EQ(CopyObjects(&src, &dst, 0), 1);
    EXPECT_EQ(Positions(dst), (std::vector<QdPoint>{{1, 1}, {20, 20}, {30, 30}}));
}

TEST_F(CopyTest, CopiesGoOnTheLayerNamedByTheCurrentAttributes)
{
    const std::string back = Gbk(u8"背面");
    AddLayer(src, "a", 0);
    const unsigned int srcBack = AddLayer(src, back, 0);  // ID 3 in the source
    AddLine(src, 1, srcBack);
    const unsigned int dstBack = AddLayer(dst, back, 0);  // ID 2 in the destination
    // The IDs must differ, or a copy that merely kept the source's layer ID would pass the checks
    // below.
    ASSERT_NE(dstBack, srcBack);

    // Default attributes: the destination's "图层".
    EXPECT_EQ(CopyObjects(&src, &dst, 0), 1);
    // Named in the attribute set: the destination's layer of that name.
    tagAttrSet attr(1, 0, back.c_str());
    StartDraw(0, 0, &attr);
    EXPECT_EQ(CopyObjects(&src, &dst, 0), 1);
    // A name the destination lacks: layer ID 1.
    tagAttrSet none(1, 0, "nowhere");
    StartDraw(0, 0, &none);
    EXPECT_EQ(CopyObjects(&src, &dst, 0), 1);
    EndDraw();

    const std::vector<QdLine*> lines = Lines(dst);
    // Three calls copied the single source line once each, so the index in this list is the number
    // of the call.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->GetLayerID(), 1u);
    EXPECT_EQ(lines[1]->GetLayerID(), dstBack);
    EXPECT_EQ(lines[2]->GetLayerID(), 1u);
    // The layer is changed on the copy only; the source line stays where it was.
    EXPECT_EQ(Lines(src)[0]->GetLayerID(), srcBack);
    // Copies are not registered.
    EXPECT_EQ(SeekObject(lines[0]), -1);
}

TEST_F(CopyTest, EmptyDatabasesAndNullPointers)
{
    QdFaultStartCounting();
    EXPECT_EQ(CopyObjects(&src, &dst, 0), 1);
    // Even with nothing to copy, the batch is opened and closed exactly once.
    EXPECT_EQ(QdFaultCalls("CQdDataManager::StartModify"), 1);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::EndModify"), 1);
    EXPECT_EQ(dst.GetModifyLevel(), 0);

    AddLine(src, 1);
    AddPoint(dst, 1, 1);
    // Counting starts again here, so the batch calls of the successful copy above are not included
    // in the zeros expected below.
    QdFaultStartCounting();
    EXPECT_EQ(CopyObjects(nullptr, &dst, 0), 0);
    EXPECT_EQ(CopyObjects(&src, nullptr, 0), 0);
    EXPECT_EQ(CopyObjects(nullptr, nullptr, 1), 0);
    // Zero calls show that both pointers are checked before either database is touched, also when
    // only one of them is null.
    EXPECT_EQ(QdFaultCalls("CQdDataManager::StartModify"), 0);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::CreateIterator"), 0);
    EXPECT_EQ(dst.GetEntityCount(), 1u);
    EXPECT_EQ(src.GetEntityCount(), 1u);
}

TEST_F(CopyTest, AHostErrorEndsTheCopyAndClosesTheBatch)
{
    AddLine(src, 1);
    AddLine(src, 2);
    AddLine(src, 3);
    // Armed after the source is filled, because AddLine goes through AddToDatabase too. The copy's
    // first add succeeds, its second throws and the third line is not reached, which leaves one
    // line in the destination.
    QdFaultArm("CQdDataManager::AddToDatabase", 2, QdFaultKind::Throw);
    EXPECT_EQ(CopyObjects(&src, &dst, 0), 0);
    EXPECT_EQ(QdFaultFired(), 1);
    QdFaultReset();
    EXPECT_EQ(dst.GetModifyLevel(), 0);
    ASSERT_EQ(Lines(dst).size(), 1u);  // what was copied before stays
    EXPECT_EQ(Lines(dst)[0]->m_ptStart, QdPoint(1, 0));
    EXPECT_EQ(src.GetEntityCount(), 3u);
    // A copy broken off halfway must not leave a source entity with a changed layer.
    for (QdLine* l : Lines(src))
        EXPECT_EQ(l->GetLayerID(), 1u);

    // An error while opening the batch leaves nothing to close.
    QdFaultArm("CQdDataManager::StartModify", 1, QdFaultKind::Throw);
    EXPECT_EQ(CopyObjects(&src, &dst, 0), 0);
    QdFaultReset();
    EXPECT_EQ(dst.GetModifyLevel(), 0);
    // Still the one line from the first attempt: a copy whose batch could not be opened adds
    // nothing.
    EXPECT_EQ(Lines(dst).size(), 1u);
}

// While a block definition is captured, a copy into the attached database is refused with the
// reason (its copies would go into the drawing, not the block) and the capture stays open, in
// either mode; a copy between other databases goes on.
TEST_F(CopyTest, ACopyIntoTheDrawingOfACaptureIsRefused)
{
    AddLine(src, 1);
    AddLine(src, 2);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(StartDrawBlock(mode), 1);
        DrawLine(0, 0, 5, 5, -1, -1, false);
        const std::size_t before = db()->GetEntityCount();
        EXPECT_EQ(CopyObjects(&src, db(), 0), 0);
        EXPECT_EQ(std::string(GetLastErrorText()),
                  "CopyObjects: a block definition is being captured (StartDrawBlock): copy into the attached "
                  "database after EndDrawBlock");
        EXPECT_EQ(db()->GetEntityCount(), before);
        EXPECT_EQ(db()->GetModifyLevel(), 0);
        EXPECT_EQ(CopyObjects(&src, &dst, 0), 1);  // not the capture's drawing
        const std::string name = "CAP" + std::to_string(mode);
        ASSERT_EQ(EndDrawBlock(0.0, 0.0, name.c_str()), 1);
        const QdBlockDef* def = db()->GetBlockDefAt(db()->GetBlockDefCount() - 1);
        EXPECT_EQ(def->GetName().str(), name);
        EXPECT_EQ(def->GetObjectCount(), 1);
    }
    EXPECT_EQ(Lines(dst).size(), 4u);
    // After the capture the copy goes into the drawing as ever.
    const std::size_t before = db()->GetEntityCount();
    EXPECT_EQ(CopyObjects(&src, db(), 0), 1);
    EXPECT_EQ(db()->GetEntityCount(), before + 2);
}

TEST_F(CopyTest, ADatabaseCopiedIntoItselfDoublesItsEntitiesOnce)
{
    AddLine(src, 1);
    AddLine(src, 2);
    AddPoint(src, 7, 8);
    EXPECT_EQ(CopyObjects(&src, &src, 0), 1);
    // Copies are added to the very database being read, yet they are not copied in turn: two lines
    // become four and the copy ends.
    EXPECT_EQ(Lines(src).size(), 4u);
    // Its point entity is its own target: moved onto its own position, nothing added.
    ASSERT_EQ(Points(src).size(), 1u);
    EXPECT_EQ(Points(src)[0]->m_x, 7);
    EXPECT_EQ(src.GetModifyLevel(), 0);
}

}  // namespace
