// DXF import of files as other programs write them: R2018 MTEXT, MTEXT angles, names and texts
// GBK lacks, files without a code page, dxflib's header, ellipses with the longer minor axis,
// and values that the host cannot hold refused whole, leaving nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "export/qdexport.h"
#include "dxf/read.h"
#include "host/qddatabase.h"
#include "host/qderror.h"
#include "host/qdkind.h"
#include "host/qdobject.h"
#include "platform/textcodec.h"
#include "support/gbk.h"
#include "dxfimport_support.h"

namespace {

const std::string kEnd = "0\nENDSEC\n0\nEOF\n";

std::string Section(const std::string& name, const std::string& body)
{
    return "0\nSECTION\n2\n" + name + "\n" + body + "0\nENDSEC\n";
}

std::string Entities(const std::string& body)
{
    return "0\nSECTION\n2\nENTITIES\n" + body + kEnd;
}

// The file text read into db.
bool Import(const std::string& text, CQdDataManager& db, QdDxfReport& rep)
{
    const std::string path = TempPath("foreign.dxf");
    WriteAll(path, text);
    const bool ok = QdImportDxf(db, path.c_str(), &rep);
    std::remove(path.c_str());
    return ok;
}

std::vector<const QdSText*> Texts(const CQdDataManager& db) { return AllOf<QdSText>(db, QdKind::Text); }

std::vector<const QdMText*> MTexts(const CQdDataManager& db)
{
    std::vector<const QdMText*> v;
    for (QdObject* o : All(db))
        if (o->GetKind() == QdKind::MText)
            v.push_back(static_cast<const QdMText*>(o));
    return v;
}

QdRect Extents(const CQdDataManager& db)
{
    QdRect box;
    UnionOfExtents(All(db), box);
    return box;
}

// ---- MTEXT ---------------------------------------------------------------------------------

TEST(DxfImportForeign, R2018MTextKeepsItsOwnGroupsBeforeTheEmbeddedObject)
{
    // The embedded object's columns: its 10/20 the direction, 11/21 the insertion point, 40 the
    // column width, 71 the column type. None of them is the text's.
    const std::string text = Section("HEADER", "9\n$ACADVER\n1\nAC1032\n") +
                             Entities("0\nMTEXT\n10\n100.0\n20\n126.5\n40\n10.0\n41\n0.0\n71\n1\n1\nHello\n"
                                      "101\nEmbedded Object\n70\n1\n10\n1.0\n20\n0.0\n11\n100.0\n21\n126.5\n"
                                      "40\n177.0\n41\n0.0\n42\n50.0\n43\n20.0\n71\n2\n72\n1\n44\n0.0\n45\n0.0\n"
                                      "73\n0\n74\n0\n46\n0.0\n");
    CQdDataManager db;
    QdDxfReport rep;
    ASSERT_TRUE(Import(text, db, rep)) << rep.reason;
    const std::vector<const QdMText*> t = MTexts(db);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->m_strText.str(), "Hello");
    EXPECT_EQ(t[0]->m_dHeight, 10.0);
    EXPECT_EQ(t[0]->m_dAngle, 0.0);
    EXPECT_EQ(t[0]->m_dWidth, 0.0);
    EXPECT_EQ(t[0]->m_nAttach, 1);
    EXPECT_EQ(t[0]->m_ptInsert, QdPoint(100.0, 126.5));  // top left at the insertion point
}

TEST(DxfImportForeign, MTextRotationIsReadInDegreesAsFilesAreWritten)
{
    struct Case {
        const char* comment;  // the file's first comment, naming its writer
        const char* groups;
        double angle;
    };
    const Case cases[] = {
        {"", "50\n90.0\n", 90.0},                                     // ezdxf, LibreCAD
        {"999\ndxflib 3.17.0.0\n", "50\n90.0\n", 90.0},                // dxflib after 2.0.2.0
        {"999\ndxflib 2.0.1.3\n", "50\n1.5707963267948966\n", 90.0},  // dxflib 2.0.2.0 and older: radians
        {"999\ndxflib 2.0.1.3\n", "50\n6.2831853071795862\n", 360.0}, // LibreCAD's a3 sheet: a whole turn
        {"", "50\n45.0\n11\n0.0\n21\n1.0\n", 90.0},                   // the direction wins
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], 5u);
    for (const Case& c : cases) {
        CQdDataManager db;
        QdDxfReport rep;
        ASSERT_TRUE(Import(std::string(c.comment) + Entities(std::string("0\nMTEXT\n10\n0.0\n20\n0.0\n40\n2.0\n") +
                                                              c.groups + "1\nA\n"),
                           db, rep))
            << rep.reason;
        const std::vector<const QdMText*> t = MTexts(db);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_NEAR(t[0]->m_dAngle, c.angle, 1e-9) << c.comment << c.groups;
    }
}

// ---- Characters GBK lacks --------------------------------------------------------------------

// A file our writer made, read by ezdxf: the layer and block names and the texts, as UTF-8 lines
// (ezdxf decodes each escape into one UTF-16 unit: the two of a surrogate pair are joined).
std::vector<std::string> EzdxfNames(const std::string& dxf)
{
    const std::string out = dxf + ".names";
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys, ezdxf, ezdxf.recover\n"
        "doc, auditor = ezdxf.recover.readfile(sys.argv[1])\n"
        "names = [l.dxf.name for l in doc.layers] + [b.name for b in doc.blocks]\n"
        "names += [e.dxf.text for e in doc.modelspace().query('TEXT')]\n"
        "names = [n.encode('utf-16', 'surrogatepass').decode('utf-16') for n in names]\n"
        "open(sys.argv[2], 'w', encoding='utf-8').write('\\\\n'.join(names))\" '" +
        dxf + "' '" + out + "'";
    std::vector<std::string> lines;
    if (std::system(cmd.c_str()) != 0)
        return lines;
    std::string all = ReadAll(out), line;
    for (char ch : all + "\n") {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    std::remove(out.c_str());
    return lines;
}

TEST(DxfImportForeign, NamesAndTextsGbkLacksComeBackOutExactly)
{
    // Korean layer and block names (one syllable shared, so that "?" would make them equal) and a
    // text with a character beyond U+FFFF, in a UTF-8 file.
    const std::string text =
        Section("HEADER", "9\n$ACADVER\n1\nAC1024\n") +
        Section("TABLES", u8"0\nTABLE\n2\nLAYER\n0\nLAYER\n2\n한국\n70\n0\n62\n1\n0\nLAYER\n2\n한글\n70\n0\n62\n2\n"
                          "0\nENDTAB\n") +
        Section("BLOCKS", u8"0\nBLOCK\n2\n부품\n10\n0.0\n20\n0.0\n0\nLINE\n10\n0.0\n20\n0.0\n11\n1.0\n21\n1.0\n"
                          "0\nENDBLK\n") +
        Entities(u8"0\nINSERT\n8\n한글\n2\n부품\n10\n5.0\n20\n5.0\n"
                 u8"0\nTEXT\n8\n한국\n10\n0.0\n20\n0.0\n40\n2.5\n1\n안녕 中文 \U0001F600\n");
    CQdDataManager db;
    QdDxfReport rep;
    ASSERT_TRUE(Import(text, db, rep)) << rep.reason;
    EXPECT_EQ(rep.replacedChars, 0);
    EXPECT_EQ(rep.escapedChars, 2 + 2 + 2 + 3);  // each name counted once, however often it is named
    ASSERT_NE(db.GetLayer(CString("\\U+D55C\\U+AD6D")), nullptr);  // 한국
    ASSERT_NE(db.GetLayer(CString("\\U+D55C\\U+AE00")), nullptr);  // 한글
    ASSERT_EQ(db.GetBlockDefCount(), 1);
    EXPECT_EQ(db.GetBlockDefAt(0)->GetName().str(), "\\U+BD80\\U+D488");  // 부품
    const std::vector<const QdSText*> t = Texts(db);
    ASSERT_EQ(t.size(), 1u);
    const std::string held = t[0]->GetText().str();
    EXPECT_EQ(held, "\\U+C548\\U+B155 " + Gbk(u8"中文") + " \\U+D83D\\U+DE00");
    std::string utf8;
    ASSERT_TRUE(QdGbkToUtf8Unescaped(held.data(), held.size(), utf8));
    EXPECT_EQ(utf8, u8"안녕 中文 \U0001F600");

    // Our DXF keeps the escapes exactly: read back, the same names and text.
    const std::string dxf = TempPath("korean_out.dxf");
    ASSERT_EQ(QdExportDxf(db, dxf.c_str()), 1) << QdExportLastError();
    CQdDataManager again;
    QdDxfReport rep2;
    ASSERT_TRUE(QdImportDxf(again, dxf.c_str(), &rep2)) << rep2.reason;
    EXPECT_NE(again.GetLayer(CString("\\U+D55C\\U+AD6D")), nullptr);
    EXPECT_NE(again.GetLayer(CString("\\U+D55C\\U+AE00")), nullptr);
    ASSERT_EQ(again.GetBlockDefCount(), 1);
    EXPECT_EQ(again.GetBlockDefAt(0)->GetName().str(), "\\U+BD80\\U+D488");
    ASSERT_EQ(Texts(again).size(), 1u);
    EXPECT_EQ(Texts(again)[0]->GetText().str(), held);

    // ezdxf reads the characters themselves: its recovering reader decodes the escapes of a
    // file before R2007 (its plain reader keeps them, and refuses them in layer names).
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") == 0) {
        const std::vector<std::string> names = EzdxfNames(dxf);
        const std::set<std::string> got(names.begin(), names.end());
        for (const char* want : {u8"한국", u8"한글", u8"부품", u8"안녕 中文 \U0001F600"})
            EXPECT_EQ(got.count(want), 1u) << want;
    }

    // The picture writers draw the characters.
    const std::string svg = TempPath("korean_out.svg");
    ASSERT_EQ(QdExportSvg(db, svg.c_str()), 1) << QdExportLastError();
    const std::string drawn = ReadAll(svg);
    EXPECT_NE(drawn.find(u8"안녕"), std::string::npos);
    EXPECT_NE(drawn.find(u8"\U0001F600"), std::string::npos);
    EXPECT_EQ(drawn.find("\\U+"), std::string::npos);
    std::remove(dxf.c_str());
    std::remove(svg.c_str());
}

// ---- Files without a code page ---------------------------------------------------------------

TEST(DxfImportForeign, AFileWithoutACodePageIsReadByWhatItsBytesAre)
{
    struct Case {
        std::string bytes;     // of a TEXT in an R12 file that names no code page
        const char* encoding;
        std::string text;      // as the host holds it
    };
    const Case cases[] = {
        // Latin-1: an accented letter before a digit or a line end is no GBK pair.
        {"Ma\xDF" "e \xD8" "20 caf\xE9", "ANSI_1252", "Ma\\U+00DFe \\U+00D820 caf" + Gbk(u8"é")},
        // Every byte pair valid GBK, but none in GB2312's area: Western text.
        {"M\xFCller", "ANSI_1252", "M" + Gbk(u8"ü") + "ller"},
        {Gbk(u8"中文图层"), "ANSI_936", Gbk(u8"中文图层")},
        // Most pairs Chinese, one outside GB2312: still GBK.
        {Gbk(u8"中文镕"), "ANSI_936", Gbk(u8"中文镕")},
        {u8"中文 Maße", "UTF-8", Gbk(u8"中文 Ma") + "\\U+00DFe"},
        {"plain", "ANSI_1252", "plain"},
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], 6u);
    for (const Case& c : cases) {
        CQdDataManager db;
        QdDxfReport rep;
        ASSERT_TRUE(Import(Section("HEADER", "9\n$ACADVER\n1\nAC1009\n") +
                               Entities("0\nTEXT\n10\n0.0\n20\n0.0\n40\n1.0\n1\n" + c.bytes + "\n"),
                           db, rep))
            << rep.reason;
        EXPECT_EQ(rep.encoding, c.encoding) << c.encoding;
        EXPECT_TRUE(rep.encodingDetected);
        EXPECT_EQ(rep.replacedChars, 0);
        ASSERT_EQ(Texts(db).size(), 1u);
        EXPECT_EQ(Texts(db)[0]->GetText().str(), c.text) << c.encoding;
    }
    // A code page named is taken as it is.
    CQdDataManager db;
    QdDxfReport rep;
    ASSERT_TRUE(Import(Section("HEADER", "9\n$DWGCODEPAGE\n3\nANSI_1252\n") +
                           Entities("0\nTEXT\n10\n0.0\n20\n0.0\n40\n1.0\n1\n" + Gbk(u8"中文") + "\n"),
                       db, rep));
    EXPECT_EQ(rep.encoding, "ANSI_1252");
    EXPECT_FALSE(rep.encodingDetected);
}

// ---- dxflib's header -------------------------------------------------------------------------

TEST(DxfImportForeign, AnEndsecThatHeaderVariablesFollowDoesNotEndTheHeader)
{
    // As LibreCAD's sheets and templates are written: an ENDSEC after $HANDSEED, the other
    // variables after it, then the header's own ENDSEC.
    const std::string text = "999\ndxflib 2.0.1.3\n0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\nFFFF\n"
                             "0\nENDSEC\n9\n$INSUNITS\n70\n1\n9\n$CLAYER\n8\nwalls\n0\nENDSEC\n" +
                             Entities("0\nLINE\n8\nwalls\n10\n0.0\n20\n0.0\n11\n1.0\n21\n1.0\n");
    CQdDataManager db;
    QdDxfReport rep;
    ASSERT_TRUE(Import(text, db, rep)) << rep.reason;
    EXPECT_EQ(rep.unitScale, 25.4);
    EXPECT_EQ(LayerName(db, static_cast<unsigned int>(db.GetCurrentLayer())), "walls");
    // Two ENDSECs with nothing between them still end the header, and the second one is stray.
    Guarded g;
    EXPECT_FALSE(Import("0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nENDSEC\n" + Entities(""), g.db, rep));
    EXPECT_TRUE(g.Unchanged());
}

// ---- Ellipses --------------------------------------------------------------------------------

TEST(DxfImportForeign, AnEllipseWhoseRatioIsOverOneIsTheSameCurveWithItsAxesSwapped)
{
    // Major axis (10, 0), ratio 2: 10 along x, 20 along y; the quarter from parameter 0 to pi/2
    // runs from (10, 0) to (0, 20).
    struct Case {
        const char* params;
        QdRect extents;
    };
    const Case cases[] = {
        {"", QdRect(-10, -20, 10, 20)},
        {"41\n0.0\n42\n1.5707963267948966\n", QdRect(0, 0, 10, 20)},
        {"41\n1e300\n42\n1e300\n", QdRect(-10, -20, 10, 20)},  // a huge parameter: the whole curve
    };
    for (const Case& c : cases) {
        CQdDataManager db;
        QdDxfReport rep;
        ASSERT_TRUE(Import(Entities(std::string("0\nELLIPSE\n10\n0.0\n20\n0.0\n11\n10.0\n21\n0.0\n40\n2.0\n") + c.params),
                           db, rep))
            << rep.reason;
        EXPECT_EQ(rep.kinds["ELLIPSE"].read, 1);
        EXPECT_EQ(rep.kinds["ELLIPSE"].skipped, 0);
        const QdRect e = Extents(db);
        EXPECT_NEAR(e.x1, c.extents.x1, 1e-9) << c.params;
        EXPECT_NEAR(e.y1, c.extents.y1, 1e-9) << c.params;
        EXPECT_NEAR(e.x2, c.extents.x2, 1e-9) << c.params;
        EXPECT_NEAR(e.y2, c.extents.y2, 1e-9) << c.params;
    }
    CQdDataManager db;
    QdDxfReport rep;
    ASSERT_TRUE(Import(Entities("0\nELLIPSE\n10\n0.0\n20\n0.0\n11\n10.0\n21\n0.0\n40\n2.0\n41\n0.0\n42\n1.5707963267948966\n"),
                       db, rep));
    // The ellipse itself, normalised: the arc still runs from (10, 0) to (0, 20).
    const std::vector<QdObject*> all = All(db);
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0]->GetKind(), QdKind::Ellipse);
    const QdEllipse& el = static_cast<const QdEllipse&>(*all[0]);
    EXPECT_LE(el.m_dRatio, 1.0);
    const QdPoint from = el.PointAt(el.m_dStartParam), to = el.PointAt(el.m_dEndParam);
    EXPECT_NEAR(from.x, 10.0, 1e-9);
    EXPECT_NEAR(from.y, 0.0, 1e-9);
    EXPECT_NEAR(to.x, 0.0, 1e-9);
    EXPECT_NEAR(to.y, 20.0, 1e-9);
}

// ---- What the host cannot hold ---------------------------------------------------------------

std::string Tile(int lines)
{
    std::string s = "0\nBLOCK\n2\nT\n";
    for (int i = 0; i < lines; ++i)
        s += "0\nLINE\n10\n" + std::to_string(i) + "\n20\n0.0\n11\n" + std::to_string(i) + "\n21\n1.0\n";
    return s + "0\nENDBLK\n";
}

std::size_t LineOf(const std::string& text, const std::string& mark)
{
    const std::size_t at = text.find(mark);
    return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
}

TEST(DxfImportForeign, NestedReferencesAreDrawnWholeOrRefusedAtOnce)
{
    // 4,194,304 entities drawn through references at most: a 100-line tile in 256 x 160 cells
    // is 4,096,000, drawn whole; in 256 x 256 cells 6,553,600, refused at its INSERT.
    for (int rows : {160, 256}) {
        const std::string text = Section("BLOCKS", Tile(100)) +
                                 Entities("0\nINSERT\n2\nT\n70\n256\n71\n" + std::to_string(rows) + "\n44\n100.0\n45\n2.0\n");
        Guarded g;
        QdDxfReport rep;
        const bool ok = Import(text, g.db, rep);
        if (rows == 160) {
            ASSERT_TRUE(ok) << rep.reason;
            const QdRect e = Extents(g.db);
            EXPECT_EQ(e, QdRect(0, 0, 255 * 100 + 99, 159 * 2 + 1));  // the top row is there
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(g.Unchanged());
            EXPECT_EQ(rep.refusedLine, LineOf(text, "INSERT")) << rep.reason;
            EXPECT_NE(rep.reason.find("4194304"), std::string::npos) << rep.reason;
        }
    }
    // A few bytes asking for 2^32 entities: 65,536 references each to a 65,536-cell array.
    const std::string bomb = Section("BLOCKS", "0\nBLOCK\n2\nA\n0\nLINE\n11\n1\n0\nENDBLK\n0\nBLOCK\n2\nB\n0\nINSERT\n2\nA\n"
                                               "70\n256\n71\n256\n0\nENDBLK\n") +
                             Entities("0\nINSERT\n2\nB\n70\n256\n71\n256\n");
    {
        Guarded g;
        QdDxfReport rep;
        EXPECT_FALSE(Import(bomb, g.db, rep));
        EXPECT_TRUE(g.Unchanged());
        EXPECT_EQ(rep.refusedLine, LineOf(bomb, "INSERT\n2\nB")) << rep.reason;
    }
    // A definition that no reference of the file draws is held to the same budget, so that a
    // reference to it made later is drawn whole too.
    const std::string unused = Section("BLOCKS", Tile(100) + "0\nBLOCK\n2\nC\n0\nINSERT\n2\nT\n70\n256\n71\n256\n0\nENDBLK\n") +
                               Entities("");
    Guarded g;
    QdDxfReport rep;
    EXPECT_FALSE(Import(unused, g.db, rep));
    EXPECT_EQ(rep.refusedLine, LineOf(unused, "INSERT")) << rep.reason;
}

TEST(DxfImportForeign, ValuesTooLargeForTheHostAreRefusedAndLeaveNothingBehind)
{
    struct Case {
        const char* what;
        std::string text;
        const char* mark;  // the refused line is the one after it
    };
    const std::string metres = Section("HEADER", "9\n$INSUNITS\n70\n6\n");
    const std::string longLine = Section("BLOCKS", "0\nBLOCK\n2\nL\n0\nLINE\n11\n1e10\n0\nENDBLK\n");
    const Case cases[] = {
        {"line", metres + Entities("0\nLINE\n10\n1e306\n20\n0.0\n11\n1.0\n21\n1.0\n"), "LINE"},
        {"point", metres + Entities("0\nPOINT\n10\n0.0\n20\n-1e306\n"), "POINT"},
        {"circle radius", metres + Entities("0\nCIRCLE\n10\n0.0\n20\n0.0\n40\n1e308\n"), "CIRCLE"},
        {"arc centre", metres + Entities("0\nARC\n10\n1e307\n20\n0.0\n40\n1.0\n50\n0.0\n51\n90.0\n"), "ARC"},
        {"bulge of a long chord", Entities("0\nLWPOLYLINE\n90\n2\n10\n-1e300\n20\n0.0\n42\n1e300\n10\n1e300\n20\n0.0\n"),
         "LWPOLYLINE"},
        {"insert scale", longLine + Entities("0\nINSERT\n2\nL\n41\n1e300\n"), "INSERT"},
        {"array spacing", longLine + Entities("0\nINSERT\n2\nL\n70\n3\n44\n1e308\n"), "INSERT"},
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], 7u);
    for (const Case& c : cases) {
        const std::size_t live = QdLiveObjectCount();
        {
            Guarded g;
            QdDxfReport rep;
            EXPECT_FALSE(Import(c.text, g.db, rep)) << c.what;
            EXPECT_TRUE(g.Unchanged()) << c.what;
            EXPECT_EQ(rep.refusedLine, LineOf(c.text, c.mark)) << c.what << ": " << rep.reason;
        }
        EXPECT_EQ(QdLiveObjectCount(), live) << c.what << ": an entity of the refused file is still alive";
    }
    // A polyline keeps its bulges as the file gives them, a tiny one and a huge one on a short
    // chord (an arc all but the whole circle) alike.
    for (const char* bulge : {"1e-300", "1e300"}) {
        CQdDataManager db;
        QdDxfReport rep;
        ASSERT_TRUE(Import(Entities(std::string("0\nLWPOLYLINE\n90\n2\n10\n0.0\n20\n0.0\n42\n") + bulge +
                                    "\n10\n1.0\n20\n0.0\n"),
                           db, rep))
            << rep.reason;
        ASSERT_EQ(All(db).size(), 1u);
        ASSERT_EQ(All(db)[0]->GetKind(), QdKind::Polyline);
        const QdPolyline& pl = static_cast<const QdPolyline&>(*All(db)[0]);
        ASSERT_EQ(pl.m_vertices.size(), 2u);
        EXPECT_EQ(pl.m_vertices[0].bulge, std::strtod(bulge, nullptr)) << bulge;
        const QdRect box = pl.GetRect();
        EXPECT_TRUE(std::isfinite(box.x1) && std::isfinite(box.y1) && std::isfinite(box.x2) && std::isfinite(box.y2))
            << bulge;
    }
}

// ---- Smaller things --------------------------------------------------------------------------

TEST(DxfImportForeign, ZeroRadiiAttributesSplineDegreesAndNulBytes)
{
    {
        // A circle or arc of radius 0 shows nothing: skipped, and the extents stay the line's.
        CQdDataManager db;
        QdDxfReport rep;
        ASSERT_TRUE(Import(Entities("0\nLINE\n10\n0.0\n20\n0.0\n11\n1.0\n21\n1.0\n"
                                    "0\nARC\n10\n50.0\n20\n50.0\n40\n0.0\n50\n0.0\n51\n90.0\n"
                                    "0\nCIRCLE\n10\n-50.0\n20\n-50.0\n40\n0.0\n"),
                           db, rep));
        EXPECT_EQ(rep.kinds["ARC"].skipped, 1);
        EXPECT_EQ(rep.kinds["CIRCLE"].skipped, 1);
        EXPECT_EQ(Extents(db), QdRect(0, 0, 1, 1));
    }
    {
        // An INSERT's attributes are part of it: model space holds one INSERT.
        CQdDataManager db;
        QdDxfReport rep;
        ASSERT_TRUE(Import(Section("BLOCKS", "0\nBLOCK\n2\nB\n0\nENDBLK\n") +
                               Entities("0\nINSERT\n66\n1\n2\nB\n0\nATTRIB\n10\n0.0\n20\n0.0\n40\n1.0\n1\nv\n2\nTAG\n"
                                        "0\nSEQEND\n"),
                           db, rep));
        EXPECT_EQ(rep.modelKinds, (std::map<std::string, long>{{"INSERT", 1}}));
        EXPECT_EQ(rep.kinds["ATTRIB"].read, 1);
    }
    {
        // The refusal names the degree the file gives.
        CQdDataManager db;
        QdDxfReport rep;
        EXPECT_FALSE(Import(Entities("0\nSPLINE\n71\n5000\n10\n0.0\n20\n0.0\n"), db, rep));
        EXPECT_NE(rep.reason.find("degree 5000"), std::string::npos) << rep.reason;
    }
    // A NUL byte, in a value or as its caret form ^@, is a '?', counted as replaced.
    for (const std::string& value : {std::string("a\0b", 3), std::string("a^@b"), Gbk(u8"图").substr(0, 1) + std::string("\0b", 2)}) {
        CQdDataManager db;
        QdDxfReport rep;
        ASSERT_TRUE(Import(Section("HEADER", "9\n$DWGCODEPAGE\n3\nANSI_936\n") +
                               Entities("0\nTEXT\n8\nL" + std::string("\0", 1) + "\n10\n0.0\n20\n0.0\n40\n1.0\n1\n" + value +
                                        "\n"),
                           db, rep));
        ASSERT_EQ(Texts(db).size(), 1u);
        const std::string t = Texts(db)[0]->GetText().str();
        EXPECT_EQ(t.size(), value.size() == 4 ? 3u : value.size()) << t;
        EXPECT_EQ(t.find('\0'), std::string::npos);
        EXPECT_EQ(t.substr(t.size() - 2), "?b");
        EXPECT_EQ(LayerName(db, Texts(db)[0]->GetLayerID()), "L?");
        EXPECT_EQ(rep.replacedChars, 2);  // the text's and the layer name's
    }
}

}  // namespace
