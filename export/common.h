// What every writer of export/ shares: the failure message, the durable write through a
// temporary file beside the target, the colour rule and the palette, and the test of whether an
// entity is shown. Internal to libqdexport (not installed for callers' use, though harmless).
#ifndef RADEVAD_EXPORT_COMMON_H
#define RADEVAD_EXPORT_COMMON_H

#include <functional>
#include <string>

#include "export/qdexport.h"

// ---- Failure message --------------------------------------------------------------------------

// Sets the message QdExportLastError gives in this thread (a writer sets it when it fails).
void QdExportSetError(const std::string& message);
// Empties it (every writer does so when it starts).
void QdExportClearError();

// ---- Durable write ----------------------------------------------------------------------------

// The body of a writer: writes the whole output to tempPath (an existing, empty file beside the
// target that it may truncate or reopen by name). Returns true on success; on failure it returns
// false and puts the reason in error. It may throw; the throw counts as a failure.
typedef std::function<bool(const char* tempPath, std::string& error)> QdExportBody;

// Writes path through a temporary file beside it: QdTempPathBeside, then body, then
// QdDurableReplace. Returns 1 on success. On any failure (no path, the folder is not writable,
// body fails or throws, the rename fails) the temporary file is removed, path is left as it was
// (absent when it was absent), the message is set ("what: path: reason") and 0 is returned.
// what names the format for the message, e.g. "DXF".
int QdExportWriteDurably(const char* path, const char* what, const QdExportBody& body);

// ---- Colours ----------------------------------------------------------------------------------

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

// ---- What is shown ----------------------------------------------------------------------------

// True when obj is shown: it is visible (GetVisual() != 0) and its layer exists in db and is not
// off. Frozen layers are shown (frozen only stops drawing on them). For an entity of a block
// definition the same test holds for the entity itself; the reference must be shown too.
bool QdIsEntityShown(const CQdDataManager& db, const QdObject& obj);

#endif
