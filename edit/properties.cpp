// Property changes of registered entities (colour, width, visibility), highlighting, and the
// marking of a point of an object drawn as a quadrilateral.
#include <cstdint>
#include <string>

#include "core/state.h"
#include "core/entity_lookup.h"
#include "core/lasterror.h"
#include "core/numarg.h"

using radevad_detail::HomeShow;

namespace {

// The common sequence of the four setters: needs an attached database and a registered entity,
// applies the change, has the entity redrawn when its database has a display. 1 done, 0 refused.
// call (the export's name, for the reason of a failure) defaults to the calling function's.
template <class Change>
int ChangeEntity(std::int32_t id, Change change, const char* call = __builtin_FUNCTION())
{
    CQdDataManager* db = nullptr;
    QdObject* obj = radevad_detail::AttachedEntity(call, id, db);
    if (!obj)
        return 0;
    change(*obj);
    radevad_detail::RedrawEntity(obj, db);
    return 1;
}

}  // namespace

int SetColor(std::int32_t id, int colour)
{
    return ChangeEntity(id, [colour](QdObject& o) { o.SetColor(colour); });
}

int ChangeColor(std::int32_t id, DWORD colour)
{
    // The 32-bit value goes to the host unchanged, as SetColor's int does.
    const int value = static_cast<int>(colour);
    return ChangeEntity(id, [value](QdObject& o) { o.SetColor(value); });
}

int ChangeWidth(std::int32_t id, int width)
{
    return ChangeEntity(id, [width](QdObject& o) { o.SetWidth(width); });
}

int SetVisual(std::int32_t id, int visual)
{
    return ChangeEntity(id, [visual](QdObject& o) { o.SetVisual(visual); });
}

int HighLight(std::int32_t id, DWORD colour, bool on)
{
    CQdDataManager* db = nullptr;
    QdObject* obj = radevad_detail::AttachedEntity("HighLight", id, db);
    if (!obj)
        return 0;
    CShow* show = HomeShow(obj, db);
    if (!show)
        return 1;  // no display: nothing to highlight on

    HighlightParam param;
    param.nMode = -1;
    param.nReserved = 0;
    for (QdPoint& p : param.pts)
        p = QdPoint();
    param.nColor = colour;
    param.nParam5 = 0;
    param.nParam6 = 0;

    void* hunit = obj->GetHunit();
    if (!hunit)
        return 1;  // not shown by the display: nothing to do
    // A record highlights the unit in its colour; null removes the highlighting.
    show->HighLight(hunit, 10, on ? &param : nullptr);
    return 1;
}

std::int32_t HLElecObj(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4, double px, double py, double width, double height)
{
    if (!radevad_detail::FiniteArgs("HLElecObj", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"x3", x3},
                                                  {"y3", y3}, {"x4", x4}, {"y4", y4}, {"px", px}, {"py", py},
                                                  {"width", width}, {"height", height}}))
        return 0;
    const QdPoint a(x1, y1);
    const QdPoint b(x2, y2);
    const QdPoint c(x3, y3);
    const QdPoint d(x4, y4);
    const QdPoint p(px, py);
    // The second argument is not used by the transformation; it gets A again.
    const QdPoint t = CalcTransPt(p, a, width, height, a, b, c, d);
    // DrawTempPt adds the current origin, checks for a database and traces its own message; a
    // reason it keeps is told as this call's.
    const unsigned long long reasons = QdLastErrorCount();
    const std::int32_t id = DrawTempPt(t.x, t.y, 255, -1, false);
    if (!id && QdLastErrorCount() != reasons) {
        const std::string reason = QdGetLastError();
        const std::string own = "DrawTempPt: ";
        if (reason.compare(0, own.size(), own) == 0)
            radevad_detail::Fail("HLElecObj: %s", reason.c_str() + own.size());
    }
    return id;
}
