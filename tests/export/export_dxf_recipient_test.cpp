// The DXF a drawing is sent as: names and texts in UTF-8 (R2007 and later) or GBK (R2000), a
// literal caret, texts longer than a TEXT takes, what is not shown left out, the pictures
// written beside the file; read back by ezdxf, by our own reader and printed by LibreCAD.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "dxf_test_support.h"
#include "dxf/read.h"
#include "export/common.h"
#include "export/qdexport.h"
#include "host/qdkind.h"
#include "support/gbk.h"

using namespace dxftest;

namespace {

const QdDxfVersion kVersions[] = {QdDxfVersion::R2000, QdDxfVersion::R2007, QdDxfVersion::R2010,
                                  QdDxfVersion::R2013, QdDxfVersion::R2018};

QdExportOptions Version(QdDxfVersion version, bool omit = false)
{
    QdExportOptions opt;
    opt.eDxfVersion = version;
    opt.bDxfOmitHidden = omit;
    return opt;
}

QDOBJECTID AddText(CQdDataManager& db, const std::string& text, double y = 0, double angle = 0)
{
    QdSText t;
    t.SetText(text.c_str());
    t.SetBasePoint(QdPoint(10, y));
    t.SetHeight(2.5);
    t.SetWidth(1.25);  // width factor 1
    t.SetAngle(angle);
    return db.AddToDatabase(&t, 1);
}

unsigned int AddLayer(CQdDataManager& db, const std::string& name, bool off = false)
{
    QdLayer layer;
    layer.SetName(name.c_str());
    layer.Off(off ? 1 : 0);
    return db.AddLayer(&layer);
}

// The texts our reader reads from the file, in the database's order.
std::vector<std::string> TextsReadBack(const std::string& dxf)
{
    CQdDataManager back;
    QdDxfReport rep;
    EXPECT_TRUE(QdImportDxf(back, dxf.c_str(), &rep)) << QdGetLastError();
    std::vector<std::string> texts;
    back.ForEachEntity([&](QdObject* obj) {
        if (const QdSText* t = dynamic_cast<const QdSText*>(obj))
            texts.push_back(t->GetText().str());
    });
    return texts;
}

// The longest line of a file, in bytes.
std::size_t LongestLine(const std::string& text)
{
    std::size_t longest = 0, start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        longest = std::max(longest, nl - start);
    return longest;
}

// ---- Names and texts ------------------------------------------------------------------------

// The example's three layer names: a reader that decodes UTF-8 and replaces what is not UTF-8 (as
// the JavaScript parsers and TextDecoder do) turns the GBK names 图层 and 图框 into the same
// string ("ͼ" and two replacement characters: CD BC is valid UTF-8, the rest is not), and so
// merges the two layers; in UTF-8 they stay apart. Python's "replace" is the same decoder.
TEST(DxfRecipient, TheLayersAUtf8ReaderMergesInGbkStayApartInUtf8)
{
    TempDir dir;
    CQdDataManager db;
    AddLayer(db, "\xCD\xBC\xBF\xF2" /* 图框 */);
    AddLayer(db, "\xB1\xB3\xC3\xE6" /* 背面 */, true);
    const std::string reader = dir / "utf8_reader.py";
    WriteAll(reader, "import sys\n"
                     "lines = open(sys.argv[1], 'rb').read().split(b'\\n')\n"
                     "kind, names = None, []\n"
                     "for code, value in zip(lines[0::2], lines[1::2]):\n"
                     "    if code.strip() == b'0':\n"
                     "        kind = value\n"
                     "    elif code.strip() == b'2' and kind == b'LAYER':\n"
                     "        names.append(value.decode('utf-8', 'replace'))\n"
                     "print(len(names), len(set(names)))\n");
    for (QdDxfVersion v : {QdDxfVersion::R2000, QdDxfVersion::R2007}) {
        SCOPED_TRACE(QdDxfVersionName(v));
        const std::string dxf = dir / "layers.dxf";
        ASSERT_EQ(QdExportDxf(db, dxf.c_str(), Version(v)), 1) << QdExportLastError();
        const CommandResult r = RunCommand("/usr/bin/python3 " + Quote(reader) + " " + Quote(dxf));
        EXPECT_EQ(r.output, v == QdDxfVersion::R2000 ? "4 3\n" : "4 4\n");
    }
}

// Names and texts in UTF-8 in every version from R2007 on, GBK in R2000; a \U+XXXX escape that
// a host string holds for a character GBK lacks is that character in UTF-8 (a pair of them one
// character beyond U+FFFF) and stays the escape, which readers decode, in GBK.
TEST(DxfRecipient, NamesAndTextsAreUtf8FromR2007AndGbkInR2000)
{
    TempDir dir;
    CQdDataManager db;
    AddLayer(db, "\xCD\xBC\xBF\xF2" /* 图框 */);
    AddLayer(db, "L\\U+00D8");
    CWordStyle style;
    style.SetName(Gbk(u8"仿宋").c_str());
    style.SetFont(Gbk(u8"仿宋.ttf").c_str());
    db.AddWordStyle(&style);
    QdBlockDef def;
    def.SetName(Gbk(u8"门").c_str());
    QdLine line;
    def.AddObject(&line, 1);
    db.AddBlockDef(&def, 1);
    AddText(db, Gbk(u8"中文 ℃ ①"));
    AddText(db, Gbk(u8"直径") + "\\U+00D872");
    AddText(db, "\\U+D83D\\U+DE00 \\u+00b1 \\U+12G4 \\U+DE00");  // a pair, lower case, no escape, a lone half

    for (QdDxfVersion v : kVersions) {
        SCOPED_TRACE(QdDxfVersionName(v));
        const bool gbk = v == QdDxfVersion::R2000;
        const std::string dxf = dir / "names.dxf";
        ASSERT_EQ(QdExportDxf(db, dxf.c_str(), Version(v)), 1) << QdExportLastError();
        const std::string escaped = gbk ? Js(u8"L\\U+00D8") : Js(u8"LØ");
        ExpectDxf(dir, dxf, std::string("{\"file_encoding\": ") + (gbk ? "\"gbk\"" : "\"utf-8\"") +
                                R"(, "layer_names": ["0", )" + Js(u8"图层") + ", " + Js(u8"图框") + ", " + escaped +
                                R"(], "styles": {)" + Js(u8"仿宋") + ": {\"font\": " + Js(u8"仿宋.ttf") +
                                R"(}}, "layouts": {)" + Js(u8"门") + R"(: {"LINE": 1}},
          "texts": {"*Model_Space": [)" + Js(u8"中文 ℃ ①") + ", " +
                                Js(gbk ? u8"直径\\U+00D872" : u8"直径Ø72") + ", " +
                                Js(gbk ? u8"\\U+D83D\\U+DE00 \\u+00b1 \\U+12G4 \\U+DE00" : u8"😀 ± \\U+12G4 \\U+DE00") +
                                "]}}");
    }
}

// ---- A caret ----------------------------------------------------------------------------

// A caret is written "^ " (DXF's escape of the caret, as AutoCAD writes it), so that "A^JB" is
// read back as a caret, a J and a B and not as a line feed; control characters keep their caret
// form. A GBK character whose trail byte is '^' (乛, 81 5E) is no caret.
TEST(DxfRecipient, ACaretReadsBackAsACaret)
{
    struct Case {
        std::string text;    // GBK
        std::string ezdxf;   // what ezdxf reads for drawing (UTF-8)
        std::string ours;    // what our reader reads (GBK)
        std::string file;    // the value in a GBK file
    };
    const Case cases[] = {
        {"A^JB", "A^JB", "A^JB", "A^ JB"},
        {"x^ y^^z", "x^ y^^z", "x^ y^^z", "x^  y^ ^ z"},
        {"a\nb\tc", "ab\tc", "a\nb\tc", "a^Jb^Ic"},  // ezdxf drops a line feed from a one-line text
        {"\x81\x5E" /* 乛 */ "^A", u8"乛^A", "\x81\x5E^A", "\x81\x5E^ A"},
        // ezdxf drops the carets that end a one-line text (its own rule): the file has it, as
        // its raw value shows, and ours reads it.
        {"^", "", "^", "^ "},
    };
    TempDir dir;
    CQdDataManager db;
    std::string plain;
    for (const Case& c : cases) {
        AddText(db, c.text);
        plain += std::string(plain.empty() ? "" : ", ") + Js(c.ezdxf);
    }
    for (QdDxfVersion v : {QdDxfVersion::R2000, QdDxfVersion::R2007}) {
        SCOPED_TRACE(QdDxfVersionName(v));
        const std::string dxf = dir / "caret.dxf";
        ASSERT_EQ(QdExportDxf(db, dxf.c_str(), Version(v)), 1) << QdExportLastError();
        if (v == QdDxfVersion::R2000) {
            const std::string bytes = ReadAll(dxf);
            for (const Case& c : cases)
                EXPECT_NE(bytes.find("\n  1\n" + c.file + "\n"), std::string::npos) << c.file;
        }
        ExpectDxf(dir, dxf, R"({"plain_texts": {"*Model_Space": [)" + plain + "]}}");
        const std::vector<std::string> back = TextsReadBack(dxf);
        ASSERT_EQ(back.size(), sizeof cases / sizeof cases[0]);
        for (std::size_t i = 0; i < back.size(); ++i)
            EXPECT_EQ(back[i], cases[i].ours) << i;
    }
}

// ---- Long texts ----------------------------------------------------------------------------

// A text longer than a TEXT takes (250 characters as written) is an MTEXT whose text comes in
// chunks of at most 250 characters, cut between characters and escapes: ezdxf and our reader
// read it whole, and no line of the file is longer than 250 characters. MTEXT's own codes in
// the text (a backslash, braces) are escaped; a GBK trail byte '\' (乗, 81 5C) is no backslash.
TEST(DxfRecipient, LongTextsComeBackWhole)
{
    const std::string zhong = "\xD6\xD0" /* 中 */;
    std::string cjk40000;
    for (int i = 0; i < 40000; ++i)
        cjk40000 += zhong;
    std::string mixed;  // escapes on every side of every chunk boundary
    for (int i = 0; i < 300; ++i)
        mixed += std::string(i % 3 == 0 ? "^" : i % 3 == 1 ? "\\{" : "}a") + (i % 7 == 0 ? "\x81\x5C" : "");
    struct Case {
        std::string text;  // GBK
        bool mtext;
    };
    const Case cases[] = {
        {std::string(250, 'x'), false},
        {std::string(251, 'x'), true},
        {std::string(124, '^') + "xy", false},  // 250 characters as written
        {std::string(125, '^') + "x", true},
        {cjk40000, true},
        {mixed, true},
        {"A" + cjk40000.substr(0, 2 * 300) + "\nB", true},
    };
    TempDir dir;
    CQdDataManager db;
    std::string plain;
    int texts = 0, mtexts = 0;
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        AddText(db, cases[i].text, 10.0 * i, i == 4 ? 30 : 0);
        plain += std::string(i ? ", " : "") + Js(Utf8FromGbk(cases[i].text));
        ++(cases[i].mtext ? mtexts : texts);
    }
    ASSERT_EQ(texts, 2);
    for (QdDxfVersion v : {QdDxfVersion::R2000, QdDxfVersion::R2007}) {
        SCOPED_TRACE(QdDxfVersionName(v));
        const std::string dxf = dir / "long.dxf";
        ASSERT_EQ(QdExportDxf(db, dxf.c_str(), Version(v)), 1) << QdExportLastError();
        const std::string bytes = ReadAll(dxf);
        // 250 characters: 250 bytes of GBK's ASCII, at most 1,000 of UTF-8.
        EXPECT_LE(LongestLine(bytes), v == QdDxfVersion::R2000 ? 500u : 750u);
        ExpectDxf(dir, dxf, R"({"layouts": {"*Model_Space": {"TEXT": 2, "MTEXT": 5}},
          "plain_texts": {"*Model_Space": [)" + plain + R"(]},
          "entities": [{"layout": "*Model_Space", "type": "MTEXT", "index": 2,
                        "attrs": {"insert": [10, 40], "char_height": 2.5, "attachment_point": 7,
                                  "text_direction": [)" + Num(std::sqrt(3.0) / 2) + R"(, 0.5, 0]}}]})");
        // Ours: every text whole, the one with a line feed too (our extended data marks each
        // MTEXT as the single-line text it is).
        std::vector<std::string> back = TextsReadBack(dxf);
        ASSERT_EQ(back.size(), sizeof cases / sizeof cases[0]);
        for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
            EXPECT_EQ(back[i], cases[i].text) << i;
    }
}

// A long text keeps its place, angle and width factor: our reader puts it where it was (the
// MTEXT's bottom left on the base line), and ezdxf finds the factor as MTEXT's \W code.
TEST(DxfRecipient, ALongTextKeepsItsPlaceAndWidth)
{
    TempDir dir;
    CQdDataManager db;
    QdSText t;
    t.SetText(std::string(300, 'w').c_str());
    t.SetBasePoint(QdPoint(5, -7));
    t.SetHeight(4);
    t.SetWidth(1.6);  // width factor 0.8
    t.SetAngle(90);
    db.AddToDatabase(&t, 1);
    const std::string dxf = dir / "placed.dxf";
    ASSERT_EQ(QdExportDxf(db, dxf.c_str()), 1) << QdExportLastError();
    EXPECT_NE(ReadAll(dxf).find("\n  3\n\\W0.8;www"), std::string::npos);
    ExpectDxf(dir, dxf, R"({"plain_texts": {"*Model_Space": [")" + std::string(300, 'w') + R"("]},
      "entities": [{"layout": "*Model_Space", "type": "MTEXT", "index": 0,
                    "attrs": {"insert": [5, -7], "char_height": 4, "text_direction": [0, 1, 0]}}]})");
    CQdDataManager back;
    ASSERT_TRUE(QdImportDxf(back, dxf.c_str(), nullptr)) << QdGetLastError();
    ASSERT_EQ(back.GetEntityCount(), 1u);
    back.ForEachEntity([&](QdObject* obj) {
        const QdSText* b = dynamic_cast<const QdSText*>(obj);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetText().str(), std::string(300, 'w'));
        EXPECT_NEAR(b->GetBasePoint().x, 5, 1e-9);
        EXPECT_NEAR(b->GetBasePoint().y, -7, 1e-9);
        EXPECT_NEAR(b->GetAngle(), 90, 1e-9);
        EXPECT_NEAR(b->GetHeight(), 4, 1e-9);
    });
}

// ---- What is sent -------------------------------------------------------------------------

// A panel drawing: front and back layers (the back off), a hidden entity, an entity on a layer
// that does not exist, a block holding one of each, and a picture on the back.
struct Panel {
    CQdDataManager db;
    unsigned int front = 1, back = 0;
    std::string png;

    explicit Panel(const TempDir& dir) : png(dir / "backplate.png")
    {
        back = AddLayer(db, "\xB1\xB3\xC3\xE6" /* 背面 */, true);
        WritePng(png, 3, 2);
        Line(0, front, 1);
        Line(1, front, 0);  // hidden
        Line(2, back, 1);
        Line(3, 77, 1);  // on no layer
        QdBlockDef def;
        def.SetName("B");
        for (const auto& m : {std::make_pair(front, 1), std::make_pair(front, 0), std::make_pair(back, 1)}) {
            QdLine l;
            l.SetLayerID(m.first);
            l.SetVisual(m.second);
            def.AddObject(&l, 1);
        }
        QdBlockRef ref;
        ref.SetBlockDefID(db.AddBlockDef(&def, 1));
        db.AddToDatabase(&ref, 1);
        CQdImage img;
        EXPECT_TRUE(img.LoadImageByFile(png.c_str()));
        img.m_strFileName = png.c_str();
        img.m_rcPlace = QdRect(0, 0, 3, 2);
        img.SetLayerID(back);
        db.AddToDatabase(&img, 1);
    }

    void Line(double y, unsigned int layer, int visual)
    {
        QdLine l;
        l.m_ptStart = QdPoint(0, y);
        l.m_ptEnd = QdPoint(10, y);
        l.SetLayerID(layer);
        l.SetVisual(visual);
        db.AddToDatabase(&l, 1);
    }
};

// By default the whole drawing, what is hidden marked so; with bDxfOmitHidden only what the
// picture writers draw (QdIsEntityShown): no hidden entity, nothing on the layer that is off or
// on no layer, in the block too, no layer that is off and no picture written for what is left
// out. The current layer, when it is left out, is "0".
TEST(DxfRecipient, WhatIsNotShownIsKeptOrLeftOut)
{
    TempDir dir;
    Panel panel(dir);
    int current = static_cast<int>(panel.back);
    ASSERT_NE(panel.db.SetCurrentLayer(current), 0);
    const std::string dxf = dir / "panel.dxf";

    ASSERT_EQ(QdExportDxf(panel.db, dxf.c_str()), 1) << QdExportLastError();
    ExpectDxf(dir, dxf, R"({"layer_names": ["0", )" + Js(u8"图层") + ", " + Js(u8"背面") + R"(, "QD_LAYER_77"],
      "header": {"$CLAYER": )" + Js(u8"背面") + R"(},
      "layouts": {"*Model_Space": {"LINE": 4, "INSERT": 1, "IMAGE": 1}, "B": {"LINE": 3}},
      "invisible": {"*Model_Space": ["LINE"], "B": ["LINE"]},
      "images": [{"layout": "*Model_Space", "index": 0, "file": "panel-backplate.png", "size": [3, 2],
                  "beside": true}]})");
    EXPECT_TRUE(std::filesystem::exists(dir / "panel-backplate.png"));
    std::filesystem::remove(dir / "panel-backplate.png");

    for (QdDxfVersion v : {QdDxfVersion::R2000, QdDxfVersion::R2018}) {
        SCOPED_TRACE(QdDxfVersionName(v));
        ASSERT_EQ(QdExportDxf(panel.db, dxf.c_str(), Version(v, true)), 1) << QdExportLastError();
        ExpectDxf(dir, dxf, R"({"layer_names": ["0", )" + Js(u8"图层") + R"(],
          "header": {"$CLAYER": "0"},
          "layouts": {"*Model_Space": {"LINE": 1, "INSERT": 1}, "B": {"LINE": 1}},
          "invisible": {"*Model_Space": [], "B": []}})");
        EXPECT_EQ(dir.Files(), (std::vector<std::string>{"backplate.png", "expect.json", "panel.dxf"}));
    }

    // The front shown and the back off, or the other way round, as qdconvert's --side does.
    panel.db.FindLayer(panel.back)->Off(0);
    panel.db.FindLayer(panel.front)->Off(1);
    ASSERT_EQ(QdExportDxf(panel.db, dxf.c_str(), Version(QdDxfVersion::R2007, true)), 1) << QdExportLastError();
    ExpectDxf(dir, dxf, R"({"layer_names": ["0", )" + Js(u8"背面") + R"(],
      "header": {"$CLAYER": )" + Js(u8"背面") + R"(},
      "layouts": {"*Model_Space": {"LINE": 1, "IMAGE": 1}, "B": {"LINE": 1}}})");  // the INSERT is on the front
}

// A drawing whose layer "0" is off keeps it (DXF requires it), empty.
TEST(DxfRecipient, LayerZeroStaysWhenItIsOff)
{
    TempDir dir;
    CQdDataManager db;
    const unsigned int zero = AddLayer(db, "0", true);
    QdLine l;
    l.SetLayerID(zero);
    db.AddToDatabase(&l, 1);
    const std::string dxf = dir / "zero.dxf";
    ASSERT_EQ(QdExportDxf(db, dxf.c_str(), Version(QdDxfVersion::R2007, true)), 1) << QdExportLastError();
    ExpectDxf(dir, dxf, R"({"layer_names": [)" + Js(u8"图层") + R"(, "0"], "layers": {"0": {"off": true}},
      "layouts": {"*Model_Space": {}}})");
}

// LibreCAD reads every version alike: the pictures it prints of the R2000 (GBK) file and of the
// UTF-8 files of a drawing with Chinese texts and names are the same, pixel for pixel, where a
// file read in the wrong code page comes out otherwise; and it prints nothing of what the
// options leave out, where it draws hidden entities and layers that are off when they are there.
TEST(DxfRecipient, LibreCadPrintsEveryVersionAlikeAndNothingLeftOut)
{
    TempDir dir;
    Panel panel(dir);
    AddText(panel.db, Gbk(u8"配电箱 中文"), 20);
    auto print = [&](const std::string& dxf) {
        // LibreCAD names the PDF after the DXF.
        const std::string base = dxf.substr(0, dxf.size() - 4), pdf = base + ".pdf", png = base + ".png";
        CommandResult r = RunCommand("cd " + Quote(dir.path().string()) + " && HOME=" + Quote(dir.path().string()) +
                                     " QT_QPA_PLATFORM=offscreen timeout 120 librecad dxf2pdf -a -o " + Quote(pdf) +
                                     " " + Quote(dxf) + " && pdftoppm -r 40 -png -singlefile " + Quote(pdf) + " " +
                                     Quote(base));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return ReadAll(png);
    };
    std::string reference;
    for (QdDxfVersion v : kVersions) {
        SCOPED_TRACE(QdDxfVersionName(v));
        const std::string dxf = dir / (std::string(QdDxfVersionName(v)) + ".dxf");
        ASSERT_EQ(QdExportDxf(panel.db, dxf.c_str(), Version(v)), 1) << QdExportLastError();
        const std::string picture = print(dxf);
        ASSERT_GT(picture.size(), 100u);
        if (reference.empty())
            reference = picture;
        EXPECT_TRUE(picture == reference) << "LibreCAD draws " << QdDxfVersionName(v) << " otherwise than R2000";
    }
    // The R2000 file read as Western text: LibreCAD draws the Chinese otherwise.
    std::string western = ReadAll(dir / "R2000.dxf");
    const std::size_t page = western.find("ANSI_936");
    ASSERT_NE(page, std::string::npos);
    western.replace(page, 8, "ANSI_1252");
    WriteAll(dir / "western.dxf", western);
    EXPECT_FALSE(print(dir / "western.dxf") == reference) << "the comparison does not see the texts";

    // Left out: the same picture as a drawing that never had what is hidden.
    const std::string sent = dir / "sent.dxf";
    ASSERT_EQ(QdExportDxf(panel.db, sent.c_str(), Version(QdDxfVersion::R2007, true)), 1) << QdExportLastError();
    CQdDataManager shown;
    AddText(shown, Gbk(u8"配电箱 中文"), 20);
    QdLine l;
    l.m_ptEnd = QdPoint(10, 0);
    shown.AddToDatabase(&l, 1);
    QdBlockDef def;
    def.SetName("B");
    QdLine inner;
    def.AddObject(&inner, 1);
    QdBlockRef ref;
    ref.SetBlockDefID(shown.AddBlockDef(&def, 1));
    shown.AddToDatabase(&ref, 1);
    const std::string plain = dir / "plain.dxf";
    ASSERT_EQ(QdExportDxf(shown, plain.c_str()), 1) << QdExportLastError();
    EXPECT_TRUE(print(sent) == print(plain)) << "LibreCAD prints something of what was left out";
    EXPECT_FALSE(print(dir / "R2007.dxf") == print(plain)) << "the comparison does not see what is hidden";
}

}  // namespace
