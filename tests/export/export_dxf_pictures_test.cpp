// The pictures of a DXF travel with it: written beside it as PNG files of the pixels the host
// holds, named by their file names alone, found from the DXF's folder by ezdxf and by our reader
// wherever the two are copied; clashing names, a source that is gone, a failure half way.
#include <gtest/gtest.h>

#include <cstring>

#include "dxf_test_support.h"
#include "dxf/read.h"
#include "export/qdexport.h"
#include "host/qdkind.h"
#include "support/gbk.h"

using namespace dxftest;

namespace {

// Adds an image of the picture at path, placed at x; false when the picture does not load.
bool AddPicture(CQdDataManager& db, const std::string& path, double x, bool mustLoad = true)
{
    CQdImage img;
    const bool loaded = img.LoadImageByFile(path.c_str()) != 0;
    img.m_strFileName = path.c_str();
    img.m_rcPlace = QdRect(x, 0, x + 4, 3);
    db.AddToDatabase(&img, 1);
    return loaded == mustLoad;
}

// The images of a database, in its order.
std::vector<const CQdImage*> Images(const CQdDataManager& db)
{
    std::vector<const CQdImage*> images;
    db.ForEachEntity([&](QdObject* obj) {
        if (const CQdImage* img = dynamic_cast<const CQdImage*>(obj))
            images.push_back(img);
    });
    return images;
}

bool SamePixels(const CQdImage& a, const CQdImage& b)
{
    return a.GetPixels() && b.GetPixels() && a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetPixels(), b.GetPixels(), std::size_t(a.GetWidth()) * a.GetHeight() * 4) == 0;
}

// A w x h PNG of one colour.
std::string WritePlainPng(const std::string& path, unsigned w, unsigned h, unsigned char red)
{
    return pictures::WriteRgbPng(path, w, h, std::vector<unsigned char>(std::size_t(w) * h * 3, red));
}

TEST(DxfPictures, TravelBesideTheFileAndResolveFromItsFolder)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "src/other");
    std::filesystem::create_directories(dir / "out");
    struct Picture {
        std::string source;  // in dir
        std::string beside;  // the file written beside the DXF
    };
    const std::string gbkName = "\xB1\xB3\xC3\xE6" /* 背面 in GBK, no UTF-8 */;
    const Picture pictures[] = {
        {"src/logo.png", "plan-logo.png"},
        {"src/photo.jpg", "plan-photo.png"},        // a JPEG goes as a PNG of its pixels
        {"src/other/Logo.png", "plan-Logo_2.png"},  // another picture whose name folds the same
        {"src/logo.png", "plan-logo.png"},          // the first one again: one file
        {u8"src/标志 (1).png", "plan-1.png"},  // file names in ASCII, which every reader keeps
        {"src/" + gbkName + ".png", "plan-image.png"},
        {u8"src/图片.png", "plan-image_2.png"},
        {"src/a;;b.png", "plan-a_b.png"},
    };
    WritePlainPng(dir / "src/logo.png", 4, 3, 10);
    pictures::WriteJpeg(dir / "src/photo.jpg", 5, 4);
    WritePlainPng(dir / "src/other/Logo.png", 4, 3, 200);
    WritePlainPng(dir / u8"src/标志 (1).png", 2, 2, 30);
    WritePlainPng(dir / ("src/" + gbkName + ".png"), 2, 3, 40);
    WritePlainPng(dir / u8"src/图片.png", 3, 2, 45);
    WritePlainPng(dir / "src/a;;b.png", 3, 3, 50);
    CQdDataManager db;
    double x = 0;
    for (const Picture& p : pictures)
        ASSERT_TRUE(AddPicture(db, dir / p.source, x += 10)) << p.source;
    ASSERT_TRUE(AddPicture(db, dir / "src/missing.png", x += 10, false));  // not loaded: no file

    for (QdDxfVersion v : {QdDxfVersion::R2000, QdDxfVersion::R2007}) {
        SCOPED_TRACE(QdDxfVersionName(v));
        QdExportOptions opt;
        opt.eDxfVersion = v;
        const std::string dxf = dir / "out/plan.dxf";
        ASSERT_EQ(QdExportDxf(db, dxf.c_str(), opt), 1) << QdExportLastError();
        const std::vector<std::string> written = {"plan-1.png",     "plan-Logo_2.png", "plan-a_b.png",
                                                  "plan-image.png", "plan-image_2.png", "plan-logo.png",
                                                  "plan-photo.png", "plan.dxf"};
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
            files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        std::vector<std::string> want = written;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(files, want);

        // Each file holds the pixels the host holds.
        const std::vector<const CQdImage*> images = Images(db);
        std::string checks;
        for (std::size_t i = 0; i < sizeof pictures / sizeof pictures[0]; ++i) {
            CQdImage back;
            ASSERT_TRUE(back.LoadImageByFile((dir / ("out/" + pictures[i].beside)).c_str())) << pictures[i].beside;
            EXPECT_TRUE(SamePixels(back, *images[i])) << pictures[i].beside;
            checks += R"({"layout": "*Model_Space", "index": )" + std::to_string(i) + R"(, "file": )" +
                      Js(pictures[i].beside) + R"(, "size": [)" + std::to_string(images[i]->GetWidth()) + ", " +
                      std::to_string(images[i]->GetHeight()) + R"(], "beside": true}, )";
        }
        ExpectDxf(dir, dxf, R"({"images": [)" + checks + R"({"layout": "*Model_Space", "index": 8, "file": )" +
                                Js(dir / "src/missing.png") + R"(, "size": [1, 1]}]})");

        // Copied elsewhere, the DXF and its pictures come back together through our reader.
        std::filesystem::create_directories(dir / "colleague");
        for (const std::string& f : written)
            std::filesystem::copy_file(dir / ("out/" + f), dir / ("colleague/" + f),
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directories(dir / "out");
        CQdDataManager colleague;
        ASSERT_TRUE(QdImportDxf(colleague, (dir / "colleague/plan.dxf").c_str(), nullptr)) << QdGetLastError();
        const std::vector<const CQdImage*> received = Images(colleague);
        ASSERT_EQ(received.size(), images.size());
        for (std::size_t i = 0; i < sizeof pictures / sizeof pictures[0]; ++i)
            EXPECT_TRUE(SamePixels(*received[i], *images[i])) << pictures[i].beside;
        std::filesystem::remove_all(dir / "colleague");
    }
}

// What the host shows is the pixels it loaded: a source that is gone or has changed since is
// written from them.
TEST(DxfPictures, ASourceGoneOrChangedIsWrittenFromThePixelsTheHostHolds)
{
    TempDir dir;
    CQdDataManager db;
    WritePlainPng(dir / "gone.png", 3, 2, 70);
    WritePlainPng(dir / "changed.png", 3, 2, 80);
    ASSERT_TRUE(AddPicture(db, dir / "gone.png", 0));
    ASSERT_TRUE(AddPicture(db, dir / "changed.png", 10));
    std::filesystem::remove(dir / "gone.png");
    WritePlainPng(dir / "changed.png", 6, 6, 90);
    const std::string dxf = dir / "d.dxf";
    ASSERT_EQ(QdExportDxf(db, dxf.c_str()), 1) << QdExportLastError();
    const std::vector<const CQdImage*> images = Images(db);
    CQdImage gone, changed;
    ASSERT_TRUE(gone.LoadImageByFile((dir / "d-gone.png").c_str()));
    ASSERT_TRUE(changed.LoadImageByFile((dir / "d-changed.png").c_str()));
    EXPECT_TRUE(SamePixels(gone, *images[0]));
    EXPECT_TRUE(SamePixels(changed, *images[1]));
    ExpectDxf(dir, dxf, R"({"images": [{"layout": "*Model_Space", "index": 0, "file": "d-gone.png", "size": [3, 2],
      "beside": true}, {"layout": "*Model_Space", "index": 1, "file": "d-changed.png", "size": [3, 2], "beside": true}]})");
}

// A picture that cannot be written fails the whole write: the DXF stays as it was, and the
// pictures this write added are removed again (those that were there before stay).
TEST(DxfPictures, AFailedWriteRemovesThePicturesItAdded)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "src");
    std::filesystem::create_directories(dir / "out");
    CQdDataManager db;
    for (const char* name : {"a", "b", "c"}) {
        WritePlainPng(dir / (std::string("src/") + name + ".png"), 2, 2, static_cast<unsigned char>(name[0]));
        ASSERT_TRUE(AddPicture(db, dir / (std::string("src/") + name + ".png"), name[0]));
    }
    const std::string dxf = dir / "out/plan.dxf";
    WriteAll(dxf, "old drawing");
    WritePlainPng(dir / "out/plan-a.png", 1, 1, 0);                    // there before
    std::filesystem::create_directory(dir / "out/plan-c.png");  // cannot be written
    EXPECT_EQ(QdExportDxf(db, dxf.c_str()), 0);
    const std::string message = QdExportLastError();
    EXPECT_NE(message.find("plan.dxf"), std::string::npos) << message;
    EXPECT_NE(message.find("plan-c.png"), std::string::npos) << message;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"plan-a.png", "plan-c.png", "plan.dxf"}));
    EXPECT_EQ(ReadAll(dxf), "old drawing");

    // With the way clear, it is written whole.
    std::filesystem::remove(dir / "out/plan-c.png");
    ASSERT_EQ(QdExportDxf(db, dxf.c_str()), 1) << QdExportLastError();
    EXPECT_STREQ(QdExportLastError(), "");
    ExpectDxf(dir, dxf, R"({"images": [
      {"layout": "*Model_Space", "index": 0, "file": "plan-a.png", "size": [2, 2], "beside": true},
      {"layout": "*Model_Space", "index": 1, "file": "plan-b.png", "size": [2, 2], "beside": true},
      {"layout": "*Model_Space", "index": 2, "file": "plan-c.png", "size": [2, 2], "beside": true}]})");
}

}  // namespace
