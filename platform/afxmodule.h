// Extension-module registration (the MFC module chain) and the host's module loader.
#ifndef RADEVAD_PLATFORM_AFXMODULE_H
#define RADEVAD_PLATFORM_AFXMODULE_H

#include "afx.h"
#include "wintypes.h"

// How a library's entry works here. A shared library's load-time constructor plays the entry's
// process attach: it calls AfxInitExtensionModule with its module record and its own handle
// (AfxModuleHandleOf), chains itself with new CDynLinkLibrary, and reports the outcome with
// AfxSetModuleEntryResult. Its unload-time destructor plays process detach and calls
// AfxTermExtensionModule. QdLoadModule refuses a library whose entry reported failure.
//
// A module handle (HINSTANCE, HMODULE) is the address at which the library is mapped, as on the
// original platform; the same value comes from AfxModuleHandleOf and from QdLoadModule.

// A library's registration record. Zero-initialise it (a static of the library).
struct AFX_EXTENSION_MODULE {
    BOOL bInitialized;   // AfxInitExtensionModule succeeded and termination has not happened
    HINSTANCE hModule;   // the library's module handle
    HINSTANCE hResource; // where its resources are searched (the module itself)
};

// Registers a library: records hInst in state and marks it initialised. Calling it again on an
// initialised record succeeds without change. FALSE when hInst is null, or when the fault point
// "AfxInitExtensionModule" fires (an injected throw is also reported as FALSE: this runs inside
// load-time constructors, where an exception would end the process).
QD_PLATFORM_API BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HINSTANCE hInst);

// An entry of the process-wide module chain, which the application searches for resources and
// classes. Construction appends it to the end of the chain, destruction takes it out. Create it
// with new: AfxTermExtensionModule deletes it.
class QD_PLATFORM_API CDynLinkLibrary {
public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state);
    virtual ~CDynLinkLibrary();
    CDynLinkLibrary(const CDynLinkLibrary&) = delete;
    CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;

    HINSTANCE m_hModule;
    HINSTANCE m_hResource;
};

// Ends a library's registration: deletes the chain entries made for state's module (every entry
// of the chain when bAll is TRUE) and clears state.bInitialized. Does nothing for a record that
// was never initialised.
QD_PLATFORM_API void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

// The chain, in order of registration: the number of entries, and the module handle of entry
// nIndex (null when out of range).
QD_PLATFORM_API int AfxGetModuleCount();
QD_PLATFORM_API HINSTANCE AfxGetModuleAt(int nIndex);
// TRUE when some chain entry belongs to hModule.
QD_PLATFORM_API BOOL AfxIsModuleChained(HINSTANCE hModule);

// The handle of the library (or program) whose mapping contains addressInModule; null when the
// address belongs to none.
QD_PLATFORM_API HINSTANCE AfxModuleHandleOf(const void* addressInModule);

// Called by a library's entry to report the outcome of its process attach. During QdLoadModule a
// failure makes the load be refused. Outside a load (a library linked into the program directly)
// the result is only recorded.
QD_PLATFORM_API void AfxSetModuleEntryResult(HINSTANCE hModule, BOOL bOk);
// The last result reported for hModule: 1 success, 0 failure, -1 none reported.
QD_PLATFORM_API int AfxGetModuleEntryResult(HINSTANCE hModule);

// Loads the library at path (dlopen with RTLD_NOW | RTLD_LOCAL; its constructor runs the entry)
// and returns its module handle. Returns null when it cannot be loaded or when any entry run by
// this load reported failure; a refused library is unloaded again before QdLoadModule returns.
// Loading a library that is already loaded counts one more load and runs no entry.
QD_PLATFORM_API HMODULE QdLoadModule(const char* path);

// Undoes one QdLoadModule of hModule; the last one unloads the library, whose destructor runs
// its process detach. FALSE when hModule was not loaded by QdLoadModule or cannot be closed.
QD_PLATFORM_API BOOL QdUnloadModule(HMODULE hModule);

// Why the last QdLoadModule or QdUnloadModule failed ("" after a success).
QD_PLATFORM_API const char* QdModuleError();

#endif
