// What every writer of export/ shares: the failure message, the durable write through a
// temporary file beside the target and the file a body writes, the colour rule and the palette,
// line widths and line styles, GBK characters, finite values, and the test of whether an entity
// is shown. Built into libqddxf, the lowest library holding a writer (its DXF writer), and used
// from there by libqdexport and its module of the drawing writers; internal to them (not
// installed for callers' use, though harmless).
#ifndef RADEVAD_EXPORT_COMMON_H
#define RADEVAD_EXPORT_COMMON_H

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "export/qdexport.h"
#include "host/qdcurves.h"

// ---- Failure message --------------------------------------------------------------------------

// Sets the message QdExportLastError gives in this thread (a writer sets it when it fails).
void QdExportSetError(const std::string& message);
// Empties it (every writer does so when it starts).
void QdExportClearError();

// ---- Durable write ----------------------------------------------------------------------------

// The body of a writer: writes the whole output to tempPath (an existing, empty file beside the
// target that it may truncate or reopen by name). Returns true on success; on failure it returns
// false and puts the reason in error. It may throw; the throw counts as a failure.
typedef QdReplaceBody QdExportBody;

// Writes path through body with QdReplaceFile (platform/afxfile.h), the one way every writer
// puts a file in place. Returns 1 on success. On any failure (no path, a target that is not a
// regular file or a link to one, the folder is not writable, body fails or throws, the rename
// fails) the temporary file is removed, path is left as it was (absent when it was absent), the
// message is set ("what: path: reason") and 0 is returned. what names the format for the
// message, e.g. "DXF".
int QdExportWriteDurably(const char* path, const char* what, const QdExportBody& body);

// The file a body writes its output to (the temporary file it is given). Open creates or
// truncates it; Write appends; Close flushes and closes it and is true only when every byte
// written reached the file. After a failed write, further writes do nothing and fail. The
// destructor closes a file still open (a writer that wants the result calls Close).
class QdOutputFile {
public:
    QdOutputFile() = default;
    ~QdOutputFile();
    QdOutputFile(const QdOutputFile&) = delete;
    QdOutputFile& operator=(const QdOutputFile&) = delete;

    // False, with the reason in error, when the file cannot be opened for writing.
    bool Open(const char* path, std::string& error);
    // False when the file is not open or this or an earlier write failed.
    bool Write(const void* data, std::size_t size);
    bool Write(const std::string& data) { return Write(data.data(), data.size()); }
    // True when the file was open, every write succeeded and it closed without error; else
    // false with the reason in error. The file is closed either way.
    bool Close(std::string& error);

private:
    std::FILE* m_file = nullptr;
    int m_errno = 0;  // errno of the first failed write (0: none, or no reason known)
    bool m_failed = false;
};

// ---- Colours ----------------------------------------------------------------------------------

// True when color is a true colour: exactly QD_COLOR_RGB in the top byte (0xRRGGBB below).
bool QdIsTrueColor(int color);

// RGB (0xRRGGBB) of index 1 to 255 of the standard CAD colour palette (the AutoCAD Color Index
// values; index 7, white on dark, is given here as black: the writers draw on white); 0 for any
// other index.
unsigned int QdPaletteRgb(int index);

// The host colour an entity draws in: its own colour, with 256 (by layer) replaced by its
// layer's colour (7 when the layer is missing or itself by layer or by block) and 0 (by block)
// replaced by blockColor, the resolved colour of the block reference whose definition it is
// drawn through (pass 256 at the top level: a top-level "by block" draws as by layer). The
// result is never 0 or 256; give it to QdColorToRgb.
int QdResolveColor(const CQdDataManager& db, const QdObject& obj, int blockColor = 256);
// The same rule for any host colour of an entity on layer layerID (a symbol's second colour).
int QdResolveColor(const CQdDataManager& db, int color, unsigned int layerID, int blockColor = 256);

// The RGB an entity draws in: highlight colour when opt.pShow highlights it (a highlight colour
// is a host colour too, taken through QdColorToRgb), else QdColorToRgb(QdResolveColor(...)).
unsigned int QdEntityRgb(const CQdDataManager& db, const QdObject& obj, const QdExportOptions& opt,
                         int blockColor = 256);

// ---- Line widths ------------------------------------------------------------------------------

// The pen width, in millimetres, that a host line width stands for: a width w of 1 or more is
// w tenths of a millimetre (1 is 0.1 mm, 5 is 0.5 mm), at most 2.11 mm (the widest standard CAD
// lineweight); 0 and negative widths are the default width, kDefaultLineWidthMm.
constexpr double kDefaultLineWidthMm = 0.25;
double QdLineWidthMm(int width);

// ---- Line styles ------------------------------------------------------------------------------

// The dash pattern of a host line style, the one every writer draws: the DXF writer as the
// linetype of that name, the SVG, PDF and PNG writers as the pen's dashes, so that a drawing
// looks alike in a CAD program and in a browser. Lengths are in drawing units at line scale 1,
// in DXF's form: a dash is positive, a dot is 0, a gap is negative (its length the absolute
// value). A pattern starts with a dash or a dot, alternates marks and gaps, and repeats.
struct QdLinePattern {
    int style;                // the host's line style (QdCurve::GetStyle)
    const char* name;         // the DXF linetype name
    const char* description;  // its picture, as the DXF LTYPE table shows it
    int count;                // elements used
    double elements[4];
    // The length of one repeat: the sum of the elements' lengths.
    double Length() const;
};

// The patterned styles: 2 dashed (dash 6, gap 3), 3 dash-dot (dash 8, gap 2.5, dot, gap 2.5),
// 4 dotted (dot, gap 2). Every other style (1, and any value the host does not define) is drawn
// continuous (DXF CONTINUOUS).
constexpr int kQdLinePatternCount = 3;
extern const QdLinePattern kQdLinePatterns[kQdLinePatternCount];

// The pattern of a host line style, or null when it is drawn continuous.
const QdLinePattern* QdFindLinePattern(int style);

// ---- GBK characters ---------------------------------------------------------------------------

// Converts the GBK character of n bytes at bytes (1, or 2 for a lead byte 0x81 to 0xFE and its
// trail byte) and appends its UTF-8 form to utf8. False, appending nothing, when the bytes are no
// GBK character (code page 936: 0x80 alone is the euro sign). One converter per thread.
bool QdGbkCharToUtf8(const char* bytes, std::size_t n, std::string& utf8);

// ---- Finite values ----------------------------------------------------------------------------

// True when every coordinate is a finite number (a writer leaves out what it cannot place).
inline bool QdFinite(double v) { return std::isfinite(v); }
inline bool QdFinite(const QdPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
inline bool QdFinite(const QdRect& r)
{
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}
inline bool QdFinite(const QdAffine& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
}

// ---- What can be written ----------------------------------------------------------------------

// True when the DXF, SVG, PDF and PNG writers can write every entity of db in a form their
// readers take for what the host holds, so that none is left out: every number finite
// (QdDrawingIsFinite), and every text (a text entity, a leader's or symbol's label lines) of a
// height above 0, since no reader of these formats takes a text of no height or of a negative
// one for what the host keeps. Else false with the reason in error, naming the entity. The SVG,
// PDF and PNG writers ask this first and write nothing when it is false; the DXF writer asks
// QdExportEntityWritable of each entity on the walk it makes anyway, and this only for the
// reason.
bool QdExportDrawingWritable(const CQdDataManager& db, std::string& error);
// The same of one entity: its numbers finite, its texts of a height above 0.
bool QdExportEntityWritable(const QdObject& obj);

// ---- What is shown ----------------------------------------------------------------------------

// True when obj is shown: it is visible (GetVisual() != 0) and its layer exists in db and is not
// off. Frozen layers are shown (frozen only stops drawing on them). For an entity of a block
// definition the same test holds for the entity itself; the reference must be shown too.
bool QdIsEntityShown(const CQdDataManager& db, const QdObject& obj);

#endif
