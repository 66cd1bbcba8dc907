// DXF import through the library: the host reads the file into the attached database in place of
// its content, and every imported model-space entity is registered, so that it can be moved,
// recoloured, copied and deleted by ID at once.
#include "core/messages.h"
#include "core/state.h"
#include "dxf/read.h"
#include "host/qderror.h"

int ImportDxf(const char* path)
{
    CQdDataManager* db = RadDb();
    if (!db) {
        RadTrace(radevad_msg::kMsgNoDb);
        QdSetLastError("ImportDxf: no database is attached");
        return 0;
    }
    QdDxfReport report;
    if (!QdImportDxf(*db, path, &report))
        return 0;  // the database is as it was; the host gave the reason
    // After the exchange the database holds exactly the imported entities, in the file's order
    // within each kind.
    RadEvadData& state = RadState();
    int count = 0;
    bool full = false;
    db->ForEachEntity([&](QdObject* obj) {
        if (full)
            return;
        if (state.BuildObjIDMap(obj) > 0)
            ++count;
        else
            full = true;  // the registry's IDs are used up
    });
    if (full)
        QdSetLastError("ImportDxf: %s: the registry has no IDs left for every imported entity", path ? path : "");
    return count;
}
