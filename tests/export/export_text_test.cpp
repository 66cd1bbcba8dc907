// Texts in the picture writers: a drawing's heights cost no fonts of their own (memory stays
// flat from export to export), a text of a mebibyte is drawn and leaves nothing behind, a text
// far larger than its sheet is drawn, and the PDF's fonts are TrueType fonts subset to the
// glyphs used, every one embedded, the text readable.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "export/qdexport.h"
#include "host/qdhost.h"
#include "picture_check.h"
#include "support/gbk.h"

namespace {

// The process's resident memory in bytes.
double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// What a command printed on its standard output; "" when it could not run.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Exporting a drawing of 2000 texts at 2000 heights again and again keeps the memory it took
// the first times: the writers hold one font per face, not one per height (they held every
// height's fonts for the life of the process, some 9 MB more at each export).
TEST(TextCost, MemoryStaysFlatFromExportToExport)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back in its quarantine, so the resident size grows
    // whatever the writers keep: the plain build measures it.
    GTEST_SKIP() << "resident memory is not measurable under AddressSanitizer";
#endif
    CQdDataManager db;
    for (int i = 0; i < 2000; ++i) {
        const std::string text = "H" + std::to_string(i) + "\xD6\xD0" /* 中 */;
        Store(db, MakeText(10.0 * (i % 50), 8.0 * (i / 50), text.c_str(), 2.0 + i / 500.0, 0, 1 + i % 7));
    }
    ScratchFolder folder;
    const std::string pdf = folder.File("t.pdf"), png = folder.File("t.png");
    auto exportBoth = [&] {
        ASSERT_EQ(QdExportPdf(db, pdf.c_str()), 1) << QdExportLastError();
        ASSERT_EQ(QdExportPng(db, png.c_str()), 1) << QdExportLastError();
    };
    for (int i = 0; i < 2; ++i)
        exportBoth();
    const double warm = ResidentBytes();
    for (int i = 0; i < 6; ++i)
        exportBoth();
    const double grown = ResidentBytes() - warm;
    EXPECT_LT(grown, 4e6) << "bytes more after six more exports of each";
}

// A text of a mebibyte (pango's and cairo's coordinates end far below its length at the layout
// size): the PDF and PNG writers failed with "error occurred in libfreetype". Long texts are
// drawn in pieces; a text of several pieces lies whole in its box, no piece missing or out of
// place; and the writers draw a small drawing afterwards exactly as before.
class LongTextTest : public ::testing::TestWithParam<PictureWriter> {
protected:
    int Write(const CQdDataManager& db, const std::string& path)
    {
        switch (GetParam()) {
        case PictureWriter::Pdf: return QdExportPdf(db, path.c_str());
        case PictureWriter::Png: return QdExportPng(db, path.c_str());
        case PictureWriter::Svg: return QdExportSvg(db, path.c_str());
        }
        return 0;
    }
    std::string Extension() const
    {
        return GetParam() == PictureWriter::Pdf ? ".pdf" : GetParam() == PictureWriter::Png ? ".png" : ".svg";
    }
};

TEST_P(LongTextTest, AMebibyteOfTextIsDrawnAndLeavesNothingBehind)
{
    ScratchFolder folder;
    CQdDataManager small;
    HoldExtents(small, QdRect(0, 0, 100, 100));
    Store(small, MakeText(10, 40, "\xC5\xE4\xB5\xE7 AB12" /* 配电 AB12 */, 10, 15, 1));
    QdExportOptions opt;
    opt.dMargin = 5;
    RgbaPicture before, after;
    PixelMap map;
    std::string error;
    ASSERT_TRUE(DrawToPixels(GetParam(), small, opt, QdRect(0, 0, 100, 100), folder.Path(), before, map, error))
        << error;

    // As the host makes texts (a character width of 0.4 of the height): as long as the drawing
    // is wide, too small to see on a page, but written.
    std::string ideographs;
    for (int i = 0; i < (1 << 19); ++i)
        ideographs += "\xD6\xD0" /* 中 */;
    const std::string letters(std::size_t(1) << 20, 'A');
    for (const std::string* text : std::vector<const std::string*>{&letters, &ideographs}) {
        SCOPED_TRACE(text == &letters ? "letters" : "ideographs");
        CQdDataManager db;
        Store(db, MakeText(0, 0, text->c_str(), 3.5, 0, 7));
        const std::string target = folder.File("long" + Extension());
        EXPECT_EQ(Write(db, target), 1) << QdExportLastError();
        EXPECT_GT(ReadWholeFile(target).size(), 100u);
    }

    ASSERT_TRUE(DrawToPixels(GetParam(), small, opt, QdRect(0, 0, 100, 100), folder.Path(), after, map, error))
        << error;
    EXPECT_EQ(after.width, before.width);
    EXPECT_TRUE(after.rgba == before.rgba) << "the small drawing draws otherwise after the long texts";
    std::vector<std::string> names = folder.Names();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.rfind("picture", 0) == 0; }),
                names.end());
    EXPECT_EQ(names, std::vector<std::string>{"long" + Extension()}) << "a temporary file was left";
}

TEST_P(LongTextTest, ATextOfSeveralPiecesLiesWholeInItsBox)
{
    const int chars = 4500;  // five pieces
    CQdDataManager db;
    HoldExtents(db, QdRect(0, 380, 1000, 420));
    QdSText t = MakeText(0, 395, std::string(chars, 'H').c_str(), 10, 0, 7);
    t.SetWidth(1000.0 / chars);
    Store(db, t);
    QdExportOptions opt;
    opt.dMargin = 10;
    opt.dPixelsPerUnit = 16;
    ScratchFolder folder;
    RgbaPicture pic;
    PixelMap map;
    std::string error;
    ASSERT_TRUE(DrawToPixels(GetParam(), db, opt, QdRect(0, 380, 1000, 420), folder.Path(), pic, map, error)) << error;
    QdRect ink;
    ASSERT_TRUE(InkBox(pic, map, QdRect(-10, 385, 1010, 415), ink));  // (the points' crosses left out)
    // Within 0.3 % of the length (the SVG renderer lays the text out at its own size); a piece
    // missing or out of place is a fifth of it.
    EXPECT_NEAR(ink.x1, 0, 3);
    EXPECT_NEAR(ink.x2, 1000, 3);
    EXPECT_NEAR(ink.y1, 395, 0.5);
    EXPECT_NEAR(ink.y2, 405, 0.5);
    std::string empty;
    for (int x = 0; x < 1000; x += 5)
        if (InkIn(pic, map, QdRect(x + 0.5, 396, x + 4.5, 404)) == 0)
            empty += " " + std::to_string(x);
    EXPECT_EQ(empty, "") << "slices of the box with no ink";
}

INSTANTIATE_TEST_SUITE_P(Writers, LongTextTest,
                         ::testing::ValuesIn(kAllPictureWriters), WriterTestName);

// A text far larger than the sheet that cuts it (clipping asked for): FreeType refuses a font of some 30000 points,
// so the PDF draws it as outlines (and failed before).
TEST(PdfText, ATextFarLargerThanItsSheetIsDrawn)
{
    CQdDataManager db;
    Store(db, MakeText(0, 0, "H\xD6\xD0" /* H中 */, 30000, 0, 7));
    QdExportOptions opt;
    opt.ePaper = QdPaperSize::A4;
    opt.dScale = 1;
    opt.eOverflow = QdSheetOverflow::Clip;  // cut by the sheet, as asked
    ScratchFolder folder;
    EXPECT_EQ(QdExportPdf(db, folder.File("big.pdf").c_str(), opt), 1) << QdExportLastError();
}

// The fonts of a PDF: each one embedded and subset, TrueType (cairo copies most of a CFF font's
// subroutines for some sets of glyphs: "中" with "JKLMNOPR" made 874 KB), the file small, and
// the text read back as it was drawn, GBK's symbols included.
TEST(PdfText, FontsAreEmbeddedTrueTypeSubsetsAndTheTextReadsBack)
{
    if (FindProgram("pdffonts").empty() || FindProgram("pdftotext").empty())
        GTEST_SKIP() << "poppler-utils is not installed";
    const std::vector<std::string> texts = {u8"中JKLMNOPR", u8"中ABCDEFGH", u8"配电箱面板布置图", u8"℃①Ⅴǎ±×"};
    CQdDataManager db;
    HoldExtents(db, QdRect(0, 0, 200, 200));
    for (std::size_t i = 0; i < texts.size(); ++i)
        Store(db, MakeText(10, 20 + 40.0 * i, Gbk(texts[i].c_str()).c_str(), 10, 0, 7));
    ScratchFolder folder;
    const std::string pdf = folder.File("fonts.pdf");
    ASSERT_EQ(QdExportPdf(db, pdf.c_str()), 1) << QdExportLastError();
    EXPECT_LT(ReadWholeFile(pdf).size(), 100u * 1024);

    std::istringstream fonts(Output("pdffonts '" + pdf + "'"));
    std::string line;
    int listed = 0;
    while (std::getline(fonts, line)) {
        if (line.empty() || line.rfind("name", 0) == 0 || line.rfind("---", 0) == 0)
            continue;
        ++listed;
        std::istringstream cols(line);
        std::vector<std::string> col;
        for (std::string c; cols >> c;)
            col.push_back(c);
        ASSERT_GE(col.size(), 7u) << line;
        EXPECT_NE(line.find("TrueType"), std::string::npos) << line;
        EXPECT_EQ(col[col.size() - 5], "yes") << "not embedded: " << line;
        EXPECT_EQ(col[col.size() - 4], "yes") << "not a subset: " << line;
    }
    EXPECT_GT(listed, 0);
    const std::string read = Output("pdftotext '" + pdf + "' -");
    for (const std::string& t : texts)
        EXPECT_NE(read.find(t), std::string::npos) << t << " not in: " << read;
}

}  // namespace
