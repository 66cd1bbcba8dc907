// A multi-line text wrapped alike by the SVG, PDF and PNG writers: the lines of the host's one
// layout, as the SVG's texts, the PDF's text lines and the PNG's bands of ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/qdexport.h"
#include "host/qdhost.h"
#include "picture_check.h"
#include "dxf_test_support.h"

using dxftest::TempDir;

namespace {

// Capitals only, so that the ink of one line never reaches the next (no descenders).
const char kText[] = "AAAA BBBB CCCC DDDD\\PEEEE";
const std::vector<std::string> kLines = {"AAAA BBBB CCCC", "DDDD", "EEEE"};

std::vector<std::string> Split(const std::string& s, const char* open, const char* close)
{
    std::vector<std::string> out;
    for (std::size_t at = s.find(open); at != std::string::npos; at = s.find(open, at + 1)) {
        const std::size_t gt = s.find('>', at), end = s.find(close, gt);
        out.push_back(s.substr(gt + 1, end - gt - 1));
    }
    return out;
}

TEST(MTextWriters, SvgPdfAndPngWrapTheSameLines)
{
    CQdDataManager db;
    QdMText m;
    m.m_ptInsert = QdPoint(10, 100);
    m.m_dHeight = 5;
    m.m_dWidth = 45;  // 2.5 a character: "AAAA BBBB CCCC" is 35, with " DDDD" 47.5
    m.m_strText = kText;
    ASSERT_NE(db.AddToDatabase(&m, 1), 0u);
    ASSERT_EQ(m.Layout().lines, 3);
    TempDir dir;

    // SVG: one text element per line, each on its own base line, in order.
    const std::string svg = dir / "m.svg", pdf = dir / "m.pdf", png = dir / "m.png";
    ASSERT_EQ(QdExportSvg(db, svg.c_str()), 1) << QdExportLastError();
    std::vector<std::string> texts = Split(ReadWholeFile(svg), "<text ", "</text>");
    for (std::string& t : texts)
        t.erase(t.find_last_not_of(' ') + 1);  // the spaces a line ends with, drawn as nothing
    EXPECT_EQ(texts, kLines);

    // PDF: the same three lines, as a reader extracts its text.
    ASSERT_EQ(QdExportPdf(db, pdf.c_str()), 1) << QdExportLastError();
    std::string text, error;
    ASSERT_TRUE(PdfText(pdf, text, error)) << error;
    std::vector<std::string> pdfLines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \f\r") != std::string::npos)
            pdfLines.push_back(line.substr(0, line.find_last_not_of(" \f\r") + 1));
    EXPECT_EQ(pdfLines, kLines);

    // PNG: three bands of ink rows, the first the widest.
    ASSERT_EQ(QdExportPng(db, png.c_str()), 1) << QdExportLastError();
    RgbaPicture pic;
    ASSERT_TRUE(ReadPngFile(png, pic, error)) << error;
    std::vector<int> widths;  // the ink's width of each band
    bool inBand = false;
    for (int y = 0; y < pic.height; ++y) {
        int left = pic.width, right = -1;
        for (int x = 0; x < pic.width; ++x)
            if (!NearColor(pic.Rgb(x, y), 0xFFFFFF, 60) && pic.Alpha(x, y) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (right >= 0 && !inBand)
            widths.push_back(0);
        if (right >= 0)
            widths.back() = std::max(widths.back(), right - left);
        inBand = right >= 0;
    }
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_GT(widths[0], 3 * widths[1]);
    EXPECT_NEAR(widths[1], widths[2], 0.2 * widths[1]);
}

}  // namespace
