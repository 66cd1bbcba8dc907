// Test helpers for the picture writers: reading PNG files, running the SVG renderer, mapping
// drawing coordinates to pixels, and temporary folders.
#ifndef RADEVAD_TESTS_EXPORT_PICTURE_CHECK_H
#define RADEVAD_TESTS_EXPORT_PICTURE_CHECK_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/qdexport.h"
#include "host/qdhost.h"

// An RGBA picture read from a PNG file.
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    // Pixel (x, y), y counted down from the top, as 0xRRGGBB; alpha apart.
    unsigned int Rgb(int x, int y) const;
    int Alpha(int x, int y) const;
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Reads a PNG file; false (with the reason in error) when it cannot.
bool ReadPngFile(const std::string& path, RgbaPicture& pic, std::string& error);
// Writes db with opt as the PNG file path and reads that file back into pic. False, with the
// writer's or the reader's reason in error, when either fails.
bool WritePngAndRead(const CQdDataManager& db, const std::string& path, const QdExportOptions& opt, RgbaPicture& pic,
                     std::string& error);

// True when two colours differ by at most tolerance in every channel.
bool NearColor(unsigned int a, unsigned int b, int tolerance);

// Where a drawing point lands in a picture that shows view (the drawing's area, y up) over the
// picture's whole size.
struct PixelMap {
    QdRect view;
    int width = 0;
    int height = 0;
    double X(double x) const { return (x - view.x1) / view.Width() * width; }
    double Y(double y) const { return (view.y2 - y) / view.Height() * height; }
};

// The map of pic when it shows view over its whole size.
inline PixelMap MapOf(const RgbaPicture& pic, const QdRect& view)
{
    PixelMap map;
    map.view = view;
    map.width = pic.width;
    map.height = pic.height;
    return map;
}

// True when some pixel within radius pixels of the drawing point (x, y) has a colour near rgb.
bool ColorNear(const RgbaPicture& pic, const PixelMap& map, double x, double y, unsigned int rgb, int radius = 2,
               int tolerance = 60);
// The colour of the pixel at the drawing point (x, y).
unsigned int ColorAt(const RgbaPicture& pic, const PixelMap& map, double x, double y);
// Number of pixels in the drawing rectangle r whose colour is not near white.
int InkIn(const RgbaPicture& pic, const PixelMap& map, const QdRect& r);

// The drawing rectangle that the ink (pixels not near white) within the drawing rectangle r
// covers, to the pixel; false when there is none.
bool InkBox(const RgbaPicture& pic, const PixelMap& map, const QdRect& r, QdRect& box);

// The character data of every <text> element of an SVG document, in document order, joined
// without separators (a host text drawn as several runs reads as one string).
std::string SvgTextContent(const std::string& doc);

// The path of a program on PATH, or "" when there is none.
std::string FindProgram(const char* name);

// Renders an SVG file to a PNG file width pixels wide with rsvg-convert. False with the reason
// (also when rsvg-convert is not installed) in error.
bool RenderSvg(const std::string& svg, const std::string& png, int width, std::string& error);

// The page of a PDF file that has exactly one, in millimetres: its MediaBox, which poppler's
// pdfinfo must read the same. False with the reason in error (also when pdfinfo is missing).
bool PdfPageSizeMm(const std::string& pdf, double& width, double& height, std::string& error);

// The text of a PDF file as poppler's pdftotext reads it. False with the reason in error.
bool PdfText(const std::string& pdf, std::string& text, std::string& error);

// The size of an SVG document (its root's width and height, in mm) and its viewBox (the
// drawing's area: x, y, width, height into the corners of viewBox). False when the root gives
// them not in that form.
bool SvgDocumentSize(const std::string& doc, double& width, double& height, QdRect& viewBox);

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// ---- Building test drawings through the host database -------------------------------------

// Stores a copy of e in db and returns the stored entity (null when refused).
template <class T>
T* Store(CQdDataManager& db, const T& e)
{
    T copy(e);
    const QDOBJECTID id = db.AddToDatabase(&copy, 1);
    return id ? static_cast<T*>(db.GetObject(id)) : nullptr;
}

QdLine MakeLine(double x1, double y1, double x2, double y2, int color, int width = 0, unsigned int layer = 1);
QdCircle MakeArc(double cx, double cy, double r, double start, double end, int color, int width = 0,
                 unsigned int layer = 1);
QdSText MakeText(double x, double y, const char* gbk, double height, double angle, int color);
// A picture of w x h pixels (RGBA, row 0 at the top) placed with one pixel per unit at (x, y).
CQdImage MakePicture(double x, double y, int w, int h, const std::vector<std::uint8_t>& rgba, double angle = 0,
                     bool mirrored = false);
// Adds a layer; returns its ID.
unsigned int AddTestLayer(CQdDataManager& db, const char* gbkName, bool off = false, bool frozen = false,
                          int color = 7);
// Adds a block definition of copies of the entities given (base point base); returns its ID.
std::uint32_t AddTestBlock(CQdDataManager& db, const char* name, const QdPoint& base,
                           const std::vector<const QdObject*>& entities);
QdBlockRef MakeRef(std::uint32_t def, double x, double y, double sx = 1, double sy = 1, double rotation = 0);
// Stores point entities at two opposite corners of r, so that the drawing's extents are at least r.
void HoldExtents(CQdDataManager& db, const QdRect& r);

// A drawing with every entity kind: lines in every line style and width, circles, arcs (one
// across 0 degrees, one of sweep 0), GBK texts (rotated, with XML's special characters and
// bytes that are not GBK), point entities, a leader and a symbol with two text lines, pictures
// (turned, mirrored), block references (scaled, turned, mirrored) to a definition that nests a
// reference to another definition holding every kind, colours by layer, by block and true
// colours, on several layers (one off, one frozen) with hidden entities. Returns the entity a
// test may highlight.
QdObject* BuildEveryKind(CQdDataManager& db);

// ---- Drawing to pixels ----------------------------------------------------------------------

// Png: the PNG writer; Svg: the SVG writer, rendered by rsvg-convert; Pdf: the PDF writer,
// rendered by poppler's pdftoppm.
enum class PictureWriter { Png, Svg, Pdf };
const char* WriterName(PictureWriter w);
inline void PrintTo(PictureWriter w, std::ostream* os) { *os << WriterName(w); }
// Every picture writer, for a suite that runs over all three.
inline constexpr PictureWriter kAllPictureWriters[] = {PictureWriter::Png, PictureWriter::Svg, PictureWriter::Pdf};
// A writer-parameterised test's name suffix: the writer's name.
inline std::string WriterTestName(const ::testing::TestParamInfo<PictureWriter>& info)
{
    return WriterName(info.param);
}

// Writes db with opt through the writer (PNG directly; SVG rendered by rsvg-convert and PDF by
// pdftoppm at the size the PNG writer would give) into folder, and reads the pixels back. map receives where the
// view lands (opt must give a margin so that the caller knows the view: it is extents plus
// margin). False with the reason in error.
bool DrawToPixels(PictureWriter w, const CQdDataManager& db, const QdExportOptions& opt, const QdRect& extents,
                  const std::string& folder, RgbaPicture& pic, PixelMap& map, std::string& error);

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // The names of the files in the folder, sorted.
    std::vector<std::string> Names() const;

private:
    std::string m_path;
};

// Runs program with the folder as its one argument, its output and errors into the folder's
// run.log; its exit status, -1 when it did not exit normally.
int RunProgramInto(const std::string& program, const ScratchFolder& folder);

#endif
