// Block attributes in the SVG and PNG writers: a reference's visible attribute values are drawn
// exactly as texts placed where they stand, in the reference's colour; hidden ones are not.
#include <string>

#include <gtest/gtest.h>

#include "export/qdexport.h"
#include "host/qdhost.h"
#include "picture_check.h"

namespace {

QdAttribute Attribute(const char* tag, const char* value, double x, double y, int h, int v, int flags)
{
    QdAttribute a;
    a.m_strTag = tag;
    a.m_strValue = value;
    a.m_ptPos = QdPoint(x, y);
    a.m_dHeight = 4;
    a.m_dAngle = 30;
    a.m_nHAlign = h;
    a.m_nVAlign = v;
    a.m_nFlags = flags;
    return a;
}

// A drawing of a reference (to an empty block) carrying the attributes, and one of the texts
// they show, in the same colour.
struct Pair {
    CQdDataManager withAttributes, withTexts;

    Pair()
    {
        QdBlockDef def;
        def.SetName("EMPTY");
        QdBlockRef ref;
        ref.m_nBlockDefID = withAttributes.AddBlockDef(&def, 1);
        ref.SetColor(1);
        ref.m_attribs.push_back(Attribute("LEFT", "PL-001", 10, 10, 0, 0, 0));
        ref.m_attribs.push_back(Attribute("CENTRE", "2024-05-20", 60, 40, 1, 0, 0));
        ref.m_attribs.push_back(Attribute("MIDDLE", "A3", 30, 70, 4, 0, 0));
        ref.m_attribs.push_back(Attribute("TOPRIGHT", "xyz", 90, 90, 2, 3, 0));
        ref.m_attribs.push_back(Attribute("HIDDEN", "secret", 50, 50, 0, 0, QdAttribute::kInvisible));
        withAttributes.AddToDatabase(&ref, 1);
        // The extents, so that both pictures are framed alike: the insertion point at (0, 0).
        QdBlockDef same;
        same.SetName("EMPTY");
        QdBlockRef bare;
        bare.m_nBlockDefID = withTexts.AddBlockDef(&same, 1);
        withTexts.AddToDatabase(&bare, 1);
        for (const QdAttribute& a : ref.m_attribs) {
            if (a.IsInvisible())
                continue;
            QdSText t;
            a.PlaceText(t);
            t.SetColor(1);
            withTexts.AddToDatabase(&t, 1);
        }
    }
};

TEST(AttributesExport, SvgAndPngDrawTheVisibleValuesAsTexts)
{
    Pair p;
    ScratchFolder folder;
    for (const char* ext : {"svg", "png"}) {
        SCOPED_TRACE(ext);
        const std::string a = folder.File(std::string("a.") + ext), b = folder.File(std::string("b.") + ext);
        ASSERT_EQ(1, QdExportByExtension(p.withAttributes, a.c_str())) << QdExportLastError();
        ASSERT_EQ(1, QdExportByExtension(p.withTexts, b.c_str())) << QdExportLastError();
        const std::string da = ReadWholeFile(a), db = ReadWholeFile(b);
        EXPECT_EQ(da, db);
        if (std::string(ext) == "svg") {
            EXPECT_NE(da.find(">PL-001<"), std::string::npos);
            EXPECT_EQ(da.find("secret"), std::string::npos);
        }
    }
}

}  // namespace
