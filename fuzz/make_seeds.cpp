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
#include "picture_files.h"
#include "radevad/radevad.h"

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

// A drawing with every entity kind, layers, a word style and both kinds of block.
std::string EveryKindDrawing(const std::string& dir)
{
    CQdDataManager db;
    AttachDrawManager(&db);
    CWordStyle style;
    style.SetName("WS_HAC");
    style.SetHeight(3.5);
    style.SetFont("\xB7\xC2\xCB\xCE" /* 仿宋 */);
    db.SetCurWSID(db.AddWordStyle(&style));
    InitLayer();
    CreateFrozenLayer("\xB6\xB3\xBD\xE1" /* 冻结 */);
    AddOrdPt(10, 20, "P1");
    tagAttrSet attr(2, 3, "\xB1\xB3\xC3\xE6" /* 背面 */);
    StartDraw(5, 5, &attr);
    DrawLine(0, 0, 100, 50, 1, 2, false);
    DrawLine(0, 0, -3.25, 1e-9, -1, -1, true);
    DrawFrozenLine(1, 1, 2, 2, 3, 1, "\xB6\xB3\xBD\xE1");
    DrawCircle(0, 0, 10, 0, 360, 2, -1, false);
    DrawCircle(5, 5, 2.5, 30, 120, -1, 3, false);
    DrawPointE(1, 2, 7, 0.125, -1, -1, false);
    DrawPointE(3, 4, -1, -2.5, 4, 1, true);
    DrawTempPt(9, 9, 5, -1, false);
    DrawTextA(0, 10, "\xCE\xC4\xD7\xD6 text|R" /* 文字 */, 3.5, 45, 6);
    DrawLeader(0, 0, 20, 20, 0, 1, 0, 0, 0, 2, 0, "", 0, 0, "\xD2\xFD\xCF\xDF" /* 引线 */, false);
    // A name relative to the working folder, so that the seed names no folder of this machine.
    pictures::WritePng(dir + "/pic.png", 3, 2);
    if (::chdir(dir.c_str()) != 0)
        std::exit(1);
    DrawImage(0, 0, "pic.png");
    StartDrawBlock(0);
    DrawLine(0, 0, 1, 1, -1, -1, false);
    DrawCircle(0, 0, 1, 0, 360, -1, -1, false);
    EndDrawBlock(0.0, 0.0, "B0");
    StartDrawBlock(1);
    DrawTextA(1, 1, "in block", 2, 0, -1);
    EndDrawBlock("P1", "B1");
    std::int32_t id = 0;
    InsertBlockRef(50, 50, "B0", id);
    Scale(2, 3, 0.0, 0.0, id);
    Rotate(30, 0.0, 0.0, id);
    InsertBlockRef("P1", "B1", id);
    EndDraw();
    ChangeToBackLayer();
    SaveFile((dir + "/").c_str(), "every");
    DetachDrawManager();
    ClearAllOrdPt();
    return Read(dir + "/every.3xqdg");
}

std::string EmptyDrawing(const std::string& dir)
{
    CQdDataManager db;
    db.WriteFile((dir + "/empty.3xqdg").c_str(), 1, 0, 1);
    return Read(dir + "/empty.3xqdg");
}

// The header a repair puts in front, and an images section of the saved drawing.
const char kHeader[] =
    "6.94\r\n0,0,0,0,0,0,0,0,0,0,0\r\n0,3,n,0.0,0.0,1.0,1\r\nn,n,n,n,n\r\n"
    "0.0,0.0,100000.0,100000.0,100000.0\r\nv,ffffff81,a,0,0.0,0.0,0.0,0.0,-10000.0,-1\r\n"
    "I,n,0\r\n;\r\nD1,2f,10,1\r\nZ1,\xB7\xC2\xCB\xCE" "GB_2312\r\n" /* Z1,仿宋GB_2312 */
    "p2,13,70,13\r\nd4;0,0;0,0;0,0;3,0\r\nu4,140,190,70,150\r\nt7\r\n0,64,66,79,74,72,79\r\n"
    "End Of File\r\n";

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
    Put("load_file", "header_and_images.3xqdg", kHeader + images);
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
