// The body of the picture-loader fuzz targets: the input, given the format's signature, is
// loaded as an image's picture.
#ifndef RADEVAD_FUZZ_FUZZ_PICTURE_H
#define RADEVAD_FUZZ_FUZZ_PICTURE_H

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "radevad/radevad.h"

namespace fuzzing {

// Loads signature + data (the signature is not repeated when data starts with it). A loaded
// picture has a size within the limit and exactly width x height RGBA pixels, every byte of
// which is read; a refused one leaves the image without a picture.
inline int FuzzPicture(const std::uint8_t* data, std::size_t size, const std::string& signature,
                       const char* name)
{
    std::string bytes;
    if (size < signature.size() || std::memcmp(data, signature.data(), signature.size()) != 0)
        bytes = signature;
    bytes.append(reinterpret_cast<const char*>(data), size);
    const std::string path = WriteScratch(name, bytes.data(), bytes.size());
    CQdImage image;
    if (image.LoadImageByFile(CString(path.c_str()))) {
        const unsigned long w = image.GetWidth();
        const unsigned long h = image.GetHeight();
        FUZZ_CHECK(w > 0 && h > 0 && w * h <= CQdImage::kMaxPixels, "a picture outside the limits loaded");
        FUZZ_CHECK(image.m_pixels && image.m_pixels->size() == w * h * 4, "the pixels do not match the size");
        unsigned sum = 0;
        for (std::uint8_t b : *image.m_pixels)
            sum += b;
        volatile unsigned sink = sum;
        (void)sink;
    } else {
        FUZZ_CHECK(!image.GetPixels() && image.GetWidth() == 0 && image.GetHeight() == 0,
                   "a refused picture left pixels behind");
    }
    return 0;
}

}  // namespace fuzzing

#endif
