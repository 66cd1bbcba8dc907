// Fuzz target: the DXF and SVG writers on whatever drawing LoadFile accepts from the input.
//
// The first input byte chooses a display highlighting (every n-th shown entity); the rest is the
// drawing file. Each writer either writes its file or fails and leaves nothing behind; no
// temporary file ever stays. Nothing leaks.
#include <cstdint>
#include <string>

#include "export/qdexport.h"
#include "fuzz/fuzz_support.h"
#include "radevad/radevad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    g_DebugMode = 0;
    if (size == 0)
        return 0;
    const std::string& dir = fuzzing::ScratchFolder();
    const unsigned every = data[0];
    const std::string input = fuzzing::WriteScratch("input.3xqdg", data + 1, size - 1);
    const std::size_t live = QdLiveObjectCount();
    {
        CQdDataManager db;
        int flags = 1;
        if (!db.LoadFile(input.c_str(), flags, 0, 0))
            return 0;
        CShow show;
        show.Attach(&db);
        if (every) {
            unsigned k = 0;
            for (const QdShownEntity& e : show.GetShown()) {
                if (k++ % every == 0 && e.pObj->GetHunit()) {
                    HighlightParam param{};
                    param.nColor = 0xFF00FFu ^ k;
                    show.HighLight(e.pObj->GetHunit(), 10, &param);
                }
            }
        }
        QdExportOptions opt;
        opt.pShow = &show;
        const struct {
            const char* name;
            int (*write)(const CQdDataManager&, const char*, const QdExportOptions&);
        } writers[] = {{"out.dxf", &QdExportDxf}, {"out.svg", &QdExportSvg}};
        for (const auto& w : writers) {
            const std::string path = dir + w.name;
            const int ok = w.write(db, path.c_str(), opt);
            std::string bytes;
            const bool exists = fuzzing::ReadBytes(path, bytes);
            FUZZ_CHECK(ok ? exists && !bytes.empty() : !exists, std::string(w.name) + ": result and file disagree");
            const std::vector<std::string> names = fuzzing::ListFolder(dir.substr(0, dir.size() - 1));
            FUZZ_CHECK(names.size() == (ok ? 2u : 1u), std::string(w.name) + ": a stray file stayed");
            std::remove(path.c_str());
        }
    }
    FUZZ_CHECK(QdLiveObjectCount() == live, "entities leaked");
    return 0;
}
