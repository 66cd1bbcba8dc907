// The DXF writer's pictures: one IMAGEDEF per picture, and the pictures written beside the file.
//
// A picture travels with the DXF: what the host shows of it is the pixels it loaded, so those
// are written beside the DXF as a PNG file whatever the source was (a JPEG, a BMP, a file that
// has changed or is gone since), and the IMAGEDEF names that file by its name alone, which
// readers resolve from the DXF's folder. The file's name is the DXF's name without its
// extension, '-', and the picture's file name without folder and extension ("plan.dxf" and
// "/home/u/logo.jpg": "plan-logo.png"), so that the pictures of two drawings written into one
// folder never take each other's place and writing a drawing again replaces its own pictures.
// The name is ASCII, which every file system, archive and reader keeps as it is (our own reader,
// for one, takes a file name as text and looks for it in GBK): ASCII letters, digits and
// ". _ - +" stay, a run of other characters is one '_' (none at the ends), and a name left empty
// is "drawing" or "image" ("面板.dxf" and "标志 1.png": "drawing-1.png"). Pictures whose names
// fold to the same (ASCII case ignored, for the file systems that ignore it) get "_2", "_3", ...
// The IMAGEDEF's entry in ACAD_IMAGE_DICT keeps the picture's own name, Chinese included. A
// picture the host did not load has no pixels to send: its IMAGEDEF keeps the file name the
// host has.
#include "dxf/write.h"

#include <sys/stat.h>

#include <cstring>

#include <png.h>

#include "platform/textcodec.h"

namespace qddxf {

namespace {

// The length of the UTF-8 character at s[i], or 0 when the bytes there are none.
std::size_t Utf8CharAt(const std::string& s, std::size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2))
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return n;
}

bool IsUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8CharAt(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// A path's bytes in UTF-8: as they are when they are UTF-8, else read as GBK (a byte that is no
// part of a GBK character becomes '_').
std::string PathUtf8(const std::string& path)
{
    if (IsUtf8(path))
        return path;
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (i + 1 < path.size() && QdGbkCharToUtf8(path.data() + i, 2, out)) {
            ++i;
        } else {
            out += '_';
        }
    }
    return out;
}

// The name of path's file without its folder and its last extension, in UTF-8, with ASCII
// letters, digits and "._-+" kept, and every other character kept when it is a character GBK
// has and ascii is false, else made '_'. With ascii, runs of '_' are one and none starts or ends
// the name.
std::string PortableStem(const std::string& path, bool ascii)
{
    std::string u = PathUtf8(path);
    const std::size_t slash = u.find_last_of("/\\");
    if (slash != std::string::npos)
        u.erase(0, slash + 1);
    const std::size_t dot = u.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        u.erase(dot);
    std::string out, gbk;
    for (std::size_t i = 0; i < u.size();) {
        const std::size_t n = Utf8CharAt(u, i);
        const unsigned char c = static_cast<unsigned char>(u[i]);
        if (n == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::strchr("._-+", c)))
            out += static_cast<char>(c);
        else if (!ascii && n > 1 && QdUtf8ToGbk(u.data() + i, n, gbk))
            out.append(u, i, n);
        else if (!ascii || (!out.empty() && out.back() != '_'))
            out += '_';
        i += n > 0 ? n : 1;
    }
    if (ascii && !out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

bool SamePixels(const CQdImage& a, const CQdImage& b)
{
    return a.GetPixels() == b.GetPixels() ||
           std::memcmp(a.GetPixels(), b.GetPixels(), std::size_t(a.GetWidth()) * a.GetHeight() * 4) == 0;
}

// Writes the image's pixels as a PNG file at path.
bool WritePng(const CQdImage& img, const char* path, std::string& error)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(img.GetWidth());
    png.height = static_cast<png_uint_32>(img.GetHeight());
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    std::vector<unsigned char> bytes;
    if (png_image_write_get_memory_size(png, size, 0, img.GetPixels(), 0, nullptr)) {
        bytes.resize(size);
        if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, img.GetPixels(), 0, nullptr))
            size = 0;
    }
    if (size == 0) {
        error = std::string("cannot make the PNG (") + png.message + ")";
        png_image_free(&png);
        return false;
    }
    png_image_free(&png);
    QdOutputFile out;
    return out.Open(path, error) && out.Write(bytes.data(), size) && out.Close(error);
}

}  // namespace

void DxfWriter::NotePicture(const CQdImage& img)
{
    ++m_imageCount;
    unsigned long w = img.GetWidth(), h = img.GetHeight();
    const bool loaded = img.GetPixels() && w > 0 && h > 0 && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF;
    if (!loaded)
        w = h = 1;  // written as one pixel covering its frame
    const std::string host = static_cast<const char*>(img.m_strFileName);

    // One definition per file name, size and pixels.
    std::vector<std::size_t>& same = m_imageDefIndex[host + '\n' + std::to_string(w) + 'x' + std::to_string(h)];
    for (std::size_t index : same) {
        const ImageDef& def = m_imageDefs[index];
        if (loaded ? def.pixels && SamePixels(*def.pixels, img) : !def.pixels) {
            m_imageOf[&img] = index;
            return;
        }
    }
    // A name in UTF-8 as the file writes it (the stems hold characters GBK has only).
    auto written = [this](const std::string& utf8) {
        std::string gbk;
        return m_utf8 || !QdUtf8ToGbk(utf8, gbk) ? utf8 : gbk;
    };
    const std::string stem = PortableStem(host, false);
    ImageDef def{m_imageNames.Take(stem.empty() ? "IMAGE" : written(stem)), "", w, h, m_out.NewHandle(), nullptr, "", {}};
    if (loaded) {
        std::string target = PortableStem(m_target, true), picture = PortableStem(host, true);
        if (target.empty())
            target = "drawing";
        if (picture.empty())
            picture = "image";
        // The name fits in a folder entry (255 bytes) with room for a clash's "_N" and ".png":
        // the picture's part kept up to 64 characters, the drawing's shortened first (ASCII).
        constexpr std::size_t kMaxBase = 255 - 4 - 8, kMaxPicture = 64;
        if (picture.size() > kMaxPicture)
            picture.resize(kMaxPicture);
        if (target.size() + 1 + picture.size() > kMaxBase)
            target.resize(kMaxBase - 1 - picture.size());
        const std::string name = m_pictureFiles.Take(target + "-" + picture) + ".png";
        const std::size_t slash = m_target.rfind('/');
        def.path = (slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1)) + name;
        def.file = name;
        def.pixels = &img;
    } else {
        // The name the host has, in the file's encoding: a path that is UTF-8 is taken as such.
        def.file = IsUtf8(host) ? written(host) : m_codec.Encoded(host, DxfString::Plain);
    }
    same.push_back(m_imageDefs.size());
    m_imageOf[&img] = m_imageDefs.size();
    m_imageDefs.push_back(std::move(def));
}

bool DxfWriter::WritePictures(std::vector<std::string>& created, std::string& error)
{
    for (const ImageDef& def : m_imageDefs) {
        if (!def.pixels)
            continue;
        struct stat st;
        const bool existed = ::lstat(def.path.c_str(), &st) == 0;
        if (!QdExportWriteDurably(def.path.c_str(), "picture", [&](const char* temp, std::string& why) {
                return WritePng(*def.pixels, temp, why);
            })) {
            error = QdExportLastError();
            return false;
        }
        if (!existed)
            created.push_back(def.path);
    }
    return true;
}

}  // namespace qddxf
