// The sample drawing of the reliability tests and the fuzz seeds.
#include "sample_drawing.h"

#include <cstdint>

namespace sample {

namespace {
// The bytes are the GBK form of the name. One constant serves CreateFrozenLayer and
// DrawFrozenLine, so the layer created and the layer drawn on cannot differ.
const char kFrozenLayer[] = "\xB6\xB3\xBD\xE1"; /* 冻结 */
}

// The drawing calls take no database; they work on the attached manager. So order matters: the
// style, layers and point come first, each block is closed before it is inserted, and detaching
// comes last.
void DrawEveryKind(CQdDataManager& db, const char* picture)
{
    AttachDrawManager(&db);
    CWordStyle style;
    style.SetName("WS_HAC");
    style.SetHeight(3.5);
    style.SetFont("\xB7\xC2\xCB\xCE" /* 仿宋 */);
    // AddWordStyle's result goes straight to SetCurWSID, making this style current before any text
    // is drawn.
    db.SetCurWSID(db.AddWordStyle(&style));
    InitLayer();
    CreateFrozenLayer(kFrozenLayer);
    AddOrdPt(10, 20, "P1");
    tagAttrSet attr(2, 3, "\xB1\xB3\xC3\xE6" /* 背面 */);
    StartDraw(5, 5, &attr);
    DrawLine(0, 0, 100, 50, 1, 2, false);
    DrawLine(0, 0, -3.25, 1e-9, -1, -1, true);
    DrawFrozenLine(1, 1, 2, 2, 3, 1, kFrozenLayer);
    DrawCircle(0, 0, 10, 0, 360, 2, -1, false);
    DrawCircle(5, 5, 2.5, 30, 120, -1, 3, false);
    DrawPointE(1, 2, 7, 0.125, -1, -1, false);
    DrawPointE(3, 4, -1, -2.5, 4, 1, true);
    DrawTempPt(9, 9, 5, -1, false);
    DrawTextA(0, 10, "\xCE\xC4\xD7\xD6 \"text\",|R" /* 文字 "text",|R */, 3.5, 45, 6);
    DrawTextA(0, 20, "centre", 3.5, 0, -1, 1, 2);
    DrawMText(30, 20, "\\H5;\xB1\xEA\xCC\xE2" /* 标题 */ "\\Pnote {\\C1;red}", 2.5, 40, 1, 10, -1, false);
    DrawLeader(0, 0, 20, 20, 0, 1, 0, 0, 0, 2, 0, "", 0, 0, "\xD2\xFD\xCF\xDF" /* 引线 */, false);
    DrawImage(0, 0, picture);
    // A hatch of an outer loop with a bulge and an island, patterned and solid.
    const double xy[] = {0, 0, 30, 0, 30, 20, 0, 20, 10, 5, 20, 5, 20, 15, 10, 15};
    const double bulges[] = {0, 0.5, 0, 0, 0, 0, 0, 0};
    // Vertices per loop: 4 + 4 gives the 8 points (16 numbers) in xy and the 8 bulges, so all
    // three arrays must change together.
    const int sizes[] = {4, 4};
    DrawHatch(xy, bulges, sizes, 2, "ANSI37", 0.5, 30, 3, false);
    DrawHatch(xy, sizes, 2, "SOLID", 1, 0, -1, true);
    DrawDimAligned(0, 0, 30, 40, -8, 6, "<> mm", 3, -1, false);
    const double outline[] = {0, 0, 40, 0, 40, 20, 0, 20};
    const double curveBulges[] = {0, 0.5, 0, -1};
    DrawPolyline(4, outline, curveBulges, true, 0, nullptr, 3, -1, false);
    // Eight numbers for the four vertices of outline, a pair each.
    const double widths[] = {1, 1, 2, 0, 0, 0, 0, 0};
    DrawPolyline(4, outline, nullptr, false, 0, widths, -1, 2, false);
    DrawEllipse(60, 10, 8, 3, 0.5, 0, 360, -1, -1, false);
    DrawEllipse(60, 30, 0, 5, 0.75, 45, 300, 4, -1, true);
    const double weights[] = {1, 0.5, 2, 1};
    DrawSpline(2, 4, outline, weights, nullptr, 0, 0, nullptr, -1, -1, false);
    DrawSpline(3, 0, nullptr, nullptr, nullptr, 0, 4, outline, 5, -1, false);
    StartDrawBlock(0);
    DrawLine(0, 0, 1, 1, -1, -1, false);
    DrawCircle(0, 0, 1, 0, 360, -1, -1, false);
    DrawPolyline(4, outline, curveBulges, false, 0.25, nullptr, -1, -1, false);
    DrawEllipse(0, 0, 2, 0, 0.5, 0, 180, -1, -1, false);
    DrawSpline(2, 4, outline, nullptr, nullptr, 0, 0, nullptr, -1, -1, false);
    EndDrawBlock(0.0, 0.0, "B0");
    StartDrawBlock(1);
    DrawTextA(1, 1, "in block", 2, 0, -1);
    // Uses the named point P1, added above at (10, 20), where B0 gave coordinates.
    EndDrawBlock("P1", "B1");
    std::int32_t id = 0;
    InsertBlockRef(50, 50, "B0", id);
    // Scaling precedes rotation, and with unequal factors the order changes the result. About the
    // origin, the insertion point (50, 50) goes to (100, 150) before the turn.
    Scale(2, 3, 0.0, 0.0, id);
    Rotate(30, 0.0, 0.0, id);
    InsertBlockRef("P1", "B1", id);
    EndDraw();
    ChangeToBackLayer();
    // Must follow the last use of P1, in the insertion of B1.
    ClearAllOrdPt();
    DetachDrawManager();
}

}  // namespace sample
