// A DXF file as a block definition of the attached database (ImportDxfBlock): the file is read
// into a scratch database by the DXF reader, then its model space becomes the new definition and
// its layers, word styles and block definitions are merged into the drawing by name.
//
// The merge rule: a layer, a word style or a block definition of the file whose name the drawing
// has already is the drawing's one (its properties and contents kept, the file's dropped); the
// others are added with the file's properties. The new definition's name must be free in the
// drawing and among the file's own blocks. Nothing is changed before everything is checked, and
// a host failure during the merge takes back what was added.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/dxfname.h"
#include "core/lasterror.h"
#include "core/state.h"
#include "core/textarg.h"
#include "dxf/read.h"
#include "host/qderror.h"

namespace {

typedef std::unordered_map<std::uint32_t, std::uint32_t> IdMap;

// What the merge has added to the drawing, to be taken back if it fails.
struct Added {
    std::vector<unsigned int> layers;
    std::vector<std::uint32_t> defs;
    void TakeBack(CQdDataManager& db)
    {
        for (std::uint32_t id : defs)
            db.DeleteBlockDef(id);
        for (unsigned int id : layers)
            db.DeleteLayer(id);
    }
};

class Merge {
public:
    Merge(CQdDataManager& db, CQdDataManager& scratch) : m_db(db), m_scratch(scratch) {}

    // Maps the scratch database's layers onto the drawing's (adding the missing ones). False on
    // a host failure.
    bool Layers()
    {
        for (int i = 0, n = m_scratch.GetLayerCount(); i < n; ++i) {
            const QdLayer* l = m_scratch.GetLayerAt(i);
            if (const QdLayer* own = m_db.GetLayer(l->GetName())) {
                m_layers[l->GetID()] = own->GetID();
                continue;
            }
            QdLayer copy(*l);
            const unsigned int id = m_db.AddLayer(&copy);
            if (!id)
                return false;
            m_added.layers.push_back(id);
            m_layers[l->GetID()] = id;
        }
        return true;
    }

    // Gives the file's word styles the drawing's IDs: the drawing's style of the same name, or
    // the ID the style gets when AddStyles adds it, after everything else (AddWordStyle has no
    // failure for a free, non-empty name).
    void PlanStyles()
    {
        // The drawing's styles by name, read from the table itself (GetWordStyle's failure would
        // read as "none", and the style would then be planned and never added).
        std::unordered_map<std::string, std::uint32_t> own;
        for (int i = 0, n = m_db.GetWordStyleCount(); i < n; ++i)
            own.emplace(m_db.GetWordStyleAt(i)->GetName().str(), m_db.GetWordStyleAt(i)->GetID());
        std::uint32_t next = m_db.GetNextWordStyleID();
        for (int i = 0, n = m_scratch.GetWordStyleCount(); i < n; ++i) {
            const CWordStyle* s = m_scratch.GetWordStyleAt(i);
            auto it = own.find(s->GetName().str());
            if (it != own.end()) {
                m_styles[s->GetID()] = it->second;
            } else {
                m_styles[s->GetID()] = next++;
                m_newStyles.push_back(s);
            }
        }
    }

    // Adds the file's definitions that the drawing lacks by name (the ones they reference first),
    // and the new definition of the file's model space. Its ID, 0 on a host failure.
    std::uint32_t Blocks(const char* name, const QdPoint& base)
    {
        std::unordered_map<std::uint32_t, const QdBlockDef*> fileDefs;
        for (int i = 0, n = m_scratch.GetBlockDefCount(); i < n; ++i)
            fileDefs.emplace(m_scratch.GetBlockDefAt(i)->GetID(), m_scratch.GetBlockDefAt(i));
        for (int i = 0, n = m_scratch.GetBlockDefCount(); i < n; ++i) {
            const QdBlockDef* def = m_scratch.GetBlockDefAt(i);
            // The first of that name, as InsertBlockRef finds it.
            if (const QdBlockDef* own = m_db.FindBlockDefByName(def->GetName()))
                m_defs[def->GetID()] = own->GetID();
        }
        // Depth first: a definition is added after those it references, so their IDs are known.
        std::unordered_set<std::uint32_t> busy;
        std::function<bool(const QdBlockDef*)> add = [&](const QdBlockDef* def) -> bool {
            if (m_defs.count(def->GetID()))
                return true;
            if (!busy.insert(def->GetID()).second)
                return true;  // a reference cycle: the DXF reader refuses those; left unmapped
            for (int k = 0; k < def->GetObjectCount(); ++k) {
                const QdObject* o = def->GetObjectAt(k);
                if (const QdBlockRef* ref = dynamic_cast<const QdBlockRef*>(o)) {
                    auto f = fileDefs.find(static_cast<std::uint32_t>(ref->GetBlockDefID()));
                    if (f != fileDefs.end() && !add(f->second))
                        return false;
                }
            }
            QdBlockDef copy;
            copy.SetName(def->GetName());
            copy.SetDeclare(def->GetDeclare());
            copy.SetBasePt(def->GetBasePt());
            for (int k = 0; k < def->GetObjectCount(); ++k)
                if (!Take(copy, *def->GetObjectAt(k)))
                    return false;
            const std::uint32_t id = m_db.AddBlockDef(&copy, 1);
            if (!id)
                return false;
            m_added.defs.push_back(id);
            m_defs[def->GetID()] = id;
            return true;
        };
        for (int i = 0, n = m_scratch.GetBlockDefCount(); i < n; ++i)
            if (!add(m_scratch.GetBlockDefAt(i)))
                return 0;

        QdBlockDef block;
        block.SetName(CString(name));
        block.SetDeclare(CString(""));
        block.SetBasePt(base);
        bool ok = true;
        m_scratch.ForEachEntity([&](QdObject* o) { ok = ok && Take(block, *o); });
        if (!ok)
            return 0;
        const std::uint32_t id = m_db.AddBlockDef(&block, 1);
        if (id)
            m_added.defs.push_back(id);
        return id;
    }

    void AddStyles()
    {
        for (const CWordStyle* s : m_newStyles) {
            CWordStyle copy(*s);
            m_db.AddWordStyle(&copy);
        }
    }

    Added& added() { return m_added; }

private:
    // Adds a copy of o to def with the drawing's layer, style and definition IDs.
    bool Take(QdBlockDef& def, const QdObject& o)
    {
        std::unique_ptr<QdObject> copy(o.Clone());
        auto layer = m_layers.find(o.GetLayerID());
        copy->SetLayerID(layer != m_layers.end() ? layer->second : 0);
        if (QdSText* text = dynamic_cast<QdSText*>(copy.get())) {
            auto style = m_styles.find(static_cast<std::uint32_t>(text->GetWSID()));
            text->SetWSID(style != m_styles.end() ? static_cast<int>(style->second) : 0);
        } else if (QdBlockRef* ref = dynamic_cast<QdBlockRef*>(copy.get())) {
            auto target = m_defs.find(static_cast<std::uint32_t>(ref->GetBlockDefID()));
            ref->SetBlockDefID(target != m_defs.end() ? target->second : 0);
        }
        if (!def.AddObject(copy.get(), 0))
            return false;
        copy.release();  // the definition owns it
        return true;
    }

    CQdDataManager& m_db;
    CQdDataManager& m_scratch;
    IdMap m_layers, m_styles, m_defs;
    std::vector<const CWordStyle*> m_newStyles;
    Added m_added;
};

bool NameTaken(const CQdDataManager& db, const char* name)
{
    return db.FindBlockDefByName(name) != nullptr;
}

}  // namespace

std::uint32_t ImportDxfBlock(const char* path, const char* blockName)
{
    const TextArg nameArg(blockName, "ImportDxfBlock: the block name");
    if (!nameArg.Take(blockName))
        return 0;
    CQdDataManager* db = RadDb();
    if (!db) {
        radevad_detail::FailNoDb("ImportDxfBlock");
        return 0;
    }
    if (!path || !blockName) {
        radevad_detail::Fail(!path ? "ImportDxfBlock: no path given (null)" : "ImportDxfBlock: no block name given (null)");
        return 0;
    }
    if (RadState().m_bInBlock) {
        radevad_detail::Fail("ImportDxfBlock: a block definition is being captured (StartDrawBlock)");
        return 0;
    }
    if (!RadCheckDxfName("ImportDxfBlock", "block", blockName))
        return 0;
    if (NameTaken(*db, blockName)) {
        radevad_detail::Fail("ImportDxfBlock: a block named \"%s\" is defined already", blockName);
        return 0;
    }
    try {
        CQdDataManager scratch;
        QdDxfReport report;
        if (!QdImportDxf(scratch, path, &report))
            return 0;  // the drawing is untouched; the reader gave the reason
        if (NameTaken(scratch, blockName)) {
            radevad_detail::Fail("ImportDxfBlock: %s defines a block named \"%s\" itself", path, blockName);
            return 0;
        }
        Merge merge(*db, scratch);
        merge.PlanStyles();
        std::uint32_t id = 0;
        try {
            if (merge.Layers())
                id = merge.Blocks(blockName, report.insBase);
        } catch (...) {
            merge.added().TakeBack(*db);
            throw;
        }
        if (!id) {
            const std::string reason = QdGetLastError();
            merge.added().TakeBack(*db);
            radevad_detail::Fail("ImportDxfBlock: the database refused a part of %s: %s", path, reason.c_str());
            return 0;
        }
        merge.AddStyles();
        return id;
    } catch (...) {
        radevad_detail::FailFromException("ImportDxfBlock");
        return 0;
    }
}
