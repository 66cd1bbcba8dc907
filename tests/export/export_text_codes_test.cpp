// CAD's special codes in texts (%%c, %%d, %%p, %%%, %%nnn): drawn as the characters they stand
// for by the SVG and PDF writers (and the PNG writer, which draws the same scene), each taking
// one character width of the host's box; kept as written in DXF.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/qdexport.h"
#include "host/qdhost.h"
#include "picture_check.h"
#include "support/gbk.h"

namespace {

struct CodeCase {
    const char* text;   // UTF-8, written to the drawing as GBK
    const char* drawn;  // UTF-8, what the writers draw
    int cells;          // the character widths of the host's box it fills
};

const CodeCase kCodes[] = {
    {"%%c72", u8"Ø72", 3},
    {"%%C72", u8"Ø72", 3},
    {"90%%d", u8"90°", 3},
    {"90%%D", u8"90°", 3},
    {"%%p0.05", u8"±0.05", 5},
    {"%%P", u8"±", 1},
    {"100%%%", u8"100%", 4},
    {"%%%%c", u8"%%c", 3},        // "%%%" is one "%"; "%c" is no code
    {"%%065%%066", u8"AB", 2},    // %%nnn: the character U+nnn
    {"%%216 %%176 %%177", u8"Ø ° ±", 5},
    {"%%975", u8"Ϗ", 1},
    {"%%009x", u8" x", 2},        // a control character is a space
    {"%%u%%o%%k", u8"%%u%%o%%k", 9},  // the toggles are drawn as written
    {"%%12", u8"%%12", 4},        // two digits make no code
    {"5%%", u8"5%%", 3},
    {"%", u8"%", 1},
    {u8"配%%c电", u8"配Ø电", 5},
    {u8"孔%%c8", u8"孔Ø8", 4},
    {u8"Φ%%c", u8"ΦØ", 3},
};

// A drawing of one text 10 high (character width 4) at (0, 0).
void OneText(CQdDataManager& db, const char* utf8)
{
    Store(db, MakeText(0, 0, Gbk(utf8).c_str(), 10, 0, 7));
}

// How far the runs of the texts of an SVG document reach along their base lines (texts at
// angle 0): each run's textLength through the x scale of its transform, summed.
double SvgTextSpan(const std::string& doc)
{
    double span = 0.0;
    for (size_t at = doc.find("<text transform=\"matrix("); at != std::string::npos;
         at = doc.find("<text transform=\"matrix(", at + 1)) {
        double a = 0, length = 0;
        const size_t lengthAt = doc.find("textLength=\"", at);
        if (std::sscanf(doc.c_str() + at, "<text transform=\"matrix(%lf", &a) != 1 || lengthAt == std::string::npos ||
            std::sscanf(doc.c_str() + lengthAt, "textLength=\"%lf", &length) != 1)
            return -1.0;
        span += a * length;
    }
    return span;
}

// The SVG writer draws each code as its character, in the text's content, and the run fills one
// character width of the box for each character drawn.
TEST(TextCodes, SvgDrawsTheCharactersTheCodesStandFor)
{
    ASSERT_EQ(sizeof kCodes / sizeof kCodes[0], 19u);
    ScratchFolder folder;
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE(c.text);
        CQdDataManager db;
        OneText(db, c.text);
        const std::string path = folder.File("codes.svg");
        ASSERT_EQ(QdExportSvg(db, path.c_str()), 1) << QdExportLastError();
        const std::string doc = ReadWholeFile(path);
        EXPECT_EQ(SvgTextContent(doc), c.drawn);
        EXPECT_NEAR(SvgTextSpan(doc), c.cells * 4.0, 1e-6) << "the box filled";
    }
}

// The PDF writer draws the same characters: poppler reads them back as text.
TEST(TextCodes, PdfDrawsTheCharactersTheCodesStandFor)
{
    CQdDataManager db;
    Store(db, MakeText(0, 0, "%%c72 H7", 5, 0, 7));
    Store(db, MakeText(0, -20, "45%%d %%p0.1 100%%%", 5, 0, 7));
    Store(db, MakeText(0, -40, Gbk(u8"孔 4-%%C8").c_str(), 5, 0, 7));
    ScratchFolder folder;
    const std::string pdf = folder.File("codes.pdf");
    ASSERT_EQ(QdExportPdf(db, pdf.c_str()), 1) << QdExportLastError();
    std::string text, error;
    ASSERT_TRUE(PdfText(pdf, text, error)) << error;
    for (const char* drawn : {u8"Ø72 H7", u8"45° ±0.1 100%", u8"4-Ø8"})
        EXPECT_NE(text.find(drawn), std::string::npos) << drawn << " in " << text;
    EXPECT_EQ(text.find("%%"), std::string::npos) << text;
}

// The PNG writer draws the codes as one character each: "%%c%%d%%p" 10 high fills three
// character widths (12 mm), not the nine its bytes would take.
TEST(TextCodes, PngDrawsEachCodeAsOneCharacter)
{
    CQdDataManager db;
    const QdSText* text = Store(db, MakeText(0, 0, "%%c%%d%%p", 10, 0, 7));
    ASSERT_NE(text, nullptr);
    QdRect ext = text->GetRect();
    ext.NormalizeRect();
    QdExportOptions opt;
    opt.dMargin = 5;
    opt.dPixelsPerUnit = 20;
    ScratchFolder folder;
    RgbaPicture pic;
    std::string error;
    ASSERT_TRUE(WritePngAndRead(db, folder.File("codes.png"), opt, pic, error)) << error;
    const PixelMap map = MapOf(pic, QdRect(ext.x1 - 5, ext.y1 - 5, ext.x2 + 5, ext.y2 + 5));
    QdRect ink;
    ASSERT_TRUE(InkBox(pic, map, map.view, ink));
    EXPECT_GT(ink.x1, -0.5);
    EXPECT_GT(ink.x2, 9.0);
    EXPECT_LT(ink.x2, 12.5);
}

// DXF keeps the codes as they are written (a CAD program draws them itself), and so does the
// drawing file; drawing them changed nothing in the database.
TEST(TextCodes, DxfAndTheDrawingFileKeepTheCodes)
{
    CQdDataManager db;
    const std::string all = "%%c72 %%d %%p %%% %%216 %%u";
    Store(db, MakeText(0, 0, all.c_str(), 5, 0, 7));
    ScratchFolder folder;
    ASSERT_EQ(QdExportSvg(db, folder.File("first.svg").c_str()), 1) << QdExportLastError();
    ASSERT_EQ(QdExportDxf(db, folder.File("codes.dxf").c_str()), 1) << QdExportLastError();
    EXPECT_NE(ReadWholeFile(folder.File("codes.dxf")).find("\n  1\n" + all + "\n"), std::string::npos);
    ASSERT_NE(db.WriteFile(folder.File("codes.3xqdg").c_str(), 0, 0, 0), 0);
    EXPECT_NE(ReadWholeFile(folder.File("codes.3xqdg")).find(all), std::string::npos);
}

}  // namespace
