// Layers in DXF: colour, linetype, lineweight, the flags and the plot flag written as the host
// layer has them, read by ezdxf as such, and read back by our reader exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxf_test_support.h"
#include "dxf/read.h"
#include "export/common.h"
#include "export/qdexport.h"
#include "support/gbk.h"

using namespace dxftest;

namespace {

struct LayerCase {
    const char* name;
    int color;       // host colour
    int lineStyle;   // host line style
    const char* linetype;  // the DXF linetype ezdxf must read
    int weight;      // hundredths of a millimetre, -1 default
    bool off, cadFrozen, locked, plotted;
};

// Every flag alone and together, the four line styles, index and true colours, the default and
// the extreme lineweights.
const LayerCase kCases[] = {
    {"plain", 7, 1, "CONTINUOUS", -1, false, false, false, true},
    {"red_dashed", 1, 2, "DASHED", 25, false, false, false, true},
    {"true_colour", QD_COLOR_RGB | 0x336699, 3, "DASHDOT", 0, false, false, false, true},
    {"dotted_heavy", 200, 4, "DOT", 211, false, false, false, true},
    {"off", 3, 1, "CONTINUOUS", 50, true, false, false, true},
    {"frozen", 4, 1, "CONTINUOUS", -1, false, true, false, true},
    {"locked", 5, 2, "DASHED", 13, false, false, true, true},
    {"no_plot", 6, 1, "CONTINUOUS", -1, false, false, false, false},
    {"everything", 30, 3, "DASHDOT", 158, true, true, true, false},
};

void AddLayers(CQdDataManager& db)
{
    for (const LayerCase& c : kCases) {
        QdLayer layer;
        layer.SetName(c.name);
        layer.SetColor(c.color);
        layer.SetLineStyle(c.lineStyle);
        layer.SetLineweight(c.weight);
        layer.Off(c.off);
        layer.SetCadFrozen(c.cadFrozen);
        layer.Frozen(c.locked);
        layer.SetPlotted(c.plotted);
        ASSERT_NE(db.AddLayer(&layer), 0u) << c.name;
    }
}

std::string Json(bool v) { return v ? "true" : "false"; }

TEST(DxfLayers, EzdxfReadsEachLayerAsTheHostHasIt)
{
    ASSERT_EQ(std::size(kCases), 9u);
    TempDir dir;
    CQdDataManager db;
    AddLayers(db);
    std::string layers;
    for (const LayerCase& c : kCases) {
        const bool rgb = QdIsTrueColor(c.color);
        layers += std::string(layers.empty() ? "" : ", ") + "\"" + c.name + "\": {\"off\": " + Json(c.off) +
                  // An off layer is also frozen, for readers that ignore the colour's sign.
                  ", \"frozen\": " + Json(c.cadFrozen || c.off) + ", \"locked\": " + Json(c.locked) +
                  // A true colour is group 420; its index (group 62) is only the nearest one.
                  (rgb ? std::string() : ", \"color\": " + std::to_string(c.color)) + ", \"linetype\": \"" + c.linetype +
                  "\", \"lineweight\": " + std::to_string(c.weight < 0 ? -3 : c.weight) +
                  ", \"plot\": " + Json(c.plotted) +
                  ", \"rgb\": " + (rgb ? "[51, 102, 153]" : "null") + "}";
    }
    const std::string dxf = dir / "layers.dxf";
    ASSERT_EQ(QdExportDxf(db, dxf.c_str()), 1) << QdExportLastError();
    ExpectDxf(dir, dxf, "{\"layers\": {" + layers + "}}");
}

TEST(DxfLayers, OursToDxfToOursIsExact)
{
    TempDir dir;
    CQdDataManager db;
    AddLayers(db);
    for (QdDxfVersion version : {QdDxfVersion::R2000, QdDxfVersion::R2007}) {
        QdExportOptions opt;
        opt.eDxfVersion = version;
        const std::string dxf = dir / "layers.dxf";
        ASSERT_EQ(QdExportDxf(db, dxf.c_str(), opt), 1) << QdExportLastError();
        CQdDataManager back;
        ASSERT_TRUE(QdImportDxf(back, dxf.c_str(), nullptr)) << QdGetLastError();
        for (const LayerCase& c : kCases) {
            SCOPED_TRACE(c.name);
            const QdLayer* l = back.GetLayer(c.name);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->GetColor(), c.color);
            EXPECT_EQ(l->GetLineStyle(), c.lineStyle);
            EXPECT_EQ(l->GetLineweight(), c.weight);
            EXPECT_EQ(l->IsOff(), c.off ? 1 : 0);
            EXPECT_EQ(l->IsCadFrozen(), c.cadFrozen ? 1 : 0);
            EXPECT_EQ(l->IsFrozen(), c.locked ? 1 : 0);
            EXPECT_EQ(l->IsPlotted(), c.plotted ? 1 : 0);
        }
    }
}

// A layer of a foreign file: frozen (bit 1) without our extended data is frozen, not off; locked
// is the host's frozen flag; 290 and 370 are kept; a negative colour is off.
TEST(DxfLayers, AForeignLayerTableIsReadByItsGroups)
{
    TempDir dir;
    const std::string dxf = dir / "foreign.dxf";
    WriteAll(dxf, "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n3\n"
                  "0\nLAYER\n2\nF\n70\n1\n62\n3\n6\nCONTINUOUS\n290\n1\n370\n35\n"
                  "0\nLAYER\n2\nL\n70\n4\n62\n-2\n6\nDASHED\n290\n0\n370\n-3\n"
                  "0\nLAYER\n2\nP\n70\n0\n62\n1\n6\nCONTINUOUS\n"
                  "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
                  "0\nLINE\n8\nF\n10\n0\n20\n0\n11\n1\n21\n1\n"
                  "0\nLINE\n8\nL\n10\n0\n20\n0\n11\n1\n21\n1\n"
                  "0\nLINE\n8\nP\n62\n256\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n");
    CQdDataManager db;
    ASSERT_TRUE(QdImportDxf(db, dxf.c_str(), nullptr)) << QdGetLastError();
    const QdLayer* f = db.GetLayer("F");
    const QdLayer* l = db.GetLayer("L");
    ASSERT_TRUE(f && l);
    EXPECT_EQ(f->IsCadFrozen(), 1);
    EXPECT_EQ(f->IsOff(), 0);
    EXPECT_FALSE(f->IsShown());
    EXPECT_EQ(f->GetLineweight(), 35);
    EXPECT_EQ(f->IsPlotted(), 1);
    EXPECT_EQ(l->IsFrozen(), 1);
    EXPECT_EQ(l->IsOff(), 1);
    EXPECT_EQ(l->IsCadFrozen(), 0);
    EXPECT_EQ(l->GetColor(), 2);
    EXPECT_EQ(l->GetLineweight(), QD_LAYER_DEFAULT_WEIGHT);
    EXPECT_EQ(l->IsPlotted(), 0);
    // The writers draw an entity of colour BYLAYER in its layer's colour (1: red).
    const QdLayer* p = db.GetLayer("P");
    ASSERT_NE(p, nullptr);
    int drawn = 0;
    db.ForEachEntity([&](QdObject* o) {
        if (o->GetLayerID() != p->GetID())
            return;
        EXPECT_EQ(QdEntityRgb(db, *o, QdExportOptions()), 0xFF0000u);
        EXPECT_TRUE(QdIsEntityShown(db, *o));
        ++drawn;
    });
    EXPECT_EQ(drawn, 1);
}

}  // namespace
