// The drawing file's layer records: ten fields with the layer's look and plot flag, and the six
// of older files read as before, with the defaults.
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "host/qddatabase.h"
#include "host/qdfile.h"

namespace {

// Loads the header and then layers (the LAYERS section's records, CR LF ended) into db.
int LoadLayers(CQdDataManager& db, const std::string& layers)
{
    const std::string path = std::string(::testing::TempDir()) + "layers_" + std::to_string(::getpid()) + ".3xqdg";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const char* line : kQdFileHeader)
            out << line << "\r\n";
        out << "BEGIN:LAYERS\r\n" << layers << "END:LAYERS\r\n";
    }
    int flags = 7;
    const int r = db.LoadFile(path.c_str(), flags, 0, 0);
    std::remove(path.c_str());
    return r;
}

TEST(HostFileLayers, SixAndTenFieldRecordsLoadAndOthersAreRefused)
{
    CQdDataManager db;
    ASSERT_EQ(LoadLayers(db, "1,\"old\",\"\",1,0,3\r\n2,\"new\",\"\",0,1,5,4,120,1,0\r\n"), 1);
    const QdLayer* old = db.GetLayer("old");
    const QdLayer* now = db.GetLayer("new");
    ASSERT_TRUE(old && now);
    EXPECT_EQ(old->IsFrozen(), 1);
    EXPECT_EQ(old->GetColor(), 3);
    EXPECT_EQ(old->GetLineStyle(), 1);
    EXPECT_EQ(old->GetLineweight(), QD_LAYER_DEFAULT_WEIGHT);
    EXPECT_EQ(old->IsCadFrozen(), 0);
    EXPECT_EQ(old->IsPlotted(), 1);
    EXPECT_EQ(now->IsOff(), 1);
    EXPECT_EQ(now->GetLineStyle(), 4);
    EXPECT_EQ(now->GetLineweight(), 120);
    EXPECT_EQ(now->IsCadFrozen(), 1);
    EXPECT_EQ(now->IsPlotted(), 0);

    for (const char* bad : {"1,\"a\",\"\",0,0,7,1\r\n", "1,\"a\",\"\",0,0,7,1,-1,2,1\r\n",
                            "1,\"a\",\"\",0,0,7,1,-1,0,1,0\r\n"}) {
        SCOPED_TRACE(bad);
        CQdDataManager other;
        EXPECT_EQ(LoadLayers(other, bad), 0);
    }
}

}  // namespace
