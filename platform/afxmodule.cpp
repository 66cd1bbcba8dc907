// The process-wide module chain, library entry results and the host's module loader (dlopen).
#include "platform/afxmodule.h"

#include <algorithm>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <string>
#include <vector>

#include "platform/fault.h"

namespace {

// One QdLoadModule in progress: what the entries run by its dlopen reported.
struct LoadFrame {
    // Set by AfxSetModuleEntryResult while dlopen is still running, and read by QdLoadModule once
    // dlopen has returned.
    bool bEntryFailed = false;
};

// One entry per module handle, however often it is loaded. dlopen counts its own references and
// gives the same handle for a library already open, so one pHandle serves every load.
struct LoadedModule {
    void* pHandle = nullptr;  // the dlopen handle
    int nLoads = 0;
};

struct ModuleState {
    std::vector<CDynLinkLibrary*> chain;
    std::map<HINSTANCE, int> entryResults;
    // A stack of frames that live in running QdLoadModule calls. A library's entry may itself load
    // another, so the last frame belongs to the innermost load.
    std::vector<LoadFrame*> loading;
    std::map<HMODULE, LoadedModule> loaded;
    std::string error;
};

// Never destroyed: libraries unloaded during exit still unchain themselves.
ModuleState& State()
{
    static ModuleState* s = new ModuleState;
    return *s;
}

// The module handle (mapping address) of a library opened by dlopen.
HMODULE HandleOfOpened(void* pHandle)
{
    struct link_map* pMap = nullptr;
    if (::dlinfo(pHandle, RTLD_DI_LINKMAP, &pMap) != 0 || !pMap)
        return nullptr;
    return AfxModuleHandleOf(pMap->l_ld);  // the dynamic section lies inside the mapping
}

}  // namespace

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HINSTANCE hInst)
{
    try {
        if (QdFaultHit(QdFaultPoint::AfxInitExtensionModule))
            return FALSE;
    } catch (const QdHostError&) {
        return FALSE;
    }
    if (!hInst)
        return FALSE;
    // A second call succeeds but keeps the handles stored by the first, whatever hInst it passes.
    if (state.bInitialized)
        return TRUE;
    state.hModule = hInst;
    state.hResource = hInst;
    state.bInitialized = TRUE;
    return TRUE;
}

// Copies the handles out of state, so AfxInitExtensionModule has to fill it first;
// AfxTermExtensionModule later finds this object by the copied handle.
CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state)
    : m_hModule(state.hModule), m_hResource(state.hResource)
{
    State().chain.push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary()
{
    std::vector<CDynLinkLibrary*>& chain = State().chain;
    chain.erase(std::remove(chain.begin(), chain.end(), this), chain.end());
}

// Deletes the chained objects of this module, or of every module when bAll is set, so they must
// have been created with new.
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll)
{
    if (!state.bInitialized && !bAll)
        return;
    // Collected first because each delete erases from the chain, which would invalidate a loop
    // running over it.
    std::vector<CDynLinkLibrary*> doomed;
    for (CDynLinkLibrary* pLib : State().chain)
        if (bAll || pLib->m_hModule == state.hModule)
            doomed.push_back(pLib);
    for (CDynLinkLibrary* pLib : doomed)
        delete pLib;  // the destructor unchains it
    state.bInitialized = FALSE;
}

int AfxGetModuleCount() { return static_cast<int>(State().chain.size()); }

HINSTANCE AfxGetModuleAt(int nIndex)
{
    const std::vector<CDynLinkLibrary*>& chain = State().chain;
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= chain.size())
        return nullptr;
    return chain[static_cast<std::size_t>(nIndex)]->m_hModule;
}

BOOL AfxIsModuleChained(HINSTANCE hModule)
{
    for (CDynLinkLibrary* pLib : State().chain)
        if (pLib->m_hModule == hModule)
            return TRUE;
    return FALSE;
}

HINSTANCE AfxModuleHandleOf(const void* addressInModule)
{
    Dl_info info;
    if (!addressInModule || ::dladdr(addressInModule, &info) == 0)
        return nullptr;
    return info.dli_fbase;
}

void AfxSetModuleEntryResult(HINSTANCE hModule, BOOL bOk)
{
    ModuleState& s = State();
    s.entryResults[hModule] = bOk ? 1 : 0;
    // Outside a QdLoadModule call there is no frame to mark, and the result is kept only in the
    // map.
    if (!bOk && !s.loading.empty())
        s.loading.back()->bEntryFailed = true;
}

// Returns 1 for success, 0 for a refusal and -1 when the module has reported nothing.
int AfxGetModuleEntryResult(HINSTANCE hModule)
{
    const std::map<HINSTANCE, int>& results = State().entryResults;
    auto it = results.find(hModule);
    return it == results.end() ? -1 : it->second;
}

HMODULE QdLoadModule(const char* path)
{
    ModuleState& s = State();
    if (!path || !*path) {
        s.error = "QdLoadModule: no path given";
        return nullptr;
    }
    LoadFrame frame;
    s.loading.push_back(&frame);
    ::dlerror();
    // RTLD_NOW makes an unresolved symbol fail here rather than at its first call; RTLD_LOCAL
    // keeps the library's symbols from resolving references in libraries loaded later.
    void* pHandle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    s.loading.pop_back();
    if (!pHandle) {
        const char* why = ::dlerror();
        s.error = std::string("QdLoadModule: ") + (why ? why : "cannot load the library");
        return nullptr;
    }
    if (frame.bEntryFailed) {
        ::dlclose(pHandle);  // runs the library's process detach
        s.error = std::string("QdLoadModule: the entry of \"") + path + "\" refused to attach";
        return nullptr;
    }
    HMODULE hModule = HandleOfOpened(pHandle);
    if (!hModule) {
        ::dlclose(pHandle);
        s.error = std::string("QdLoadModule: no module handle for \"") + path + "\"";
        return nullptr;
    }
    // The first load creates the entry with a count of 0; loading the same library twice gives 2,
    // and it then takes two QdUnloadModule calls to drop the entry.
    LoadedModule& entry = s.loaded[hModule];
    entry.pHandle = pHandle;
    ++entry.nLoads;
    s.error.clear();
    return hModule;
}

BOOL QdUnloadModule(HMODULE hModule)
{
    ModuleState& s = State();
    auto it = s.loaded.find(hModule);
    if (it == s.loaded.end()) {
        s.error = "QdUnloadModule: the module was not loaded by QdLoadModule";
        return FALSE;
    }
    // Copied out because the erase below destroys the entry that holds it, while dlclose still
    // needs the handle.
    void* pHandle = it->second.pHandle;
    if (--it->second.nLoads == 0)
        s.loaded.erase(it);
    if (::dlclose(pHandle) != 0) {
        const char* why = ::dlerror();
        s.error = std::string("QdUnloadModule: ") + (why ? why : "cannot unload the library");
        return FALSE;
    }
    s.error.clear();
    return TRUE;
}

// Empty after a successful load or unload. The pointer refers to the shared string, so copy the
// text before the next load or unload changes it.
const char* QdModuleError() { return State().error.c_str(); }
