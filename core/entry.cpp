// The library entry (process attach and detach), the process-wide objects it builds, the
// attached database and the helpers every folder of the library uses to reach them.
//
// Process attach is the library's load-time constructor: it builds the drawing state and the
// sheet settings, registers the library as an extension module and reports the outcome to the
// host's module loader, which refuses the load when it is a failure. Process detach is the
// unload-time destructor. A program that links the library directly runs the same entry before
// its own static objects and main, so the drawing state exists before its first call. Should the
// entry of such a program have failed (nothing then refuses the load), the drawing state is built
// on first use instead.
#include <cstdarg>
#include <new>

#include "core/state.h"
#include "platform/afxmodule.h"

using radevad_detail::g_pDb;
using radevad_detail::g_pState;

namespace {

AFX_EXTENSION_MODULE g_module = {FALSE, nullptr, nullptr};
tagLegendData* g_pLegend = nullptr;

void DestroyObjects()
{
    delete g_pState;
    g_pState = nullptr;
    delete g_pLegend;
    g_pLegend = nullptr;
}

__attribute__((constructor)) void RadProcessAttach()
{
    HINSTANCE hModule = AfxModuleHandleOf(reinterpret_cast<const void*>(&g_module));
    try {
        if (!g_pState)
            g_pState = new RadEvadData;  // its constructor calls Initialize
        if (!g_pLegend)
            g_pLegend = new tagLegendData;  // the defaults: A2 sheet, scale 1:1
    } catch (...) {
        DestroyObjects();
        AfxSetModuleEntryResult(hModule, FALSE);
        return;
    }
    if (!AfxInitExtensionModule(g_module, hModule)) {
        DestroyObjects();
        AfxSetModuleEntryResult(hModule, FALSE);
        return;
    }
    try {
        new CDynLinkLibrary(g_module);  // chained; AfxTermExtensionModule deletes it
    } catch (...) {
        AfxTermExtensionModule(g_module);
        DestroyObjects();
        AfxSetModuleEntryResult(hModule, FALSE);
        return;
    }
    AfxSetModuleEntryResult(hModule, TRUE);
}

__attribute__((destructor)) void RadProcessDetach()
{
    AfxTermExtensionModule(g_module);  // nothing when the registration never happened
    DestroyObjects();                  // the entities stay in their databases
    g_pDb = nullptr;
}

}  // namespace

namespace radevad_detail {

RadEvadData* g_pState = nullptr;
CQdDataManager* g_pDb = nullptr;

RadEvadData& BuildState()
{
    if (!g_pState)
        g_pState = new RadEvadData;
    return *g_pState;
}

}  // namespace radevad_detail

const tagLegendData& RadLegend()
{
    if (!g_pLegend)
        g_pLegend = new tagLegendData;
    return *g_pLegend;
}

double RadLineScale()
{
    const tagLegendData& legend = RadLegend();
    return legend.dScaleNum / legend.dScaleDen;
}

void AttachDrawManager(CQdDataManager* db) { g_pDb = db; }

void DetachDrawManager() { g_pDb = nullptr; }

void RadTrace(const char* format, ...)
{
    if (g_DebugMode < 1 || !format)
        return;
    CString text;
    va_list args;
    va_start(args, format);
    try {
        text.FormatV(format, args);
    } catch (...) {
        va_end(args);
        return;
    }
    va_end(args);
    QdTrace("%s", static_cast<const char*>(text));
}
