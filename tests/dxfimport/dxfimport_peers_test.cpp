// DXF files written by ezdxf (tests/dxfimport/peers.py) at R12, R2000, R2010 and R2018, in GBK
// and UTF-8: the import reads the same entities of every kind as ezdxf, and the same extents.
#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dxf/read.h"
#include "host/qddatabase.h"
#include "host/qderror.h"
#include "host/qdkind.h"
#include "support/gbk.h"
#include "dxfimport_support.h"

namespace {

std::string Folder()
{
    return std::string(::testing::TempDir()) + "dxfpeers_" + std::to_string(::getpid()) + "/";
}

std::vector<std::string> ExpectFiles(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 7 && n.substr(n.size() - 7) == ".expect")
                names.push_back(n.substr(0, n.size() - 7));
        }
        ::closedir(d);
    }
    return names;
}

TEST(DxfImportPeers, EzdxfFilesReadAsEzdxfReadsThem)
{
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-ezdxf is not installed (scripts/setup.sh installs it)";
    const std::string folder = Folder();
    const std::string cmd = "/usr/bin/python3 " RADEVAD_SOURCE_DIR "/tests/dxfimport/peers.py " + folder;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::vector<std::string> names = ExpectFiles(folder);
    ASSERT_EQ(names.size(), 8u);  // four versions, two encodings
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CQdDataManager db;
        QdDxfReport rep;
        ASSERT_TRUE(QdImportDxf(db, (folder + name + ".dxf").c_str(), &rep)) << QdGetLastError();
        std::ifstream in(folder + name + ".expect");
        std::string line;
        std::map<std::string, long> expected;
        double ext[4] = {0, 0, 0, 0};
        while (std::getline(in, line)) {
            std::istringstream ss(line);
            std::string key;
            ss >> key;
            if (key == "count") {
                std::string kind;
                long n = 0;
                ss >> kind >> n;
                expected[kind] = n;
            } else if (key == "extents") {
                ss >> ext[0] >> ext[1] >> ext[2] >> ext[3];
            }
        }
        ASSERT_GT(expected.size(), 8u);
        EXPECT_EQ(rep.modelKinds, expected);
        // A SOLID comes in as a solid hatch, none is skipped.
        EXPECT_GE(rep.kinds["SOLID"].read, 1);  // the drawing's, and a dimension's arrows
        EXPECT_EQ(rep.kinds["SOLID"].skipped, 0);
        EXPECT_EQ(rep.kinds["SOLID"].approximated, 0);
        // Extents of the geometry (texts left out: their size depends on the fonts).
        QdRect box;
        std::vector<std::string> texts;
        std::vector<QdObject*> geometry;
        db.ForEachEntity([&](QdObject* o) {
            if (o->GetKind() == QdKind::Text)
                texts.push_back(static_cast<QdSText*>(o)->GetText().str());
            else if (o->GetKind() == QdKind::MText)
                for (const CString& p : static_cast<QdMText*>(o)->PlainParagraphs())
                    texts.push_back(p.str());
            else
                geometry.push_back(o);
        });
        ASSERT_TRUE(UnionOfExtents(geometry, box));
        const double size = std::hypot(ext[2] - ext[0], ext[3] - ext[1]);
        EXPECT_NEAR(box.x1, ext[0], 1e-6 * size);
        EXPECT_NEAR(box.y1, ext[1], 1e-6 * size);
        EXPECT_NEAR(box.x2, ext[2], 1e-6 * size);
        EXPECT_NEAR(box.y2, ext[3], 1e-6 * size);
        // Texts come in as GBK, whatever the file's encoding.
        EXPECT_NE(std::find(texts.begin(), texts.end(), Gbk("中文 text")), texts.end());
        if (expected.count("MTEXT")) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), "first"), texts.end());
            EXPECT_NE(std::find(texts.begin(), texts.end(), Gbk("第二行")), texts.end());
        }
        EXPECT_EQ(rep.replacedChars, 0);
        // ezdxf's linear dimension of (15, 10) to (25, 10) is a dimension measuring 10, its
        // type and points read from the DIMENSION in every version.
        int dims = 0;
        db.ForEachEntity([&](QdObject* o) {
            if (auto* d = dynamic_cast<QdDimension*>(o)) {
                ++dims;
                double v = 0;
                EXPECT_TRUE(d->Measure(v));
                EXPECT_NEAR(v, 10, 1e-9);
                EXPECT_EQ(d->m_nDimType, kQdDimLinear);
                EXPECT_EQ(d->m_pt1, QdPoint(15, 10));
                EXPECT_EQ(d->m_pt2, QdPoint(25, 10));
                EXPECT_EQ(d->GetShownText().str().substr(0, 2), "10");
            }
        });
        EXPECT_EQ(dims, 1);
        // The picture beside the file is loaded.
        db.ForEachEntity([&](QdObject* o) {
            if (o->GetKind() == QdKind::Image) {
                EXPECT_EQ(static_cast<CQdImage*>(o)->GetHeight(), 2u);
            }
        });
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
