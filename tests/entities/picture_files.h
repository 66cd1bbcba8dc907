// Picture files for the image tests, written by the tests themselves: valid PNG, JPEG and BMP
// files of a given pixel size, files cut short, and files whose header claims a huge picture.
#ifndef RADEVAD_TESTS_ENTITIES_PICTURE_FILES_H
#define RADEVAD_TESTS_ENTITIES_PICTURE_FILES_H

#include <string>
#include <vector>

namespace pictures {

// A fresh, empty folder for this test's files (under the system's temporary folder); removed
// with its files when the process ends.
std::string TempFolder();

// Valid pictures of width x height pixels (a colour gradient); each returns the file's path.
std::string WritePng(const std::string& path, unsigned width, unsigned height);
std::string WriteJpeg(const std::string& path, unsigned width, unsigned height);
std::string WriteBmp(const std::string& path, unsigned width, unsigned height);
// A PNG of the given 8-bit RGB pixels (width x height x 3 bytes, row 0 at the top).
std::string WriteRgbPng(const std::string& path, unsigned width, unsigned height,
                        const std::vector<unsigned char>& rgb);

// Copies the first `keep` bytes of source to path (a file cut short).
std::string WriteTruncated(const std::string& source, const std::string& path, std::size_t keep);

// A PNG whose header chunk (with a valid checksum) claims width x height pixels, followed by the
// small image data of a 2 x 2 picture and the end chunk.
std::string WritePngClaiming(const std::string& path, unsigned width, unsigned height);
// A 24-bit BMP whose header claims width x height pixels, followed by a few bytes of pixels.
std::string WriteBmpClaiming(const std::string& path, unsigned width, unsigned height);
// A baseline JPEG of 8 x 8 pixels whose frame header claims width x height (at most 65535).
std::string WriteJpegClaiming(const std::string& path, unsigned width, unsigned height);

// The size of a file in bytes.
std::size_t FileSize(const std::string& path);

}  // namespace pictures

#endif
