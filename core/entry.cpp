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
//
// A database destroyed while it is attached lets go of the library itself: the entry registers a
// database destroy listener with the host, which detaches a database being destroyed, so that
// every later call behaves as with no database attached. Its entities' IDs are forgotten as
// those of any destroyed entity (the registry's own destroy listener).
#include <cstdarg>
#include <new>

#include "core/lasterror.h"
#include "core/state.h"
#include "platform/afxmodule.h"

using radevad_detail::g_pDb;
using radevad_detail::g_pState;

namespace {

AFX_EXTENSION_MODULE g_module = {FALSE, nullptr, nullptr};
tagLegendData* g_pLegend = nullptr;
int g_nDbListenerToken = 0;  // the database destroy listener's, 0 while none is registered

// The host destroys db: the library forgets it wherever it keeps it.
void OnDatabaseDestroy(void* /*context*/, const CQdDataManager* db)
{
    if (g_pDb == db)
        g_pDb = nullptr;
    radevad_detail::ForgetStackManager(db);
}

// Registers the database destroy listener once; false when the host could not take it (memory).
bool ListenToDatabases()
{
    if (g_nDbListenerToken)
        return true;
    try {
        g_nDbListenerToken = QdAddDatabaseDestroyListener(&OnDatabaseDestroy, nullptr);
    } catch (...) {
        g_nDbListenerToken = 0;
    }
    return g_nDbListenerToken != 0;
}

void DestroyObjects()
{
    if (g_nDbListenerToken) {
        QdRemoveDatabaseDestroyListener(g_nDbListenerToken);
        g_nDbListenerToken = 0;
    }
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
        if (!ListenToDatabases())
            throw std::bad_alloc();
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

// Without the database destroy listener (the entry failed and the host could not take it now
// either) a database is still attached, as the call promises; its destruction is then not seen,
// which the kept reason says.
void AttachDrawManager(CQdDataManager* db)
{
    g_pDb = db;
    if (db && !ListenToDatabases())
        radevad_detail::Fail("AttachDrawManager: the database's destruction cannot be watched (out of memory)");
}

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
