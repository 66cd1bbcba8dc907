// Picture files for the image tests.
#include "picture_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace pictures {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes the pictures the tests draw: valid PNG, JPEG and BMP files with a gradient or a byte
// pattern, shortened copies, and files whose headers claim a size that their data does not have.
// PNG and JPEG files are encoded by libpng and libjpeg, while BMP files are put together byte by
// byte. The claiming PNG and JPEG start as small valid files that are read back, patched at the
// size fields and written again. The writers return the path they were given, so a call can be
// passed straight to a check, and report file errors by throwing. TempFolder supplies one folder
// per process.
Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// RGB pixels of a gradient, row by row.
Bytes Gradient(unsigned width, unsigned height)
{
    // Widened before multiplying, so the product is not limited to 32 bits on a 64-bit platform.
    Bytes rgb(static_cast<std::size_t>(width) * height * 3);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            // Rows follow each other without padding, three bytes per pixel, which is the layout
            // both encoders are fed with.
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // Red rises from left to right and green from top to bottom. With a width of 200,
            // column 100 gets 100 * 255 / 200 = 127.
            p[0] = static_cast<unsigned char>(x * 255 / (width ? width : 1));
            p[1] = static_cast<unsigned char>(y * 255 / (height ? height : 1));
            p[2] = 128;
        }
    return rgb;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. It starts with all bits
// set and is inverted at the end, as PNG requires.
std::uint32_t Crc32(const unsigned char* p, std::size_t n)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // Subtracting the lowest bit from 0 gives a mask of all ones when the bit is set and 0
        // otherwise, so the polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// PNG stores its numbers with the highest byte first, the opposite of the BMP order that PutLE
// writes.
void PutBE32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Appends the lowest n bytes of v, lowest first: 40 written with n = 4 becomes 28 00 00 00 in
// hexadecimal.
void PutLE(Bytes& b, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Owns the temporary folder. The single static object is destroyed when the process exits
// normally, which removes the folder with its files.
struct Folder {
    std::filesystem::path path;
    ~Folder()
    {
        // The overload with an error code is used so that a failed removal does not throw out of
        // the destructor.
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

std::string TempFolder()
{
    static Folder folder;
    // An empty path means that no folder has been made yet. Later calls skip this block and return
    // the same folder, so file names must differ between tests that should not overwrite each
    // other.
    if (folder.path.empty()) {
        // mkdtemp replaces the six X characters in place, so it needs a writable string that still
        // holds the final name afterwards.
        std::string tmpl = (std::filesystem::temp_directory_path() / "radevad-pictures-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        folder.path = tmpl;
    }
    return folder.path.string();
}

std::string WriteRgbPng(const std::string& path, unsigned width, unsigned height,
                        const std::vector<unsigned char>& rgb)
{
    // Checked before the file is opened, so a wrong size leaves no file behind and the row
    // pointers below stay within the pixels.
    if (rgb.size() != static_cast<std::size_t>(width) * height * 3)
        throw std::invalid_argument("pixels do not match the size of " + path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so it must be set before the first
    // writing call. The block frees the structures and closes the file before it throws.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("libpng failed writing " + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgb[static_cast<std::size_t>(y) * width * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return path;
}

std::string WritePng(const std::string& path, unsigned width, unsigned height)
{
    return WriteRgbPng(path, width, height, Gradient(width, height));
}

std::string WriteJpeg(const std::string& path, unsigned width, unsigned height)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // errors through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. The quality comes
    // after, because this call would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes rgb = Gradient(width, height);
    // The library advances next_scanline as it takes rows, which is what ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[static_cast<std::size_t>(cinfo.next_scanline) * width * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    return path;
}

namespace {

// A 24-bit bottom-up BMP with a BITMAPINFOHEADER; pixelBytes of pixel data follow the header
// (the whole picture when it is the picture's size).
Bytes BmpBytes(std::uint32_t width, std::uint32_t height, std::size_t pixelBytes)
{
    Bytes b;
    // BMP rows are padded to a multiple of four bytes: a width of 6 needs 18 bytes and gets 20.
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    const std::uint32_t headerSize = 14 + 40;
    b.push_back('B');
    b.push_back('M');
    // The file size counts the bytes really written, while the image size further down follows
    // from the claimed width and height. The two disagree in a claiming file.
    PutLE(b, static_cast<std::uint32_t>(headerSize + pixelBytes), 4);
    PutLE(b, 0, 4);
    PutLE(b, headerSize, 4);
    PutLE(b, 40, 4);
    PutLE(b, width, 4);
    // A positive height is what marks the rows as stored from the bottom up.
    PutLE(b, height, 4);
    PutLE(b, 1, 2);   // planes
    PutLE(b, 24, 2);  // bits per pixel
    PutLE(b, 0, 4);   // no compression
    // Multiplied in 64 bits and then cut to the field's 32. For 100000 by 100000 the product is
    // 30,000,000,000, so only its lower part is stored.
    PutLE(b, static_cast<std::uint32_t>(static_cast<std::uint64_t>(stride) * height), 4);
    PutLE(b, 2835, 4);
    PutLE(b, 2835, 4);
    PutLE(b, 0, 4);
    PutLE(b, 0, 4);
    for (std::size_t i = 0; i < pixelBytes; ++i)
        b.push_back(static_cast<unsigned char>(i * 7));
    return b;
}

}  // namespace

std::string WriteBmp(const std::string& path, unsigned width, unsigned height)
{
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    WriteAll(path, BmpBytes(width, height, stride * height));
    return path;
}

std::string WriteTruncated(const std::string& source, const std::string& path, std::size_t keep)
{
    Bytes b = ReadAll(source);
    // A length beyond the end leaves the copy complete, since resize would otherwise add zero
    // bytes.
    if (keep < b.size())
        b.resize(keep);
    WriteAll(path, b);
    return path;
}

std::string WritePngClaiming(const std::string& path, unsigned width, unsigned height)
{
    // A real 2 by 2 picture supplies a valid structure, so only the claimed size is out of line
    // with the data.
    WritePng(path, 2, 2);
    Bytes b = ReadAll(path);
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4), ..., CRC after 13 bytes.
    if (b.size() < 33 || std::memcmp(&b[12], "IHDR", 4) != 0)
        throw std::runtime_error("unexpected PNG layout");
    PutBE32(&b[16], width);
    PutBE32(&b[20], height);
    // The checksum covers the chunk type and its data, 4 + 13 = 17 bytes, and sits right behind
    // them at 12 + 17 = 29. It must be worked out after both sizes are patched, or the file would
    // be refused for its checksum and not for its size.
    PutBE32(&b[29], Crc32(&b[12], 17));
    WriteAll(path, b);
    return path;
}

std::string WriteBmpClaiming(const std::string& path, unsigned width, unsigned height)
{
    // Only 64 bytes of pixels follow the headers, whatever size they claim.
    WriteAll(path, BmpBytes(width, height, 64));
    return path;
}

std::string WriteJpegClaiming(const std::string& path, unsigned width, unsigned height)
{
    WriteJpeg(path, 8, 8);
    Bytes b = ReadAll(path);
    // Starts behind the two-byte start marker. The bound keeps the last byte patched, at i + 8,
    // inside the file.
    for (std::size_t i = 2; i + 9 < b.size(); ++i) {
        // FF C0 opens the baseline frame header. Height comes before width there, each with the
        // high byte first, so only the lower 16 bits of a size are stored.
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            // marker, length (2), precision (1), height (2), width (2)
            b[i + 5] = static_cast<unsigned char>(height >> 8);
            b[i + 6] = static_cast<unsigned char>(height);
            b[i + 7] = static_cast<unsigned char>(width >> 8);
            b[i + 8] = static_cast<unsigned char>(width);
            WriteAll(path, b);
            return path;
        }
    }
    throw std::runtime_error("no baseline frame header in the JPEG");
}

std::size_t FileSize(const std::string& path)
{
    return static_cast<std::size_t>(std::filesystem::file_size(path));
}

}  // namespace pictures
