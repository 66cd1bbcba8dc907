// Block attributes through DXF: a title block drawn through the library, written as DXF, read
// by ezdxf (audited, its ATTDEFs and ATTRIBs what was drawn) and read back by our importer with
// every definition and value as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "dxf/read.h"
#include "dxfimport_support.h"
#include "export/qdexport.h"
#include "radevad/radevad.h"
#include "support/fixture.h"
#include "support/gbk.h"

namespace {

// Draws a block with attribute definitions and three inserts of it, exports the drawing to DXF and
// checks that file in two independent ways. One test turns the drawn definitions and values into
// JSON and hands both files to a Python script, whose exit status and output decide. The other
// imports the file into a second database and compares it with the first, attribute by attribute.
// Both start from the same drawing helper, which has to run before the export, and both pair
// definitions, inserts and attributes by their index, so order counts too.
class DxfAttribs : public DrawingTest {};

// The title block: four attributes, one of them hidden, one constant, centred, right and
// middle alignments, GBK texts.
void DrawTitleBlocks()
{
    // The two lines and the definitions up to EndDrawBlock go into the block. The inserts below
    // name it, so they can only follow once it is closed.
    ASSERT_EQ(1, StartDrawBlock(0));
    DrawLine(0, 0, 180, 0, -1, -1, false);
    DrawLine(0, 0, 0, 32, -1, -1, false);
    const std::string designer = Gbk(u8"设计");
    ASSERT_EQ(1, DefineAttribute(4, 22, "DWGNO", "Drawing number", "0000", 5, 0, 0, 0));
    ASSERT_EQ(1, DefineAttribute(90, 12, "DATE", "Date", "", 3.5, 1, 0, 0));
    ASSERT_EQ(1, DefineAttribute(176, 4, "DESIGNER", designer.c_str(), designer.c_str(), 3.5, 2, 2,
                                 RADEVAD_ATTRIB_INVISIBLE));
    ASSERT_EQ(1, DefineAttribute(120, 22, "SCALE", "Scale", "1:2", 3.5, 4, 0, RADEVAD_ATTRIB_CONSTANT));
    ASSERT_EQ(1, EndDrawBlock(0, 0, "TITLE"));
    const std::string name = Gbk(u8"王工");
    const char* tags[] = {"DWGNO", "DATE", "DESIGNER"};
    const char* values[] = {"A3-0042", "2027-01-02", name.c_str()};
    std::int32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(1, InsertBlockRef(240, 10, "TITLE", tags, values, 3, a));
    // The count of 2 passes only the first two pairs, so this insert is given no DESIGNER value;
    // the third insert is given none at all.
    ASSERT_EQ(1, InsertBlockRef(0, 100, "TITLE", tags, values, 2, b));
    // Turned and scaled about its own insertion point (0, 100), so position, angle and height of
    // its attributes are tested away from the plain case.
    ASSERT_EQ(1, Rotate(30, 0, 100, b));
    ASSERT_EQ(1, Zoom(1.5, 0, 100, b));
    ASSERT_EQ(1, InsertBlockRef(0, 200, "TITLE", c));
    ASSERT_EQ(1, Mirror(90, 100, 200, c));
}

// Converts before escaping: the second byte of a GBK character can equal a backslash, while in
// UTF-8 the bytes of a multi-byte character are all above ASCII.
std::string Json(const std::string& gbk)
{
    const std::string utf8 = Utf8FromGbk(gbk);
    std::string out = "\"";
    for (char ch : utf8) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + "\"";
}

// Seventeen significant digits bring a double back exactly. A whole number gets a decimal part, 5
// becoming 5.0, so that a JSON reader takes it as a float and not an integer.
std::string Num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return std::string(buf).find_first_of(".e") == std::string::npos ? std::string(buf) + ".0" : buf;
}

// m_strValue holds the default text in a definition and the actual text in an insert; def picks
// the matching key and adds the prompt for definitions only.
std::string AttribJson(const QdAttribute& a, bool def)
{
    std::string s = "{\"tag\": " + Json(static_cast<const char*>(a.m_strTag));
    s += def ? ", \"default\": " : ", \"value\": ";
    s += Json(static_cast<const char*>(a.m_strValue));
    if (def)
        s += ", \"prompt\": " + Json(static_cast<const char*>(a.m_strPrompt));
    s += ", \"x\": " + Num(a.m_ptPos.x) + ", \"y\": " + Num(a.m_ptPos.y) + ", \"height\": " + Num(a.m_dHeight);
    s += ", \"angle\": " + Num(a.m_dAngle) + ", \"flags\": " + std::to_string(a.m_nFlags);
    s += ", \"halign\": " + std::to_string(a.m_nHAlign) + ", \"valign\": " + std::to_string(a.m_nVAlign) + "}";
    return s;
}

std::vector<const QdBlockRef*> Refs(const CQdDataManager& db) { return AllOf<QdBlockRef>(db, QdKind::BlockRef); }

// Texts, alignments and flags must match exactly; coordinates, height and angle may differ by
// rounding up to 1e-9. The tag in the message tells which attribute failed.
void ExpectSameAttribute(const QdAttribute& want, const QdAttribute& have)
{
    EXPECT_EQ(want.m_strTag, have.m_strTag);
    EXPECT_EQ(want.m_strValue, have.m_strValue) << want.m_strTag;
    EXPECT_EQ(want.m_strPrompt, have.m_strPrompt) << want.m_strTag;
    EXPECT_NEAR(want.m_ptPos.x, have.m_ptPos.x, 1e-9) << want.m_strTag;
    EXPECT_NEAR(want.m_ptPos.y, have.m_ptPos.y, 1e-9) << want.m_strTag;
    EXPECT_NEAR(want.m_dHeight, have.m_dHeight, 1e-9) << want.m_strTag;
    EXPECT_NEAR(want.m_dAngle, have.m_dAngle, 1e-9) << want.m_strTag;
    EXPECT_EQ(want.m_nHAlign, have.m_nHAlign) << want.m_strTag;
    EXPECT_EQ(want.m_nVAlign, have.m_nVAlign) << want.m_strTag;
    EXPECT_EQ(want.m_nFlags, have.m_nFlags) << want.m_strTag;
}

TEST_F(DxfAttribs, EzdxfReadsWhatWasDrawn)
{
    DrawTitleBlocks();
    const std::string dxf = TempPath("attribs.dxf");
    ASSERT_EQ(1, QdExportDxf(*db(), dxf.c_str()));

    const QdBlockDef* def = db()->GetBlockDefAt(0);
    std::string json = "{\"blocks\": {\"TITLE\": [";
    for (std::size_t i = 0; i < def->m_attDefs.size(); ++i)
        json += (i ? ", " : "") + AttribJson(def->m_attDefs[i], true);
    json += "]}, \"inserts\": [";
    const std::vector<const QdBlockRef*> refs = Refs(*db());
    ASSERT_EQ(3u, refs.size());
    for (std::size_t r = 0; r < refs.size(); ++r) {
        json += r ? ", [" : "[";
        for (std::size_t i = 0; i < refs[r]->m_attribs.size(); ++i)
            json += (i ? ", " : "") + AttribJson(refs[r]->m_attribs[i], false);
        json += "]";
    }
    json += "]}";
    const std::string expect = TempPath("attribs.json");
    WriteAll(expect, json);
    // popen reads standard output only, so 2>&1 is what brings a Python traceback into the failure
    // message.
    const std::string cmd = "/usr/bin/python3 '" RADEVAD_SOURCE_DIR "/tests/dxfimport/check_attribs.py' '" + dxf +
                            "' '" + expect + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string out;
    char buf[512];
    // Reads to the end before pclose, so the script is never stopped by a full or closed pipe.
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    EXPECT_EQ(0, pclose(p)) << out;
    // Asked for besides the zero exit status, so a script that ends early without reporting
    // success still fails the test.
    EXPECT_NE(std::string::npos, out.find("OK")) << out;
    std::remove(dxf.c_str());
    std::remove(expect.c_str());
}

TEST_F(DxfAttribs, RoundTripKeepsDefinitionsAndValues)
{
    DrawTitleBlocks();
    const std::string dxf = TempPath("attribs_back.dxf");
    ASSERT_EQ(1, QdExportDxf(*db(), dxf.c_str()));
    CQdDataManager back;
    QdDxfReport report;
    ASSERT_TRUE(QdImportDxf(back, dxf.c_str(), &report));
    std::remove(dxf.c_str());

    ASSERT_EQ(1, back.GetBlockDefCount());
    const QdBlockDef& want = *db()->GetBlockDefAt(0);
    const QdBlockDef& have = *back.GetBlockDefAt(0);
    // Equal sizes are asserted first because the loop indexes both lists with one counter.
    ASSERT_EQ(want.m_attDefs.size(), have.m_attDefs.size());
    for (std::size_t i = 0; i < want.m_attDefs.size(); ++i)
        ExpectSameAttribute(want.m_attDefs[i], have.m_attDefs[i]);
    const std::vector<const QdBlockRef*> a = Refs(*db()), b = Refs(back);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t r = 0; r < a.size(); ++r) {
        ASSERT_EQ(a[r]->m_attribs.size(), b[r]->m_attribs.size());
        for (std::size_t i = 0; i < a[r]->m_attribs.size(); ++i)
            ExpectSameAttribute(a[r]->m_attribs[i], b[r]->m_attribs[i]);
        EXPECT_EQ(a[r]->GetRect(), b[r]->GetRect());
    }
    // The title block has no text entities of its own, so a single one here can only come from an
    // attribute.
    for (QdObject* o : All(back))
        EXPECT_NE(QdKind::Text, o->GetKind()) << "an attribute read as a text";
}

}  // namespace
