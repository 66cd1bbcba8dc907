// Writes the seed corpora of the fuzz targets: drawings saved by the library, repaired and
// repairable files, small pictures of each format, names with alignment suffixes and drawing
// sessions. Usage: fuzz_make_seeds <corpus folder> (its subfolders are made as needed; files of
// the same name are replaced).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/qdfile.h"
#include "picture_files.h"
#include "radevad/radevad.h"
#include "sample_drawing.h"

namespace {

std::string g_root;

void Put(const std::string& target, const std::string& name, const std::string& bytes)
{
    const std::string folder = g_root + "/" + target;
    ::mkdir(g_root.c_str(), 0777);
    ::mkdir(folder.c_str(), 0777);
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!f || (bytes.size() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())) {
        std::fprintf(stderr, "make_seeds: cannot write %s/%s\n", folder.c_str(), name.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

std::string Read(const std::string& path)
{
    std::string bytes;
    if (!fuzzing::ReadBytes(path, bytes)) {
        std::fprintf(stderr, "make_seeds: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return bytes;
}

// The sample drawing (every entity kind, layers, a word style and both kinds of block), saved.
std::string EveryKindDrawing(const std::string& dir)
{
    // A picture name relative to the working folder, so that the seed names no folder of this
    // machine.
    pictures::WritePng(dir + "/pic.png", 3, 2);
    if (::chdir(dir.c_str()) != 0)
        std::exit(1);
    CQdDataManager db;
    sample::DrawEveryKind(db, "pic.png");
    db.WriteFile((dir + "/every.3xqdg").c_str(), 1, 0, 1);
    return Read(dir + "/every.3xqdg");
}

std::string EmptyDrawing(const std::string& dir)
{
    CQdDataManager db;
    db.WriteFile((dir + "/empty.3xqdg").c_str(), 1, 0, 1);
    return Read(dir + "/empty.3xqdg");
}

// The header a repair puts in front (the host's, with the CR LF line ends a repair leaves).
std::string RepairHeader()
{
    std::string header;
    for (const char* line : kQdFileHeader)
        header += std::string(line) + "\r\n";
    return header;
}

// The images section of the saved drawing.
std::string ImagesSection(const std::string& drawing)
{
    const std::size_t begin = drawing.find("BEGIN:IMAGES");
    const std::size_t end = drawing.find("END:IMAGES", begin == std::string::npos ? 0 : begin);
    if (begin == std::string::npos || end == std::string::npos)
        return "BEGIN:IMAGES\r\nEND:IMAGES\r\n";
    std::size_t stop = drawing.find('\n', end);
    stop = stop == std::string::npos ? drawing.size() : stop + 1;
    return drawing.substr(begin, stop - begin);
}

std::string Random(std::mt19937& rng, std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>(rng() & 0xFF);
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    ::mkdir(argv[1], 0777);
    char* real = ::realpath(argv[1], nullptr);  // the working folder changes below
    if (!real)
        return 1;
    g_root = real;
    std::free(real);
    g_DebugMode = 0;
    const std::string dir = pictures::TempFolder();

    const std::string every = EveryKindDrawing(dir);
    const std::string empty = EmptyDrawing(dir);
    const std::string images = ImagesSection(every);

    Put("load_file", "every_kind.3xqdg", every);
    Put("load_file", "empty.3xqdg", empty);
    Put("load_file", "header_and_images.3xqdg", RepairHeader() + images);
    Put("load_file", "truncated.3xqdg", every.substr(0, every.size() / 2));

    Put("export", "every_kind", std::string(1, '\x03') + every);
    Put("export", "every_kind_plain", std::string(1, '\x00') + every);
    Put("export", "empty", std::string(1, '\x01') + empty);

    Put("repair", "images_only", images);
    Put("repair", "images_only_lower", "begin:images\n" + images.substr(images.find('\n') + 1));
    Put("repair", "images_blank", "BEGIN:IMAGES \r\nEND:IMAGES\r\n");
    Put("repair", "images_lf", "BEGIN:IMAGES\nIMAGE,1\nEND:IMAGES\n\x1A\r\r\n");
    Put("repair", "saved", every);
    Put("repair", "empty", "");

    const struct {
        const char* name;
        unsigned w, h;
    } sizes[] = {{"1x1", 1, 1}, {"3x2", 3, 2}, {"17x5", 17, 5}};
    for (const auto& s : sizes) {
        Put("png", std::string(s.name) + ".png", Read(pictures::WritePng(dir + "/p.png", s.w, s.h)));
        Put("jpeg", std::string(s.name) + ".jpg", Read(pictures::WriteJpeg(dir + "/p.jpg", s.w, s.h)));
        Put("bmp", std::string(s.name) + ".bmp", Read(pictures::WriteBmp(dir + "/p.bmp", s.w, s.h)));
    }
    Put("png", "claims_huge.png", Read(pictures::WritePngClaiming(dir + "/c.png", 100000, 100000)));
    Put("jpeg", "claims_huge.jpg", Read(pictures::WriteJpegClaiming(dir + "/c.jpg", 65535, 65535)));
    Put("bmp", "claims_huge.bmp", Read(pictures::WriteBmpClaiming(dir + "/c.bmp", 100000, 100000)));

    const char* const names[] = {"abc|L", "\xCE\xC4\xD7\xD6|R" /* 文字|R */, "x|", "|l", "\xB1|L", "plain", "a|Q"};
    for (std::size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        Put("parse_name", "name" + std::to_string(i), names[i]);

    // Sessions: random programs, and one that runs every step once.
    std::mt19937 rng(20261222);
    for (int i = 0; i < 24; ++i)
        Put("sequence", "random" + std::to_string(i), Random(rng, 160 + 20 * i));
    std::string all;
    for (int op = 0; op < 60; ++op) {
        all += static_cast<char>(op);
        all += Random(rng, 12);
    }
    Put("sequence", "every_step", all);
    std::string basic;
    for (int op : {0, 2, 2, 2, 2, 5, 10, 0, 4, 11, 13, 15, 16, 26, 30, 49, 50, 31, 32, 54})
        basic += static_cast<char>(op) + std::string(16, '\x10');
    Put("sequence", "basic", basic);
    std::printf("seeds written to %s\n", g_root.c_str());
    return 0;
}
