// The writers that draw the scene (SVG, PDF, PNG) live in a module of their own,
// libqdexport-render.so, installed beside libqdexport.so and loaded on the first call of one of
// them. They need cairo, pango and the font stack those bring (some forty shared libraries and
// about 6 MB of resident memory before anything is drawn); a program that only writes DXF or
// drawing files never loads them. Internal to libqdexport and its module.
#ifndef RADEVAD_EXPORT_RENDER_H
#define RADEVAD_EXPORT_RENDER_H

#include "export/qdexport.h"

// The module's file name, looked up in the folder that holds libqdexport.so.
#define QD_RENDER_MODULE "libqdexport-render.so"
// The module's entry, the one symbol it exports.
#define QD_RENDER_ENTRY "QdRenderWritersEntry"

typedef int (*QdRenderWriter)(const CQdDataManager& db, const char* path, const QdExportOptions& opt);

// What the module hands libqdexport. version is kQdRenderVersion of the module's build, so that
// a module left over from another build is refused instead of called with another layout.
struct QdRenderWriters {
    unsigned version;
    QdRenderWriter svg;
    QdRenderWriter pdf;
    QdRenderWriter png;
};

// Raised whenever QdRenderWriters, QdExportOptions or the host classes change layout.
constexpr unsigned kQdRenderVersion = 3;

// The writers in the module (export/svg.cpp, export/raster.cpp).
int QdRenderSvg(const CQdDataManager& db, const char* path, const QdExportOptions& opt);
int QdRenderPdf(const CQdDataManager& db, const char* path, const QdExportOptions& opt);
int QdRenderPng(const CQdDataManager& db, const char* path, const QdExportOptions& opt);

extern "C" const QdRenderWriters* QdRenderWritersEntry();

#endif
