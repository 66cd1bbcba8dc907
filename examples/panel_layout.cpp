// Example: a panel layout drawn through the RADEVAD API from start to finish.
//
// It attaches a fresh drawing database, sets a drawing context at a named reference point,
// draws the panel's outline and a row of terminals, registers the drawing's base points and
// reports every ID it was given.
#include <radevad/radevad.h>

#include <cstdio>
#include <string>

namespace {

int g_failures = 0;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "panel_layout: %s failed\n", what);
        ++g_failures;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string outDir = argc > 1 ? argv[1] : ".";

    CQdDataManager db;
    AttachDrawManager(&db);

    // Reference positions of the panel: its lower left corner and the terminal rail.
    AddOrdPt(100.0, 50.0, "PANEL");
    check(AddOrdPt(20.0, 30.0, "RAIL", "PANEL") == 1, "AddOrdPt relative");
    double railX = 0, railY = 0;
    check(GetOrdPt(railX, railY, "RAIL") == 1, "GetOrdPt");
    std::printf("reference points: PANEL (100, 50), RAIL (%g, %g)\n", railX, railY);

    tagAttrSet attr;  // view 1, continuous line, front layer
    StartDraw("PANEL", &attr);
    int outline[4] = {
        DrawLine(0, 0, 400, 0, -1, -1, false), DrawLine(400, 0, 400, 300, -1, -1, false),
        DrawLine(400, 300, 0, 300, -1, -1, false), DrawLine(0, 300, 0, 0, -1, -1, false)};
    for (int id : outline)
        check(id > 0, "DrawLine");
    std::printf("panel outline: lines %d %d %d %d\n", outline[0], outline[1], outline[2], outline[3]);
    EndDraw();

    StartDraw("RAIL", &attr);
    for (int i = 0; i < 4; ++i) {
        int id = DrawPointE(i * 40.0, 0.0, i + 1, 2.5, -1, -1, false);
        check(id > 0, "DrawPointE");
        double x = 0, y = 0;
        check(FetchPointE(id, x, y) == 1, "FetchPointE");
        std::printf("terminal %d: point %d at (%g, %g)\n", i + 1, id, x, y);
    }
    EndDraw();

    int ids[4] = {0, 0, 0, 0};
    GetBasePtsID(ids[0], ids[1], ids[2], ids[3]);
    std::printf("base points registered again as %d %d %d %d\n", ids[0], ids[1], ids[2], ids[3]);

    double minY = 0, maxY = 0, minX = 0, maxX = 0;
    check(GetObjRect(minY, maxY, minX, maxX, outline[0]) == 1, "GetObjRect");
    std::printf("bottom edge extents: x %g..%g, y %g..%g\n", minX, maxX, minY, maxY);
    std::printf("entities in the drawing: %zu\n", db.GetEntityCount());

    DetachDrawManager();
    (void)outDir;
    return g_failures == 0 ? 0 : 1;
}
