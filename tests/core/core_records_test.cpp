// The exported records, the empty exported class, the image setters and the default layer name.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>

#include "radevad/radevad.h"
#include "support/gbk.h"

namespace {

// Checks the plain records that the library exports: their defaults, constructors, Init overloads,
// copying and, for the legend record, memory layout. Each record is filled with values unlike its
// defaults, then reset or copied, so a field that was skipped shows up. The two records with names
// treat a null name differently in Init, and both behaviours are fixed here. The last tests cover
// an empty polymorphic class and the setters of the image object. None of the tests attaches a
// database.
const std::string kDefaultLayer = Gbk(u8"图层");

// Turns the library's string into a std::string, so that comparisons go by content and a failure
// prints the text.
std::string S(const CString& s) { return s.str(); }

// A record's fields as one value, so that a check names them all and a failure shows them all.
// An empty name reads as "".
using AttrFields = std::tuple<int, int, std::string>;         // view, line style, layer
using PointFields = std::tuple<double, double, std::string>;  // x, y, name
AttrFields Fields(const tagAttrSet& a) { return {a.nView, a.nLnStl, S(a.strLayer)}; }
PointFields Fields(const tagOrdPt& p) { return {p.x, p.y, S(p.strName)}; }

TEST(DefaultLayerName, IsTheFourGbkBytesOfTheLayerWordAndAZero)
{
    // The size counts the array itself, not a pointer: two characters of two GBK bytes each, plus
    // the terminating zero.
    ASSERT_EQ(sizeof(g_szRadEvadDefLayer), 5u);
    EXPECT_EQ(std::string(g_szRadEvadDefLayer), kDefaultLayer);
    EXPECT_EQ(std::strlen(g_szRadEvadDefLayer), 4u);
    EXPECT_EQ(g_szRadEvadDefLayer[4], '\0');
}

// --- tagAttrSet -----------------------------------------------------------------------------

TEST(AttrSet, DefaultIsView1Style0DefaultLayer)
{
    tagAttrSet a;
    EXPECT_EQ(Fields(a), AttrFields(1, 0, kDefaultLayer));
}

TEST(AttrSet, ValueConstructorSetsEveryField)
{
    const std::string front = Gbk(u8"前层");
    tagAttrSet a(2, 3, front.c_str());
    EXPECT_EQ(Fields(a), AttrFields(2, 3, front));
}

TEST(AttrSet, ValueConstructorWithNullLayerGivesEmptyName)
{
    tagAttrSet a(2, 3, nullptr);
    EXPECT_EQ(Fields(a), AttrFields(2, 3, ""));
}

TEST(AttrSet, InitWithNullLayerKeepsTheName)
{
    tagAttrSet a(5, 6, "keep");
    a.Init(2, 3, nullptr);
    EXPECT_EQ(Fields(a), AttrFields(2, 3, "keep"));
    a.Init(7, 8, "");
    EXPECT_EQ(a.nView, 7);
    EXPECT_TRUE(a.strLayer.IsEmpty());  // an empty name is a name, not "no name"
}

TEST(AttrSet, InitResetsToDefaults)
{
    tagAttrSet a(9, 4, "x");
    a.Init();
    EXPECT_EQ(Fields(a), AttrFields(1, 0, kDefaultLayer));
}

TEST(AttrSet, CopyInitAndAssignmentCopyAllFieldsIndependently)
{
    tagAttrSet src(4, 2, "L1");
    tagAttrSet copy(src);
    tagAttrSet inited;
    inited.Init(src);
    tagAttrSet assigned(1, 1, "other");
    tagAttrSet& result = (assigned = src);
    EXPECT_EQ(&result, &assigned);
    for (const tagAttrSet* a : {&copy, &inited, &assigned}) {
        EXPECT_EQ(Fields(*a), AttrFields(4, 2, "L1"));
    }
    src.strLayer = "changed";
    EXPECT_EQ(S(copy.strLayer), "L1");
    EXPECT_EQ(S(assigned.strLayer), "L1");
    assigned = assigned;  // self-assignment keeps the record whole
    EXPECT_EQ(S(assigned.strLayer), "L1");
}

// --- tagOrdPt -------------------------------------------------------------------------------

TEST(OrdPt, DefaultIsOriginWithEmptyName)
{
    tagOrdPt p;
    EXPECT_EQ(Fields(p), PointFields(0.0, 0.0, ""));
}

TEST(OrdPt, ValueConstructorAndNullName)
{
    const std::string name = Gbk(u8"插入点");
    tagOrdPt p(1.5, -2.25, name.c_str());
    EXPECT_EQ(Fields(p), PointFields(1.5, -2.25, name));
    tagOrdPt anon(1.0, 2.0, nullptr);
    EXPECT_EQ(Fields(anon), PointFields(1.0, 2.0, ""));
}

TEST(OrdPt, InitOverloads)
{
    tagOrdPt p(3.0, 4.0, "A");
    p.Init(5.0, 6.0, nullptr);  // unlike tagAttrSet, a null name empties it
    EXPECT_EQ(Fields(p), PointFields(5.0, 6.0, ""));
    p.Init(7.0, 8.0, "B");
    p.Init();
    EXPECT_EQ(Fields(p), PointFields(0.0, 0.0, ""));
}

TEST(OrdPt, CopyInitAndAssignmentCopyAllFields)
{
    tagOrdPt src(-1.0, 9.5, "Q");
    tagOrdPt copy(src);
    tagOrdPt inited;
    inited.Init(src);
    tagOrdPt assigned;
    EXPECT_EQ(&(assigned = src), &assigned);
    for (const tagOrdPt* p : {&copy, &inited, &assigned}) {
        EXPECT_EQ(Fields(*p), PointFields(-1.0, 9.5, "Q"));
    }
}

// --- tagLegendData --------------------------------------------------------------------------

struct LegendValues {
    // The members follow the order of the record's constructor arguments, which the brace lists
    // below depend on.
    int p1, p2;
    double w, h, num, den, d1, d2, d3, d4;
};

// Exact comparison of doubles is right here, as the values are only stored and copied, never
// calculated.
void ExpectLegend(const tagLegendData& l, const LegendValues& v)
{
    EXPECT_EQ(l.nParam1, v.p1);
    EXPECT_EQ(l.nParam2, v.p2);
    EXPECT_EQ(l.dSheetWidth, v.w);
    EXPECT_EQ(l.dSheetHeight, v.h);
    EXPECT_EQ(l.dScaleNum, v.num);
    EXPECT_EQ(l.dScaleDen, v.den);
    EXPECT_EQ(l.dParam1, v.d1);
    EXPECT_EQ(l.dParam2, v.d2);
    EXPECT_EQ(l.dParam3, v.d3);
    EXPECT_EQ(l.dParam4, v.d4);
}

const LegendValues kDefaults{2, 0, 594.0, 420.0, 1.0, 1.0, 0.0, 50.0, 50.0, 50.0};
// The ten values all differ from one another, so two arguments stored in each other's fields would
// be noticed.
const LegendValues kOther{7, -3, 841.0, 594.0, 1.0, 50.0, 1.5, 2.5, 3.5, 4.5};

tagLegendData MakeOther()
{
    return tagLegendData(kOther.p1, kOther.p2, kOther.w, kOther.h, kOther.num, kOther.den, kOther.d1,
                         kOther.d2, kOther.d3, kOther.d4);
}

TEST(LegendData, DefaultIsTheA2SheetAtScaleOne)
{
    tagLegendData l;
    ExpectLegend(l, kDefaults);
    // Starts from the other values, so the defaults found afterwards must come from Init and not
    // from the constructor.
    tagLegendData reset = MakeOther();
    reset.Init();
    ExpectLegend(reset, kDefaults);
}

TEST(LegendData, ValueConstructorAndInitSetFieldsInOrder)
{
    tagLegendData l = MakeOther();
    ExpectLegend(l, kOther);
    tagLegendData m;
    m.Init(kOther.p1, kOther.p2, kOther.w, kOther.h, kOther.num, kOther.den, kOther.d1, kOther.d2,
           kOther.d3, kOther.d4);
    ExpectLegend(m, kOther);
}

TEST(LegendData, CopyInitAndAssignmentCopyAllFields)
{
    tagLegendData src = MakeOther();
    tagLegendData copy(src);
    tagLegendData inited;
    inited.Init(src);
    tagLegendData assigned;
    EXPECT_EQ(&(assigned = src), &assigned);
    ExpectLegend(copy, kOther);
    ExpectLegend(inited, kOther);
    ExpectLegend(assigned, kOther);
}

// Fixes the binary layout. With 4-byte ints and 8-byte doubles the first double lies at 8, the
// last at 8 + 7 * 8 = 64, and the whole takes 72 bytes, which leaves no room for padding or a
// further field. Adding or reordering members changes what callers built against the old layout
// would read.
TEST(LegendData, FieldLayoutIsTwoIntsThenEightDoubles)
{
    EXPECT_EQ(offsetof(tagLegendData, nParam2), sizeof(int));
    EXPECT_EQ(offsetof(tagLegendData, dSheetWidth), 8u);
    EXPECT_EQ(offsetof(tagLegendData, dParam4), 8u + 7 * sizeof(double));
    EXPECT_EQ(sizeof(tagLegendData), 8u + 8 * sizeof(double));
}

// --- RedIdazIdeveda and CImageObject --------------------------------------------------------

TEST(RedIdazIdeveda, IsAnEmptyPolymorphicClass)
{
    // Checked while compiling, so a class without a virtual destructor stops the build instead of
    // failing a test.
    static_assert(std::has_virtual_destructor<RedIdazIdeveda>::value, "virtual destructor");
    EXPECT_EQ(sizeof(RedIdazIdeveda), sizeof(void*));  // the vtable pointer only
    RedIdazIdeveda* a = new RedIdazIdeveda;
    // Copying and assigning need only compile and run, since the class has no data to compare.
    RedIdazIdeveda b(*a);
    b = *a;
    delete a;
}

TEST(ImageObject, EachSetterWritesItsOwnMemberOnly)
{
    CImageObject img;
    int dib = 0;
    LOGPALETTE pal{};
    // After each setter all three members are checked. This first round also shows that a new
    // object starts with both pointers null.
    img.SetQuality(75);
    EXPECT_EQ(img.m_nQuality, 75);
    EXPECT_EQ(img.m_pDib, nullptr);
    EXPECT_EQ(img.m_pLogPal, nullptr);
    // The setter keeps the address it is given, so any object's address will do, and the test
    // compares pointers without reading through them.
    img.SetDib(&dib);
    EXPECT_EQ(img.m_pDib, &dib);
    EXPECT_EQ(img.m_nQuality, 75);
    EXPECT_EQ(img.m_pLogPal, nullptr);
    img.SetLogPal(&pal);
    EXPECT_EQ(img.m_pLogPal, &pal);
    EXPECT_EQ(img.m_pDib, &dib);
    EXPECT_EQ(img.m_nQuality, 75);
}

}  // namespace
