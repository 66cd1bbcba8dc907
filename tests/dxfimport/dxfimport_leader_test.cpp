// A leader's label lines through our DXF writer and back through our import: they come back as
// the leader's lines at any text height and any place, never as TEXT entities of their own; a
// TEXT our writer did not mark stays a TEXT.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dxf/read.h"
#include "export/qdexport.h"
#include "host/qddatabase.h"
#include "host/qdkind.h"

namespace {

std::string LeaderTempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "dxfleader_" + std::to_string(::getpid()) + "_" + name;
}

// The leaders and the texts of a database, in order.
struct Labels {
    std::vector<const QdLeader*> leaders;
    std::vector<const QdSText*> texts;
};

Labels LabelsOf(const CQdDataManager& db)
{
    Labels out;
    db.ForEachEntity([&](QdObject* o) {
        if (o->GetKind() == QdKind::Leader)
            out.leaders.push_back(static_cast<const QdLeader*>(o));
        else if (o->GetKind() == QdKind::Text)
            out.texts.push_back(static_cast<const QdSText*>(o));
    });
    return out;
}

std::vector<std::string> LinesOf(const QdSymbl& s)
{
    std::vector<std::string> lines;
    for (int i = 0; i < s.m_arrText.GetSize(); ++i)
        lines.push_back(s.m_arrText.GetAt(i).str());
    return lines;
}

QdLeader MakeLeader(const QdPoint& end, double height, const std::vector<std::string>& lines)
{
    QdLeader ld;
    ld.m_ptFirst = QdPoint(end.x - 10.0, end.y - 7.5);
    ld.m_ptSecond = QdPoint(end.x - 4.0, end.y);
    ld.m_ptEnd = end;
    ld.m_dTextHeight = height;
    ld.m_arrText.RemoveAll();
    for (const std::string& line : lines)
        ld.m_arrText.Add(CString(line.c_str()));
    ld.m_strText = CString(lines.front().c_str());
    ld.m_nColor2 = 3;
    ld.SetColor(1);
    return ld;
}

TEST(DxfLeaderLabels, SixLinesComeBackAsTheLeadersLinesAtAnyHeightAndPlace)
{
    struct Case {
        double height;
        QdPoint end;
    };
    // Height 0.1 with the end at (20, 0) gave back 3 of its 6 lines as TEXT when the import
    // found label lines by comparing their places.
    std::vector<Case> cases = {{0.1, QdPoint(20, 0)}, {2.5, QdPoint(0, 0)}, {1e-3, QdPoint(-1e5, 3e4)}};
    std::mt19937_64 rng(0x1EADE125u);
    // By turns: heights of two decimals from 0.01 to 10 with ends of three decimals up to 1000
    // from the origin, as drawings have them; and heights from 10^-3 to 10^3 with ends anywhere
    // up to 10^5.
    std::uniform_int_distribution<int> hundredths(1, 1000), thousandths(-1000000, 1000000);
    std::uniform_real_distribution<double> exponent(-3.0, 3.0), coordinate(-1e5, 1e5);
    while (cases.size() < 300) {
        if (cases.size() % 2)
            cases.push_back({hundredths(rng) / 100.0, QdPoint(thousandths(rng) / 1000.0, thousandths(rng) / 1000.0)});
        else
            cases.push_back({std::pow(10.0, exponent(rng)), QdPoint(coordinate(rng), coordinate(rng))});
    }
    ASSERT_EQ(cases.size(), 300u);

    const std::vector<std::string> lines = {"\xCB\xB5\xC3\xF7" /* 说明 */, "second line", "3", "fourth",
                                            "\xB5\xDA\xCE\xE5" /* 第五 */, "sixth"};
    const std::string path = LeaderTempPath("six.dxf");
    int stray = 0;
    for (const Case& k : cases) {
        CQdDataManager src;
        QdLeader ld = MakeLeader(k.end, k.height, lines);
        src.AddToDatabase(&ld, 1);
        ASSERT_EQ(QdExportDxf(src, path.c_str()), 1) << QdExportLastError();
        CQdDataManager back;
        QdDxfReport rep;
        ASSERT_TRUE(QdImportDxf(back, path.c_str(), &rep)) << rep.reason;
        const Labels got = LabelsOf(back);
        ASSERT_EQ(got.leaders.size(), 1u) << "height " << k.height;
        stray += static_cast<int>(got.texts.size());
        EXPECT_TRUE(got.texts.empty()) << "height " << k.height << ", end (" << k.end.x << ", " << k.end.y << ")";
        EXPECT_EQ(LinesOf(*got.leaders[0]), lines) << "height " << k.height;
        EXPECT_EQ(got.leaders[0]->m_nColor2, 3);
    }
    EXPECT_EQ(stray, 0);
    std::remove(path.c_str());
}

TEST(DxfLeaderLabels, LinesGoToTheirOwnLeaderKeepingEmptyLinesInPlace)
{
    CQdDataManager src;
    QdLeader a = MakeLeader(QdPoint(20, 0), 0.1, {"a0", "", "a2"});
    QdLeader b = MakeLeader(QdPoint(20, 0), 0.1, {"", "b1"});
    src.AddToDatabase(&a, 1);
    src.AddToDatabase(&b, 1);
    const std::string path = LeaderTempPath("two.dxf");
    ASSERT_EQ(QdExportDxf(src, path.c_str()), 1) << QdExportLastError();
    CQdDataManager back;
    QdDxfReport rep;
    ASSERT_TRUE(QdImportDxf(back, path.c_str(), &rep)) << rep.reason;
    const Labels got = LabelsOf(back);
    ASSERT_EQ(got.leaders.size(), 2u);
    EXPECT_TRUE(got.texts.empty());
    EXPECT_EQ(LinesOf(*got.leaders[0]), (std::vector<std::string>{"a0", "", "a2"}));
    EXPECT_EQ(LinesOf(*got.leaders[1]), (std::vector<std::string>{"", "b1"}));
    std::remove(path.c_str());
}

// A TEXT right after a LEADER, exactly where a label line would stand, is a label line only
// when it carries our extended data; without it it stays a TEXT.
TEST(DxfLeaderLabels, OnlyMarkedTextsBecomeLabelLines)
{
    const std::string head =
        "0\nSECTION\n2\nENTITIES\n"
        "0\nLEADER\n8\n0\n40\n2.0\n76\n2\n10\n0.0\n20\n0.0\n10\n10.0\n20\n0.0\n"
        "0\nTEXT\n8\n0\n10\n10.0\n20\n-3.0\n40\n2.0\n41\n1.4\n1\nsecond\n";
    struct Case {
        const char* what;
        std::string xdata;
        std::size_t texts;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"unmarked", "", 1, {""}},
        {"marked as line 1", "1001\nRADEVAD\n1070\n1\n", 0, {"", "second"}},
        {"marked by another application", "1001\nOTHER\n1070\n1\n", 1, {""}},
        {"marked with no number", "1001\nRADEVAD\n1070\nx\n", 1, {""}},
    };
    const std::string path = LeaderTempPath("marked.dxf");
    for (const Case& k : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << head << k.xdata << "0\nENDSEC\n0\nEOF\n";
        CQdDataManager back;
        QdDxfReport rep;
        ASSERT_TRUE(QdImportDxf(back, path.c_str(), &rep)) << k.what << ": " << rep.reason;
        const Labels got = LabelsOf(back);
        ASSERT_EQ(got.leaders.size(), 1u) << k.what;
        EXPECT_EQ(got.texts.size(), k.texts) << k.what;
        EXPECT_EQ(LinesOf(*got.leaders[0]), k.lines) << k.what;
    }
    std::remove(path.c_str());
}

}  // namespace
