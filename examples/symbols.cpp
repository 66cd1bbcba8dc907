// Example: a sheet of signal lamps, the symbol read from a DXF file as a block (ImportDxfBlock)
// and inserted several times at different scales and angles, on layers made with CreateLayer;
// saved as a drawing file and written as DXF, SVG, PDF and PNG (an A4 sheet at 1:1).
//
// The symbol is examples/symbols/lamp.dxf, a circle with a cross (its own block CROSS), a stem
// and a label, on its layer LAMP (red), based at its $INSBASE (the lamp's centre). When
// LibreCAD's symbol library is installed, its ISO lamp is brought in the same way and inserted
// beside; it is read at run time only.
// Usage: symbols [output folder] [symbol DXF]   (default: the working folder, lamp.dxf above)
//
// The positions that tests/export/symbols_example_test.cpp samples are marked "sampled".
#include <radevad/radevad.h>

#ifdef RADEVAD_HAVE_EXPORT
#include "export/qdexport.h"
#include "sheet_export.h"
#endif

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

bool check(bool ok, const char* what)
{
    if (!ok)
        std::fprintf(stderr, "symbols: %s failed: %s\n", what, GetLastErrorText());
    return ok;
}

const char kSymbolLayer[] = "\xB7\xFB\xBA\xC5";  /* 符号 */
const char kLabelLayer[] = "\xB1\xEA\xD7\xA2";   /* 标注 */
const char kFrameLayer[] = "\xCD\xBC\xBF\xF2";   /* 图框 */
const char kLibreCadLamp[] = "/usr/share/librecad/library/elektro/lamp-iso/Lamp.dxf";

struct Placement {
    double x, y, scale, angle;
};
// The lamps of the first row: their centres (sampled), scales and angles.
const Placement kLamps[] = {
    {40, 140, 1.0, 0}, {85, 140, 1.5, 30}, {135, 140, 2.0, 90}, {190, 140, 2.5, 180}, {250, 140, 3.0, 270},
};

// Inserts the block at (x, y), zoomed and turned about its insertion point; the reference's ID,
// 0 on failure.
std::int32_t Place(const char* block, const Placement& p)
{
    std::int32_t id = 0;
    if (!check(InsertBlockRef(p.x, p.y, block, id) == 1 && id != 0, "InsertBlockRef"))
        return 0;
    if (p.scale != 1.0)
        check(Zoom(p.scale, p.x, p.y, id) == 1, "Zoom");
    if (p.angle != 0.0)
        check(Rotate(p.angle, p.x, p.y, id) == 1, "Rotate");
    return id;
}

void Label(const Placement& p, const char* text)
{
    char line[64];
    std::snprintf(line, sizeof line, "%s x%g %g\xA1\xE3" /* ° */, text, p.scale, p.angle);
    check(DrawTextA(p.x - 12, p.y - 30, line, 3.0, 0, -1) != 0, "DrawTextA");
}

void DrawFrame()
{
    tagAttrSet frame(1, 1, kFrameLayer);
    StartDraw(0, 0, &frame);
    const double x1 = 10, y1 = 10, x2 = 287, y2 = 200;
    check(DrawLine(x1, y1, x2, y1, -1, 5, false) && DrawLine(x2, y1, x2, y2, -1, 5, false) &&
              DrawLine(x2, y2, x1, y2, -1, 5, false) && DrawLine(x1, y2, x1, y1, -1, 5, false),
          "DrawLine");
    check(DrawTextA(20, 185, "\xD0\xC5\xBA\xC5\xB5\xC6\xB7\xFB\xBA\xC5" /* 信号灯符号 */, 6.0, 0, -1) != 0,
          "DrawTextA");
    EndDraw();
}

#ifdef RADEVAD_HAVE_EXPORT
bool Export(const CQdDataManager& db, const std::string& base)
{
    return ExportOnSheet(db, base, QdPaperSize::A4, 1, "symbols");
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    std::string outDir = argc > 1 && argv[1][0] ? argv[1] : ".";
    if (outDir.back() != '/')
        outDir += '/';
    const std::string symbol = argc > 2 ? argv[2] : RADEVAD_EXAMPLES_DIR "/symbols/lamp.dxf";

    CQdDataManager db;
    AttachDrawManager(&db);
    bool ok = check(CreateLayer(kSymbolLayer, 1, 1, 35) != 0, "CreateLayer") &&
              check(CreateLayer(kLabelLayer, 5) != 0, "CreateLayer") &&
              check(CreateLayer(kFrameLayer, 7, 1, 50, RADEVAD_LAYER_LOCKED) != 0, "CreateLayer");
    // The symbol: a block of the drawing, its layers and its own block CROSS merged in.
    ok = ok && check(ImportDxfBlock(symbol.c_str(), "lamp") != 0, "ImportDxfBlock");
    if (!ok) {
        DetachDrawManager();
        return 1;
    }
    DrawFrame();

    tagAttrSet symbols(1, 1, kSymbolLayer);
    StartDraw(0, 0, &symbols);
    for (const Placement& p : kLamps)
        ok = Place("lamp", p) != 0 && ok;
    EndDraw();
    tagAttrSet labels(1, 1, kLabelLayer);
    StartDraw(0, 0, &labels);
    for (const Placement& p : kLamps)
        Label(p, "lamp");
    EndDraw();

    // LibreCAD's ISO lamp, when its library is installed.
    if (access(kLibreCadLamp, R_OK) == 0 && check(ImportDxfBlock(kLibreCadLamp, "iso_lamp") != 0, "ImportDxfBlock")) {
        StartDraw(0, 0, &symbols);
        for (const Placement& p : {Placement{90, 95, 1, 0}, Placement{160, 95, 1, 45}, Placement{220, 95, 1, 90}})
            ok = Place("iso_lamp", p) != 0 && ok;
        EndDraw();
        std::printf("LibreCAD's lamp inserted three times\n");
    }

    CStringArray names;
    std::printf("layers: %d, block definitions: %d, entities: %zu\n", GetLayerNames(names), db.GetBlockDefCount(),
                db.GetEntityCount());
    ok = check(SaveFile(outDir.c_str(), "symbols") != 0, "SaveFile") && ok;
    std::printf("  %ssymbols.3xqdg\n", outDir.c_str());
#ifdef RADEVAD_HAVE_EXPORT
    ok = check(Export(db, outDir + "symbols"), "writing the sheet") && ok;
#endif
    DetachDrawManager();
    return ok ? 0 : 1;
}
