// The creation sequence shared by the creating functions, checked over one table: a row per
// function states the choices it is expected to make, and every check runs over every row.
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "support/gbk.h"
#include "id_probe.h"
#include "picture_files.h"
#include "radevad/radevad.h"

namespace {

// The arguments every creating function has in some form.
struct DrawCall {
    // The two defaults differ so that a swap of x and y would show: without an origin the base
    // point is expected to be (1, 2).
    double x = 1.0;  // the anchor point: line start, point, centre, base point, leader start,
    double y = 2.0;  // image corner
    // For colour and width, -1 means no explicit value, so the expected result falls back to the
    // configuration; 0 counts as a real value.
    int colour = -1;
    int width = -1;
    bool hidden = false;
    // A borrowed pointer: SetUp aims it at the fixture's m_argLayerName, and null is one of the
    // values for which the frozen line must refuse the call.
    const char* layer = nullptr;  // the frozen line's layer argument
};

// Both the resulting visibility and the number of SetVisual calls are checked. HiddenArgument
// expects one call when hidden is true and none otherwise, AlwaysShown one call whatever hidden
// says, Untouched none.
enum class Vis { HiddenArgument, AlwaysShown, Untouched };
// Says which of the call's colour and width may override the configuration. A Colour row given
// colour 5 and width 9 is expected to take the 5 and ignore the 9.
enum class Explicit { ColourAndWidth, Colour, None };

// The rows fill this struct by position, and several neighbouring fields are bools, so a field
// added or moved here must be added or moved in each row too; a shifted bool would still compile.
struct Row {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything: whatever
    // varies between calls has to travel through DrawCall.
    std::int32_t (*draw)(const DrawCall&);
    // Compared with typeid of the stored object, so it must name the exact class; a base class
    // such as QdCurve would not match.
    const std::type_info* type;
    const char* messageUtf8;  // traced without a database
    Vis visibility;
    bool namedLayer;   // layer from the call's argument (else from the attributes)
    bool lineStyle;    // SetStyle(MatchLnStl(nLnStl))
    // With line-style number 3, a true row is expected to get the values set for 3, a false row
    // those set for 6.
    bool rawConfig;    // configuration number nLnStl (else 6)
    bool configWidth;  // the configuration gives the width too
    Explicit explicitValues;
    // Such a row also makes three SetColor calls instead of two when an explicit colour is given.
    bool colourFirst;  // the colour argument is given first, so -1 without configuration stays
    bool lineScale;
    // Each name listed here must also stand in kStepOps, because the sweep counts calls for those
    // names alone; a name missing there would count as 0 and fail the reachability check.
    std::vector<const char*> geometryOps;  // host setters of the kind's own step
};

// The picture is written once, on the first call. The reference is to a static string, so the
// c_str() that the DrawImage row passes on stays valid during and after the call.
const std::string& ImagePath()
{
    static const std::string path =
        pictures::WriteBmp(pictures::TempFolder() + "/table.bmp", 4, 3);
    return path;
}

// The texts are compared whole after conversion to GBK, closing newline included. They are shared
// between kinds: the line text is also expected from points and hatches, the dimension text from
// text, leaders and images.
const char kLineMsg[] = u8"REDIDAZIDEVEDA: 数据库指针为空，加入直线失败!\n";
const char kCircleMsg[] = u8"REDIDAZIDEVEDA: 数据库指针为空，加入圆失败!\n";
const char kDimensionMsg[] = u8"REDIDAZIDEVEDA: 数据库指针为空，加入尺寸失败!\n";
const char kNoDbMsg[] = u8"REDIDAZIDEVEDA: 数据库指针为空!\n";

// The curves' points, around the anchor (the first vertex, the centre, the first control point).
const double kOffsets[] = {0, 0, 3, 0, 3, 4};
// Shifts the offset pairs to the anchor: (1, 2) gives 1, 2, 4, 2, 4, 6. The vector is returned by
// value, so the pointer from Around(c).data() in the table lives until the end of that call
// expression and no longer.
std::vector<double> Around(const DrawCall& c)
{
    std::vector<double> xy(std::begin(kOffsets), std::end(kOffsets));
    for (std::size_t i = 0; i < xy.size(); i += 2) {
        xy[i] += c.x;
        xy[i + 1] += c.y;
    }
    return xy;
}

// clang-format off
const std::vector<Row> kRows = {
    {"DrawLine",
     [](const DrawCall& c) { return DrawLine(c.x, c.y, c.x + 3, c.y + 4, c.colour, c.width, c.hidden); },
     &typeid(QdLine), kLineMsg, Vis::HiddenArgument, false, true, true, true, Explicit::ColourAndWidth, false, true, {}},
    {"DrawFrozenLine",
     [](const DrawCall& c) { return DrawFrozenLine(c.x, c.y, c.x + 3, c.y + 4, c.colour, c.width, c.layer); },
     &typeid(QdLine), kLineMsg, Vis::AlwaysShown, true, true, true, true, Explicit::ColourAndWidth, false, true, {}},
    {"DrawPointE",
     [](const DrawCall& c) { return DrawPointE(c.x, c.y, 7, 2.5, c.colour, c.width, c.hidden); },
     &typeid(CQdPointE), kLineMsg, Vis::HiddenArgument, false, false, true, true, Explicit::ColourAndWidth, false, false, {}},
    {"DrawTempPt",
     [](const DrawCall& c) { return DrawTempPt(c.x, c.y, c.colour, c.width, c.hidden); },
     &typeid(CQdPointE), kLineMsg, Vis::HiddenArgument, false, false, true, true, Explicit::ColourAndWidth, false, false,
     {"QdObject::SetFlag"}},
    {"DrawCircle",
     [](const DrawCall& c) { return DrawCircle(c.x, c.y, 5.0, 0.0, 360.0, c.colour, c.width, c.hidden); },
     &typeid(QdCircle), kCircleMsg, Vis::HiddenArgument, false, true, true, true, Explicit::ColourAndWidth, false, true,
     {"QdCircle::SetCenter", "QdCircle::SetRadius", "QdCircle::SetBAngle", "QdCircle::SetEAngle",
      "QdCurve::SetMessage", "QdCircle::SetFullCircle"}},
    {"DrawTextA",
     [](const DrawCall& c) { return DrawTextA(c.x, c.y, "abc", 10.0, 30.0, c.colour); },
     &typeid(QdSText), kDimensionMsg, Vis::Untouched, false, false, false, false, Explicit::Colour, false, false,
     {"QdSText::SetHeight", "QdSText::SetWidth", "QdSText::SetAngle", "QdSText::SetText",
      "QdSText::SetBasePoint", "CQdDataManager::GetWordStyle", "QdSText::SetWSID"}},
    {"DrawLeader",
     [](const DrawCall& c) { return DrawLeader(c.x, c.y, c.x + 3, c.y + 4, 0, c.colour, 0, 0, 0, -1, 0, "", 0, 0, "t", false); },
     &typeid(QdLeader), kDimensionMsg, Vis::Untouched, false, false, false, false, Explicit::Colour, true, false, {}},
    {"DrawMText",
     [](const DrawCall& c) { return DrawMText(c.x, c.y, "a\\Pb", 2.5, 0.0, 1, 0.0, c.colour, c.hidden); },
     &typeid(QdMText), kDimensionMsg, Vis::HiddenArgument, false, false, false, false, Explicit::Colour, false, false,
     {"CQdDataManager::GetWordStyle"}},
    {"DrawImage",
     [](const DrawCall& c) { return DrawImage(c.x, c.y, ImagePath().c_str()); },
     &typeid(CQdImage), kDimensionMsg, Vis::Untouched, false, false, false, false, Explicit::None, false, false,
     {"CQdImage::LoadImageByFile"}},
    {"DrawHatch",
     [](const DrawCall& c) {
         // The anchor comes first, giving the triangle (1, 2), (4, 2), (4, 6) for the default
         // call, because the base point of the hatch is later expected to be the anchor.
         const double xy[] = {c.x, c.y, c.x + 3, c.y, c.x + 3, c.y + 4};
         const int n = 3;
         return DrawHatch(xy, &n, 1, "ANSI31", 1, 0, c.colour, c.hidden);
     },
     &typeid(QdHatch), kLineMsg, Vis::HiddenArgument, false, false, true, false, Explicit::Colour, false, false, {}},
    {"DrawDimLinear",
     [](const DrawCall& c) { return DrawDimLinear(c.x, c.y, c.x + 3, c.y + 4, c.x, c.y - 5, 0, nullptr, c.colour, c.width, c.hidden); },
     &typeid(QdDimension), kDimensionMsg, Vis::HiddenArgument, false, false, false, true, Explicit::ColourAndWidth, false, false, {}},
    {"DrawDimAligned",
     [](const DrawCall& c) { return DrawDimAligned(c.x, c.y, c.x + 3, c.y + 4, c.x, c.y + 5, "", c.colour, c.width, c.hidden); },
     &typeid(QdDimension), kDimensionMsg, Vis::HiddenArgument, false, false, false, true, Explicit::ColourAndWidth, false, false, {}},
    {"DrawDimRadius",
     [](const DrawCall& c) { return DrawDimRadius(c.x, c.y, c.x + 3, c.y + 4, "<>", c.colour, c.width, c.hidden); },
     &typeid(QdDimension), kDimensionMsg, Vis::HiddenArgument, false, false, false, true, Explicit::ColourAndWidth, false, false, {}},
    {"DrawDimDiameter",
     [](const DrawCall& c) { return DrawDimDiameter(c.x, c.y, c.x + 3, c.y + 4, nullptr, c.colour, c.width, c.hidden); },
     &typeid(QdDimension), kDimensionMsg, Vis::HiddenArgument, false, false, false, true, Explicit::ColourAndWidth, false, false, {}},
    {"DrawDimAngular",
     [](const DrawCall& c) { return DrawDimAngular(c.x, c.y, c.x + 3, c.y, c.x, c.y, c.x, c.y + 4, c.x + 2, c.y + 2, nullptr, c.colour, c.width, c.hidden); },
     &typeid(QdDimension), kDimensionMsg, Vis::HiddenArgument, false, false, false, true, Explicit::ColourAndWidth, false, false, {}},
    {"DrawDimAngular3",
     [](const DrawCall& c) { return DrawDimAngular(c.x, c.y, c.x + 3, c.y, c.x, c.y + 4, c.x + 2, c.y + 2, nullptr, c.colour, c.width, c.hidden); },
     &typeid(QdDimension), kDimensionMsg, Vis::HiddenArgument, false, false, false, true, Explicit::ColourAndWidth, false, false, {}},
    {"DrawPolyline",
     [](const DrawCall& c) { return DrawPolyline(3, Around(c).data(), nullptr, true, 0.5, nullptr, c.colour, c.width, c.hidden); },
     &typeid(QdPolyline), kNoDbMsg, Vis::HiddenArgument, false, true, true, true, Explicit::ColourAndWidth, false, true, {}},
    {"DrawEllipse",
     [](const DrawCall& c) { return DrawEllipse(c.x, c.y, 4, 3, 0.5, 0, 360, c.colour, c.width, c.hidden); },
     &typeid(QdEllipse), kNoDbMsg, Vis::HiddenArgument, false, true, true, true, Explicit::ColourAndWidth, false, true, {}},
    {"DrawSpline",
     [](const DrawCall& c) { return DrawSpline(2, 3, Around(c).data(), nullptr, nullptr, 0, 0, nullptr, c.colour, c.width, c.hidden); },
     &typeid(QdSpline), kNoDbMsg, Vis::HiddenArgument, false, true, true, true, Explicit::ColourAndWidth, false, true, {}},
};
// clang-format on

// Every host operation the creation steps before the hand-over may call.
const std::vector<const char*> kStepOps = {
    "QdObject::SetVisual",       "QdObject::SetLayerID",         "QdObject::SetView",
    "QdCurve::SetStyle",         "QdObject::SetColor",           "QdObject::SetWidth",
    "QdCurve::SetLineScale",     "CQdDataManager::GetLayer",     "QdObject::SetFlag",
    "QdCircle::SetCenter",       "QdCircle::SetRadius",          "QdCircle::SetBAngle",
    "QdCircle::SetEAngle",       "QdCurve::SetMessage",          "QdCircle::SetFullCircle",
    "QdSText::SetHeight",        "QdSText::SetWidth",            "QdSText::SetAngle",
    "QdSText::SetText",          "QdSText::SetBasePoint",        "CQdDataManager::GetWordStyle",
    "QdSText::SetWSID",          "CQdImage::LoadImageByFile",
};

// Repeats the names by hand, so a row that is dropped, added or moved fails here rather than
// silently changing what the parameterised tests cover.
TEST(CreationTableShape, HasOneRowPerCreatingFunction)
{
    ASSERT_EQ(kRows.size(), 19u);
    std::vector<std::string> names;
    for (const Row& r : kRows)
        names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"DrawLine", "DrawFrozenLine", "DrawPointE",
                                               "DrawTempPt", "DrawCircle", "DrawTextA",
                                               "DrawLeader", "DrawMText", "DrawImage", "DrawHatch", "DrawDimLinear",
                                               "DrawDimAligned", "DrawDimRadius", "DrawDimDiameter", "DrawDimAngular",
                                               "DrawDimAngular3", "DrawPolyline", "DrawEllipse", "DrawSpline"}));
}

// What a failed call must leave as it was.
struct Snapshot {
    // Counts, not contents, are compared. The live-object count is what reveals an entity that was
    // built and leaked without ever reaching the database.
    std::size_t entities;
    std::size_t live;
    int blockDefs;
    int layers;
    // Lets a single EXPECT_EQ compare two snapshots whole.
    bool operator==(const Snapshot& o) const
    {
        return entities == o.entities && live == o.live && blockDefs == o.blockDefs &&
               layers == o.layers;
    }
};

// DrawingTest already derives from the gtest base, so the parameter comes in through
// WithParamInterface. SetUp prepares two layers and a default call; tests that vary an argument
// change a copy of m_call.
class CreationTable : public DrawingTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since AddLayer works on its db().
        DrawingTest::SetUp();
        m_argLayerName = Gbk(u8"冻结层");
        m_attrLayerName = Gbk(u8"前景");
        // One layer for the frozen line's argument and another for the attributes, with different
        // IDs, so a test can tell which source was used. The argument layer starts frozen, so that
        // failure tests can check that it ends frozen.
        m_argLayer = AddLayer(m_argLayerName, true);
        m_attrLayer = AddLayer(m_attrLayerName, false);
        // Points into m_argLayerName, so that string must not be changed while m_call or a copy of
        // it is in use.
        m_call.layer = m_argLayerName.c_str();
    }

    // Returns the new layer's ID, with 0 taken as failure. EXPECT is used because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    unsigned int AddLayer(const std::string& name, bool frozen)
    {
        QdLayer layer;
        layer.SetName(CString(name.c_str()));
        layer.Frozen(frozen ? 1 : 0);
        const unsigned int id = db()->AddLayer(&layer);
        EXPECT_NE(id, 0u);
        return id;
    }

    // Starts a drawing context at (ox, oy) with these attributes.
    void Context(int view, int lnStl, const char* layer, double ox = 0.0, double oy = 0.0)
    {
        tagAttrSet attr(view, lnStl, layer);
        StartDraw(ox, oy, &attr);
    }

    // Draws with the row and returns the stored entity (failing the test when there is none).
    QdObject* DrawOk(const DrawCall& c)
    {
        // These checks are EXPECTs, so the function goes on after a failure and may return null;
        // callers therefore test the pointer before using it.
        const std::int32_t id = GetParam().draw(c);
        EXPECT_GT(id, 0) << GetParam().name;
        QdObject* obj = Entity(id);
        EXPECT_NE(obj, nullptr);
        // typeid applied to a dereferenced null pointer throws, which would hide the real failure
        // behind an exception.
        if (obj) {
            EXPECT_EQ(typeid(*obj), *GetParam().type);
        }
        return obj;
    }
    QdObject* DrawOk() { return DrawOk(m_call); }

    Snapshot Take() const
    {
        // The braces fill Snapshot in its declared order; the first two values share a type, so
        // swapping them would compile.
        return {Entities().size(), QdLiveObjectCount(), db()->GetBlockDefCount(),
                db()->GetLayerCount()};
    }

    QdLayer* ArgLayer() const
    {
        // The lookup gets a local copy of the ID, so whatever it does with its argument cannot
        // reach m_argLayer.
        unsigned int id = m_argLayer;
        return db()->FindLayer(id);
    }

    std::string m_argLayerName;
    std::string m_attrLayerName;
    unsigned int m_argLayer = 0;
    unsigned int m_attrLayer = 0;
    DrawCall m_call;
};

// gtest finds this by argument-dependent lookup, so it must stay in Row's namespace. Without it a
// failing test would print the row as raw bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// gtest requires these suffixes to be unique and made of letters, digits and underscores, which is
// why the second DrawDimAngular overload is named DrawDimAngular3 in its row.
std::string RowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

// Runs each TEST_P below once per row, under names such as
// AllCreatingFunctions/CreationTable.LineScale/DrawLine.
INSTANTIATE_TEST_SUITE_P(AllCreatingFunctions, CreationTable, ::testing::ValuesIn(kRows), RowName);

TEST_P(CreationTable, WithoutDatabaseTracesItsMessageOnlyWhileDebugging)
{
    // Taken while the database is still attached. The next successful draw must give probe + 1, so
    // an ID used up by a failed call in between would show.
    const std::int32_t probe = ProbeId(db());
    DetachDrawManager();
    const std::size_t live = QdLiveObjectCount();

    EXPECT_EQ(GetParam().draw(m_call), 0);
    ASSERT_EQ(TraceLines().size(), 1u);
    EXPECT_EQ(TraceLines()[0], Gbk(GetParam().messageUtf8)) << Utf8FromGbk(TraceLines()[0]);
    EXPECT_EQ(QdLiveObjectCount(), live) << "no entity may be built without a database";

    // Cleared so that the emptiness check below sees the second call alone.
    ClearTrace();
    g_DebugMode = 0;
    EXPECT_EQ(GetParam().draw(m_call), 0);
    EXPECT_TRUE(TraceLines().empty());

    // Tracing is expected for 2 as well: the mode is tested for being nonzero, not for one
    // particular value.
    g_DebugMode = 2;
    EXPECT_EQ(GetParam().draw(m_call), 0);
    EXPECT_EQ(TraceLines().size(), 1u);

    // The same database comes back, so what the three failed calls might have left in it would be
    // visible now.
    AttachDrawManager(db());
    EXPECT_TRUE(Entities().empty());
    EXPECT_EQ(GetParam().draw(m_call), probe + 1) << "failed calls issue no ID";
}

TEST_P(CreationTable, VisibilityStep)
{
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "not hidden");
        DrawCall c = m_call;
        c.hidden = hidden;
        QdFaultStartCounting();
        QdObject* obj = DrawOk(c);
        // The count is taken and the fault state reset before the ASSERT, which may leave the test
        // at once and would otherwise leave counting switched on.
        const int calls = QdFaultCalls("QdObject::SetVisual");
        QdFaultReset();
        ASSERT_NE(obj, nullptr);
        switch (GetParam().visibility) {
        case Vis::HiddenArgument:
            EXPECT_EQ(obj->GetVisual(), hidden ? 0 : 1);
            EXPECT_EQ(calls, hidden ? 1 : 0) << "not hidden: no SetVisual call at all";
            break;
        case Vis::AlwaysShown:
            EXPECT_EQ(obj->GetVisual(), 1);
            EXPECT_EQ(calls, 1);
            break;
        case Vis::Untouched:
            EXPECT_EQ(obj->GetVisual(), 1);
            EXPECT_EQ(calls, 0);
            break;
        }
    }
}

TEST_P(CreationTable, LayerFromAttributesOrArgument)
{
    // Both layers are on offer here: the attributes name one, the call the other. The frozen line
    // must take its argument, the other rows the attribute layer.
    Context(1, 0, m_attrLayerName.c_str());
    QdObject* obj = DrawOk();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetLayerID(), GetParam().namedLayer ? m_argLayer : m_attrLayer);

    // An attribute layer the database lacks, or none: layer 1, silently.
    for (const char* name : {"NO SUCH LAYER", ""}) {
        Context(1, 0, name);
        obj = DrawOk();
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->GetLayerID(), GetParam().namedLayer ? m_argLayer : 1u) << name;
    }
    EXPECT_TRUE(TraceLines().empty());

    // A layer argument the database lacks refuses the call; the others have no such argument.
    if (GetParam().namedLayer) {
        const Snapshot before = Take();
        // Taken after the snapshot and before the comparisons with it, so this relies on the probe
        // leaving all four counts as they were.
        const std::int32_t probe = ProbeId(db());
        // The cast gives both list elements the type const char*; a bare nullptr next to a string
        // literal would leave the loop without a common element type.
        for (const char* name : {"NO SUCH LAYER", static_cast<const char*>(nullptr)}) {
            DrawCall c = m_call;
            c.layer = name;
            EXPECT_EQ(GetParam().draw(c), 0);
            EXPECT_EQ(Take(), before);
        }
        EXPECT_TRUE(TraceLines().empty());
        EXPECT_EQ(GetParam().draw(m_call), probe + 1) << "the refused calls issued no ID";
    }
}

TEST_P(CreationTable, ViewFromAttributes)
{
    // View 7 differs from the 1 that the other tests pass, so a view that was fixed or left unset
    // would be noticed.
    Context(7, 0, "");
    QdObject* obj = DrawOk();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetView(), 7u);
}

TEST_P(CreationTable, LineStyleMapping)
{
    // The numbers 1 to 4 map to themselves and the others tried, below and above that range, to 1:
    // -1 gives 1, 3 gives 3, 5 gives 1.
    const std::vector<std::pair<int, int>> mapping = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3},
                                                      {4, 4},  {5, 1}, {6, 1}, {7, 1}, {8, 1}};
    for (const auto& [number, style] : mapping) {
        SCOPED_TRACE(number);
        Context(1, number, "");
        QdFaultStartCounting();
        QdObject* obj = DrawOk();
        const int calls = QdFaultCalls("QdCurve::SetStyle");
        QdFaultReset();
        ASSERT_NE(obj, nullptr);
        // A row without a line style must not call SetStyle at all, whatever the number in the
        // attributes.
        if (GetParam().lineStyle) {
            auto* curve = dynamic_cast<QdCurve*>(obj);
            ASSERT_NE(curve, nullptr);
            EXPECT_EQ(curve->GetStyle(), style);
            EXPECT_EQ(calls, 1);
        } else {
            EXPECT_EQ(calls, 0);
        }
    }
}

// The configuration is asked for the raw line-style number (or 6), not the mapped style, and
// gives colour and width or the colour only.
TEST_P(CreationTable, ConfigurationNumberAndWhatItGives)
{
    COruSysVar* sys = COruSysVar::GetInst();
    ASSERT_NE(sys, nullptr);
    // Four distinct values, so a wrong number or a swap of colour and width cannot pass by chance.
    sys->SetLnStlCfg(3, 21, 22);
    sys->SetLnStlCfg(6, 11, 12);
    const Row& r = GetParam();

    struct Case {
        int lnStl;
        int rawColour, rawWidth;  // what a row asking nLnStl gets (-2: the host defaults)
    };
    // Number 3 separates raw rows from those fixed on 6, and with 6 both kinds agree. Nothing is
    // configured for 5, so raw rows fall back to the host defaults while the others still get 11
    // and 12.
    for (const Case& k : {Case{3, 21, 22}, Case{6, 11, 12}, Case{5, -2, -2}}) {
        SCOPED_TRACE(k.lnStl);
        Context(1, k.lnStl, "");
        QdObject* obj = DrawOk();
        ASSERT_NE(obj, nullptr);
        // With number 3, DrawLine is expected to get 21 and 22, DrawDimLinear 11 and 12, and
        // DrawHatch 21 with width 0, because it asks the raw number but takes no width from the
        // configuration.
        int colour = r.rawConfig ? k.rawColour : 11;
        int width = r.rawConfig ? k.rawWidth : 12;
        if (colour == -2)
            colour = r.colourFirst ? -1 : QD_COLOR_DEFAULT;
        if (width == -2 || !r.configWidth)
            width = 0;
        EXPECT_EQ(obj->GetColor(), colour);
        EXPECT_EQ(obj->GetWidth(), width);
    }
}

TEST_P(CreationTable, ExplicitValuesWinOverTheConfiguration)
{
    COruSysVar* sys = COruSysVar::GetInst();
    sys->SetLnStlCfg(3, 21, 22);
    sys->SetLnStlCfg(6, 11, 12);
    Context(1, 3, "");
    const Row& r = GetParam();
    // The context uses number 3, so raw rows start from 21 and 22 and the others from 11 and 12,
    // with width 0 where the configuration gives none.
    const int cfgColour = r.rawConfig ? 21 : 11;
    const int cfgWidth = r.configWidth ? (r.rawConfig ? 22 : 12) : 0;

    struct Case {
        int colour, width;
    };
    // The pairs give both values, each one alone, neither, and finally zeros, which must win like
    // any other explicit value.
    for (const Case& k : {Case{5, 9}, Case{5, -1}, Case{-1, 9}, Case{-1, -1}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << k.colour << ", " << k.width);
        DrawCall c = m_call;
        c.colour = k.colour;
        c.width = k.width;
        QdObject* obj = DrawOk(c);
        ASSERT_NE(obj, nullptr);
        int colour = cfgColour;
        int width = cfgWidth;
        // For the pair (-1, 9) DrawLine keeps the configured 21 and takes width 9. For (5, 9)
        // DrawTextA ends with colour 5 and width 0, and DrawImage, which takes neither, with 11
        // and 0.
        if (r.explicitValues != Explicit::None && k.colour != -1)
            colour = k.colour;
        if (r.explicitValues == Explicit::ColourAndWidth && k.width != -1)
            width = k.width;
        EXPECT_EQ(obj->GetColor(), colour);
        EXPECT_EQ(obj->GetWidth(), width);
    }
}

TEST_P(CreationTable, WithoutConfigurationTheHostDefaultsStand)
{
    const Row& r = GetParam();
    const int expectColour = r.colourFirst ? -1 : QD_COLOR_DEFAULT;
    // Number 6 makes raw and fixed rows ask for the same entry, and this test has not configured
    // it yet.
    Context(1, 6, "");
    QdObject* obj = DrawOk();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetColor(), expectColour);
    EXPECT_EQ(obj->GetWidth(), 0);

    // No system-variable object at all.
    COruSysVar::GetInst()->SetLnStlCfg(6, 11, 12);
    // Number 6 has just been given values, so getting the defaults again shows that they come from
    // the missing object and not from a missing entry.
    COruSysVar::RemoveInst();
    ASSERT_EQ(COruSysVar::GetInst(), nullptr);
    obj = DrawOk();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetColor(), expectColour);
    EXPECT_EQ(obj->GetWidth(), 0);
    // The removed object is put back because it is reached through a global accessor that other
    // tests use too.
    COruSysVar::RestoreInst();
}

TEST_P(CreationTable, LineScale)
{
    QdFaultStartCounting();
    QdObject* obj = DrawOk();
    const int calls = QdFaultCalls("QdCurve::SetLineScale");
    QdFaultReset();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(calls, GetParam().lineScale ? 1 : 0);
    if (GetParam().lineScale) {
        EXPECT_EQ(dynamic_cast<QdCurve*>(obj)->GetLineScale(), 1.0);
    }
}

TEST_P(CreationTable, CoordinatesAreMovedByTheCurrentOrigin)
{
    QdObject* obj = DrawOk();
    ASSERT_NE(obj, nullptr);
    // The table passes the call's x and y as the anchor of each kind, so one expectation on the
    // base point serves all the rows.
    EXPECT_EQ(obj->GetBasePoint(), QdPoint(1, 2));

    Context(1, 0, "", 10.0, 20.0);
    obj = DrawOk();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetBasePoint(), QdPoint(11, 22));

    // A named origin replaces the previous one and is not added to it: (1, 2) becomes (101, 202),
    // not (111, 222).
    AddOrdPt(100.0, 200.0, "P");
    tagAttrSet attr;
    StartDraw("P", &attr);
    obj = DrawOk();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetBasePoint(), QdPoint(101, 202));

    // Two contexts were started and one is ended, yet the origin must be back at zero: contexts do
    // not nest.
    EndDraw();
    obj = DrawOk();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetBasePoint(), QdPoint(1, 2));
}

TEST_P(CreationTable, CaptureModeZeroReturnsZeroAndAddsNothing)
{
    const std::int32_t probe = ProbeId(db());
    ASSERT_EQ(StartDrawBlock(0), 1);
    // Taken after the block is opened, so the one extra live object below can only come from the
    // draw.
    const Snapshot before = Take();
    EXPECT_EQ(GetParam().draw(m_call), 0);
    EXPECT_EQ(Entities().size(), before.entities) << "held for the block, not in the drawing";
    EXPECT_EQ(QdLiveObjectCount(), before.live + 1) << "the captured entity exists";
    ASSERT_EQ(EndDrawBlock(0.0, 0.0, "B"), 1);
    ASSERT_EQ(db()->GetBlockDefCount(), 1);
    QdBlockDef* def = db()->GetBlockDefAt(0);
    ASSERT_EQ(def->GetObjectCount(), 1);
    // Ending the block must have put the captured entity into the definition with its exact class.
    EXPECT_EQ(typeid(*def->GetObjectAt(0)), *GetParam().type);
    // The block is closed by now, so this draw goes to the drawing and gets the first ID since the
    // probe.
    EXPECT_EQ(GetParam().draw(m_call), probe + 1) << "a captured entity takes no ID";
}

TEST_P(CreationTable, CaptureInANonZeroModeAddsAndRegisters)
{
    const std::int32_t probe = ProbeId(db());
    const std::size_t live = QdLiveObjectCount();
    // With mode 1 the draw behaves as usual, giving an ID and a stored entity, and is also
    // recorded for the block. The live count is checked before EndDrawBlock, while no definition
    // has been built yet.
    ASSERT_EQ(StartDrawBlock(1), 1);
    const std::int32_t id = GetParam().draw(m_call);
    EXPECT_EQ(id, probe + 1);
    ASSERT_EQ(Entities().size(), 1u);
    // The ID must lead to the very object in the drawing, not to an equal copy.
    EXPECT_EQ(Entity(id), Entities()[0]);
    EXPECT_EQ(QdLiveObjectCount(), live + 1) << "one entity only: the stored one";
    ASSERT_EQ(EndDrawBlock(0.0, 0.0, "B"), 1);
    ASSERT_EQ(db()->GetBlockDefCount(), 1);
    EXPECT_EQ(db()->GetBlockDefAt(0)->GetObjectCount(), 1);
    EXPECT_EQ(Entities().size(), 1u) << "the entity stays in the drawing too";
}

// Each host call of the steps before the hand-over is made to throw in turn: the call gives 0,
// destroys its entity, traces nothing and leaves the database as it was.
TEST_P(CreationTable, ErrorBeforeTheHandOverDestroysTheEntity)
{
    const Row& r = GetParam();
    // The context below uses number 0, which raw rows ask for, while the others ask for 6. With
    // both configured, each row reaches its configured colour and width setters and the expected
    // counts hold.
    COruSysVar::GetInst()->SetLnStlCfg(0, 11, 12);
    COruSysVar::GetInst()->SetLnStlCfg(6, 11, 12);
    Context(1, 0, m_attrLayerName.c_str());
    DrawCall c = m_call;
    // Explicit colour, width and hidden are all given so that the optional setters run too and can
    // be made to fail.
    c.colour = 5;
    c.width = 9;
    c.hidden = true;

    // Counting pass: which operations a successful call reaches, and how often.
    QdFaultStartCounting();
    const std::int32_t first = r.draw(c);
    ASSERT_GT(first, 0);
    // Operations that this row does not reach are left out, since a fault armed on them would
    // never fire.
    std::vector<std::pair<const char*, int>> reached;
    for (const char* op : kStepOps)
        if (int n = QdFaultCalls(op))
            reached.emplace_back(op, n);
    QdFaultReset();
    // Takes a std::string so that names are compared by content; comparing the literals as
    // pointers would compare addresses. Gives 0 for an operation that was not reached.
    auto calls = [&reached](const std::string& op) {
        for (const auto& p : reached)
            if (op == p.first)
                return p.second;
        return 0;
    };
    EXPECT_EQ(calls("QdObject::SetLayerID"), 1);
    EXPECT_EQ(calls("QdObject::SetView"), 1);
    // DrawLeader sets its argument, the configured colour, then the argument again, so three
    // calls; DrawImage has no colour argument and makes one. The remaining rows make two.
    EXPECT_EQ(calls("QdObject::SetColor"), r.colourFirst ? 3 : (r.explicitValues == Explicit::None ? 1 : 2))
        << "configured colour, then the explicit one";
    EXPECT_EQ(calls("QdObject::SetWidth"), r.configWidth ? 2 : 0);
    // Makes sure the kind's own setters take part in the sweep; otherwise a step that was skipped
    // would pass unnoticed.
    for (const char* op : r.geometryOps)
        EXPECT_GE(calls(op), 1) << op << " is not reached by " << r.name;

    int swept = 0;
    for (const auto& [op, count] : reached) {
        // An operation called twice is failed once at each call: for DrawLine, SetColor #1 hits
        // the configured colour and #2 the explicit one.
        for (int nth = 1; nth <= count; ++nth) {
            SCOPED_TRACE(testing::Message() << op << " #" << nth);
            const Snapshot before = Take();
            QdFaultArm(op, nth, QdFaultKind::Throw);
            const std::int32_t id = r.draw(c);
            // Read before the reset. A value of 1 proves that the fault really struck, so a result
            // of 0 cannot be credited to it wrongly. The same call c is repeated, so the counts
            // from the first pass still apply.
            const int fired = QdFaultFired();
            QdFaultReset();
            EXPECT_EQ(fired, 1);
            EXPECT_EQ(id, 0);
            EXPECT_EQ(Take(), before) << "an entity leaked or the database changed";
            EXPECT_TRUE(TraceLines().empty());
            if (r.namedLayer) {
                // The layer argument was frozen before the call, and must be so whichever step
                // threw.
                EXPECT_TRUE(ArgLayer()->IsFrozen());
            }
            ++swept;
        }
    }
    // Guards against a sweep that tests almost nothing. The floor fits DrawImage, whose layer,
    // view, single colour and image load already make four.
    EXPECT_GE(swept, 4);
    EXPECT_EQ(r.draw(c), first + 1) << "the failed calls issued no ID";
}

TEST_P(CreationTable, HandOverFailuresGiveZero)
{
    const Row& r = GetParam();
    struct Case {
        const char* op;
        QdFaultKind kind;
        std::size_t copiesLeft;  // a copy the database made and could not give back stays
    };
    const std::int32_t probe = ProbeId(db());
    // When AddToDatabase fails nothing is stored. When GetObjectA fails the entity has already
    // been added, so one stays in the database although the call returns 0.
    const Case cases[] = {
        {"CQdDataManager::AddToDatabase", QdFaultKind::Throw, 0},
        {"CQdDataManager::AddToDatabase", QdFaultKind::Fail, 0},
        {"CQdDataManager::GetObjectA", QdFaultKind::Fail, 1},
        {"CQdDataManager::GetObjectA", QdFaultKind::Throw, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.op << (k.kind == QdFaultKind::Throw ? " throws" : " fails"));
        // Taken anew for each case, because the GetObjectA cases leave a copy behind: the fourth
        // case already starts with one entity.
        const Snapshot before = Take();
        QdFaultArm(k.op, 1, k.kind);
        EXPECT_EQ(r.draw(m_call), 0);
        // The fault is disarmed before the checks, which query the database themselves.
        QdFaultReset();
        EXPECT_EQ(Entities().size(), before.entities + k.copiesLeft);
        EXPECT_EQ(QdLiveObjectCount(), before.live + k.copiesLeft)
            << "the function's own entity must be gone, and not destroyed twice";
        EXPECT_TRUE(TraceLines().empty());
        if (r.namedLayer) {
            EXPECT_TRUE(ArgLayer()->IsFrozen()) << "the layer is frozen again after a failed hand-over";
        }
    }
    // Two stored copies remain from the GetObjectA cases, yet the next ID is probe + 1: being in
    // the database does not by itself use up an ID.
    EXPECT_EQ(r.draw(m_call), probe + 1) << "no ID was issued";
}

}  // namespace
