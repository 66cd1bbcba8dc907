// Pictures cut short are refused in every format: a valid PNG, JPEG and BMP cut at the points
// that matter to each format (and at every other length) give no picture, no image entity and no
// ID, with the reason named; the whole picture loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "picture_files.h"
#include "reliability_support.h"

namespace {

// A point at which a picture is cut: its name and how many bytes of the file are kept.
struct Cut {
    std::string where;
    std::size_t keep;
};

struct Format {
    const char* name;
    const char* extension;
    std::string (*write)(const std::string&, unsigned, unsigned);
    // The cut points that matter to the format, for a file of these bytes.
    std::vector<Cut> (*cuts)(const std::string& file);
};

std::uint32_t Be32(const std::string& b, std::size_t at)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

std::uint32_t Le32(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

// PNG: in the signature, in and after the header chunk, in the image data, just before the end
// chunk (the image data whole: the cut that once loaded), in the end chunk's type and checksum.
std::vector<Cut> PngCuts(const std::string& f)
{
    std::vector<Cut> cuts = {{"in the signature", 5}, {"after the signature", 8}, {"in the header chunk", 20},
                             {"after the header chunk", 33}};
    // Walk the chunks to find the image data and the end chunk.
    std::size_t pos = 8, idat = 0, iend = 0;
    while (pos + 12 <= f.size()) {
        const std::string type = f.substr(pos + 4, 4);
        if (type == "IDAT" && !idat)
            idat = pos;
        if (type == "IEND") {
            iend = pos;
            break;
        }
        pos += 12 + Be32(f, pos);
    }
    EXPECT_GT(idat, 0u);
    EXPECT_EQ(iend + 12, f.size()) << "the end chunk closes the file";
    cuts.push_back({"in the image data", idat + 8 + Be32(f, idat) / 2});
    cuts.push_back({"in the image data's checksum", idat + 8 + Be32(f, idat) + 2});
    cuts.push_back({"before the end chunk", iend});
    cuts.push_back({"in the end chunk's type", iend + 6});
    cuts.push_back({"before the end chunk's checksum", iend + 8});
    cuts.push_back({"short of the last byte", f.size() - 1});
    return cuts;
}

// JPEG: after its start marker, in its tables, in the scan, before and in the end marker.
std::vector<Cut> JpegCuts(const std::string& f)
{
    std::size_t sos = 0;
    for (std::size_t i = 2; i + 1 < f.size(); ++i)
        if (static_cast<unsigned char>(f[i]) == 0xFF && static_cast<unsigned char>(f[i + 1]) == 0xDA) {
            sos = i;
            break;
        }
    EXPECT_GT(sos, 0u);
    EXPECT_EQ(f.substr(f.size() - 2), "\xFF\xD9") << "the end marker closes the file";
    return {{"after the start marker", 2},           {"in the tables", sos / 2},
            {"before the scan", sos},                {"in the scan", sos + (f.size() - sos) / 2},
            {"before the end marker", f.size() - 2}, {"in the end marker", f.size() - 1}};
}

// BMP: in the file header, in the information header, before the pixels, in them, short of the
// last pixel's last byte.
std::vector<Cut> BmpCuts(const std::string& f)
{
    const std::size_t pixels = Le32(f, 10);
    EXPECT_LT(pixels, f.size());
    return {{"in the file header", 10},
            {"in the information header", 30},
            {"before the pixels", pixels},
            {"in the pixels", pixels + (f.size() - pixels) / 2},
            {"short of the last byte", f.size() - 1}};
}

// The pictures are 4 pixels wide, so that a 24-bit BMP row needs no padding: every byte of the
// file is a pixel's or a header's.
const Format kFormats[] = {
    {"PNG", ".png", &pictures::WritePng, &PngCuts},
    {"JPEG", ".jpg", &pictures::WriteJpeg, &JpegCuts},
    {"BMP", ".bmp", &pictures::WriteBmp, &BmpCuts},
};

TEST(TruncatedPictures, EveryFormatCutShortIsRefusedWithNothingCreated)
{
    ASSERT_EQ(std::size(kFormats), 3u);
    g_DebugMode = 0;
    const std::string dir = reliability::FreshFolder();
    CQdDataManager db;
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const std::string whole = format.write(dir + "/whole" + format.extension, 4, 3);
        std::string bytes;
        ASSERT_TRUE(reliability::ReadBytes(whole, bytes));

        // The whole picture loads.
        AttachDrawManager(&db);
        const std::int32_t good = DrawImage(0, 0, whole.c_str());
        ASSERT_GT(good, 0);
        EXPECT_EQ(DeleteObject(good), 1);

        // The named cut points, then every other length.
        std::vector<Cut> cuts = format.cuts(bytes);
        ASSERT_GE(cuts.size(), 5u);
        for (std::size_t keep = 0; keep < bytes.size(); ++keep)
            cuts.push_back({"cut to " + std::to_string(keep) + " bytes", keep});

        const std::size_t entities = db.GetEntityCount();
        const std::size_t live = QdLiveObjectCount();
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            const Cut& cut = cuts[i];
            SCOPED_TRACE(cut.where);
            ASSERT_LT(cut.keep, bytes.size());
            const std::string path = dir + "/cut" + format.extension;
            reliability::WriteBytes(path, bytes.substr(0, cut.keep));

            QdClearLastError();
            {
                CQdImage image;
                EXPECT_EQ(image.LoadImageByFile(CString(path.c_str())), 0);
                EXPECT_EQ(image.GetPixels(), nullptr);
                EXPECT_EQ(image.GetWidth(), 0u);
                EXPECT_EQ(std::string(QdGetLastError()).rfind(path + ": ", 0), 0u) << QdGetLastError();
            }

            const std::int32_t last = reliability::LastIssued();
            AttachDrawManager(&db);
            EXPECT_EQ(DrawImage(10, 20, path.c_str()), 0);
            EXPECT_EQ(db.GetEntityCount(), entities);
            EXPECT_EQ(QdLiveObjectCount(), live) << "a refused picture left an entity alive";
            EXPECT_EQ(reliability::LastIssued(), last + 1) << "an ID was issued";
            if (HasFailure())
                break;
        }
        DetachDrawManager();
    }
}

// What is not a cut: a PNG with bytes after its end chunk loads (readers ignore them), and so
// does a 24-bit BMP whose last row lacks only its padding (every pixel is there).
TEST(TruncatedPictures, BytesAfterTheEndOrMissingPaddingAreNoCut)
{
    const std::string dir = reliability::FreshFolder();
    std::string png;
    ASSERT_TRUE(reliability::ReadBytes(pictures::WritePng(dir + "/a.png", 4, 3), png));
    reliability::WriteBytes(dir + "/tail.png", png + "trailing bytes");
    CQdImage image;
    EXPECT_EQ(image.LoadImageByFile(CString((dir + "/tail.png").c_str())), 1);
    EXPECT_EQ(image.GetWidth(), 4u);

    std::string bmp;
    ASSERT_TRUE(reliability::ReadBytes(pictures::WriteBmp(dir + "/b.bmp", 5, 3), bmp));  // rows of 15 + 1 bytes
    reliability::WriteBytes(dir + "/nopad.bmp", bmp.substr(0, bmp.size() - 1));
    EXPECT_EQ(image.LoadImageByFile(CString((dir + "/nopad.bmp").c_str())), 1);
    EXPECT_EQ(image.GetWidth(), 5u);
    reliability::WriteBytes(dir + "/short.bmp", bmp.substr(0, bmp.size() - 2));
    EXPECT_EQ(image.LoadImageByFile(CString((dir + "/short.bmp").c_str())), 0) << "a pixel's byte is missing";
}

}  // namespace
