// The examples' last step: a drawing written as DXF, and as SVG, PDF and PNG on the landscape
// sheet it is drawn for, at 1:scale (the pictures are refused should the drawing ever outgrow
// the sheet). Each file is named base and its extension; each written one is listed, each
// failure told on standard error with the writer's reason.
#ifndef RADEVAD_EXAMPLES_SHEET_EXPORT_H
#define RADEVAD_EXAMPLES_SHEET_EXPORT_H

#include <cstdio>
#include <string>

#include "export/qdexport.h"

inline bool ExportOnSheet(const CQdDataManager& db, const std::string& base, QdPaperSize paper, double scale,
                          const char* program)
{
    QdExportOptions sheet;
    sheet.ePaper = paper;
    sheet.eOrientation = QdPaperOrientation::Landscape;
    sheet.dScale = scale;
    bool ok = true;
    for (const char* ext : {".dxf", ".svg", ".pdf", ".png"}) {
        const std::string path = base + ext;
        if (QdExportByExtension(db, path.c_str(), sheet) != 1) {
            std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), QdExportLastError());
            ok = false;
        } else {
            std::printf("  %s\n", path.c_str());
        }
    }
    return ok;
}

#endif
