// Picture loading of image entities: PNG (libpng), JPEG (libjpeg-turbo) and BMP (our own
// reader), each decoded into 8-bit RGBA with row 0 at the top.
//
// The format is told by the file's first bytes, never by its name. The file is opened under the
// opening policy for outside files (a pipe, a device or a folder is refused at once, a file over
// kQdMaxPictureFileBytes before it is read). Every header is checked before anything is
// allocated from it: a picture needs a width and a height of at least 1, at most
// CQdImage::kMaxPixels pixels, and the whole of its data: a PNG up to its end chunk, a JPEG up
// to its end marker, a BMP every pixel of every row. Decoding errors and warnings of the
// libraries never reach the console; each failure leaves its reason as the last error.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "host/qdentities.h"
#include "host/qderror.h"
#include "host/qdpictures.h"
#include "platform/fault.h"
#include "platform/inputfile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Largest file read: well above the largest picture the pixel limit lets through.
constexpr std::uint64_t kMaxFileBytes = kQdMaxPictureFileBytes;  // 1 GiB (platform/inputfile.h)

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes rgba;
};

bool SizeAllowed(std::uint64_t w, std::uint64_t h)
{
    return w > 0 && h > 0 && w <= CQdImage::kMaxPixels && h <= CQdImage::kMaxPixels &&
           w * h <= CQdImage::kMaxPixels;
}

// Reads a whole regular file under the opening policy; false, with the reason (naming the path)
// in why, when it cannot be opened or read, is not a regular file or is larger than
// kMaxFileBytes. Opening does not wait (a named pipe is refused at once). No more than the size
// found at opening is read, even when the file grows meanwhile.
bool ReadWholeFile(const char* path, Bytes& out, std::string& why)
{
    std::uint64_t size = 0;
    const int fd = QdOpenInputFile(path, kMaxFileBytes, &why, &size);
    if (fd < 0)
        return false;
    bool ok = true;
    try {
        out.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        why = std::string(path) + ": out of memory";
        ok = false;
    }
    std::size_t got = 0;
    while (ok && got < out.size()) {
        const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            why = std::string(path) + ": " + std::strerror(errno);
            ok = false;
        } else if (r == 0) {
            out.resize(got);  // the file shrank while being read: take what is there
            break;
        } else {
            got += static_cast<std::size_t>(r);
        }
    }
    ::close(fd);
    return ok;
}

// --- PNG ---------------------------------------------------------------------------------------

std::uint32_t Be32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// True when the chunks after the signature run whole up to the end chunk: each chunk's length
// (4 bytes, at most 2^31 - 1), type (4), data and checksum (4) lie in the file, and an IEND chunk
// with no data and its fixed checksum is reached. libpng's reader stops after the image data and
// never looks for the end, so without this a picture cut after its image data would load. Bytes
// after the end chunk are ignored, as every PNG reader does.
bool PngRunsToItsEnd(const Bytes& file)
{
    static const std::uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    std::uint64_t pos = 8;
    while (file.size() - pos >= 12) {
        const std::uint8_t* c = file.data() + pos;
        const std::uint32_t length = Be32(c);
        if (length > 0x7FFFFFFFu)
            return false;
        if (std::memcmp(c + 4, "IEND", 4) == 0)
            return std::memcmp(c, kIend, sizeof kIend) == 0;
        pos += 12 + static_cast<std::uint64_t>(length);
        if (pos > file.size())
            return false;
    }
    return false;
}

bool DecodePng(const Bytes& file, Picture& pic)
{
    if (!PngRunsToItsEnd(file))
        return false;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, file.data(), file.size()))
        return false;  // libpng has freed what it held
    if (!SizeAllowed(img.width, img.height)) {
        png_image_free(&img);
        return false;
    }
    img.format = PNG_FORMAT_RGBA;
    try {
        pic.rgba.assign(static_cast<std::size_t>(img.width) * img.height * 4, 0);
    } catch (const std::bad_alloc&) {
        png_image_free(&img);
        return false;
    }
    const int ok = png_image_finish_read(&img, nullptr, pic.rgba.data(), 0, nullptr);
    const bool failed = !ok || PNG_IMAGE_FAILED(img);
    png_image_free(&img);
    if (failed)
        return false;
    pic.width = img.width;
    pic.height = img.height;
    return true;
}

// --- JPEG --------------------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool dataLost;
};

void JpegErrorExit(j_common_ptr cinfo)
{
    JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Warnings about missing or corrupt data mean the picture is not whole: the load fails. Other
// messages (and every trace message) are dropped.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        err->dataLost = true;
        break;
    default:
        break;
    }
}

void JpegOutputMessage(j_common_ptr) {}

// Decodes into rgba (the caller's buffer, so that this frame holds no object that a jump out of
// libjpeg would skip). Returns the size through w and h. Every way out releases the decoder.
bool DecodeJpegInto(const Bytes& file, Bytes& rgba, std::uint32_t& w, std::uint32_t& h)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&err, 0, sizeof err);
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegEmitMessage;
    err.mgr.output_message = JpegOutputMessage;
    err.dataLost = false;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || err.dataLost ||
        !SizeAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4 || cinfo.output_width != cinfo.image_width ||
        cinfo.output_height != cinfo.image_height) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 4;
    bool allocated = true;
    try {
        rgba.assign(stride * cinfo.output_height, 0);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgba.data() + stride * cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }
    jpeg_finish_decompress(&cinfo);
    if (cmyk) {
        // Adobe writes CMYK inverted (0 is full ink); others store it plain.
        const bool inverted = cinfo.saw_Adobe_marker;
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            unsigned c = rgba[i], m = rgba[i + 1], y = rgba[i + 2], k = rgba[i + 3];
            if (!inverted) {
                c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
            }
            rgba[i] = static_cast<std::uint8_t>((c * k + 127) / 255);
            rgba[i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            rgba[i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
            rgba[i + 3] = 255;
        }
    }
    w = cinfo.output_width;
    h = cinfo.output_height;
    const bool lost = err.dataLost;
    jpeg_destroy_decompress(&cinfo);
    return !lost;
}

bool DecodeJpeg(const Bytes& file, Picture& pic)
{
    std::uint32_t w = 0, h = 0;
    if (!DecodeJpegInto(file, pic.rgba, w, h))
        return false;
    pic.width = w;
    pic.height = h;
    return true;
}

// --- BMP ---------------------------------------------------------------------------------------

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t S32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

// One colour channel of a bit-field pixel: its mask, where it starts and how wide it is.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // False for a mask that is not one run of bits or does not fit the pixel.
    bool Set(std::uint32_t m, int bpp)
    {
        mask = m;
        shift = bits = 0;
        if (m == 0)
            return true;
        if (bpp < 32 && (m >> bpp) != 0)
            return false;
        while (!((m >> shift) & 1u))
            ++shift;
        const std::uint32_t run = m >> shift;
        if ((run & (run + 1)) != 0)
            return false;
        while (bits < 32 && ((run >> bits) & 1u))
            ++bits;
        return true;
    }
    // The channel's value scaled to 8 bits; def when the channel is absent.
    std::uint8_t Get(std::uint32_t px, std::uint8_t def) const
    {
        if (!mask)
            return def;
        const std::uint32_t v = (px & mask) >> shift;
        if (bits >= 8)
            return static_cast<std::uint8_t>(v >> (bits - 8));
        const std::uint32_t maxv = (1u << bits) - 1;
        return static_cast<std::uint8_t>((v * 255 + maxv / 2) / maxv);
    }
};

enum : std::uint32_t { kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6 };

bool DecodeBmp(const Bytes& file, Picture& pic)
{
    const std::uint8_t* d = file.data();
    const std::size_t n = file.size();
    if (n < 18)
        return false;
    const std::uint32_t dataOffset = U32(d + 10);
    const std::uint32_t hs = U32(d + 14);
    const bool core = hs == 12;
    if (!(core || hs == 40 || hs == 52 || hs == 56 || hs == 64 || hs == 108 || hs == 124))
        return false;
    if (14 + static_cast<std::uint64_t>(hs) > n)
        return false;
    std::int64_t w, h;
    int bpp;
    std::uint32_t compression = kBiRgb, colorsUsed = 0;
    if (core) {
        w = U16(d + 18);
        h = U16(d + 20);
        bpp = U16(d + 24);
    } else {
        w = S32(d + 18);
        h = S32(d + 22);
        bpp = U16(d + 28);
        compression = U32(d + 30);
        colorsUsed = U32(d + 46);
    }
    const bool topDown = h < 0;
    if (topDown)
        h = -h;
    if (w <= 0 || h <= 0 || !SizeAllowed(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)))
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;

    const bool bitfields = compression == kBiBitfields || compression == kBiAlphaBitfields;
    if (compression != kBiRgb && !bitfields)
        return false;  // run-length, JPEG and PNG compression are not read
    if (hs == 64 && compression != kBiRgb)
        return false;  // OS/2 2.x: its codes 3 and 4 mean Huffman and RLE24 there
    if (bitfields && bpp != 16 && bpp != 32)
        return false;

    std::uint64_t pos = 14 + static_cast<std::uint64_t>(hs);
    Channel r, g, b, a;
    bool okMasks = true;
    if (bitfields) {
        std::uint32_t m[4] = {0, 0, 0, 0};
        if (hs >= 52) {
            for (int i = 0; i < (hs >= 56 ? 4 : 3); ++i)
                m[i] = U32(d + 54 + 4 * i);
        } else {
            const int count = compression == kBiAlphaBitfields ? 4 : 3;
            if (pos + 4ULL * count > n)
                return false;
            for (int i = 0; i < count; ++i)
                m[i] = U32(d + pos + 4 * i);
            pos += 4ULL * count;
        }
        okMasks = r.Set(m[0], bpp) && g.Set(m[1], bpp) && b.Set(m[2], bpp) && a.Set(m[3], bpp);
    } else if (bpp == 16) {
        okMasks = r.Set(0x7C00, 16) && g.Set(0x03E0, 16) && b.Set(0x001F, 16);
    }
    if (!okMasks)
        return false;

    // Palette of 1, 4 and 8-bit pictures.
    std::uint8_t palette[256][4];
    std::uint32_t colors = 0;
    if (bpp <= 8) {
        const std::uint32_t maxColors = 1u << bpp;
        colors = colorsUsed == 0 || colorsUsed > maxColors ? maxColors : colorsUsed;
        const int entry = core ? 3 : 4;
        if (pos + static_cast<std::uint64_t>(colors) * entry > n)
            return false;
        for (std::uint32_t i = 0; i < colors; ++i) {
            const std::uint8_t* e = d + pos + static_cast<std::uint64_t>(i) * entry;
            palette[i][0] = e[2];
            palette[i][1] = e[1];
            palette[i][2] = e[0];
            palette[i][3] = 255;
        }
    }

    // The pixel rows: each padded to four bytes; the last row needs only its pixels.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(w) * bpp + 7) / 8;
    const std::uint64_t stride = (static_cast<std::uint64_t>(w) * bpp + 31) / 32 * 4;
    if (dataOffset < 14 + static_cast<std::uint64_t>(hs) || dataOffset > n ||
        stride * static_cast<std::uint64_t>(h - 1) + rowBytes > n - dataOffset)
        return false;

    const std::size_t W = static_cast<std::size_t>(w), H = static_cast<std::size_t>(h);
    try {
        pic.rgba.assign(W * H * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t y = 0; y < H; ++y) {
        const std::uint8_t* src = d + dataOffset + stride * y;
        std::uint8_t* dst = pic.rgba.data() + (topDown ? y : H - 1 - y) * W * 4;
        for (std::size_t x = 0; x < W; ++x, dst += 4) {
            if (bpp <= 8) {
                const unsigned shift = 8 - bpp - static_cast<unsigned>((x * bpp) % 8);
                const unsigned idx = (src[x * bpp / 8] >> shift) & ((1u << bpp) - 1);
                if (idx < colors) {
                    std::memcpy(dst, palette[idx], 4);
                } else {
                    dst[0] = dst[1] = dst[2] = 0;
                    dst[3] = 255;
                }
            } else if (bpp == 24) {
                const std::uint8_t* p = src + x * 3;
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
                dst[3] = 255;
            } else if (bpp == 32 && !bitfields) {
                const std::uint8_t* p = src + x * 4;
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
                dst[3] = 255;  // the fourth byte of a plain 32-bit pixel is unused
            } else {
                const std::uint32_t px = bpp == 16 ? U16(src + x * 2) : U32(src + x * 4);
                dst[0] = r.Get(px, 0);
                dst[1] = g.Get(px, 0);
                dst[2] = b.Get(px, 0);
                dst[3] = a.Get(px, 255);
            }
        }
    }
    // Many writers give 32-bit pictures an alpha mask but leave every alpha value 0; a picture
    // that would be wholly transparent is shown opaque instead, as picture viewers do.
    if (a.mask) {
        bool anyAlpha = false;
        for (std::size_t i = 3; i < pic.rgba.size() && !anyAlpha; i += 4)
            anyAlpha = pic.rgba[i] != 0;
        if (!anyAlpha)
            for (std::size_t i = 3; i < pic.rgba.size(); i += 4)
                pic.rgba[i] = 255;
    }
    pic.width = static_cast<std::uint32_t>(W);
    pic.height = static_cast<std::uint32_t>(H);
    return true;
}

// Decodes the picture file; null when it is whole and within the pixel limit, else why not.
const char* Decode(const Bytes& file, Picture& pic)
{
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bool ok;
    const char* why;
    if (file.size() >= 8 && std::memcmp(file.data(), kPng, 8) == 0) {
        ok = DecodePng(file, pic);
        why = "a PNG picture that is damaged, cut short or too large";
    } else if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF) {
        ok = DecodeJpeg(file, pic);
        why = "a JPEG picture that is damaged, cut short or too large";
    } else if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
        ok = DecodeBmp(file, pic);
        why = "a BMP picture that is damaged, cut short, too large or of a kind not read";
    } else {
        return "not a picture of a kind read (PNG, JPEG, BMP)";
    }
    if (ok && (!SizeAllowed(pic.width, pic.height) ||
               pic.rgba.size() != static_cast<std::size_t>(pic.width) * pic.height * 4))
        ok = false;
    return ok ? nullptr : why;
}

}  // namespace

BOOL CQdImage::LoadImageByFile(CString path)
{
    const char* shown = static_cast<const char*>(path);
    if (QdFaultHit(QdFaultPoint::CQdImage_LoadImageByFile)) {
        m_pixels.reset();
        m_nPixWidth = m_nPixHeight = 0;
        QdSetLastError("CQdImage::LoadImageByFile: %s: the picture cannot be loaded (injected fault)", shown);
        return 0;
    }
    m_pixels.reset();
    m_nPixWidth = m_nPixHeight = 0;
    try {
        Bytes file;
        std::string why;
        if (!ReadWholeFile(shown, file, why)) {
            QdSetLastError("CQdImage::LoadImageByFile: %s", why.c_str());
            return 0;
        }
        Picture pic;
        if (const char* bad = Decode(file, pic)) {
            QdSetLastError("CQdImage::LoadImageByFile: %s: %s", shown, bad);
            return 0;
        }
        m_pixels = std::make_shared<const Bytes>(std::move(pic.rgba));
        m_nPixWidth = pic.width;
        m_nPixHeight = pic.height;
        return 1;
    } catch (const std::bad_alloc&) {
        m_pixels.reset();
        m_nPixWidth = m_nPixHeight = 0;
        QdSetLastError("CQdImage::LoadImageByFile: %s: out of memory", shown);
        return 0;
    }
}

// --- Pictures of images read from a file ----------------------------------------------------

namespace {

// A picture file name resolved for loading: a relative name is looked for in folder first, then
// (as given) from the working folder. "" when neither exists.
std::string FindPicture(const std::string& name, const std::string& folder)
{
    struct stat st;
    if (name.empty())
        return std::string();
    if (name[0] != '/' && !folder.empty()) {
        std::string beside = folder + name;
        if (::stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return beside;
    }
    if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return name;
    return std::string();
}

}  // namespace

void qdhost_detail::LoadPicturesOf(const std::vector<CQdImage*>& images, const std::string& folder)
{
    std::unordered_map<std::string, const CQdImage*> loaded;
    for (CQdImage* img : images) {
        const std::string path = FindPicture(img->m_strFileName.str(), folder);
        if (path.empty())
            continue;
        auto it = loaded.find(path);
        if (it != loaded.end()) {
            img->m_pixels = it->second->m_pixels;
            img->m_nPixWidth = it->second->m_nPixWidth;
            img->m_nPixHeight = it->second->m_nPixHeight;
            continue;
        }
        img->LoadImageByFile(CString(path));
        loaded.emplace(path, img);
    }
}
