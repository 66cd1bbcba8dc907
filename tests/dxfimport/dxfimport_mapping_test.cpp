// The DXF import of foreign files: units, encodings, alignment, bulges, annotations, attributes,
// extrusions and code pages mapped onto the host as CAD draws them.

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>
#include "dxf/read.h"
#include "export/qdexport.h"
#include "host/qddatabase.h"
#include "host/qderror.h"
#include "host/qdkind.h"
#include "support/gbk.h"
#include "support/hatches.h"
#include "support/kinds.h"
#include "dxfimport_support.h"

namespace {

bool Near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// ---- Mapping of foreign files -------------------------------------------------------------

TEST(DxfImportMapping, UnitsEncodingsAndAlignment)
{
    const std::string path = TempPath("map.dxf");
    // Inches, UTF-8 (R2007+), a centred text, an MTEXT of two paragraphs with formatting, a
    // HATCH without a boundary (skipped), a paper-space line (skipped).
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
    std::string s =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1024\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n"
        "0\nLINE\n8\nA\n62\n1\n370\n50\n10\n1.0\n20\n2.0\n11\n3.0\n21\n4.0\n"
        "0\nTEXT\n8\nA\n10\n0.0\n20\n0.0\n11\n10.0\n21\n0.0\n40\n1.0\n1\n" + utf8 + "\xE2\x98\x83" "\n72\n1\n"
        "0\nMTEXT\n8\nA\n10\n0.0\n20\n10.0\n40\n1.0\n71\n1\n1\n{\\fArial;ab}\\Pcd\n"
        "0\nHATCH\n8\nA\n"
        "0\nLINE\n67\n1\n8\nA\n10\n0.0\n20\n0.0\n11\n1.0\n21\n1.0\n"
        "0\nENDSEC\n0\nEOF\n";
    WriteAll(path, s);
    CQdDataManager db;
    QdDxfReport rep;
    ASSERT_TRUE(QdImportDxf(db, path.c_str(), &rep)) << QdGetLastError();
    EXPECT_EQ(rep.encoding, "UTF-8");
    EXPECT_EQ(rep.unitScale, 25.4);
    EXPECT_EQ(rep.replacedChars, 0);
    EXPECT_EQ(rep.escapedChars, 1);  // the snowman is not in GBK: kept as its escape
    EXPECT_EQ(rep.kinds["HATCH"].skipped, 1);
    EXPECT_EQ(rep.kinds["LINE"].skipped, 1);
    EXPECT_EQ(rep.kinds["LINE"].read, 1);
    std::vector<QdObject*> all = All(db);
    ASSERT_EQ(all.size(), 3u);  // line, text, MTEXT
    const QdLine* l = static_cast<const QdLine*>(all[0]);
    EXPECT_EQ(l->m_ptStart, QdPoint(25.4, 50.8));
    EXPECT_EQ(l->GetColor(), 1);
    EXPECT_EQ(l->GetWidth(), 5);
    EXPECT_EQ(LayerName(db, l->GetLayerID()), "A");
    const QdSText* t = static_cast<const QdSText*>(all[1]);
    EXPECT_EQ(t->GetText().str(), Gbk("中文") + "\\U+2603");
    // Centred on (10, 0) inches: kept centred, the box's middle there.
    EXPECT_EQ(t->GetHAlign(), 1);
    EXPECT_EQ(t->GetVAlign(), 0);
    EXPECT_TRUE(Near(t->GetAlignPoint().x, 254.0));
    EXPECT_TRUE(Near(t->GetBox().origin.x + t->GetBox().advance / 2.0, 254.0));
    // The MTEXT as itself, its codes kept, its place and height in millimetres.
    ASSERT_EQ(all[2]->GetKind(), QdKind::MText);
    const QdMText* m = static_cast<const QdMText*>(all[2]);
    EXPECT_EQ(m->m_strText.str(), "{\\fArial;ab}\\Pcd");
    EXPECT_EQ(m->PlainParagraphs().size(), 2u);
    EXPECT_TRUE(Near(m->m_ptInsert.y, 254.0));
    EXPECT_TRUE(Near(m->m_dHeight, 25.4));
    std::remove(path.c_str());
}

TEST(DxfImportMapping, PolylineKeepsItsBulgesAsExactArcs)
{
    const std::string path = TempPath("bulge.dxf");
    // A closed square of side 2 whose first side bulges outwards as a half circle (a positive
    // bulge turns counter-clockwise: from (0, 0) to (2, 0) below the side).
    WriteAll(path,
             "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n4\n70\n1\n10\n0.0\n20\n0.0\n42\n1.0\n10\n2.0\n20\n0.0\n"
             "10\n2.0\n20\n2.0\n10\n0.0\n20\n2.0\n0\nENDSEC\n0\nEOF\n");
    CQdDataManager db;
    ASSERT_TRUE(QdImportDxf(db, path.c_str(), nullptr)) << QdGetLastError();
    std::vector<QdObject*> all = All(db);
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0]->GetKind(), QdKind::Polyline);
    const QdPolyline& p = static_cast<const QdPolyline&>(*all[0]);
    EXPECT_TRUE(p.IsClosed());
    ASSERT_EQ(p.m_vertices.size(), 4u);
    EXPECT_EQ(p.m_vertices[0].bulge, 1.0);
    EXPECT_EQ(p.m_vertices[1].bulge, 0.0);
    // The first side is the half circle about (1, 0) below it.
    const QdPolySegment first = p.Geometry().Segment(0);
    ASSERT_TRUE(first.isArc);
    EXPECT_EQ(first.arc.center, QdPoint(1, 0));
    EXPECT_DOUBLE_EQ(first.arc.radius, 1.0);
    EXPECT_NEAR(first.arc.sweep, kQdPi, 1e-15);
    const QdRect ext = p.GetRect();
    EXPECT_NEAR(ext.y1, -1.0, 1e-12);
    EXPECT_NEAR(ext.y2, 2.0, 1e-12);
    EXPECT_EQ(ext.x1, 0.0);
    EXPECT_EQ(ext.x2, 2.0);
    std::remove(path.c_str());
}

TEST(DxfImportMapping, AnnotationsAttributesExtrusionsAndCodePages)
{
    const std::string path = TempPath("more.dxf");
    WriteAll(path,
             "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_1252\n0\nENDSEC\n"
             "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n10\n0.0\n20\n0.0\n"
             "0\nATTDEF\n10\n0.0\n20\n0.0\n40\n1.0\n1\n\n2\nTAG\n70\n0\n0\nENDBLK\n0\nENDSEC\n"
             "0\nSECTION\n2\nENTITIES\n"
             // a leader naming its MTEXT
             "0\nLEADER\n5\nA1\n76\n3\n10\n0.0\n20\n0.0\n10\n5.0\n20\n5.0\n10\n9.0\n20\n5.0\n340\nB2\n"
             "0\nMTEXT\n5\nB2\n10\n9.0\n20\n5.0\n40\n2.0\n1\nnote\\Ptwo\n"
             // an insert with an invisible attribute
             "0\nINSERT\n66\n1\n2\nB\n10\n1.0\n20\n1.0\n"
             "0\nATTRIB\n10\n1.0\n20\n1.0\n40\n1.0\n1\nv\xE9\n2\nTAG\n70\n1\n0\nSEQEND\n"
             // a circle seen from below, and one that is not flat
             "0\nCIRCLE\n10\n3.0\n20\n4.0\n40\n1.0\n210\n0.0\n220\n0.0\n230\n-1.0\n"
             "0\nCIRCLE\n10\n3.0\n20\n4.0\n40\n1.0\n210\n1.0\n220\n0.0\n230\n0.0\n"
             "0\nENDSEC\n0\nEOF\n");
    CQdDataManager db;
    QdDxfReport rep;
    ASSERT_TRUE(QdImportDxf(db, path.c_str(), &rep)) << QdGetLastError();
    EXPECT_EQ(rep.encoding, "ANSI_1252");
    // The ATTDEF is the block's attribute definition, the ATTRIB the reference's value.
    EXPECT_EQ(rep.kinds["ATTDEF"].skipped, 0);
    EXPECT_EQ(rep.kinds["ATTRIB"].skipped, 0);
    EXPECT_EQ(rep.kinds["CIRCLE"].skipped, 1);   // the one that is not flat
    const std::vector<QdObject*> all = All(db);
    ASSERT_EQ(all.size(), 3u);  // circle, leader, reference
    const QdCircle* c = static_cast<const QdCircle*>(all[0]);
    EXPECT_EQ(c->GetCenter(), QdPoint(-3.0, 4.0));
    ASSERT_EQ(db.GetBlockDefCount(), 1);
    ASSERT_EQ(db.GetBlockDefAt(0)->m_attDefs.size(), 1u);
    EXPECT_EQ(db.GetBlockDefAt(0)->m_attDefs[0].m_strTag.str(), "TAG");
    const QdLeader* ld = static_cast<const QdLeader*>(all[1]);
    ASSERT_EQ(ld->m_arrText.GetSize(), 2);
    EXPECT_EQ(ld->m_arrText.GetAt(0).str(), "note");
    EXPECT_EQ(ld->m_arrText.GetAt(1).str(), "two");
    EXPECT_EQ(ld->m_dTextHeight, 2.0);
    EXPECT_EQ(ld->m_ptEnd, QdPoint(9, 5));
    ASSERT_EQ(all[2]->GetKind(), QdKind::BlockRef);
    const QdBlockRef* ref = static_cast<const QdBlockRef*>(all[2]);
    ASSERT_EQ(ref->m_attribs.size(), 1u);
    EXPECT_EQ(ref->m_attribs[0].m_strValue.str(), Gbk("v\u00E9"));
    EXPECT_TRUE(ref->m_attribs[0].IsInvisible());
    EXPECT_EQ(ref->m_attribs[0].m_ptPos, QdPoint(1, 1));
    std::remove(path.c_str());
}

}  // namespace
