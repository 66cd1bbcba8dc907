// Layers as CAD has them: CreateLayer, GetLayerInfo, SetLayerInfo and GetLayerNames, their
// refusals, and the layer's properties kept by the drawing file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "radevad/radevad.h"
#include "support/gbk.h"

namespace {

// Reads the layer names in the order GetLayerNames fills them in, so callers can compare order as
// well as content. The returned count must equal the array size. That check is an EXPECT, so a
// mismatch is reported and the list still goes back to the caller.
std::vector<std::string> Names()
{
    CStringArray names;
    const int n = GetLayerNames(names);
    std::vector<std::string> v;
    for (int i = 0; i < names.GetSize(); ++i)
        v.push_back(names.GetAt(i).str());
    EXPECT_EQ(n, static_cast<int>(v.size()));
    return v;
}

TEST_F(DrawingTest, CreateLayerKeepsEveryPropertyAndListsTheLayer)
{
    const std::string name = Gbk(u8"电气");
    const unsigned int id = CreateLayer(name.c_str(), 1, 2, 35, RADEVAD_LAYER_LOCKED | RADEVAD_LAYER_NOPLOT);
    ASSERT_NE(id, 0u) << GetLastErrorText();
    tagLayerInfo info;
    ASSERT_EQ(GetLayerInfo(name.c_str(), info), 1);
    EXPECT_EQ(info.strName.str(), name);
    EXPECT_EQ(info.nLayerID, id);
    EXPECT_EQ(info.nColor, 1);
    EXPECT_EQ(info.nLineStyle, 2);
    EXPECT_EQ(info.nWidth, 35);
    EXPECT_EQ(info.nFlags, RADEVAD_LAYER_LOCKED | RADEVAD_LAYER_NOPLOT);
    // Locked is the host's frozen flag: shown, closed to drawing.
    const QdLayer* layer = db()->GetLayer(name.c_str());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->IsFrozen(), 1);
    EXPECT_TRUE(layer->IsShown());
    // A fresh drawing already holds one layer, and new layers are listed after it in order of
    // creation.
    EXPECT_EQ(Names(), (std::vector<std::string>{Gbk(u8"图层"), name}));

    // Defaults: colour 7, continuous, default width, on, plotted.
    ASSERT_NE(CreateLayer("plain"), 0u);
    // The same info struct is reused, so a field GetLayerInfo failed to write would still show the
    // first layer's value, such as colour 1 instead of 7.
    ASSERT_EQ(GetLayerInfo("plain", info), 1);
    EXPECT_EQ(info.nColor, 7);
    EXPECT_EQ(info.nLineStyle, 1);
    EXPECT_EQ(info.nWidth, RADEVAD_LAYER_DEFAULT_WIDTH);
    EXPECT_EQ(info.nFlags, 0u);
}

TEST_F(DrawingTest, CreateLayerRefusesWhatDxfCannotHoldWithTheReason)
{
    // One call to CreateLayer and the text its refusal must contain. A -1 marks a property that is
    // not under test: the row with width 33 must be refused for the 33, not for its colour or
    // style.
    struct Case {
        std::string name;
        int color, style, width;
        unsigned int flags;
        const char* reason;  // a part of the last error
    };
    // Each row has a single fault, so the expected text shows which check refused it. The literal
    // with 0x7F is split in two because b is a hex digit and would otherwise be read as part of
    // the escape.
    const std::vector<Case> cases = {
        {"", -1, -1, -1, 0, "empty layer name"},
        {"a<b", -1, -1, -1, 0, "'<'"},
        {"a>b", -1, -1, -1, 0, "'>'"},
        {"a/b", -1, -1, -1, 0, "'/'"},
        {"a\\b", -1, -1, -1, 0, "'\\'"},
        {"a\"b", -1, -1, -1, 0, "'\"'"},
        {"a:b", -1, -1, -1, 0, "':'"},
        {"a;b", -1, -1, -1, 0, "';'"},
        {"a?b", -1, -1, -1, 0, "'?'"},
        {"a*b", -1, -1, -1, 0, "'*'"},
        {"a|b", -1, -1, -1, 0, "'|'"},
        {"a=b", -1, -1, -1, 0, "'='"},
        {"a,b", -1, -1, -1, 0, "','"},
        {"a`b", -1, -1, -1, 0, "'`'"},
        {"a\tb", -1, -1, -1, 0, "control character 0x09"},
        {"a\x7F" "b", -1, -1, -1, 0, "control character 0x7F"},
        {Gbk(u8"图层"), -1, -1, -1, 0, "exists already"},
        {"ok", -1, 5, -1, 0, "line style 5"},
        {"ok", -1, 0, -1, 0, "line style 0"},
        {"ok", -1, -1, 33, 0, "width 33"},
        {"ok", -1, -1, -3, 0, "width -3"},
        {"ok", -1, -1, -1, 0x10, "unknown layer flags 0x10"},
    };
    ASSERT_EQ(cases.size(), 22u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(CreateLayer(c.name.c_str(), c.color, c.style, c.width, c.flags), 0u);
        EXPECT_NE(std::string(GetLastErrorText()).find(c.reason), std::string::npos) << GetLastErrorText();
    }
    // Only the initial layer remains, so no refused call, including the five that used the valid
    // name "ok", left a layer behind.
    EXPECT_EQ(db()->GetLayerCount(), 1);
    // A GBK name whose trail byte is one of the refused characters ('|' is 0x7C) is a character.
    const std::string gbk = "\xD7\x7C" /* 讄 */;
    // The bytes are D7 7C. A scan that looked at single bytes would take the second for '|' and
    // refuse the name.
    EXPECT_NE(CreateLayer(gbk.c_str()), 0u) << GetLastErrorText();
    EXPECT_EQ(CreateLayer(nullptr), 0u);
}

TEST_F(DrawingTest, SetLayerInfoChangesAndRenamesOrRefusesAndKeepsTheLayer)
{
    ASSERT_NE(CreateLayer("a", 2), 0u);
    ASSERT_NE(CreateLayer("b"), 0u);
    tagLayerInfo info;
    ASSERT_EQ(GetLayerInfo("a", info), 1);
    // Kept aside because info is read again after the rename, which must not change the ID.
    const unsigned int id = info.nLayerID;
    // The first argument of SetLayerInfo finds the layer and strName gives its new name, so this
    // one call renames a to c and changes the other properties too.
    info.strName = "c";
    info.nColor = QD_COLOR_RGB | 0x102030;
    // The highest line style accepted here; the refusal table above has 0 and 5 just outside the
    // range.
    info.nLineStyle = 4;
    info.nWidth = 0;
    info.nFlags = RADEVAD_LAYER_OFF | RADEVAD_LAYER_FROZEN;
    ASSERT_EQ(SetLayerInfo("a", info), 1) << GetLastErrorText();
    EXPECT_EQ(GetLayerInfo("a", info), 0);
    ASSERT_EQ(GetLayerInfo("c", info), 1);
    EXPECT_EQ(info.nLayerID, id);
    EXPECT_EQ(info.nColor, QD_COLOR_RGB | 0x102030);
    EXPECT_EQ(info.nLineStyle, 4);
    EXPECT_EQ(info.nWidth, 0);
    EXPECT_EQ(info.nFlags, RADEVAD_LAYER_OFF | RADEVAD_LAYER_FROZEN);
    EXPECT_FALSE(db()->GetLayer("c")->IsShown());

    // Refusals leave the layer as it was.
    const tagLayerInfo before = info;
    tagLayerInfo bad = info;
    // The name of the other existing layer: a rename may not produce a duplicate.
    bad.strName = "b";
    EXPECT_EQ(SetLayerInfo("c", bad), 0);
    bad.strName = "x:y";
    EXPECT_EQ(SetLayerInfo("c", bad), 0);
    // Starts again from valid values, so the width is the only reason left to refuse.
    bad = info;
    bad.nWidth = 7;
    EXPECT_EQ(SetLayerInfo("c", bad), 0);
    EXPECT_EQ(SetLayerInfo("nothing", info), 0);
    ASSERT_EQ(GetLayerInfo("c", info), 1);
    EXPECT_EQ(info.nColor, before.nColor);
    EXPECT_EQ(info.nWidth, before.nWidth);
    // The renamed layer keeps its place: c stands where a was, ahead of b.
    EXPECT_EQ(Names(), (std::vector<std::string>{Gbk(u8"图层"), "c", "b"}));
}

TEST_F(DrawingTest, LayerPropertiesComeBackFromTheDrawingFile)
{
    ASSERT_NE(CreateLayer("p", 3, 3, 211, RADEVAD_LAYER_FROZEN | RADEVAD_LAYER_NOPLOT), 0u);
    // The process ID keeps test runs going on at the same time from sharing a file.
    const std::string dir = std::string(::testing::TempDir()) + "layers_" + std::to_string(::getpid());
    ASSERT_EQ(SaveFile(dir.c_str(), "l"), 1) << GetLastErrorText();
    // A second, empty database is attached before reading, so layer p can only have come from the
    // file.
    CQdDataManager other;
    AttachDrawManager(&other);
    ASSERT_EQ(ReadFile(dir.c_str(), "l.3xqdg"), 1) << GetLastErrorText();
    tagLayerInfo info;
    ASSERT_EQ(GetLayerInfo("p", info), 1);
    EXPECT_EQ(info.nColor, 3);
    EXPECT_EQ(info.nLineStyle, 3);
    EXPECT_EQ(info.nWidth, 211);
    EXPECT_EQ(info.nFlags, RADEVAD_LAYER_FROZEN | RADEVAD_LAYER_NOPLOT);
    // other is local to this test, so the fixture's database is attached again before other is
    // destroyed.
    AttachDrawManager(db());
    std::remove((dir + "l.3xqdg").c_str());
}

TEST_F(DrawingTest, LayerCallsWithoutADatabaseFail)
{
    DetachDrawManager();
    tagLayerInfo info;
    CStringArray names;
    EXPECT_EQ(CreateLayer("a"), 0u);
    EXPECT_EQ(GetLayerInfo("a", info), 0);
    EXPECT_EQ(SetLayerInfo("a", info), 0);
    // Failure is -1 here, as the function returns a count, while the calls above report failure
    // with 0.
    EXPECT_EQ(GetLayerNames(names), -1);
}

}  // namespace
