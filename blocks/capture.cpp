// Block definition capture: StartDrawBlock opens a definition, the entities created meanwhile are
// collected by the registry's hand-over, and EndDrawBlock turns them into a block definition of
// the attached database.
//
// Ownership. In capture mode 0 the collected entries are the library's own entity objects, never
// added to a database: a definition takes each one over when it accepts it, and whatever no
// definition took (a capture dropped by a second StartDrawBlock, an EndDrawBlock that failed) is
// deleted here, so nothing leaks. In a non-zero mode the entries are the database's own entities,
// registered under their IDs; the block code never deletes them, and an entry whose entity was
// deleted from the drawing meanwhile has been cleared by the registry's destroy listener and is
// skipped.
#include <cstdint>
#include <memory>

#include "blocks/attributes.h"
#include "core/lasterror.h"
#include "core/numarg.h"
#include "core/state.h"
#include "core/textarg.h"

namespace {

// Deletes the entities a mode-0 capture still owns and empties the list (DeleteCapturedEntities).
// A non-zero capture holds the database's entities: nothing is deleted and the list is left as it
// is.
void ReleaseCaptured(RadEvadData& s)
{
    if (s.m_nCaptureMode == 0)
        radevad_detail::DeleteCapturedEntities(s);
}

// The start of every EndDrawBlock. When a definition is open it closes it for the rest of the
// call and, when the call returns (by any path, exceptions included), releases what a mode-0
// capture still owns; Db() is then the attached database. Db() is null, with the reason set, when
// no definition is open (nothing closed) or no database is attached (the definition is closed).
class ClosedCapture {
public:
    explicit ClosedCapture(RadEvadData& s) : m_s(s), m_closed(s.m_bInBlock != 0)
    {
        if (!m_closed) {
            radevad_detail::Fail("EndDrawBlock: no block definition is open (StartDrawBlock)");
            return;
        }
        m_s.m_bInBlock = 0;
        m_db = RadDb();
        if (!m_db)
            radevad_detail::FailNoDb("EndDrawBlock");
    }
    ~ClosedCapture()
    {
        if (m_closed)
            ReleaseCaptured(m_s);
    }
    ClosedCapture(const ClosedCapture&) = delete;
    ClosedCapture& operator=(const ClosedCapture&) = delete;

    CQdDataManager* Db() const { return m_db; }

private:
    RadEvadData& m_s;
    const bool m_closed;
    CQdDataManager* m_db = nullptr;
};

// Hands every captured entity to def, first to last, with the capture mode, skipping empty
// entries. In mode 0 an entity the definition accepted is its own from then on: its entry is
// cleared so that only entities still owned by the capture remain listed. Returns false when
// the definition refused an entity.
bool FillDefinition(RadEvadData& s, QdBlockDef& def)
{
    bool all = true;
    for (int i = 0; i < s.m_arrBlockObj.GetSize(); ++i) {
        QdObject* obj = static_cast<QdObject*>(s.m_arrBlockObj[i]);
        if (!obj)
            continue;
        const int accepted = def.AddObject(obj, s.m_nCaptureMode);
        if (!accepted)
            all = false;
        else if (s.m_nCaptureMode == 0)
            s.m_arrBlockObj[i] = nullptr;
    }
    return all;
}

}  // namespace

// Opens a block definition: 1, or 0 when no database is attached (state unchanged). An open
// definition is started afresh; the entities it had collected go into no block (mode 0: they
// are deleted; a non-zero mode: they stay ordinary entities of the drawing).
int StartDrawBlock(int mode)
{
    if (!RadDb()) {
        radevad_detail::FailNoDb("StartDrawBlock");
        return 0;
    }
    RadEvadData& s = RadState();
    if (s.m_bInBlock)
        ReleaseCaptured(s);
    s.m_bInBlock = 1;
    s.m_nCaptureMode = mode;
    s.m_arrBlockObj.RemoveAll();
    radevad_detail::ClearCapturedAttDefs();
    return 1;
}

// Ends the open definition with the base point (x, y) relative to the current origin. The
// definition is added to the database first and the database's definition is then filled.
// 1 when the definition was added and took every captured entity; 0 otherwise (no open
// definition; no database; AddBlockDef refused; the database lost the definition; an entity
// refused; a host error). Whatever the outcome the definition is closed.
int EndDrawBlock(double x, double y, const char* blockName)
{
    if (!radevad_detail::FiniteArgs("EndDrawBlock", {{"x", x}, {"y", y}}))
        return 0;  // refused: the definition stays open
    const TextArg blockArg(blockName, "EndDrawBlock: the block name");
    if (!blockArg.Take(blockName))
        return 0;  // refused: the definition stays open
    RadEvadData& s = RadState();
    const ClosedCapture closed(s);
    CQdDataManager* db = closed.Db();
    if (!db)
        return 0;
    try {
        std::unique_ptr<QdBlockDef> own(new QdBlockDef);
        RadApplyOrigin(x, y);
        own->SetBasePt(QdPoint(x, y));
        own->SetName(CString(blockName));
        radevad_detail::MoveCapturedAttDefs(*own);
        const std::uint32_t defId = db->AddBlockDef(own.get(), 1);
        own.reset();  // the database keeps its own copy
        if (defId == 0)
            return 0;
        QdBlockDef* stored = db->GetBlockDef(defId);
        if (!stored)
            return 0;
        return FillDefinition(s, *stored) ? 1 : 0;
    } catch (...) {
        radevad_detail::FailFromException("EndDrawBlock");
        return 0;
    }
}

// Ends the open definition with the named point, as stored, as its base point. The library's
// own definition is filled first and the database then copies it. 1 when the definition was
// added with every captured entity; 0 otherwise (as above, and when no point has that name).
// Whatever the outcome the definition is closed.
int EndDrawBlock(const char* pointName, const char* blockName)
{
    const TextArg pointArg(pointName, "EndDrawBlock: the point name");
    const TextArg blockArg(blockName, "EndDrawBlock: the block name");
    if (!pointArg.Take(pointName) || !blockArg.Take(blockName))
        return 0;  // refused: the definition stays open
    RadEvadData& s = RadState();
    const ClosedCapture closed(s);
    CQdDataManager* db = closed.Db();
    if (!db)
        return 0;
    double x = 0.0;
    double y = 0.0;
    if (!RadLookupOrdPt(pointName, x, y)) {
        radevad_detail::FailUnknownPoint("EndDrawBlock", pointName);
        return 0;
    }
    try {
        // Deleting it deletes the mode-0 entities it took over; the database has its copies.
        std::unique_ptr<QdBlockDef> own(new QdBlockDef);
        const bool all = FillDefinition(s, *own);
        own->SetBasePt(QdPoint(x, y));
        own->SetName(CString(blockName));
        radevad_detail::MoveCapturedAttDefs(*own);
        const std::uint32_t defId = db->AddBlockDef(own.get(), 1);
        own.reset();
        return defId != 0 && all ? 1 : 0;
    } catch (...) {
        radevad_detail::FailFromException("EndDrawBlock");
        return 0;
    }
}
