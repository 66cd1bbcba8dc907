// The drawing context (current origin and attributes) and the named points of the library's
// drawing state, with the named-point index kept beside m_lstOrdPt.
//
// A name matches a point when the two compare equal with _mbscmp (GBK characters,
// case-sensitive); every lookup answers with the first match in list order. The index
// (OrdPtIndex) groups the positions of the points by the hash of their name, in list order, so a
// lookup compares only the few points whose names share that hash. _mbscmp equality is byte
// equality of the two texts up to their terminating zero (each character's value is unique to
// its bytes), so equal names always share a hash; the candidates are still confirmed with
// _mbscmp.
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "core/indexes.h"
#include "core/lasterror.h"
#include "core/numarg.h"
#include "core/state.h"
#include "core/textarg.h"

using radevad_detail::Access;
using radevad_detail::FiniteArgs;
using radevad_detail::OrdPtIndex;

// Even (QdNameHashKey::Of), so that 1 can mark a free slot.
std::uint64_t OrdPtIndex::HashOf(const char* name, std::size_t length)
{
    return QdNameHashKey::Of(name, length);
}

POSITION Access::FindOrdPtPos(RadEvadData& s, const char* name)
{
    if (!name)
        return nullptr;
    return s.m_pOrdIndex->Find(s.m_lstOrdPt, name);
}

POSITION Access::PositionOf(RadEvadData& s, const tagOrdPt* pt)
{
    if (!pt)
        return nullptr;
    return s.m_pOrdIndex->PositionOf(s.m_lstOrdPt, pt);
}

tagOrdPt* Access::FindOrdPt(RadEvadData& s, const char* name)
{
    POSITION pos = FindOrdPtPos(s, name);
    return pos ? &s.m_lstOrdPt.GetAt(pos) : nullptr;
}

POSITION Access::AppendOrdPt(RadEvadData& s, double x, double y, const char* name)
{
    tagOrdPt pt;  // name is the library's GBK already: not through the converting constructor
    pt.x = x;
    pt.y = y;
    pt.strName = name;  // null gives the empty name
    POSITION pos = s.m_lstOrdPt.AddTail(pt);
    try {
        s.m_pOrdIndex->Add(OrdPtIndex::HashOf(static_cast<const char*>(pt.strName)), pos);
    } catch (...) {
        s.m_lstOrdPt.RemoveAt(pos);  // list and index stay as they were
        throw;
    }
    return pos;
}

void Access::RemoveOrdPt(RadEvadData& s, POSITION pos)
{
    if (!pos)
        return;
    tagOrdPt& pt = s.m_lstOrdPt.GetAt(pos);
    s.m_pOrdIndex->Remove(OrdPtIndex::HashOf(static_cast<const char*>(pt.strName)), pos);
    if (s.m_pOrigin == &pt)
        s.m_pOrigin = nullptr;
    s.m_lstOrdPt.RemoveAt(pos);
}

void Access::RemoveAllOrdPt(RadEvadData& s)
{
    s.m_pOrigin = nullptr;
    s.m_lstOrdPt.RemoveAll();
    s.m_pOrdIndex->Clear();
}

namespace {

// The anonymous origin: a current origin with an empty name, whichever call put it there.
bool OriginIsAnonymous(const RadEvadData& s) { return s.m_pOrigin && s.m_pOrigin->strName.IsEmpty(); }

// Removes the current origin from the list when it is the anonymous origin.
void DropAnonymousOrigin(RadEvadData& s)
{
    if (!OriginIsAnonymous(s))
        return;
    Access::RemoveOrdPt(s, Access::PositionOf(s, s.m_pOrigin));
    s.m_pOrigin = nullptr;
}

// Copies the caller's attributes; no attributes given means the defaults.
void TakeAttributes(RadEvadData& s, tagAttrSet* attr)
{
    if (attr)
        s.m_attr = *attr;
    else
        s.m_attr.Init();
}

}  // namespace

// --- Drawing context ------------------------------------------------------------------------

void StartDraw(double x, double y, tagAttrSet* attr)
{
    if (!FiniteArgs("StartDraw", {{"x", x}, {"y", y}}))
        return;  // refused: the drawing context stays as it was
    RadEvadData& s = RadState();
    if (!OriginIsAnonymous(s)) {
        // A named point that was the origin stays in the list unchanged.
        POSITION pos = Access::AppendOrdPt(s, 0.0, 0.0, nullptr);
        s.m_pOrigin = &s.m_lstOrdPt.GetAt(pos);
    }
    s.m_pOrigin->x = x;
    s.m_pOrigin->y = y;
    TakeAttributes(s, attr);
}

void StartDraw(const char* pointName, tagAttrSet* attr)
{
    const TextArg pointArg(pointName, "StartDraw: the point name");
    if (!pointArg.Take(pointName))
        return;  // refused: the drawing context stays as it was
    RadEvadData& s = RadState();
    DropAnonymousOrigin(s);
    if (tagOrdPt* pt = Access::FindOrdPt(s, pointName))
        s.m_pOrigin = pt;
    else
        radevad_detail::FailUnknownPoint("StartDraw", pointName);
    TakeAttributes(s, attr);
}

void EndDraw()
{
    RadEvadData& s = RadState();
    DropAnonymousOrigin(s);
    s.m_pOrigin = nullptr;
    s.m_attr.Init();
}

// --- Named points ---------------------------------------------------------------------------

void AddOrdPt(double x, double y, const char* name)
{
    if (!FiniteArgs("AddOrdPt", {{"x", x}, {"y", y}}))
        return;  // refused: no point is added
    const TextArg nameArg(name, "AddOrdPt: the point name");
    if (!nameArg.Take(name))
        return;  // refused: no point is added
    Access::AppendOrdPt(RadState(), x, y, name);
}

int AddOrdPt(double dx, double dy, const char* name, const char* refName)
{
    if (!FiniteArgs("AddOrdPt", {{"dx", dx}, {"dy", dy}}))
        return 0;
    const TextArg nameArg(name, "AddOrdPt: the point name");
    const TextArg refArg(refName, "AddOrdPt: the reference point's name");
    if (!nameArg.Take(name) || !refArg.Take(refName))
        return 0;
    RadEvadData& s = RadState();
    const tagOrdPt* ref = Access::FindOrdPt(s, refName);
    if (!ref) {
        radevad_detail::FailUnknownPoint("AddOrdPt", refName);
        return 0;
    }
    const double x = ref->x + dx;
    const double y = ref->y + dy;
    Access::AppendOrdPt(s, x, y, name);
    return 1;
}

int ChangeOrdPt(double x, double y, const char* name)
{
    if (!FiniteArgs("ChangeOrdPt", {{"x", x}, {"y", y}}))
        return 0;
    const TextArg nameArg(name, "ChangeOrdPt: the point name");
    if (!nameArg.Take(name))
        return 0;
    tagOrdPt* pt = Access::FindOrdPt(RadState(), name);
    if (!pt) {
        radevad_detail::FailUnknownPoint("ChangeOrdPt", name);
        return 0;
    }
    pt->x = x;
    pt->y = y;
    return 1;
}

int GetOrdPt(double& x, double& y, const char* name)
{
    const TextArg nameArg(name, "GetOrdPt: the point name");
    if (!nameArg.Take(name))
        return 0;
    if (!RadLookupOrdPt(name, x, y)) {
        radevad_detail::FailUnknownPoint("GetOrdPt", name);
        return 0;
    }
    return 1;
}

int DelOrdPt(const char* name)
{
    const TextArg nameArg(name, "DelOrdPt: the point name");
    if (!nameArg.Take(name))
        return 0;
    RadEvadData& s = RadState();
    POSITION pos = Access::FindOrdPtPos(s, name);
    if (!pos) {
        radevad_detail::FailUnknownPoint("DelOrdPt", name);
        return 0;
    }
    Access::RemoveOrdPt(s, pos);  // clears the origin when it was the origin
    return 1;
}

void ClearAllOrdPt() { Access::RemoveAllOrdPt(RadState()); }

// --- Keeping a drawing context aside -----------------------------------------------------------

// Every part of the context moves as a whole, with what is kept beside it: the named points with
// their index and the origin that points into them (list nodes never move, so the origin and the
// index's positions stay valid), the capture list with its set of captured database entities
// (which each instance's destroy listener keeps for its own list). The registries stay.
void Access::SwapContext(RadEvadData& a, RadEvadData& b) noexcept
{
    if (&a == &b)
        return;
    std::swap(a.m_pOrigin, b.m_pOrigin);
    a.m_lstOrdPt.Swap(b.m_lstOrdPt);
    std::swap(a.m_pOrdIndex, b.m_pOrdIndex);
    std::swap(a.m_attr.nView, b.m_attr.nView);
    std::swap(a.m_attr.nLnStl, b.m_attr.nLnStl);
    std::swap(a.m_attr.strLayer, b.m_attr.strLayer);
    std::swap(a.m_bInBlock, b.m_bInBlock);
    std::swap(a.m_nCaptureMode, b.m_nCaptureMode);
    a.m_arrBlockObj.Swap(b.m_arrBlockObj);
    std::swap(a.m_pCaptured, b.m_pCaptured);
}

void SwapDrawContext(RadEvadData& context) { Access::SwapContext(RadState(), context); }

// --- Helpers of the other folders -------------------------------------------------------------

void RadApplyOrigin(double& x, double& y)
{
    const RadEvadData& s = RadState();
    if (s.m_pOrigin) {
        x += s.m_pOrigin->x;
        y += s.m_pOrigin->y;
    }
}

int RadLookupOrdPt(const char* name, double& x, double& y)
{
    const tagOrdPt* pt = Access::FindOrdPt(RadState(), name);
    if (!pt)
        return 0;
    x = pt->x;
    y = pt->y;
    return 1;
}
