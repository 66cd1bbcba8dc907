// The library's process-wide state and the helpers every folder of the library uses: the one
// drawing state, the attached database, the sheet settings, tracing, the origin and named points.
#ifndef RADEVAD_CORE_STATE_H
#define RADEVAD_CORE_STATE_H

#include "radevad/radevad.h"

namespace radevad_detail {
// The process-wide drawing state and the attached database (core/entry.cpp). Reached through
// RadState and RadDb, which are inline: every export asks for them, and a lookup by ID must not
// pay a call for each.
extern RadEvadData* g_pState;
extern CQdDataManager* g_pDb;
// Builds the drawing state when the library's entry could not (see core/entry.cpp).
RadEvadData& BuildState();
// The manager stack's part of a database's destruction (core/dbstack.cpp): a manager that a push
// put on a stack and that is destroyed by other means than a pop is marked gone, so that later
// pushes and pops drop it from their lists instead of touching or destroying it again. Called by
// the library's database destroy listener (core/entry.cpp); never throws.
void ForgetStackManager(const CQdDataManager* db) noexcept;
}  // namespace radevad_detail

// The library's drawing state, built before the first export runs.
inline RadEvadData& RadState()
{
    RadEvadData* s = radevad_detail::g_pState;
    return __builtin_expect(s != nullptr, 1) ? *s : radevad_detail::BuildState();
}
// The attached database, or null.
inline CQdDataManager* RadDb() { return radevad_detail::g_pDb; }
// The library's sheet settings (never changed: line scale 1.0).
const tagLegendData& RadLegend();
// Line scale of line-type entities: dScaleNum / dScaleDen of the sheet settings.
double RadLineScale();

// Traces format (a GBK message) with its arguments while g_DebugMode is 1 or more.
void RadTrace(const char* format, ...);

// Adds the current origin of the library's state to (x, y) when one is set.
void RadApplyOrigin(double& x, double& y);

namespace radevad_detail {

// Operations on any RadEvadData that keep its named-point index beside m_lstOrdPt. Name lookup:
// _mbscmp equality, first match in list order; a null name matches nothing.
struct Access {
    static POSITION FindOrdPtPos(RadEvadData& s, const char* name);
    static tagOrdPt* FindOrdPt(RadEvadData& s, const char* name);
    // Appends (x, y, name) at the end of the list (null name: empty) and returns its position.
    static POSITION AppendOrdPt(RadEvadData& s, double x, double y, const char* name);
    // Removes the point at pos; clears the origin when it was the origin.
    static void RemoveOrdPt(RadEvadData& s, POSITION pos);
    static void RemoveAllOrdPt(RadEvadData& s);
    // The position of the list element pt, or null when pt is not in the list.
    static POSITION PositionOf(RadEvadData& s, const tagOrdPt* pt);

    // The private parts of an instance (core/indexes.h). The registry is reached for its
    // lookups only; it changes through RadEvadData's members.
    static const radevad_detail::Registry& RegistryOf(const RadEvadData& s) { return *s.m_pRegistry; }
    static OrdPtIndex& OrdIndex(RadEvadData& s) { return *s.m_pOrdIndex; }
    static CaptureSet& Capture(RadEvadData& s) { return *s.m_pCaptured; }
    // The host is destroying obj: the registry forgets it, and its slots in m_arrBlockObj are
    // cleared when it was captured in a non-zero mode.
    static void ForgetEntity(RadEvadData& s, const void* obj);
    // obj is to be destroyed soon: fetches what ForgetEntity will read first.
    static void ForgetEntityAhead(const RadEvadData& s, const void* obj);
    // Exchanges the drawing contexts of a and b (SwapDrawContext); never throws.
    static void SwapContext(RadEvadData& a, RadEvadData& b) noexcept;
};

// Empties the capture list of s and deletes the entities its entries name (a mode-0 capture owns
// them; core/registry.cpp). The pointers leave the list before anything is deleted, so that the
// registry's destroy listener, which clears the entries of destroyed entities, never sees an entry
// being deleted.
void DeleteCapturedEntities(RadEvadData& s);

}  // namespace radevad_detail

// Named point lookup on the library's state: writes the point's stored coordinates and returns
// 1, or returns 0 and leaves x and y as they were.
int RadLookupOrdPt(const char* name, double& x, double& y);

#endif
