// The SVG, PDF and PNG writers of libqdexport: each loads the module that draws the scene
// (export/render.h) on first use and calls its writer.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "export/common.h"
#include "export/render.h"

namespace {

// The module's writers, or null with the reason in error. The module is looked up in the folder
// of the loaded libqdexport.so itself (never on a search path another program could set), loaded
// once for the process and never unloaded: its writers and the fonts pango caches stay valid.
struct RenderModule {
    const QdRenderWriters* writers = nullptr;
    std::string error;
};

RenderModule LoadRenderModule()
{
    RenderModule m;
    Dl_info self;
    if (!dladdr(reinterpret_cast<void*>(&LoadRenderModule), &self) || !self.dli_fname) {
        m.error = "cannot tell where libqdexport is installed";
        return m;
    }
    std::string path(self.dli_fname);
    const std::string::size_type slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + QD_RENDER_MODULE;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        m.error = "cannot load " + path + (why ? std::string(" (") + why + ")" : std::string());
        return m;
    }
    typedef const QdRenderWriters* (*Entry)();
    Entry entry = reinterpret_cast<Entry>(dlsym(handle, QD_RENDER_ENTRY));
    const QdRenderWriters* writers = entry ? entry() : nullptr;
    if (!writers || writers->version != kQdRenderVersion || !writers->svg || !writers->pdf || !writers->png) {
        m.error = path + " is not the module of this libqdexport";
        dlclose(handle);
        return m;
    }
    m.writers = writers;
    return m;
}

// The writers, loading the module on the first call (in any thread); null after setting the
// message when it cannot be loaded. A failure is kept: the next call reports it again.
const QdRenderWriters* RenderWriters(const char* what)
{
    static const RenderModule module = LoadRenderModule();
    if (!module.writers)
        QdExportSetError(std::string(what) + ": the SVG, PDF and PNG writers are unavailable: " + module.error);
    return module.writers;
}

}  // namespace

int QdExportSvg(const CQdDataManager& db, const char* path, const QdExportOptions& opt)
{
    QdExportClearError();
    const QdRenderWriters* w = RenderWriters("SVG");
    return w ? w->svg(db, path, opt) : 0;
}

int QdExportPdf(const CQdDataManager& db, const char* path, const QdExportOptions& opt)
{
    QdExportClearError();
    const QdRenderWriters* w = RenderWriters("PDF");
    return w ? w->pdf(db, path, opt) : 0;
}

int QdExportPng(const CQdDataManager& db, const char* path, const QdExportOptions& opt)
{
    QdExportClearError();
    const QdRenderWriters* w = RenderWriters("PNG");
    return w ? w->png(db, path, opt) : 0;
}
