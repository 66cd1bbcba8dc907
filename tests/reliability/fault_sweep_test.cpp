// The fault sweep: a scripted drawing session that calls every export is run once without
// faults, counting how often each host and platform fault point is reached, and then once for
// every fault point, every call position of it and every way of failing (fail once, throw once,
// fail from then on, throw from then on).
//
// Each run must end without a crash or a leak (every entity alive belongs to a database, and
// none is alive once the databases are gone), with databases whose bookkeeping is consistent,
// a registry whose every ID names an entity of the session, a drawing state that works as new
// (no capture left open, no batch left open, frozen layers frozen, no temporary file left).
// The call that met the fault must report it as its contract says: the functions that guard
// their work report failure (0, false) and raise nothing, the others may pass the host's error
// on. A fault that fires once must not change the result of any later call that does not depend
// on the failed one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "drawing_check.h"
#include "picture_files.h"
#include "reliability_support.h"
#include "platform/fault.h"

namespace {

using reliability::FaultsPaused;

const char kFrozen[] = "\xB6\xB3\xBD\xE1";    /* 冻结 */
const char kBack[] = "\xB1\xB3\xC3\xE6";      /* 背面 */
const char kBlockName[] = "\xBF\xE9\x41";     /* 块A */

// --- One run of the session ------------------------------------------------------------------

// The session's world: two databases with displays, a folder with a picture, a drawing file that
// saving replaces and a file that reading repairs, the caller's own drawing state and database
// stack. Made with faults paused, before a fault is armed.
struct World {
    std::string dir;
    std::unique_ptr<CQdDataManager> a, b;
    CShow showA, showB;
    std::string oldBytes;     // what "old.3xqdg" holds before the session saves over it
    std::string imagesBytes;  // what the repair candidate holds
    std::map<std::string, std::int32_t> id;
    std::int32_t first = 0;   // the first ID of this run
    std::size_t baseLive = 0;
    std::unique_ptr<RadEvadData> own;
    CList<CQdDataManager*, CQdDataManager*> pool;
    CList<CQdDataManager*, CQdDataManager*> stack;
    void* cur = nullptr;
    tagAttrSet attr;

    explicit World(const std::string& folder, const std::string& old, const std::string& images)
        : dir(folder), oldBytes(old), imagesBytes(images)
    {
        FaultsPaused paused;
        COruSysVar::RestoreInst();
        COruSysVar::GetInst()->SetLnStlCfg(2, 3, 1);
        COruSysVar::GetInst()->SetLnStlCfg(6, 4, 0);
        for (const std::string& name : reliability::ListFolder(dir))
            if (name != "pic.png")
                std::remove((dir + "/" + name).c_str());
        reliability::WriteBytes(dir + "/old.3xqdg", oldBytes);
        reliability::WriteBytes(dir + "/images.txt", imagesBytes);
        first = reliability::LastIssued() + 1;
        baseLive = QdLiveObjectCount();
        a = std::make_unique<CQdDataManager>();
        b = std::make_unique<CQdDataManager>();
        showA.Attach(a.get());
        showB.Attach(b.get());
        CWordStyle style;
        style.SetName("WS_HAC");
        style.SetHeight(3);
        a->SetCurWSID(a->AddWordStyle(&style));
        own = std::make_unique<RadEvadData>();
        attr.Init(1, 2, kBack);
        // The caller works inside a modification batch of its own on each database: no call of
        // the session may close it.
        a->StartModify(1);
        b->StartModify(1);
        AttachDrawManager(a.get());
    }

    ~World() { Destroy(); }

    void Destroy()
    {
        FaultsPaused paused;
        DetachDrawManager();
        EndDraw();
        ClearAllOrdPt();
        own.reset();
        while (!pool.IsEmpty())
            delete pool.RemoveHead();
        stack.RemoveAll();
        a.reset();
        b.reset();
    }

    // The first entity of db in the walk's order (for SeekObject and the caller's registry).
    static QdObject* FirstEntity(CQdDataManager& db)
    {
        QdObject* found = nullptr;
        db.ForEachEntity([&found](QdObject* o) {
            if (!found)
                found = o;
        });
        return found;
    }
};

// --- The script --------------------------------------------------------------------------------

// What the contract of a call says about a fault that fired inside it.
struct Contract {
    // The call may pass the host's error on (it has no catch-all of its own).
    bool mayThrow = false;
    // A fault raised as an error inside the call (and caught there) makes it report failure.
    bool errorMeansFailure = true;
    // Fault points whose plain failure (Fail) makes the call report failure.
    std::set<std::string> failOps;
};

// What a step found out about the state right after its call (faults paused); empty when fine.
using EffectCheck = std::function<std::string(World&, long long result, bool threw, const std::string& firedOp)>;

struct Step {
    std::string name;
    std::function<long long(World&)> call;
    Contract contract;
    bool isId = false;          // the result is an ID of this run (compared relative to its first)
    long long failure = 0;      // the result that reports failure
    std::vector<std::string> deps;  // steps whose outcome this one's result depends on
    std::function<void(World&)> before;  // state taken before the call (faults paused)
    EffectCheck effect;
};

// Counts of a database before a call, for the creation steps' all-or-nothing check.
struct Counts {
    std::size_t entities = 0;
    std::size_t live = 0;
};
Counts g_before;

void TakeCounts(World& w)
{
    g_before.entities = w.a->GetEntityCount() + w.b->GetEntityCount();
    g_before.live = QdLiveObjectCount();
}

// A creation is all or nothing: with an ID the database has one entity more, without one it has
// none more (except when the database could not give the stored copy back: that copy stays, as
// the registry's contract says) and no entity lives outside the databases. In a capture of mode 0
// the entity belongs to the capture.
EffectCheck CreationEffect(bool captured0 = false)
{
    return [captured0](World& w, long long result, bool threw, const std::string& firedOp) -> std::string {
        const std::size_t now = w.a->GetEntityCount() + w.b->GetEntityCount();
        const std::size_t live = QdLiveObjectCount();
        if (captured0) {
            if (result != 0)
                return "a creation captured in mode 0 gave an ID";
            if (now != g_before.entities)
                return "a creation captured in mode 0 changed the database";
            if (live > g_before.live + 1)
                return "a captured creation left more than one entity alive";
            return std::string();
        }
        if (result > 0) {
            if (now != g_before.entities + 1)
                return "a creation with an ID did not add exactly one entity";
            if (live != g_before.live + 1)
                return "a creation with an ID left another entity alive";
            return std::string();
        }
        const std::size_t kept = firedOp == "CQdDataManager::GetObjectA" ? 1 : 0;
        if (now != g_before.entities + kept && now != g_before.entities)
            return "a failed creation changed the database";
        if (live != g_before.live + (now - g_before.entities))
            return "a failed creation left an entity alive outside the databases";
        return std::string();
    };
}

// Snapshot of a database before a read (faults paused).
std::string g_snapshot;

std::vector<Step> MakeScript()
{
    std::vector<Step> s;
    // Contracts by family.
    Contract creator;  // guards everything after construction
    creator.failOps = {"CQdDataManager::AddToDatabase", "CQdDataManager::GetObjectA",
                       "CQdImage::LoadImageByFile"};
    Contract frozenCreator = creator;
    frozenCreator.failOps.insert("CQdDataManager::GetLayer");
    Contract guarded;  // catches host errors and reports failure; plain failures per step
    Contract open;     // no catch-all: host errors pass to the caller
    open.mayThrow = true;
    open.errorMeansFailure = false;
    Contract quiet;    // never fails and raises nothing
    quiet.errorMeansFailure = false;

    auto add = [&s](Step st) { s.push_back(std::move(st)); };
    auto create = [&](const std::string& name, std::function<std::int32_t(World&)> fn,
                      const Contract* c = nullptr, std::vector<std::string> deps = {}, bool captured0 = false) {
        Step st;
        st.name = name;
        st.call = [fn, name](World& w) {
            const std::int32_t id = fn(w);
            w.id[name] = id;
            return static_cast<long long>(id);
        };
        st.contract = c ? *c : creator;
        st.isId = true;
        st.deps = std::move(deps);
        st.before = TakeCounts;
        st.effect = CreationEffect(captured0);
        add(std::move(st));
    };
    auto plain = [&](const std::string& name, std::function<long long(World&)> fn, const Contract& c,
                     std::vector<std::string> deps = {}, long long failure = 0) {
        Step st;
        st.name = name;
        st.call = std::move(fn);
        st.contract = c;
        st.deps = std::move(deps);
        st.failure = failure;
        add(std::move(st));
    };
    auto idOf = [](World& w, const char* name) { return w.id.count(name) ? w.id[name] : 0; };

    // Layers and named points.
    plain("InitLayer", [](World&) { return InitLayer(); }, open);
    {
        Contract c = open;
        c.failOps = {"CQdDataManager::AddLayer"};
        plain("CreateFrozenLayer", [](World&) { return CreateFrozenLayer(kFrozen) != 0; }, c);
    }
    plain("AddOrdPt", [](World&) { AddOrdPt(10, 10, "P1"); return 1LL; }, quiet);
    plain("AddOrdPtFrom", [](World&) { return AddOrdPt(5, 5, "P2", "P1"); }, quiet);
    plain("ChangeOrdPt", [](World&) { return ChangeOrdPt(12, 12, "P1"); }, quiet);
    plain("GetOrdPt", [](World&) {
        double x = 0, y = 0;
        return GetOrdPt(x, y, "P2") == 1 && x == 15 && y == 15 ? 1LL : 0LL;
    }, quiet);
    plain("StartDraw", [](World& w) { StartDraw(100, 100, &w.attr); return 1LL; }, quiet);

    // Every creating function.
    create("line", [](World&) { return DrawLine(0, 0, 10, 5, 1, 2, false); });
    create("frozenLine", [](World&) { return DrawFrozenLine(1, 1, 2, 2, -1, -1, kFrozen); }, &frozenCreator,
           {"CreateFrozenLayer"});
    for (int i = 1; i <= 4; ++i)
        create("point" + std::to_string(i), [i](World&) { return DrawPointE(i, 2 * i, i, 0.5 * i, -1, -1, false); });
    create("temp", [](World&) { return DrawTempPt(3, 3, 5, 1, false); });
    create("circle", [](World&) { return DrawCircle(0, 0, 7, 30, 120, -1, 3, false); });
    create("text", [](World&) { return DrawTextA(0, 20, "\xCE\xC4\xD7\xD6|R" /* 文字|R */, 3.5, 15, 6); });
    {
        Contract c;
        c.errorMeansFailure = true;
        plain("SetWStyleSize", [](World&) { return SetWStyleSize(4, 0.8) ? 1LL : 0LL; }, c);
    }
    create("leader", [](World&) {
        return DrawLeader(0, 0, 20, 20, 0, 1, 0, 0, 0, 2, 0, "", 0, 0, "\xD2\xFD\xCF\xDF" /* 引线 */, false);
    });
    create("image", [](World& w) { return DrawImage(-5, -5, (w.dir + "/pic.png").c_str()); });
    create("hlElec", [](World&) { return HLElecObj(0, 0, 10, 0, 10, 10, 0, 10, 1, 1, 2, 2); });

    // Blocks: a capture of mode 0 into a definition placed at a point, one of mode 1 placed at a
    // named point, and references to both.
    plain("StartDrawBlock0", [](World&) { return StartDrawBlock(0); }, quiet);
    create("captured0Line", [](World&) { return DrawLine(0, 0, 1, 1, -1, -1, false); }, nullptr, {}, true);
    create("captured0Circle", [](World&) { return DrawCircle(0, 0, 1, 0, 360, -1, -1, false); }, nullptr, {}, true);
    {
        Contract c;
        c.failOps = {"CQdDataManager::AddBlockDef", "CQdDataManager::GetBlockDef", "QdBlockDef::AddObject"};
        plain("EndDrawBlockAt", [](World&) { return EndDrawBlock(0.0, 0.0, "B0"); }, c);
    }
    plain("StartDrawBlock1", [](World&) { return StartDrawBlock(1); }, quiet);
    create("capturedText", [](World&) { return DrawTextA(1, 1, "in block", 2, 0, -1); });
    create("capturedLine", [](World&) { return DrawLine(2, 2, 3, 3, -1, -1, false); });
    {
        Contract c;
        c.failOps = {"CQdDataManager::AddBlockDef", "QdBlockDef::AddObject"};
        plain("EndDrawBlockNamed", [](World&) { return EndDrawBlock("P1", kBlockName); }, c, {"AddOrdPt"});
    }
    {
        Contract c;
        c.failOps = {"CQdDataManager::AddToDatabase"};
        Step st;
        st.name = "InsertBlockRefAt";
        st.call = [](World& w) {
            std::int32_t id = 5;
            const int r = InsertBlockRef(1, 1, "B0", id);
            w.id["ref0"] = id;
            // A refusal must give ID 0; an insertion without an ID counts as another outcome.
            return r == 0 && id != 0 ? -99LL : static_cast<long long>(r) + (id > 0 ? 10 : 0);
        };
        st.contract = c;
        st.deps = {"EndDrawBlockAt"};
        st.before = TakeCounts;
        st.effect = [](World& w, long long r, bool threw, const std::string& op) -> std::string {
            if (r == 1 && w.id["ref0"] == 0 && op != "CQdDataManager::GetObjectA")
                return "a reference went in without an ID";
            return std::string();
        };
        add(st);
        st.name = "InsertBlockRefNamed";
        st.call = [](World& w) {
            std::int32_t id = 5;
            const int r = InsertBlockRef("P2", kBlockName, id);
            w.id["ref1"] = id;
            // A refusal must give ID 0; an insertion without an ID counts as another outcome.
            return r == 0 && id != 0 ? -99LL : static_cast<long long>(r) + (id > 0 ? 10 : 0);
        };
        st.deps = {"EndDrawBlockNamed", "AddOrdPtFrom"};
        st.effect = nullptr;
        add(st);
    }
    plain("GetBasePtsID", [](World& w) {
        int out[4] = {-7, -7, -7, -7};
        GetBasePtsID(out[0], out[1], out[2], out[3]);
        // The outputs written are the first ones, each a new ID; the count of them is the result.
        long long written = 0;
        for (int i = 0; i < 4; ++i) {
            if (out[i] == -7)
                break;
            if (out[i] <= 0)
                return -1LL;
            ++written;
        }
        for (int i = static_cast<int>(written); i < 4; ++i)
            if (out[i] != -7)
                return -2LL;
        return written;
    }, quiet, {"point1", "point2", "point3", "point4", "temp", "hlElec"});

    // Transforms, properties, highlighting and queries of the entities made above.
    plain("MoveTo", [=](World& w) { return MoveTo(5.0, 5.0, idOf(w, "line")); }, open, {"line"});
    plain("MoveToNamed", [=](World& w) { return MoveTo("P1", idOf(w, "circle")); }, open, {"circle", "ChangeOrdPt"});
    plain("MoveToUndefined", [=](World& w) { return MoveTo("nowhere", idOf(w, "circle")); }, open);
    plain("Rotate", [=](World& w) { return Rotate(30, 0.0, 0.0, idOf(w, "text")); }, open, {"text"});
    plain("RotateNamed", [=](World& w) { return Rotate(45, "P2", idOf(w, "leader")); }, open, {"leader"});
    plain("Mirror", [=](World& w) { return Mirror(0, 1.0, 1.0, idOf(w, "line")); }, open, {"line"});
    plain("MirrorNamed", [=](World& w) { return Mirror(90, "P1", idOf(w, "point1")); }, open, {"point1"});
    plain("Zoom", [=](World& w) { return Zoom(2, 0.0, 0.0, idOf(w, "circle")); }, open, {"circle"});
    plain("ZoomNamed", [=](World& w) { return Zoom(0.5, "P2", idOf(w, "image")); }, open, {"image"});
    plain("Scale", [=](World& w) { return Scale(2, 3, 0.0, 0.0, idOf(w, "ref0")); }, open, {"InsertBlockRefAt"});
    plain("ScaleNamed", [=](World& w) { return Scale(1, 2, "P1", idOf(w, "ref1")); }, open, {"InsertBlockRefNamed"});
    plain("ScaleNotARef", [=](World& w) { return Scale(1, 2, 0.0, 0.0, idOf(w, "line")); }, open);
    plain("ChangeWidth", [=](World& w) { return ChangeWidth(idOf(w, "line"), 3); }, open, {"line"});
    plain("SetVisual", [=](World& w) { return SetVisual(idOf(w, "temp"), 0); }, open, {"temp"});
    plain("ChangeColor", [=](World& w) { return ChangeColor(idOf(w, "circle"), 0x01FF0000u); }, open, {"circle"});
    plain("SetColor", [=](World& w) { return SetColor(idOf(w, "text"), 5); }, open, {"text"});
    plain("HighLightOn", [=](World& w) { return HighLight(idOf(w, "leader"), 0xFFu, true); }, quiet, {"leader"});
    plain("HighLightOff", [=](World& w) { return HighLight(idOf(w, "leader"), 0, false); }, quiet, {"leader"});
    plain("FetchPointE", [=](World& w) {
        double x = -1, y = -1;
        return FetchPointE(idOf(w, "point2"), x, y) == 1 ? static_cast<long long>(x * 100 + y) : 0LL;
    }, quiet, {"point2"});
    {
        Step st;
        st.name = "SeekObject";
        st.call = [](World& w) {
            QdObject* e = nullptr;
            {
                FaultsPaused paused;
                e = World::FirstEntity(*w.a);
            }
            return static_cast<long long>(SeekObject(e));
        };
        st.contract = quiet;
        st.isId = true;
        st.failure = -1;
        st.deps = {"line"};
        add(st);
    }
    plain("GetObjRect", [=](World& w) {
        double a = 0, b = 0, c = 0, d = 0;
        return GetObjRect(a, b, c, d, idOf(w, "circle")) == 1 ? static_cast<long long>(b - a + d - c) : 0LL;
    }, quiet, {"circle", "MoveToNamed", "Zoom"});
    plain("ChangeToBackLayer", [](World&) { return ChangeToBackLayer(); }, open);
    plain("ChangeToFrontLayer", [](World&) { return ChangeToFrontLayer(); }, open);

    // The caller's own drawing state.
    plain("OwnOnDrawObj", [](World& w) {
        QdLine* line = new QdLine;
        line->m_ptEnd = QdPoint(4, 4);
        return static_cast<long long>(w.own->OnDrawObj(line, w.a.get()));
    }, creator);
    plain("OwnLookups", [](World& w) {
        QdObject* e = nullptr;
        {
            FaultsPaused paused;
            e = World::FirstEntity(*w.a);
        }
        const std::int32_t id = w.own->BuildObjIDMap(e);
        long long r = id > 0 && w.own->GetObjByID(id) == e && w.own->GetIDByObj(e) == id ? 1 : 0;
        r += 10 * w.own->OnDelObj(id);
        r += 100 * w.own->MatchLnStl(3);
        CString text("\xCE\xC4|L");
        r += 1000 * w.own->ParseNameAndRAlign(text);
        return r;
    }, quiet, {"line"});
    plain("OwnMatchLayerID", [](World& w) { return static_cast<long long>(w.own->MatchLayerID(w.a.get())); }, open);
    {
        // A push of the current database, reusing a pooled manager or not.
        auto push = [](bool reuse) {
            return [reuse](World& w) {
                void* cur = w.cur;
                w.own->PushDBMgrIntoStack(&w.pool, &w.stack, cur, reuse);
                w.cur = cur;
                return cur ? 1LL : 0LL;
            };
        };
        Step st;
        st.name = "PushDBMgr";
        st.call = push(false);
        st.contract = guarded;
        st.contract.failOps = {"CQdDataManager::CQdDataManager"};
        st.effect = [](World& w, long long r, bool, const std::string&) -> std::string {
            if (!r && (w.stack.GetCount() != 0 || w.pool.GetCount() != 0 ||
                       CQdDataManager::GetActiveDataManager() != nullptr))
                return "a failed push left something pushed or an active database";
            return std::string();
        };
        add(st);
        st.name = "PushDBMgrReuse";
        st.call = push(true);
        st.effect = nullptr;
        add(st);
        plain("PopDBMgr", [](World& w) {
            void* cur = w.cur;
            w.own->PopDBMgrOutFromStack(&w.pool, &w.stack, cur);
            w.cur = cur;
            return static_cast<long long>(w.stack.GetCount());
        }, quiet, {"PushDBMgr", "PushDBMgrReuse"});
    }
    plain("OwnInitialize", [](World& w) { w.own->Initialize(); return static_cast<long long>(w.own->m_nObjCount); }, quiet);

    // Copying, and work on the second database while the entities of the first stay valid.
    {
        Contract c;  // a host error stops the copy with 0; plain refusals are not reported
        plain("CopyObjects", [](World& w) { return CopyObjects(w.a.get(), w.b.get(), 1); }, c);
        // The second copy finds the first one's points in the destination and moves them.
        plain("CopyObjectsAgain", [](World& w) { return CopyObjects(w.a.get(), w.b.get(), 0); }, c);
        plain("CopyObjectsNull", [](World& w) { return CopyObjects(nullptr, w.b.get(), 1); }, quiet);
    }
    plain("AttachB", [](World& w) { AttachDrawManager(w.b.get()); return 1LL; }, quiet);
    create("lineB", [](World&) { return DrawLine(0, 0, -1, -1, -1, -1, false); });
    {
        Contract c = open;
        c.failOps = {"CQdDataManager::DeleteObject"};
        Step st;
        st.name = "DeleteAcross";
        st.call = [=](World& w) { return static_cast<long long>(DeleteObject(idOf(w, "line"))); };
        st.contract = c;
        st.deps = {"line"};
        st.effect = [=](World& w, long long, bool, const std::string&) -> std::string {
            FaultsPaused paused;
            // Whatever the database answered, the ID is gone (the entry goes first).
            double a = 0, b = 0, c = 0, d = 0;
            if (idOf(w, "line") > 0 && GetObjRect(a, b, c, d, idOf(w, "line")) != 0)
                return "a deleted ID still answers";
            return std::string();
        };
        add(st);
    }
    plain("AttachA", [](World& w) { AttachDrawManager(w.a.get()); return 1LL; }, quiet);

    // Saving: over an existing file, and a new one.
    {
        Contract c;
        c.mayThrow = true;  // an error raised by WriteFile's own entry is the host's, passed on
        c.failOps = {"CQdDataManager::WriteFile", "CStdioFile::Open", "QdFile::Temp", "QdFile::Sync",
                     "QdFile::Rename", "QdFile::SyncDir"};
        Step st;
        st.name = "SaveOver";
        st.call = [](World& w) { return static_cast<long long>(SaveFile((w.dir + "/").c_str(), "old")); };
        st.contract = c;
        st.effect = [](World& w, long long r, bool threw, const std::string&) -> std::string {
            FaultsPaused paused;
            std::string now;
            if (!reliability::ReadBytes(w.dir + "/old.3xqdg", now))
                return "saving over a drawing lost it";
            if (r != 1 && now != w.oldBytes)
                return "a failed save changed the old file";
            if (r == 1 && now.compare(0, 4, "6.94") != 0)
                return "a save wrote something that is not a drawing";
            return std::string();
        };
        add(st);
        st.name = "SaveNew";
        st.call = [](World& w) { return static_cast<long long>(SaveFile((w.dir + "/").c_str(), "new")); };
        st.effect = [](World& w, long long r, bool threw, const std::string&) -> std::string {
            FaultsPaused paused;
            std::string now;
            const bool exists = reliability::ReadBytes(w.dir + "/new.3xqdg", now);
            if (r != 1 && exists)
                return "a failed save left a new file";
            if (r == 1 && (!exists || now.compare(0, 4, "6.94") != 0))
                return "a save reported success without its file";
            return std::string();
        };
        add(st);
    }
    {
        Contract c = open;
        c.failOps = {"CQdDataManager::DeleteObject"};
        plain("DeleteObject", [=](World& w) { return DeleteObject(idOf(w, "temp")); }, c, {"temp"});
    }
    {
        Contract c = open;
        c.failOps = {"CQdDataManager::GetLayer", "CQdDataManager::DeleteLayer"};
        plain("DeleteFrozenLayer", [](World&) { return DeleteFrozenLayer(kFrozen); }, c, {"CreateFrozenLayer"});
    }
    plain("Records", [](World&) {
        tagAttrSet a1(3, 4, "L");
        tagAttrSet a2(a1);
        a2.Init();
        a2.Init(a1);
        tagOrdPt p1(1, 2, "N");
        tagOrdPt p2(p1);
        p2.Init(3, 4, nullptr);
        tagLegendData l1;
        tagLegendData l2(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
        l1.Init(l2);
        CImageObject img;
        img.SetQuality(3);
        img.SetDib(&img);
        img.SetLogPal(nullptr);
        RedIdazIdeveda r1;
        RedIdazIdeveda r2(r1);
        r2 = r1;
        const QdPoint t = CalcTransPt(QdPoint(1, 1), QdPoint(), 2, 2, QdPoint(0, 0), QdPoint(4, 0),
                                      QdPoint(4, 4), QdPoint(0, 4));
        return static_cast<long long>(t.x * 10 + t.y) + (g_szRadEvadDefLayer[0] ? 1000 : 0) +
               a2.nView + static_cast<long long>(l1.dScaleNum);
    }, quiet);

    // Reading: the repair of a file that begins with its images section (into the second
    // database), then the drawing saved above (into the first, after emptying it).
    Contract reading;
    reading.mayThrow = true;  // an error raised by LoadFile's own entry is the host's
    reading.errorMeansFailure = false;  // an error inside the repair only skips the repair
    reading.failOps = {"CQdDataManager::LoadFile", "CQdDataManager::CQdDataManager"};
    {
        Step st;
        st.name = "AttachBForRead";
        st.call = [](World& w) { AttachDrawManager(w.b.get()); return 1LL; };
        st.contract = quiet;
        add(st);
        st.name = "ReadRepaired";
        st.call = [](World& w) { return static_cast<long long>(ReadFile((w.dir + "/").c_str(), "images.txt")); };
        st.contract = reading;
        st.before = [](World& w) { g_snapshot = reliability::Snapshot(*w.b, w.dir + "/snap.3xqdg"); };
        st.effect = [](World& w, long long r, bool threw, const std::string&) -> std::string {
            FaultsPaused paused;
            if (r == 0 && reliability::Snapshot(*w.b, w.dir + "/snap.3xqdg") != g_snapshot)
                return "a failed read changed the database";
            std::string now;
            if (!reliability::ReadBytes(w.dir + "/images.txt", now))
                return "the repaired file is gone";
            if (now != w.imagesBytes && now.compare(0, 4, "6.94") != 0)
                return "the repair left a file that is neither the old one nor repaired";
            if (now != w.imagesBytes && now.size() <= w.imagesBytes.size())
                return "the repair lost content";
            return std::string();
        };
        add(st);
        st.name = "AttachAAgain";
        st.call = [](World& w) { AttachDrawManager(w.a.get()); return 1LL; };
        st.contract = quiet;
        st.before = nullptr;
        st.effect = nullptr;
        add(st);
    }
    plain("DelObjects", [](World&) { return DelObjects(); }, open);
    {
        Step st;
        st.name = "ReadSaved";
        st.call = [](World& w) { return static_cast<long long>(ReadFile((w.dir + "/").c_str(), "new.3xqdg")); };
        st.contract = reading;
        st.deps = {"SaveNew"};
        st.before = [](World& w) { g_snapshot = reliability::Snapshot(*w.a, w.dir + "/snap.3xqdg"); };
        st.effect = [](World& w, long long r, bool threw, const std::string&) -> std::string {
            FaultsPaused paused;
            if (r == 0 && reliability::Snapshot(*w.a, w.dir + "/snap.3xqdg") != g_snapshot)
                return "a failed read changed the database";
            return std::string();
        };
        add(st);
    }
    create("afterRead", [](World&) { return DrawCircle(1, 1, 1, 0, 360, -1, -1, false); });
    plain("DelOrdPt", [](World&) { return DelOrdPt("P2"); }, quiet);
    plain("ClearAllOrdPt", [](World&) { ClearAllOrdPt(); return 1LL; }, quiet);
    plain("EndDraw", [](World&) { EndDraw(); return 1LL; }, quiet);
    plain("Detach", [](World&) { DetachDrawManager(); return 1LL; }, quiet);
    plain("DeleteWithoutDb", [=](World& w) { return DeleteObject(idOf(w, "circle")); }, quiet);
    plain("SaveWithoutDb", [](World& w) { return SaveFile((w.dir + "/").c_str(), "none"); }, quiet);
    return s;
}

const std::vector<Step>& Script()
{
    static const std::vector<Step> script = MakeScript();
    return script;
}

// --- Running it ----------------------------------------------------------------------------------

struct Outcome {
    long long result = 0;
    bool threw = false;
    bool fired = false;   // the armed fault fired during this step
    std::string problem;  // a broken contract or effect
};

struct Fault {
    std::string op;
    int nth = 0;
    QdFaultKind kind = QdFaultKind::Fail;
    bool sticky = false;

    std::string Describe() const
    {
        return op + " call " + std::to_string(nth) + (kind == QdFaultKind::Fail ? " fails" : " throws") +
               (sticky ? " from then on" : " once");
    }
};

struct RunResult {
    std::vector<Outcome> steps;
    std::vector<std::map<std::string, int>> callsAfter;  // counting pass: calls of every op after each step
    int fired = 0;
    std::string problems;  // of the run as a whole
};

class Sweep {
public:
    Sweep()
    {
        m_dir = reliability::FreshFolder();
        {
            FaultsPaused paused;
            pictures::WritePng(m_dir + "/pic.png", 4, 3);
            // A drawing to be saved over, and a file that begins with its images section.
            CQdDataManager db;
            QdLine line;
            line.m_ptEnd = QdPoint(9, 9);
            db.AddToDatabase(&line, 1);
            CQdImage image;
            image.m_strFileName = "pic.png";
            image.m_rcPlace = QdRect(0, 0, 4, 3);
            db.AddToDatabase(&image, 1);
            m_old = reliability::Snapshot(db, m_dir + "/make.3xqdg");
            const std::size_t begin = m_old.find("BEGIN:IMAGES");
            const std::size_t end = m_old.find("END:IMAGES");
            m_images = m_old.substr(begin, m_old.find('\n', end) + 1 - begin);
        }
        m_ops = reliability::FaultPoints();
        g_DebugMode = 1;
        QdSetTraceSink([](void*, const char*) {}, nullptr);
    }
    ~Sweep()
    {
        QdSetTraceSink(nullptr, nullptr);
        g_DebugMode = 0;
    }

    const std::vector<std::string>& Ops() const { return m_ops; }

    // Runs the session once, armed with fault (or only counting when fault is null).
    RunResult Run(const Fault* fault, const RunResult* baseline)
    {
        RunResult rr;
        const std::vector<Step>& script = Script();
        World w(m_dir, m_old, m_images);
        if (fault)
            QdFaultArm(fault->op.c_str(), fault->nth, fault->kind, fault->sticky);
        else
            QdFaultStartCounting();
        bool deviated = false;
        std::set<std::string> tainted;  // steps whose result differs from the baseline
        for (std::size_t i = 0; i < script.size(); ++i) {
            const Step& st = script[i];
            Outcome out;
            if (st.before) {
                FaultsPaused paused;
                st.before(w);
            }
            const int firedBefore = QdFaultFired();
            try {
                out.result = st.call(w);
            } catch (const QdHostError&) {
                out.threw = true;
            } catch (const std::exception& e) {
                out.threw = true;
                out.problem += std::string("raised ") + e.what() + "; ";
            } catch (...) {
                out.threw = true;
                out.problem += "raised an unknown exception; ";
            }
            out.fired = QdFaultFired() > firedBefore;
            if (st.isId && out.result > 0)
                out.result -= w.first - 1;  // relative to the run
            const std::string firedOp = out.fired && fault ? fault->op : std::string();
            if (st.effect) {
                FaultsPaused paused;
                out.problem += st.effect(w, out.result, out.threw, firedOp);
            }
            if (fault && out.fired)
                out.problem += CheckContract(st, *fault, out);
            if (fault && baseline) {
                const Outcome& base = baseline->steps[i];
                bool depsOk = true;
                for (const std::string& d : st.deps)
                    depsOk = depsOk && !tainted.count(d);
                const bool same = out.threw == base.threw && SameResult(st, out.result, base.result);
                if (!same)
                    tainted.insert(st.name);
                // Before the fault fires, and after a fault that fired once, a call that depends
                // on nothing that went differently must answer as in the run without faults.
                const bool comparable = !out.fired && depsOk && (!deviated || !fault->sticky);
                if (comparable && !same && !deviated)
                    out.problem += "answered differently before the fault fired; ";
                else if (comparable && !same && (out.threw || !SameSuccess(st, out.result, base.result)))
                    out.problem += "failed after the fault although it does not depend on the failed call; ";
                if (out.fired)
                    deviated = true;
            }
            if (!fault) {
                std::map<std::string, int> calls;
                for (const std::string& op : m_ops)
                    calls[op] = QdFaultCalls(op.c_str());
                rr.callsAfter.push_back(std::move(calls));
            }
            rr.steps.push_back(std::move(out));
        }
        rr.fired = QdFaultFired();
        QdFaultReset();
        rr.problems = FinalChecks(w, fault);
        return rr;
    }

private:
    static bool SameResult(const Step& st, long long a, long long b) { return a == b; }
    static bool SameSuccess(const Step& st, long long a, long long b)
    {
        return (a == st.failure) == (b == st.failure);
    }

    static std::string CheckContract(const Step& st, const Fault& f, const Outcome& out)
    {
        if (out.threw)
            return st.contract.mayThrow ? std::string() : "passed a host error on although it guards its work; ";
        const bool raised = f.kind == QdFaultKind::Throw || reliability::AlwaysThrows(f.op);
        const bool mustFail = (raised && st.contract.errorMeansFailure) || st.contract.failOps.count(f.op);
        if (mustFail && out.result != st.failure)
            return "reported success although the host failed; ";
        return std::string();
    }

    // The state after a run, with no fault armed.
    std::string FinalChecks(World& w, const Fault* fault)
    {
        std::string p;
        p += reliability::CheckDatabase(*w.a);
        p += reliability::CheckDatabase(*w.b);
        const std::int32_t last = reliability::LastIssued() - 1;
        const auto reg = reliability::ResolveRegistry({w.a.get(), w.b.get()}, nullptr, w.first, last, p);
        // The registry and the databases agree on how many entities of each kind have IDs.
        std::map<std::string, int> withId;
        for (CQdDataManager* db : {w.a.get(), w.b.get()})
            db->ForEachEntity([&withId](QdObject* o) {
                if (SeekObject(o) != -1)
                    ++withId[reliability::ClassName(o)];
            });
        if (withId != reliability::RegisteredPerClass(reg))
            p += "the registry and the databases disagree on the entities with IDs; ";
        // The caller's own batch is the only one open: none left open, the caller's not closed
        // (unless closing was what the host refused).
        if (!fault || fault->op != "CQdDataManager::EndModify") {
            if (w.a->GetModifyLevel() > 1 || w.b->GetModifyLevel() > 1)
                p += "a modification batch was left open; ";
            if (w.a->GetModifyLevel() < 1 || w.b->GetModifyLevel() < 1)
                p += "the caller's own modification batch was closed; ";
        }
        // Frozen layers stay frozen (unless freezing is what the host refused: then no caller can
        // freeze the layer again).
        if (!fault || fault->op != "QdLayer::Frozen")
            for (CQdDataManager* db : {w.a.get(), w.b.get()}) {
                QdLayer* frozen = db->GetLayer(kFrozen);
                if (frozen && !frozen->IsFrozen())
                    p += "a frozen layer was left thawed; ";
            }
        // No temporary file stays in the folder.
        for (const std::string& name : reliability::ListFolder(w.dir))
            if (name != "pic.png" && name != "old.3xqdg" && name != "new.3xqdg" && name != "images.txt")
                p += "a stray file " + name + "; ";
        // The drawing state works as new: no capture left open, no origin, no named point.
        {
            CQdDataManager probe;
            CShow show;
            show.Attach(&probe);
            AttachDrawManager(&probe);
            const std::int32_t id = DrawLine(0, 0, 1, 1, -1, -1, false);
            if (id <= 0 || probe.GetEntityCount() != 1)
                p += "the library does not draw as new after the run (a capture left open?); ";
            double minY = 0, maxY = 0, minX = 0, maxX = 0;
            if (GetObjRect(minY, maxY, minX, maxX, id) != 1 || minX != 0 || maxX != 1)
                p += "a line drawn after the run is not where it was drawn (an origin left set?); ";
            if (DeleteObject(id) != 1 || probe.GetEntityCount() != 0)
                p += "a line drawn after the run cannot be deleted; ";
            double x = 0, y = 0;
            if (GetOrdPt(x, y, "P1"))
                p += "a named point survived ClearAllOrdPt; ";
            DetachDrawManager();
        }
        // Nothing leaks: every entity alive belongs to a database or a block definition.
        std::size_t inDrawing = 0;
        for (CQdDataManager* db : {w.a.get(), w.b.get()}) {
            inDrawing += db->GetEntityCount();
            for (int k = 0; k < db->GetBlockDefCount(); ++k)
                inDrawing += static_cast<std::size_t>(db->GetBlockDefAt(k)->GetObjectCount());
        }
        for (POSITION pos = w.pool.GetHeadPosition(); pos;) {
            CQdDataManager* m = w.pool.GetNext(pos);
            inDrawing += m ? m->GetEntityCount() : 0;
        }
        if (QdLiveObjectCount() != w.baseLive + inDrawing)
            p += "entities are alive outside the drawing; ";
        const std::size_t baseLive = w.baseLive;
        w.Destroy();
        if (QdLiveObjectCount() != baseLive)
            p += "entities outlived their databases; ";
        return p;
    }

    std::string m_dir;
    std::string m_old;
    std::string m_images;
    std::vector<std::string> m_ops;
};

// The first step in which call nth of op happens, from the counting pass.
std::string StepOfCall(const RunResult& counting, const std::string& op, int nth)
{
    const std::vector<Step>& script = Script();
    for (std::size_t i = 0; i < counting.callsAfter.size(); ++i)
        if (counting.callsAfter[i].at(op) >= nth)
            return script[i].name;
    return "(after the script)";
}

std::string Report(const RunResult& rr)
{
    std::string r = rr.problems;
    const std::vector<Step>& script = Script();
    for (std::size_t i = 0; i < rr.steps.size(); ++i)
        if (!rr.steps[i].problem.empty())
            r += script[i].name + ": " + rr.steps[i].problem;
    return r;
}

// --- The tests -----------------------------------------------------------------------------------

// The fault points the session cannot reach: the library's registration at load time (which the
// library's entry tests cover), and a host setter that no export calls (references turn through
// their own transform).
const std::set<std::string> kUnreachable = {"AfxInitExtensionModule", "QdBlockRef::SetRotation"};

TEST(FaultSweep, TheListNamesEachPointOnceAndRefusesOtherNames)
{
    std::set<std::string> names;
    for (int i = 0; i < kQdFaultPointCount; ++i) {
        const QdFaultPoint point = static_cast<QdFaultPoint>(i);
        const std::string name = QdFaultName(point);
        EXPECT_TRUE(names.insert(name).second) << name << " is on the list twice";
        QdFaultPoint back = static_cast<QdFaultPoint>(0);
        ASSERT_TRUE(QdFaultPointNamed(name.c_str(), back)) << name;
        EXPECT_EQ(static_cast<int>(back), i) << name;
    }
    EXPECT_EQ(reliability::FaultPoints().size(), names.size());
    // A point armed by its name is the point of the code.
    CQdDataManager db;
    QdLine line;
    QdFaultArm("CQdDataManager::AddToDatabase", 1);
    EXPECT_EQ(db.AddToDatabase(&line, 1), 0u);
    EXPECT_EQ(QdFaultCalls(QdFaultPoint::CQdDataManager_AddToDatabase), 1);
    EXPECT_EQ(QdFaultFired(), 1);
    QdFaultReset();
    // A name that is not on the list (a misspelling) is refused, not armed or counted.
    EXPECT_THROW(QdFaultArm("CQdDataManager::AddToDatabse", 1), std::invalid_argument);
    EXPECT_THROW(QdFaultCalls("QdObject::SetColour"), std::invalid_argument);
    EXPECT_THROW(QdFaultArm(nullptr, 1), std::invalid_argument);
    QdFaultPoint none;
    EXPECT_FALSE(QdFaultPointNamed("", none));
    EXPECT_FALSE(QdFaultPointNamed(nullptr, none));
    EXPECT_EQ(db.AddToDatabase(&line, 1), 1u);
}

TEST(FaultSweep, TheSessionWithoutFaultsIsCleanAndReachesEveryFaultPoint)
{
    Sweep sweep;
    ASSERT_GE(sweep.Ops().size(), 40u) << "the list of fault points is cut short";
    const RunResult base = sweep.Run(nullptr, nullptr);
    EXPECT_EQ(Report(base), "");
    const std::vector<Step>& script = Script();
    // Every step succeeds in the run without faults (the steps that ask for a refusal on purpose
    // are the exceptions).
    const std::set<std::string> refusals = {"captured0Line", "captured0Circle", "MoveToUndefined",
                                            "ScaleNotARef", "CopyObjectsNull", "OwnInitialize", "DeleteWithoutDb", "SaveWithoutDb"};
    for (std::size_t i = 0; i < script.size(); ++i) {
        EXPECT_FALSE(base.steps[i].threw) << script[i].name;
        if (!refusals.count(script[i].name))
            EXPECT_NE(base.steps[i].result, script[i].failure) << script[i].name << " failed without a fault";
        else
            EXPECT_EQ(base.steps[i].result, script[i].failure) << script[i].name;
    }
    std::vector<std::string> unreached;
    for (const std::string& op : sweep.Ops())
        if (base.callsAfter.back().at(op) == 0 && !kUnreachable.count(op))
            unreached.push_back(op);
    EXPECT_TRUE(unreached.empty()) << "the session reaches no call of " << ::testing::PrintToString(unreached)
                                   << ": extend the script so that the sweep covers it";
    // A second run without faults answers exactly as the first: the sweep relies on it.
    const RunResult again = sweep.Run(nullptr, nullptr);
    for (std::size_t i = 0; i < script.size(); ++i)
        EXPECT_EQ(again.steps[i].result, base.steps[i].result) << script[i].name;
    EXPECT_EQ(again.callsAfter.back(), base.callsAfter.back());
    int positions = 0;
    for (const auto& kv : base.callsAfter.back())
        positions += kv.second;
    std::printf("fault sweep: the session has %zu steps and reaches %d call positions of %zu fault points\n",
                script.size(), positions, sweep.Ops().size());
}

class FaultSweepOp : public ::testing::TestWithParam<std::string> {};

TEST_P(FaultSweepOp, EveryCallPositionFailingOrThrowingOnceOrFromThenOn)
{
    const std::string op = GetParam();
    Sweep sweep;
    const RunResult base = sweep.Run(nullptr, nullptr);
    ASSERT_EQ(Report(base), "");
    const int calls = base.callsAfter.back().at(op);
    if (kUnreachable.count(op)) {
        EXPECT_EQ(calls, 0);
        return;
    }
    ASSERT_GT(calls, 0) << op << " is not reached by the session";
    int runs = 0;
    for (int nth = 1; nth <= calls; ++nth) {
        for (QdFaultKind kind : {QdFaultKind::Fail, QdFaultKind::Throw}) {
            for (bool sticky : {false, true}) {
                const Fault fault{op, nth, kind, sticky};
                const RunResult rr = sweep.Run(&fault, &base);
                ++runs;
                EXPECT_GE(rr.fired, 1) << fault.Describe() << ": the fault never fired";
                const std::string report = Report(rr);
                EXPECT_EQ(report, "") << fault.Describe() << " (in step " << StepOfCall(base, op, nth) << ")";
                if (!report.empty() && ::testing::Test::HasFailure() && runs > 8)
                    return;  // enough to go on with
            }
        }
    }
    RecordProperty("runs", runs);
    std::printf("fault sweep: %s, %d call positions, %d runs\n", op.c_str(), calls, runs);
}

std::string ParamName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name;
    for (char c : info.param)
        name += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Host, FaultSweepOp, ::testing::ValuesIn(reliability::FaultPoints()), ParamName);

}  // namespace
