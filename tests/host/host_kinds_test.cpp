// The kinds of the host's entity classes: every class reports its kind, QdVisit hands each kind
// its own class, CopyFrom copies every attribute (and only between entities of one class), and
// the database's dictionary and ModifyObject go by the kind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "host/qddatabase.h"
#include "host/qdkind.h"
#include "support/hatches.h"
#include "host_describe.h"

using describe::Describe;

namespace {

struct KindCase {
    QdKind kind;
    const char* className;
    std::function<std::unique_ptr<QdObject>()> make;
};

template <class T>
std::unique_ptr<QdObject> Make()
{
    return std::unique_ptr<QdObject>(new T);
}

// One case per kind, in the order of QdKind: the kind table's rows.
const std::vector<KindCase>& Kinds()
{
    static const std::vector<KindCase> kinds = {
#define KIND_CASE(kind, cls, ...) {QdKind::kind, #cls, Make<cls>},
        QD_EVERY_KIND(KIND_CASE)
#undef KIND_CASE
    };
    return kinds;
}

// Names the class it was handed, with one overload for each class of the table (a leader must
// not arrive as the symbol it derives from).
struct WhichClass {
#define KIND_CLASS_NAME(kind, cls, ...) \
    std::string operator()(const cls&) const { return #cls; }
    QD_EVERY_KIND(KIND_CLASS_NAME)
#undef KIND_CLASS_NAME
};

// Gives every attribute a value that no new entity has.
void FillCurve(QdCurve& c)
{
    c.m_nStyle = 3;
    c.m_dLineScale = 2.5;
    c.m_nMessage = 77;
    c.m_nCurveStatus = QD_CURVE_FROZEN_LINE;
}

struct Fill {
    void operator()(QdLine& e) const
    {
        FillCurve(e);
        e.m_ptStart = QdPoint(1.5, -2);
        e.m_ptEnd = QdPoint(3, 4.25);
    }
    void operator()(QdCircle& e) const
    {
        FillCurve(e);
        e.m_ptCenter = QdPoint(-1, 2);
        e.m_dRadius = 3.5;
        e.m_dBAngle = 30;
        e.m_dEAngle = 120;
        e.m_nFullCircle = 1;
    }
    void operator()(QdSText& e) const
    {
        e.m_dHeight = 7;
        e.m_dCharWidth = 1.25;
        e.m_dAngle = 45;
        e.m_strText = "\xCE\xC4\xD7\xD6 x" /* 文字 x */;
        e.m_ptBase = QdPoint(8, 9);
        e.m_nWSID = 4;
        e.m_nHAlign = 2;
        e.m_nVAlign = 3;
        e.m_ptAlign = QdPoint(10, 11);
    }
    void operator()(CQdPointE& e) const
    {
        e.m_x = 6;
        e.m_y = -7;
        e.m_nType = 3;
        e.m_nValue = -9;
        e.m_dValue = 0.125;
    }
    void operator()(QdSymbl& e) const  // leaders too
    {
        e.m_nColor2 = 3;
        e.m_ptFirst = QdPoint(1, 1);
        e.m_ptSecond = QdPoint(2, 3);
        e.m_ptExtra[0] = QdPoint(4, 5);
        e.m_ptExtra[1] = QdPoint(6, 7);
        e.m_nExtraPts = 2;
        e.m_ptEnd = QdPoint(8, 8);
        e.m_dTextHeight = 4;
        e.m_arrText.RemoveAll();
        e.m_arrText.Add("first");
        e.m_arrText.Add("\xD2\xFD\xCF\xDF" /* 引线 */);
        e.m_strText = "label";
    }
    void operator()(CQdImage& e) const
    {
        e.m_strFileName = "pic.png";
        e.m_rcPlace = QdRect(1, 2, 30, 40);
        e.m_nReserved = 0x1234567890ull;
        e.m_dAngle = 15;
        e.m_bMirrored = 1;
        e.m_nPixWidth = 2;
        e.m_nPixHeight = 1;
        e.m_pixels = std::make_shared<const std::vector<std::uint8_t>>(8, std::uint8_t(200));
    }
    void operator()(QdDimension& e) const
    {
        e.m_nDimType = kQdDimAngular;
        e.m_pt1 = QdPoint(1, 2);
        e.m_pt2 = QdPoint(10, 2);
        e.m_pt3 = QdPoint(1, 2.5);
        e.m_pt4 = QdPoint(8, 9);
        e.m_ptLine = QdPoint(6, 4);
        e.m_dAngle = 30;
        e.m_strText = "<> \xB6\xC8" /* 度 */;
        e.m_style.m_strName = "Workshop";
        e.m_style.m_dArrowSize = 3;
        e.m_style.m_nArrowKind = kQdDimArrowTick;
        e.m_style.m_dTextHeight = 3.5;
        e.m_style.m_dTextGap = 0.5;
        e.m_style.m_dExtOffset = 1;
        e.m_style.m_dExtExtension = 2;
        e.m_style.m_nDecimals = 1;
        e.m_style.m_strSuffix = " mm";
        e.m_style.m_dMeasureScale = 5;
    }
    void operator()(QdBlockRef& e) const
    {
        e.m_ptInsert = QdPoint(5, -5);
        e.m_nBlockDefID = 12;
        e.m_dScaleX = 2;
        e.m_dScaleY = -3;
        e.m_dRotation = 60;
        QdAttribute a;
        a.m_strTag = "TAG";
        a.m_strValue = "value";
        a.m_ptPos = QdPoint(1, 2);
        a.m_nFlags = QdAttribute::kInvisible;
        e.m_attribs.push_back(a);
    }
    void operator()(QdHatch& e) const { e = SampleHatch(false, 3, 4); }
    void operator()(QdMText& e) const
    {
        e.m_ptInsert = QdPoint(3, 4);
        e.m_dHeight = 3.5;
        e.m_dWidth = 40;
        e.m_dLineSpacing = 1.5;
        e.m_nAttach = 5;
        e.m_dAngle = 20;
        e.m_nWSID = 2;
        e.m_strText = "\\H2.5;a\\Pb";
    }
    void operator()(QdPolyline& e) const
    {
        FillCurve(e);
        e.m_vertices = {{0, 0, 0.5}, {10, 0, 0}, {10, 5, -1}};
        e.m_widths = {{1, 2}, {2, 0}, {0, 0}};
        e.m_dConstWidth = 0.75;
        e.m_bClosed = 1;
    }
    void operator()(QdEllipse& e) const
    {
        FillCurve(e);
        e.m_ptCenter = QdPoint(3, -4);
        e.m_ptMajor = QdPoint(0, 6);
        e.m_dRatio = 0.25;
        e.m_dStartParam = 0.5;
        e.m_dEndParam = 2.5;
    }
    void operator()(QdSpline& e) const
    {
        FillCurve(e);
        e.m_nDegree = 2;
        e.m_nFlags = 1;
        e.m_knots = {0, 0, 0, 1, 1, 1};
        e.m_weights = {1, 0.5, 1};
        e.m_ctrl = {QdPoint(0, 0), QdPoint(5, 5), QdPoint(10, 0)};
        e.m_fit = {QdPoint(0, 0), QdPoint(10, 0)};
    }
};

void FillEntity(QdObject& o)
{
    o.SetLayerID(9);
    o.SetView(3);
    o.SetColor(5);
    o.SetWidth(2);
    o.SetVisual(0);
    o.SetFlag(QD_FLAG_TEMPORARY);
    QdVisit(o, Fill{});
}

TEST(HostKinds, EveryKindsClassReportsItsKind)
{
    ASSERT_EQ(Kinds().size(), static_cast<std::size_t>(kQdKindCount));
    for (int i = 0; i < kQdKindCount; ++i) {
        const KindCase& c = Kinds()[static_cast<std::size_t>(i)];
        SCOPED_TRACE(c.className);
        ASSERT_EQ(static_cast<int>(c.kind), i);
        const std::unique_ptr<QdObject> e = c.make();
        EXPECT_EQ(e->GetKind(), c.kind);
        EXPECT_STREQ(e->GetRuntimeClass()->m_lpszClassName, c.className);
        EXPECT_EQ(QdKindClass(c.kind), e->GetRuntimeClass());
        EXPECT_STREQ(QdKindName(c.kind), c.className);
        QdKind found = c.kind == QdKind::Line ? QdKind::Circle : QdKind::Line;
        EXPECT_TRUE(QdKindOfClass(e->GetRuntimeClass(), found));
        EXPECT_EQ(found, c.kind);
        // A copy is of the same kind, and so is the kind's new entity.
        const std::unique_ptr<QdObject> copy(e->Clone());
        EXPECT_EQ(copy->GetKind(), c.kind);
        const std::unique_ptr<QdObject> made = QdNewEntity(c.kind);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetRuntimeClass(), e->GetRuntimeClass());
        EXPECT_EQ(Describe(*made), Describe(*e));
    }
    EXPECT_EQ(QdNewEntity(static_cast<QdKind>(kQdKindCount)), nullptr);
    EXPECT_EQ(QdNewEntity(static_cast<QdKind>(-1)), nullptr);
    // The abstract classes and the table entries are no kind.
    QdKind k = QdKind::Line;
    EXPECT_FALSE(QdKindOfClass(&QdObject::classQdObject, k));
    EXPECT_FALSE(QdKindOfClass(&QdCurve::classQdCurve, k));
    EXPECT_FALSE(QdKindOfClass(&QdLayer::classQdLayer, k));
    EXPECT_FALSE(QdKindOfClass(nullptr, k));
    // A record of its own that claims a kind is not that kind's class.
    const QdRuntimeClass impostor = {"QdLine", &QdCurve::classQdCurve, static_cast<int>(QdKind::Line)};
    EXPECT_FALSE(QdKindOfClass(&impostor, k));
}

// What the table says of each kind, against the classes themselves: a database stores every kind
// but the plain symbol; the curves (line style and scale) are the kinds whose class derives from
// QdCurve, as QdAsCurve and the run-time records both answer; each kind names its DXF entities.
TEST(HostKinds, TraitsOfTheTableAgreeWithTheClasses)
{
    const std::set<QdKind> inBlocksOnly = {QdKind::Symbol};
    for (const KindCase& c : Kinds()) {
        SCOPED_TRACE(c.className);
        const std::unique_ptr<QdObject> e = c.make();
        CQdDataManager db;
        EXPECT_EQ(db.AddToDatabase(e.get(), 1) != 0, QdKindIsStored(c.kind));
        EXPECT_EQ(QdKindIsStored(c.kind), inBlocksOnly.count(c.kind) == 0);

        const QdCurve* curve = dynamic_cast<const QdCurve*>(e.get());
        EXPECT_EQ(QdAsCurve(*e), curve);
        EXPECT_EQ(e->IsKindOf(&QdCurve::classQdCurve) != 0, curve != nullptr);

        std::size_t n = 0;
        const char* const* names = QdKindDxfNames(c.kind, n);
        ASSERT_GE(n, 1u);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_GT(std::strlen(names[i]), 0u);
    }
    // The dictionary is the stored kinds in the order of QdKind.
    std::vector<QdKind> stored;
    for (const KindCase& c : Kinds())
        if (QdKindIsStored(c.kind))
            stored.push_back(c.kind);
    EXPECT_EQ(std::vector<QdKind>(std::begin(kQdEntityDictionary), std::end(kQdEntityDictionary)), stored);
}

TEST(HostKinds, VisitHandsEachKindItsOwnClass)
{
    for (const KindCase& c : Kinds()) {
        SCOPED_TRACE(c.className);
        std::unique_ptr<QdObject> e = c.make();
        const QdObject& constRef = *e;
        EXPECT_EQ(QdVisit(constRef, WhichClass{}), c.className);
        // The mutable form hands over a mutable entity of the kind's class.
        std::string got;
        QdVisit(*e, [&got](auto& entity) {
            static_assert(!std::is_const<std::remove_reference_t<decltype(entity)>>::value, "mutable");
            got = WhichClass{}(entity);
        });
        EXPECT_EQ(got, c.className);
    }
}

TEST(HostKinds, CopyFromCopiesEveryAttributeAndKeepsTheIdentity)
{
    for (const KindCase& c : Kinds()) {
        SCOPED_TRACE(c.className);
        std::unique_ptr<QdObject> source = c.make();
        FillEntity(*source);
        // The target is stored by a database when its kind is (a plain symbol is not).
        CQdDataManager db;
        std::unique_ptr<QdObject> own = c.make();
        QdObject* target = own.get();
        if (QdKindIsStored(c.kind)) {
            const QDOBJECTID id = db.AddToDatabase(own.get(), 1);
            ASSERT_NE(id, 0u);
            target = db.GetObject(id);
        }
        const std::uint64_t serial = target->GetSerial();
        const QDOBJECTID id = target->GetObjectID();
        CQdDataManager* const owner = target->GetDatabase();
        // What the target must become: the source's attributes under the target's identifier.
        std::unique_ptr<QdObject> expected(source->Clone());
        expected->SetObjectID(id);
        ASSERT_NE(Describe(*target), Describe(*expected)) << "the filled entity is not different";

        EXPECT_TRUE(target->CopyFrom(*source));
        EXPECT_EQ(Describe(*target), Describe(*expected));
        EXPECT_EQ(target->GetSerial(), serial);
        EXPECT_EQ(target->GetObjectID(), id);
        EXPECT_EQ(target->GetDatabase(), owner);
        if (c.kind == QdKind::Image) {
            EXPECT_EQ(static_cast<CQdImage*>(target)->GetPixels(), static_cast<CQdImage*>(source.get())->GetPixels());
        }
    }
}

TEST(HostKinds, CopyFromRefusesAnotherClass)
{
    for (const KindCase& to : Kinds())
        for (const KindCase& from : Kinds()) {
            if (to.kind == from.kind)
                continue;
            SCOPED_TRACE(std::string(from.className) + " into " + to.className);
            std::unique_ptr<QdObject> target = to.make();
            std::unique_ptr<QdObject> source = from.make();
            FillEntity(*source);
            const std::string before = Describe(*target);
            EXPECT_FALSE(target->CopyFrom(*source));
            EXPECT_EQ(Describe(*target), before);
        }
}

TEST(HostKinds, ModifyObjectCopiesThroughTheKind)
{
    for (const KindCase& c : Kinds()) {
        if (!QdKindIsStored(c.kind))
            continue;  // not stored by a database
        SCOPED_TRACE(c.className);
        CQdDataManager db;
        std::unique_ptr<QdObject> fresh = c.make();
        const QDOBJECTID id = db.AddToDatabase(fresh.get(), 1);
        ASSERT_NE(id, 0u);
        std::unique_ptr<QdObject> changed = c.make();
        FillEntity(*changed);
        EXPECT_EQ(db.ModifyObject(id, changed.get(), 0), 1);
        std::unique_ptr<QdObject> expected(changed->Clone());
        expected->SetObjectID(id);
        EXPECT_EQ(Describe(*db.GetObject(id)), Describe(*expected));
        // An entity of another class is refused and changes nothing.
        const std::string before = Describe(*db.GetObject(id));
        QdSymbl symbol;
        QdLine line;
        QdObject* other = c.kind == QdKind::Line ? static_cast<QdObject*>(&symbol) : &line;
        EXPECT_EQ(db.ModifyObject(id, other, 0), 0);
        EXPECT_EQ(Describe(*db.GetObject(id)), before);
    }
}

}  // namespace
