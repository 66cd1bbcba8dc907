// DrawImage with real picture files: the placement rectangle has the picture's exact pixel size,
// and files that cannot be loaded (cut short, hostile headers, missing) are refused cleanly.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "id_probe.h"
#include "picture_files.h"
#include "radevad/radevad.h"
#include "support/fixture.h"

namespace {

using pictures::TempFolder;

// Runs DrawImage on picture files written for each test and checks both outcomes. ExpectPlaced
// draws a file and compares the entity's pixel size, rectangle and file name. ExpectRefused counts
// entities and live objects around the call, so a refusal has to leave both as they were and write
// no trace line. Tests on object IDs take a starting value from ProbeId first, then check that the
// next picture drawn gets the following ID.
class Images : public DrawingTest {
protected:
    // Draws the file at (x, y) and checks that it was placed with the given pixel size.
    void ExpectPlaced(const std::string& path, double x, double y, unsigned w, unsigned h)
    {
        // Names the file in failure messages, since one test calls this helper for several
        // pictures.
        SCOPED_TRACE(path);
        const std::int32_t id = DrawImage(x, y, path.c_str());
        ASSERT_GT(id, 0);
        auto* img = EntityAs<CQdImage>(id);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->GetWidth(), w);
        EXPECT_EQ(img->GetHeight(), h);
        EXPECT_NE(img->GetPixels(), nullptr);
        // Positions may be negative or fractional: a 7 by 4 picture at (-1.5, 2.25) ends at (5.5,
        // 6.25).
        EXPECT_EQ(img->m_rcPlace, QdRect(x, y, x + w, y + h));
        EXPECT_EQ(std::string(img->m_strFileName), path);
        EXPECT_EQ(img->GetRect(), QdRect(x, y, x + w, y + h));
    }

    // Draws the file and checks that nothing at all happened.
    void ExpectRefused(const std::string& path)
    {
        SCOPED_TRACE(path);
        // Both counts are taken anew for each file, so pictures placed earlier in the same test do
        // not matter.
        const std::size_t entities = Entities().size();
        const std::size_t live = QdLiveObjectCount();
        EXPECT_EQ(DrawImage(0, 0, path.c_str()), 0);
        EXPECT_EQ(Entities().size(), entities);
        EXPECT_EQ(QdLiveObjectCount(), live) << "the image entity must be destroyed";
        EXPECT_TRUE(TraceLines().empty());
    }
};

TEST_F(Images, PngJpegAndBmpArePlacedWithTheirPixelSize)
{
    const std::string dir = TempFolder();
    ExpectPlaced(pictures::WritePng(dir + "/a.png", 5, 3), 10, 20, 5, 3);
    ExpectPlaced(pictures::WriteJpeg(dir + "/b.jpg", 7, 4), -1.5, 2.25, 7, 4);
    ExpectPlaced(pictures::WriteBmp(dir + "/c.bmp", 6, 2), 0, 0, 6, 2);
    ExpectPlaced(pictures::WritePng(dir + "/one.png", 1, 1), 3, 3, 1, 1);
    ExpectPlaced(pictures::WriteJpeg(dir + "/wide.jpg", 200, 100), 10, 20, 200, 100);
    EXPECT_EQ(Entities().size(), 5u);
}

TEST_F(Images, OriginMovesTheFirstCornerOnly)
{
    const std::string path = pictures::WritePng(TempFolder() + "/o.png", 8, 6);
    tagAttrSet attr;
    StartDraw(5.0, 5.0, &attr);
    const std::int32_t id = DrawImage(10, 20, path.c_str());
    auto* img = EntityAs<CQdImage>(id);
    ASSERT_NE(img, nullptr);
    // The origin gives the corner (15, 25), and the size of 8 by 6 is then added unchanged to
    // reach (23, 31).
    EXPECT_EQ(img->m_rcPlace, QdRect(15, 25, 23, 31));
}

TEST_F(Images, UnloadableFilesAreRefusedAndTakeNoId)
{
    const std::string dir = TempFolder();
    const std::string png = pictures::WritePng(dir + "/full.png", 16, 16);
    const std::string jpg = pictures::WriteJpeg(dir + "/full.jpg", 16, 16);
    const std::string bmp = pictures::WriteBmp(dir + "/full.bmp", 16, 16);

    // Taken before the first refused file, so an ID used by one of them would shift the last
    // check.
    const std::int32_t probe = ProbeId(db());

    ExpectRefused(pictures::WriteTruncated(png, dir + "/cut.png", pictures::FileSize(png) / 2));
    // Eight bytes are just the PNG signature, with no chunk after it.
    ExpectRefused(pictures::WriteTruncated(png, dir + "/sig.png", 8));
    ExpectRefused(pictures::WriteTruncated(jpg, dir + "/cut.jpg", pictures::FileSize(jpg) / 2));
    ExpectRefused(pictures::WriteTruncated(bmp, dir + "/cut.bmp", pictures::FileSize(bmp) / 2));
    // Twenty bytes end inside the headers, which take 14 + 40 bytes, so even the picture's size is
    // incomplete.
    ExpectRefused(pictures::WriteTruncated(bmp, dir + "/head.bmp", 20));
    ExpectRefused(pictures::WritePngClaiming(dir + "/huge.png", 100000, 100000));
    ExpectRefused(pictures::WriteBmpClaiming(dir + "/huge.bmp", 100000, 100000));
    // 65535 is the largest value that the two-byte size fields of a JPEG frame header can hold.
    ExpectRefused(pictures::WriteJpegClaiming(dir + "/huge.jpg", 65535, 65535));
    ExpectRefused(dir + "/does-not-exist.png");
    ExpectRefused(dir);  // a folder
    ExpectRefused("");
    {
        const std::size_t live = QdLiveObjectCount();
        // A null path needs its own check, because ExpectRefused takes a std::string, which cannot
        // be built from null.
        EXPECT_EQ(DrawImage(0, 0, nullptr), 0);
        EXPECT_EQ(QdLiveObjectCount(), live);
    }

    EXPECT_EQ(DrawImage(0, 0, png.c_str()), probe + 1) << "the refused images issued no ID";
}

TEST_F(Images, LoadFailureReportedByTheHost)
{
    const std::string path = pictures::WriteBmp(TempFolder() + "/f.bmp", 4, 4);
    const std::int32_t probe = ProbeId(db());
    // The file itself is valid, so the refusal can only come from the failure armed here.
    QdFaultArm("CQdImage::LoadImageByFile", 1, QdFaultKind::Fail);
    ExpectRefused(path);
    QdFaultReset();
    EXPECT_EQ(DrawImage(0, 0, path.c_str()), probe + 1);
}

}  // namespace
