// An extension module for the loader tests, with the entry a library has on this platform.
#include "platform/afxmodule.h"

namespace {

AFX_EXTENSION_MODULE s_module = {};
int s_attachCalls = 0;

// Process attach: register and chain the module, and report the outcome to the loader.
__attribute__((constructor)) void ProcessAttach()
{
    ++s_attachCalls;
    HINSTANCE hInstance = AfxModuleHandleOf(&s_module);
    BOOL ok = AfxInitExtensionModule(s_module, hInstance);
    if (ok)
        new CDynLinkLibrary(s_module);
    AfxSetModuleEntryResult(hInstance, ok);
}

// Process detach: end the registration (nothing to do when attach failed).
__attribute__((destructor)) void ProcessDetach()
{
    if (s_module.bInitialized)
        AfxTermExtensionModule(s_module);
}

}  // namespace

// The module's own handle as its entry saw it, and how often the entry ran in this mapping.
extern "C" __attribute__((visibility("default"))) HINSTANCE QdTestModuleHandle() { return s_module.hModule; }
extern "C" __attribute__((visibility("default"))) int QdTestModuleAttachCalls() { return s_attachCalls; }
