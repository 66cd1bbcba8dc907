// AdoptObjects: IDs for the entities of the attached database that the library did not create
// (read from a drawing file, copied by CopyObjects, added straight to the host database).
#include <exception>

#include "core/state.h"
#include "host/qderror.h"

// Walks the database's entities in its order (the entity dictionary's classes in turn, each
// class in the order of adding, as its iterator walks) and registers every entity that has no
// ID under the next one. Block definitions' contents are not entities of the drawing and are
// not walked. The number of IDs given (0 when every entity had one); -1 without a database, when
// the host fails during the walk or when the registry can issue no more IDs: the IDs given
// before the failure stay, so a later call gives the rest.
int AdoptObjects()
{
    CQdDataManager* db = RadDb();
    if (!db) {
        QdSetLastError("AdoptObjects: no database is attached");
        return -1;
    }
    RadEvadData& s = RadState();
    int given = 0;
    try {
        const int classes = db->GetEntDicSize();
        for (int i = 0; i < classes; ++i) {
            int index = i;
            QdIteratorPtr it(db->CreateIterator(db->GetEntDicAt(index)));
            if (!it) {
                QdSetLastError("AdoptObjects: the database gave no iterator for entity class %d "
                               "(%d IDs given before)",
                               i, given);
                return -1;
            }
            // Entities registered here are not walked again: a walk covers what was stored when
            // it started, and registering adds nothing to the database.
            for (it->First(); !it->IsDone(); it->Next()) {
                QdObject* item = it->CurrentItem();
                if (!item || s.GetIDByObj(item) != -1)
                    continue;
                if (s.BuildObjIDMap(item) == 0) {
                    QdSetLastError("AdoptObjects: the registry can issue no more IDs (%d given "
                                   "before)",
                                   given);
                    return -1;
                }
                ++given;
            }
        }
    } catch (const std::exception& e) {
        QdSetLastError("AdoptObjects: the host failed after %d IDs were given: %s", given, e.what());
        return -1;
    } catch (...) {
        QdSetLastError("AdoptObjects: the host failed after %d IDs were given", given);
        return -1;
    }
    return given;
}
