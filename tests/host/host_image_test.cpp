// Picture loading of image entities: PNG, JPEG and BMP fixtures written by the test itself (the
// BMP ones in every layout the reader takes), and every kind of bad file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "host/qdentities.h"
#include "platform/fault.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An RGBA picture, row 0 at the top.
struct Rgba {
    // Pixels lie row after row with no padding, four bytes each in the order R, G, B, A, so px
    // holds w * h * 4 bytes.
    int w = 0, h = 0;
    Bytes px;
    // Gives the red byte of a pixel; the other three channels follow it. In a picture 5 wide,
    // pixel (2, 1) starts at byte (1 * 5 + 2) * 4 = 28. Nothing checks the range, so x and y must
    // lie inside the picture.
    std::uint8_t* At(int x, int y) { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
    const std::uint8_t* At(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
};

// Each colour channel changes at its own rate along x or y, so swapped channels, flipped rows or
// shifted columns show up as wrong values in SamePicture. Without alpha every pixel is opaque.
Rgba Pattern(int w, int h, bool alpha)
{
    Rgba p{w, h, Bytes(static_cast<std::size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* q = p.At(x, y);
            // The casts keep the low eight bits, so wide pictures are fine: x = 32 gives 1283,
            // stored as 3.
            q[0] = static_cast<std::uint8_t>(x * 40 + 3);
            q[1] = static_cast<std::uint8_t>(y * 80 + 7);
            q[2] = static_cast<std::uint8_t>(250 - x * 13 - y * 29);
            q[3] = alpha ? static_cast<std::uint8_t>(255 - x * 50 - y) : 255;
        }
    return p;
}

// Gives each test a fresh folder of its own, so fixed names such as p.bmp can't clash between
// tests or with a parallel run.
struct ImageFiles : ::testing::Test {
    std::filesystem::path dir;

    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/qdimage-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Replaces a file of the same name. The stream closes on return, so all the bytes are in the
    // file by the time the caller loads the path. Empty data gives an empty file.
    std::string Write(const std::string& name, const Bytes& data)
    {
        const std::string path = (dir / name).string();
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return path;
    }
};

Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // Stream buffer iterators hand over raw bytes; formatted reading would skip those that look
    // like white space.
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// --- Writers -------------------------------------------------------------------------------

// PNG through libpng's writer, in the given libpng format, from an RGBA picture.
Bytes PngBytes(const Rgba& p, png_uint_32 format, const png_color* palette = nullptr, int colors = 0)
{
    png_image img;
    // libpng's simplified API needs the structure cleared, its opaque pointer above all, before
    // the version and size are filled in.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(p.w);
    img.height = static_cast<png_uint_32>(p.h);
    img.format = format;
    Bytes src;
    Bytes cmap;
    // Only the red byte of each pixel is kept, so the caller must pass a picture whose three
    // colours are equal.
    if (format == PNG_FORMAT_GRAY) {
        for (std::size_t i = 0; i < p.px.size(); i += 4)
            src.push_back(p.px[i]);
    } else if (format & PNG_FORMAT_FLAG_COLORMAP) {
        img.colormap_entries = static_cast<png_uint_32>(colors);
        for (int i = 0; i < colors; ++i) {
            cmap.push_back(palette[i].red);
            cmap.push_back(palette[i].green);
            cmap.push_back(palette[i].blue);
        }
        // Turns each pixel into the number of the palette entry with the same colour. Every colour
        // must appear in the palette exactly once: a missing one adds no index and a repeated one
        // adds two, which would shift all later pixels.
        for (std::size_t i = 0; i < p.px.size(); i += 4)
            for (int k = 0; k < colors; ++k)
                if (p.px[i] == palette[k].red && p.px[i + 1] == palette[k].green && p.px[i + 2] == palette[k].blue)
                    src.push_back(static_cast<std::uint8_t>(k));
    } else {
        // The samples go in as they are, four bytes per pixel, so the format has to be an RGBA
        // one.
        src = p.px;
    }
    // The writer runs twice: with no buffer it only reports the size needed, then it fills a
    // buffer of that size. A row stride of 0 lets libpng work out tightly packed rows from the
    // width and the format.
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, src.data(), 0, cmap.empty() ? nullptr : cmap.data()));
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, src.data(), 0, cmap.empty() ? nullptr : cmap.data()));
    out.resize(size);
    return out;
}

// JPEG through libjpeg: from 3 or 1 or 4 (CMYK) components per pixel.
Bytes JpegBytes(int w, int h, int components, J_COLOR_SPACE space, const Bytes& samples, bool progressive)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // an error through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Starting from null and 0 makes jpeg_mem_dest allocate the buffer itself and enlarge it as
    // needed. The buffer then belongs to this function.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = components;
    c.in_color_space = space;
    // The defaults depend on in_color_space, so that is set first; the calls below then change the
    // defaults and must stay after this one.
    jpeg_set_defaults(&c);
    if (space == JCS_CMYK)
        jpeg_set_colorspace(&c, JCS_CMYK);  // with the Adobe marker
    // TRUE keeps the quantisation tables within the 8-bit values that baseline JPEG allows.
    jpeg_set_quality(&c, 100, TRUE);
    // The defaults store colour differences at half resolution, which would blur the edge between
    // two colours. One sample per pixel for every component prevents that.
    for (int i = 0; i < c.num_components; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // libjpeg advances next_scanline itself with each row it takes, so the loop has no counter of
    // its own. The cast is needed because the row type isn't const, though the writer only reads
    // the samples.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<std::size_t>(c.next_scanline) * w * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    // The last bytes are flushed here, and only then do buf and size describe the whole file.
    jpeg_finish_compress(&c);
    Bytes out(buf, buf + size);
    jpeg_destroy_compress(&c);
    // Destroying the compressor doesn't release the memory destination's buffer, so it is freed
    // here, after the copy.
    std::free(buf);
    return out;
}

// Both writers put the low byte first, as BMP does: Put32 of 0x12345678 appends 78 56 34 12. Put16
// drops anything above 16 bits.
void Put16(Bytes& b, std::uint32_t v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); }
void Put32(Bytes& b, std::uint32_t v) { Put16(b, v & 0xFFFF); Put16(b, v >> 16); }
// Overwrites four existing bytes, low byte first, to patch a field of a finished file. The vector
// doesn't grow, so at + 4 must not pass its end.
void Set32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A BMP layout: header size, bits per pixel, compression, masks, row order, palette use.
struct BmpLayout {
    // Shown in the failure trace to tell which layout broke.
    const char* name;
    int header;  // 12, 40, 108 or 124
    int bpp;
    std::uint32_t compression;  // 0 plain, 3 bit fields, 6 bit fields with alpha
    // Left at zero for layouts without bit fields. A zero alpha mask means that the pixels have no
    // alpha and read as opaque.
    std::uint32_t masks[4];     // R, G, B, A (bit fields)
    bool topDown;
    int colors;      // palette entries written (1, 4, 8 bit)
    int colorsUsed;  // the header's count (0: all)
};

// Each round clears the lowest set bit, so the number of rounds is the number of bits: 0x07E0
// gives 6.
int CountBits(std::uint32_t m) { int n = 0; for (; m; m &= m - 1) ++n; return n; }
// The position of the lowest set bit, which is how far a channel value is shifted: 0x07E0 gives 5.
// An empty mask gives 0 instead of looping for ever.
int LowBit(std::uint32_t m) { int s = 0; while (m && !(m & 1)) { m >>= 1; ++s; } return s; }

// The picture that a layout can hold exactly, and its file. Palettised pictures draw their
// pixels from the palette; bit-field pixels use values their channels hold exactly.
void MakeBmp(const BmpLayout& L, int w, int h, Rgba& want, Bytes& file)
{
    // This is only the starting picture. The code below rewrites want with the values the file can
    // really hold, so it ends as exactly what a loader should return.
    want = Pattern(w, h, L.compression == 6 || (L.compression == 3 && L.masks[3]));
    std::vector<std::array<std::uint8_t, 4>> pal;
    std::vector<int> index(static_cast<std::size_t>(w) * h);
    if (L.bpp <= 8) {
        // The values wrap at 256, but because 37 is odd the reds of all 256 entries still differ,
        // so a wrong index always shows.
        for (int i = 0; i < L.colors; ++i)
            pal.push_back({static_cast<std::uint8_t>(i * 37 + 1), static_cast<std::uint8_t>(200 - i * 11),
                           static_cast<std::uint8_t>(i * 90), 255});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The remainder keeps the index inside the palette even when it has fewer entries
                // than the bit depth allows, such as 3 colours at 8 bits.
                const int k = (x + 2 * y) % L.colors;
                index[static_cast<std::size_t>(y) * w + x] = k;
                std::memcpy(want.At(x, y), pal[k].data(), 4);
            }
    }
    // Pixel value of a bit-field channel, and what it reads back as.
    auto quant = [](std::uint8_t v, std::uint32_t mask, std::uint32_t& field) -> std::uint8_t {
        // Scales v to the channel's range with rounding, adds it to the pixel and returns the
        // 8-bit value a reader gets back. For 5 bits, 83 becomes (83 * 31 + 127) / 255 = 10, which
        // reads back as (10 * 255 + 15) / 31 = 82.
        const int bits = CountBits(mask);
        const std::uint32_t maxv = (1u << bits) - 1;
        const std::uint32_t q = (v * maxv + 127) / 255;
        field |= q << LowBit(mask);
        // Wide channels read back as their top eight bits. With 10 bits, 83 is stored as 333, and
        // 333 >> 2 is 83 again.
        if (bits >= 8)
            return static_cast<std::uint8_t>(q >> (bits - 8));
        return static_cast<std::uint8_t>((q * 255 + maxv / 2) / maxv);
    };
    std::uint32_t masks[4] = {L.masks[0], L.masks[1], L.masks[2], L.masks[3]};
    // Plain 16-bit files carry no masks, so the implied 5-5-5 ones are used here to build the
    // pixels. The top bit stays clear.
    if (L.bpp == 16 && L.compression == 0) {
        masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; masks[3] = 0;
    }
    // Rows are padded to a multiple of four bytes. Five pixels of 24 bits are 120 bits, so (120 +
    // 31) / 32 * 4 = 16 bytes: 15 of colour and one of padding.
    const std::size_t stride = (static_cast<std::size_t>(w) * L.bpp + 31) / 32 * 4;
    // Starts as zeros, because the palette branch only sets bits with |= and padding bytes are
    // never written.
    Bytes pixels(stride * h, 0);
    for (int y = 0; y < h; ++y) {
        // Unless the layout is top-down, the first row stored is the bottom row of the picture.
        std::uint8_t* row = &pixels[stride * (L.topDown ? y : h - 1 - y)];
        for (int x = 0; x < w; ++x) {
            std::uint8_t* q = want.At(x, y);
            if (L.bpp <= 8) {
                const int k = index[static_cast<std::size_t>(y) * w + x];
                const int bit = x * L.bpp;
                // The leftmost pixel takes the highest bits of a byte. At 4 bits, x = 0 is shifted
                // by 4 and x = 1 by 0, so both share byte 0.
                row[bit / 8] |= static_cast<std::uint8_t>(k << (8 - L.bpp - bit % 8));
            } else if (L.bpp == 24 || (L.bpp == 32 && L.compression == 0)) {
                std::uint8_t* o = row + x * (L.bpp / 8);
                // BMP stores blue first, the reverse of the picture's order.
                o[0] = q[2]; o[1] = q[1]; o[2] = q[0];
                if (L.bpp == 32)
                    o[3] = 0;  // unused: reads as opaque
                q[3] = 255;
            } else {
                // The three or four channels are merged into this one value, while want takes the
                // rounded colours that the loader should give back.
                std::uint32_t v = 0;
                for (int c = 0; c < 3; ++c)
                    q[c] = quant(q[c], masks[c], v);
                if (masks[3])
                    q[3] = quant(q[3], masks[3], v);
                else
                    q[3] = 255;
                for (int i = 0; i < L.bpp / 8; ++i)
                    row[x * (L.bpp / 8) + i] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        }
    }
    Bytes dib;
    if (L.header == 12) {
        // The 12-byte core header has 16-bit sizes and no field for compression or colour count,
        // so such a layout can't use bit fields, a top-down order or a short palette.
        Put32(dib, 12); Put16(dib, w); Put16(dib, h); Put16(dib, 1); Put16(dib, L.bpp);
    } else {
        // A negative height marks top-down rows. It is stored in two's complement, so -3 becomes
        // 0xFFFFFFFD.
        Put32(dib, L.header); Put32(dib, w); Put32(dib, L.topDown ? -h : h); Put16(dib, 1);
        Put16(dib, L.bpp); Put32(dib, L.compression); Put32(dib, static_cast<std::uint32_t>(pixels.size()));
        Put32(dib, 2835); Put32(dib, 2835); Put32(dib, L.colorsUsed); Put32(dib, 0);
        // The longer headers hold the four masks inside themselves, directly after the first 40
        // bytes. The rest is filled with zeros up to the declared length.
        if (L.header >= 52)
            for (int i = 0; i < 4; ++i)
                Put32(dib, L.compression ? masks[i] : 0);
        while (dib.size() < static_cast<std::size_t>(L.header))
            dib.push_back(0);
        // A 40-byte header has no room for masks, so they follow it as a separate block: three for
        // compression 3, four for 6. They count towards the pixel data offset computed below.
        if (L.header == 40 && L.compression)
            for (int i = 0; i < (L.compression == 6 ? 4 : 3); ++i)
                Put32(dib, masks[i]);
    }
    // Palette entries are blue, green, red and a zero byte; the core header's entries lack that
    // fourth byte. Above 8 bits per pixel the palette is empty.
    for (const auto& c : pal) {
        dib.push_back(c[2]); dib.push_back(c[1]); dib.push_back(c[0]);
        if (L.header != 12)
            dib.push_back(0);
    }
    file = {'B', 'M'};
    // The file header is 14 bytes: the two letters, the file size, a reserved zero and the offset
    // of the pixels. With a 40-byte header and neither masks nor palette, that offset is 54.
    Put32(file, static_cast<std::uint32_t>(14 + dib.size() + pixels.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(14 + dib.size()));
    file.insert(file.end(), dib.begin(), dib.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
}

::testing::AssertionResult SamePicture(const CQdImage& im, const Rgba& want, int tolerance = 0)
{
    // The sizes are compared first because the loops below index the image's pixels by the wanted
    // size and would otherwise read outside them.
    if (static_cast<int>(im.GetWidth()) != want.w || static_cast<int>(im.GetHeight()) != want.h)
        return ::testing::AssertionFailure() << "size " << im.GetWidth() << "x" << im.GetHeight()
                                             << ", want " << want.w << "x" << want.h;
    if (!im.GetPixels())
        return ::testing::AssertionFailure() << "no pixels";
    for (int y = 0; y < want.h; ++y)
        for (int x = 0; x < want.w; ++x)
            for (int c = 0; c < 4; ++c) {
                const int got = im.GetPixels()[(static_cast<std::size_t>(y) * want.w + x) * 4 + c];
                const int exp = want.At(x, y)[c];
                // Compared as int, so the difference can go negative instead of wrapping. The
                // first channel that is off by more than the tolerance ends the search and is
                // reported.
                if (std::abs(got - exp) > tolerance)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << c
                                                         << ": " << got << ", want " << exp;
            }
    return ::testing::AssertionSuccess();
}

// Loads path into a fresh image; a failed load must say nothing and leave no picture.
int Load(CQdImage& im, const std::string& path)
{
    ::testing::internal::CaptureStderr();
    const int ok = im.LoadImageByFile(CString(path));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "");
    // Every failing load in these tests passes through here, so each bad file is also checked for
    // a cleared picture and size, even when the same image object held a picture before.
    if (!ok) {
        EXPECT_EQ(im.GetPixels(), nullptr);
        EXPECT_EQ(im.GetWidth(), 0u);
        EXPECT_EQ(im.GetHeight(), 0u);
    }
    return ok;
}

// --- Good files ----------------------------------------------------------------------------

TEST_F(ImageFiles, BmpInEveryLayout)
{
    const BmpLayout layouts[] = {
        {"1-bit, bottom-up", 40, 1, 0, {}, false, 2, 0},
        {"4-bit, top-down", 40, 4, 0, {}, true, 16, 0},
        {"8-bit with three colours used", 40, 8, 0, {}, false, 3, 3},
        {"24-bit, bottom-up", 40, 24, 0, {}, false, 0, 0},
        {"24-bit, top-down", 40, 24, 0, {}, true, 0, 0},
        {"32-bit plain: fourth byte unused", 40, 32, 0, {}, false, 0, 0},
        {"32-bit bit fields in a v5 header, with alpha", 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false, 0, 0},
        {"32-bit bit fields after the header, unusual order", 40, 32, 3, {0xFF000000, 0xFF, 0xFF00, 0}, true, 0, 0},
        {"32-bit alpha bit fields, 10-bit channels", 40, 32, 6, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, false, 0, 0},
        {"16-bit plain is 5-5-5", 40, 16, 0, {}, false, 0, 0},
        {"16-bit bit fields 5-6-5", 40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, true, 0, 0},
        {"16-bit bit fields 4-4-4-4 in a v4 header", 108, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, false, 0, 0},
        {"core header, 24-bit", 12, 24, 0, {}, false, 0, 0},
        {"core header, 8-bit palette of triples", 12, 8, 0, {}, false, 256, 0},
        {"v4 header, 8-bit top-down", 108, 8, 0, {}, true, 5, 5},
    };
    ASSERT_EQ(std::size(layouts), 15u);
    for (const BmpLayout& L : layouts) {
        // At 24 bits a width of 5 needs row padding, 1 x 1 is the smallest picture, and at 1 bit a
        // width of 33 spills one pixel into a second 32-bit word.
        for (const auto& size : {std::pair<int, int>{5, 3}, std::pair<int, int>{1, 1}, std::pair<int, int>{33, 2}}) {
            SCOPED_TRACE(std::string(L.name) + " " + std::to_string(size.first) + "x" + std::to_string(size.second));
            Rgba want;
            Bytes file;
            MakeBmp(L, size.first, size.second, want, file);
            CQdImage im;
            ASSERT_EQ(Load(im, Write("p.bmp", file)), 1);
            EXPECT_TRUE(SamePicture(im, want));
        }
    }
}

TEST_F(ImageFiles, PngInSeveralFormats)
{
    const png_color palette[3] = {{255, 0, 0}, {0, 128, 255}, {10, 20, 30}};
    Rgba rgba = Pattern(7, 4, true);
    Rgba gray = Pattern(3, 5, false);
    // Green and blue are set to the red value because PngBytes writes only red for grey, and the
    // loaded picture is expected to repeat it in all three colours.
    for (std::size_t i = 0; i < gray.px.size(); i += 4)
        gray.px[i + 1] = gray.px[i + 2] = gray.px[i];
    Rgba indexed{4, 2, Bytes(4 * 2 * 4)};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const png_color& c = palette[(x + y) % 3];
            std::uint8_t* q = indexed.At(x, y);
            q[0] = c.red; q[1] = c.green; q[2] = c.blue; q[3] = 255;
        }
    const struct {
        const char* name;
        Rgba want;
        Bytes file;
    } cases[] = {
        {"RGBA", rgba, PngBytes(rgba, PNG_FORMAT_RGBA)},
        {"grey", gray, PngBytes(gray, PNG_FORMAT_GRAY)},
        {"palette", indexed, PngBytes(indexed, PNG_FORMAT_RGB_COLORMAP, palette, 3)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CQdImage im;
        ASSERT_EQ(Load(im, Write("p.png", k.file)), 1);
        EXPECT_TRUE(SamePicture(im, k.want));
    }
}

TEST_F(ImageFiles, JpegColourGreyProgressiveAndCmyk)
{
    // Left half red, right half blue, 16 x 8, written at full quality without chroma
    // subsampling; JPEG stays lossy, so colours are compared within 8.
    Bytes rgb, grey, cmyk;
    Rgba want{16, 8, Bytes(16 * 8 * 4)}, wantGrey{16, 8, Bytes(16 * 8 * 4)};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // The colour changes at x = 8, on the edge of a JPEG block. Each 8 x 8 block is
            // therefore one flat colour, which keeps the coding error small enough for the
            // tolerance.
            const bool left = x < 8;
            const std::uint8_t r = left ? 255 : 0, b = left ? 0 : 255;
            rgb.insert(rgb.end(), {r, 0, b});
            grey.push_back(left ? 40 : 200);
            // Inverted CMYK, as Adobe writes it (255 is no ink): red is magenta and yellow ink,
            // blue cyan and magenta.
            cmyk.insert(cmyk.end(), {static_cast<std::uint8_t>(left ? 255 : 0), 0,
                                     static_cast<std::uint8_t>(left ? 0 : 255), 255});
            std::uint8_t* q = want.At(x, y);
            q[0] = r; q[1] = 0; q[2] = b; q[3] = 255;
            std::uint8_t* g = wantGrey.At(x, y);
            g[0] = g[1] = g[2] = left ? 40 : 200;
            g[3] = 255;
        }
    // The table points to want and wantGrey instead of copying them; three of the four files must
    // decode to the same red and blue picture.
    const struct {
        const char* name;
        Bytes file;
        const Rgba* want;
    } cases[] = {
        {"baseline colour", JpegBytes(16, 8, 3, JCS_RGB, rgb, false), &want},
        {"progressive colour", JpegBytes(16, 8, 3, JCS_RGB, rgb, true), &want},
        {"grey", JpegBytes(16, 8, 1, JCS_GRAYSCALE, grey, false), &wantGrey},
        {"Adobe CMYK", JpegBytes(16, 8, 4, JCS_CMYK, cmyk, false), &want},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CQdImage im;
        ASSERT_EQ(Load(im, Write("p.jpg", k.file)), 1);
        EXPECT_TRUE(SamePicture(im, *k.want, 8));
    }
}

TEST_F(ImageFiles, FormatIsToldByContentAndRelativePathsByTheWorkingFolder)
{
    const Rgba p = Pattern(2, 2, true);
    Rgba want;
    Bytes bmp;
    MakeBmp({"24", 40, 24, 0, {}, false, 0, 0}, 3, 2, want, bmp);
    CQdImage a, b;
    // Each file has the other format's extension, so a loader that went by the name would fail on
    // both.
    EXPECT_EQ(Load(a, Write("named.bmp", PngBytes(p, PNG_FORMAT_RGBA))), 1);
    EXPECT_TRUE(SamePicture(a, p));
    EXPECT_EQ(Load(b, Write("named.png", bmp)), 1);
    EXPECT_TRUE(SamePicture(b, want));

    const std::filesystem::path old = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is put back straight after the load
    // and before the results are checked.
    std::filesystem::current_path(dir);
    CQdImage c;
    const int ok = Load(c, "named.bmp");
    std::filesystem::current_path(old);
    EXPECT_EQ(ok, 1);
    // In this folder named.bmp holds the PNG written above, hence the comparison with p.
    EXPECT_TRUE(SamePicture(c, p));

    // A copy shares the picture.
    CQdImage copy(c);
    // Equal addresses show that the pixels weren't duplicated; comparing contents would not tell
    // the difference.
    EXPECT_EQ(copy.GetPixels(), c.GetPixels());
    EXPECT_EQ(copy.GetWidth(), 2u);
}

// --- Bad files -----------------------------------------------------------------------------

// A PNG whose header says w x h, with a correct checksum, and no image data.
Bytes PngClaiming(std::uint32_t w, std::uint32_t h)
{
    // Starting from a valid 1 x 1 file leaves the claimed size as the only thing changed.
    Bytes f = PngBytes(Pattern(1, 1, false), PNG_FORMAT_RGBA);
    // Signature (8), IHDR length (4), "IHDR" (4), width, height ...
    for (int i = 0; i < 4; ++i) {
        // PNG numbers have the high byte first, unlike BMP: the width is at bytes 16 to 19, the
        // height at 20 to 23.
        f[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
        f[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
    }
    // The checksum covers the chunk's type and its 13 data bytes, 17 in all from byte 12, and is
    // stored at byte 29. With a stale one, the file could be refused for its checksum and the size
    // check would go untested.
    const uLong crc = crc32(0, f.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        f[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return f;
}

// A JPEG whose frame header says w x h.
Bytes JpegClaiming(std::uint16_t w, std::uint16_t h)
{
    Bytes f = JpegBytes(8, 8, 1, JCS_GRAYSCALE, Bytes(64, 100), false);
    // Looks for the baseline frame marker FF C0, starting after the two-byte start marker. Marker,
    // length and sample precision take five bytes, so the height is at i + 5 and the width at i +
    // 7, high byte first. A progressive file has a different marker and would not be found.
    for (std::size_t i = 2; i + 8 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == 0xC0) {
            f[i + 5] = static_cast<std::uint8_t>(h >> 8);
            f[i + 6] = static_cast<std::uint8_t>(h);
            f[i + 7] = static_cast<std::uint8_t>(w >> 8);
            f[i + 8] = static_cast<std::uint8_t>(w);
            return f;
        }
    ADD_FAILURE() << "no frame header";
    return f;
}

// Works on its own copy, so the caller's file stays whole. A keep beyond the end changes nothing.
Bytes Truncated(Bytes b, std::size_t keep)
{
    b.resize(std::min(keep, b.size()));
    return b;
}

TEST_F(ImageFiles, BadFilesGiveNoPicture)
{
    Rgba want;
    Bytes bmp24, bmp8;
    MakeBmp({"24", 40, 24, 0, {}, false, 0, 0}, 5, 3, want, bmp24);
    MakeBmp({"8", 40, 8, 0, {}, false, 256, 0}, 5, 3, want, bmp8);
    const Bytes png = PngBytes(Pattern(16, 16, true), PNG_FORMAT_RGBA);
    Bytes jpegPixels(32 * 32 * 3);
    for (std::size_t i = 0; i < jpegPixels.size(); ++i)
        jpegPixels[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes jpeg = JpegBytes(32, 32, 3, JCS_RGB, jpegPixels, false);
    const Bytes jpegProgressive = JpegBytes(32, 32, 3, JCS_RGB, jpegPixels, true);

    // Patches a copy of the good 24-bit file, so each case has one fault. The offsets used are 10
    // for the pixel data offset, 14 for the header size, 18 for the width, 22 for the height and
    // 30 for the compression.
    auto bmpWith = [&](std::size_t at, std::uint32_t v) { Bytes b = bmp24; Set32(b, at, v); return b; };
    const std::uint32_t huge = 100000;

    // The huge sizes catch products computed in 32 bits: 65536 * 65536 wraps to exactly 0 and
    // could pass a limit check. For the short BMP, the 5-pixel rows end in one padding byte, so
    // removing 1 + 3 bytes takes exactly the last pixel.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty file", {}},
        {"text file", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"PNG cut in its image data", Truncated(png, png.size() / 2)},
        {"PNG cut after its header", Truncated(png, 33)},
        {"PNG signature only", Truncated(png, 8)},
        {"PNG claiming 100000 x 100000", PngClaiming(huge, huge)},
        {"PNG claiming 0 x 5", PngClaiming(0, 5)},
        {"JPEG cut in its scan", Truncated(jpeg, jpeg.size() / 2)},
        {"JPEG cut before its end marker", Truncated(jpeg, jpeg.size() - 2)},
        {"progressive JPEG cut", Truncated(jpegProgressive, jpegProgressive.size() * 2 / 3)},
        {"JPEG start marker only", Truncated(jpeg, 3)},
        {"JPEG claiming 65000 x 65000", JpegClaiming(65000, 65000)},
        {"BMP short of its last pixel", Truncated(bmp24, bmp24.size() - 1 - 3)},
        {"BMP cut in its palette", Truncated(bmp8, 14 + 40 + 100)},
        {"BMP cut in its header", Truncated(bmp24, 20)},
        {"BMP claiming 100000 x 100000", [&] { Bytes b = bmpWith(18, huge); Set32(b, 22, huge); return b; }()},
        {"BMP claiming 65536 x 65536", [&] { Bytes b = bmpWith(18, 65536); Set32(b, 22, 65536); return b; }()},
        {"BMP of width 0", bmpWith(18, 0)},
        {"BMP of height 0", bmpWith(22, 0)},
        {"BMP of width -5", bmpWith(18, static_cast<std::uint32_t>(-5))},
        {"BMP with data offset past its end", bmpWith(10, 1000)},
        {"BMP with run-length compression", bmpWith(30, 1)},
        {"BMP with an unknown header size", bmpWith(14, 44)},
        {"BMP bit fields with a broken mask", [&] {
             Rgba w2;
             Bytes b;
             MakeBmp({"bf", 40, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0}, false, 0, 0}, 2, 2, w2, b);
             // With a 40-byte header the masks start at byte 14 + 40 = 54, red first.
             Set32(b, 54, 0x00FF00FF);  // red mask in two runs
             return b;
         }()},
    };
    ASSERT_EQ(std::size(cases), 24u);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CQdImage im;
        EXPECT_EQ(Load(im, Write("bad", k.file)), 0);
    }
    // 24-bit with its last row's padding cut away still holds every pixel.
    CQdImage im;
    // The complete file is 54 + 3 * 16 = 102 bytes, and only the last one, a padding byte, is
    // missing.
    EXPECT_EQ(Load(im, Write("short-padding.bmp", Truncated(bmp24, bmp24.size() - 1))), 1);
}

TEST_F(ImageFiles, MissingFilesFoldersPipesAndTooManyPixels)
{
    CQdImage im;
    EXPECT_EQ(Load(im, (dir / "nothing-here.png").string()), 0);
    EXPECT_EQ(Load(im, dir.string()), 0);
    EXPECT_EQ(Load(im, ""), 0);
    const std::string fifo = (dir / "pipe.png").string();
    // Opening a pipe for reading normally blocks until a writer appears, so a loader that simply
    // opened the path would hang the test here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Load(im, fifo), 0);  // refused without waiting for a writer

    // One pixel more than allowed, every byte of it present: refused for its size alone.
    Rgba want;
    Bytes bmp;
    MakeBmp({"1", 40, 1, 0, {}, false, 2, 0}, 8, 1, want, bmp);
    const std::uint32_t w = static_cast<std::uint32_t>(CQdImage::kMaxPixels) + 1;
    Set32(bmp, 18, w);
    // Cuts the file back to its headers and the two palette entries of four bytes, then appends
    // one row long enough for w pixels at 1 bit each.
    bmp.resize(14 + 40 + 8);
    bmp.resize(bmp.size() + (w + 31) / 32 * 4, 0x55);
    EXPECT_EQ(Load(im, Write("big.bmp", bmp)), 0);
    // Only four bytes of pixel data are needed now, so this also shows that extra bytes at the end
    // don't stop a load.
    Set32(bmp, 18, 8);  // the same file as an 8-pixel picture loads
    EXPECT_EQ(Load(im, Write("small.bmp", bmp)), 1);
    EXPECT_EQ(im.GetWidth(), 8u);
}

TEST_F(ImageFiles, FailedLoadDropsTheOldPictureAndTheFaultPointFails)
{
    const std::string good = Write("good.png", PngBytes(Pattern(3, 3, true), PNG_FORMAT_RGBA));
    CQdImage im;
    ASSERT_EQ(Load(im, good), 1);
    // The cut copy goes under another name, because good.png has to stay intact for the loads
    // below. Twenty bytes end inside the PNG's first chunk.
    EXPECT_EQ(Load(im, Write("bad.png", Truncated(ReadAll(good), 20))), 0);

    // The file is known to load, so the next failure can only come from the armed fault. The load
    // after it succeeds, which shows that the fault fires once and that a failure leaves the image
    // usable.
    QdFaultArm("CQdImage::LoadImageByFile", 1);
    EXPECT_EQ(Load(im, good), 0);
    EXPECT_EQ(QdFaultFired(), 1);
    EXPECT_EQ(Load(im, good), 1);
    QdFaultReset();
    EXPECT_EQ(im.GetWidth(), 3u);
}

}  // namespace
