// DXF import of linetypes: each curve gets the host line style of the linetype it names, or of
// its layer's when it names none or BYLAYER, whichever layer the curve before it stood on, and a
// table read after some curves holds for the curves after it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dxf/read.h"
#include "host/qddatabase.h"
#include "host/qdkind.h"

namespace {

std::string Ltype(const char* name, const char* elements)
{
    return std::string("0\nLTYPE\n2\n") + name + "\n70\n0\n" + elements;
}

std::string Layer(const char* name, const char* linetype)
{
    return std::string("0\nLAYER\n2\n") + name + "\n70\n0\n62\n7\n" + (*linetype ? std::string("6\n") + linetype + "\n" : "");
}

std::string Line(const char* layer, const char* linetype)
{
    return std::string("0\nLINE\n8\n") + layer + "\n" + (*linetype ? std::string("6\n") + linetype + "\n" : "") +
           "10\n0.0\n20\n0.0\n11\n1.0\n21\n1.0\n";
}

TEST(DxfLinetypes, CurvesTakeTheirLinetypeOrTheirLayersAsTheTablesSayWhenTheyAreRead)
{
    const char* dashed = "49\n6.0\n49\n-3.0\n";
    const char* dashDot = "49\n8.0\n49\n-2.0\n49\n0.0\n49\n-2.0\n";
    const char* dots = "49\n0.0\n49\n-2.0\n";
    struct Case {
        const char* layer;
        const char* linetype;
        int style;
    };
    // Before the second table: DASHED dashed (2), Center dash-dot (3), DOTS dotted (4); layer A
    // draws DASHED, B Center, C none.
    const Case first[] = {
        {"A", "", 2},           {"B", "", 3},      {"A", "BYLAYER", 2}, {"B", "bylayer", 3},
        {"C", "dots", 4},       {"A", "CONTINUOUS", 1}, {"B", "DASHED", 2}, {"C", "", 1},
        {"A", "BYBLOCK", 1},    {"B", "UNKNOWN", 1}, {"B", "DASHED", 2}, {"a", "", 2},
    };
    // The second table makes DASHED dotted: layer A's curves and those naming DASHED follow.
    const Case second[] = {{"A", "", 4}, {"C", "DASHED", 4}, {"B", "", 3}, {"A", "DASHED", 4}};

    std::string file = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n" + Ltype("DASHED", dashed) +
                       Ltype("Center", dashDot) + Ltype("DOTS", dots) + "0\nENDTAB\n0\nTABLE\n2\nLAYER\n" +
                       Layer("A", "DASHED") + Layer("B", "CENTER") + Layer("C", "") +
                       "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (const Case& k : first)
        file += Line(k.layer, k.linetype);
    file += "0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n" + Ltype("DASHED", dots) +
            "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (const Case& k : second)
        file += Line(k.layer, k.linetype);
    file += "0\nENDSEC\n0\nEOF\n";

    const std::string path =
        std::string(::testing::TempDir()) + "dxflinetypes_" + std::to_string(::getpid()) + ".dxf";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    CQdDataManager db;
    QdDxfReport rep;
    ASSERT_TRUE(QdImportDxf(db, path.c_str(), &rep)) << rep.reason;
    std::remove(path.c_str());

    std::vector<int> want;
    for (const Case& k : first)
        want.push_back(k.style);
    for (const Case& k : second)
        want.push_back(k.style);
    std::vector<int> got;
    db.ForEachEntity([&](QdObject* o) {
        if (o->GetKind() == QdKind::Line)
            got.push_back(static_cast<QdLine*>(o)->GetStyle());
    });
    EXPECT_EQ(got, want);
}

}  // namespace
