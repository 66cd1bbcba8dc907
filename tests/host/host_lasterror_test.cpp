// The reasons the host database keeps when one of its operations fails (QdGetLastError, GBK),
// with tracing off: each names the operation and what it was given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/qdhost.h"
#include "platform/fault.h"

namespace {

// One row of the table. The test makes a new database for each row, so a row has to build what its
// operation needs itself and cannot lean on the rows before it.
struct HostCase {
    const char* name;
    std::function<bool(CQdDataManager&)> fails;  // true when the operation gave its failure value
    // The parts are looked for one by one as substrings, so wording between them may change
    // without breaking a row.
    std::vector<std::string> reason;             // each must be part of QdGetLastError()
};

std::vector<HostCase> Cases()
{
    return {
        {"AddToDatabase of null", [](CQdDataManager& db) { return db.AddToDatabase(nullptr, 1) == 0; },
         {"CQdDataManager::AddToDatabase: ", "no entity given"}},
        {"DeleteObject of an unknown identifier", [](CQdDataManager& db) { return db.DeleteObject(4711) == 0; },
         {"CQdDataManager::DeleteObject: ", "object identifier 4711"}},
        {"ModifyObject of an unknown identifier", [](CQdDataManager& db) { QdLine l; return db.ModifyObject(99, &l, 0) == 0; },
         {"CQdDataManager::ModifyObject: ", "object identifier 99"}},
        {"ModifyObject with another class", [](CQdDataManager& db) {
             // The add has to succeed before the replacement is tried. Without the check on id, a
             // failed add would make ModifyObject fail for an unknown identifier, and the row
             // would count the wrong failure.
             QdLine l;
             QdCircle c;
             const QDOBJECTID id = db.AddToDatabase(&l, 1);
             return id != 0 && db.ModifyObject(id, &c, 0) == 0;
         },
         {"CQdDataManager::ModifyObject: ", "a QdCircle cannot replace the QdLine"}},
        {"AddLayer of a name in use", [](CQdDataManager& db) {
             // The same layer is added twice: the first call must succeed, so that the second can
             // fail only once the name is taken.
             QdLayer layer;
             layer.SetName("L1");
             return db.AddLayer(&layer) != 0 && db.AddLayer(&layer) == 0;
         },
         {"CQdDataManager::AddLayer: ", "a layer named \"L1\" exists already"}},
        {"AddLayer without a name", [](CQdDataManager& db) { QdLayer layer; return db.AddLayer(&layer) == 0; },
         {"CQdDataManager::AddLayer: ", "no name"}},
        {"SetCurrentLayer of an unknown ID", [](CQdDataManager& db) { int id = 77; return db.SetCurrentLayer(id) == 0; },
         {"CQdDataManager::SetCurrentLayer: ", "no layer has ID 77"}},
        {"DeleteLayer of an unknown ID", [](CQdDataManager& db) { unsigned int id = 78; return db.DeleteLayer(id) == 0; },
         {"CQdDataManager::DeleteLayer: ", "no layer has ID 78"}},
        {"ModifyWordStyle of an unknown ID", [](CQdDataManager& db) { return !db.ModifyWordStyle(5, CWordStyle()); },
         {"CQdDataManager::ModifyWordStyle: ", "no word style has ID 5"}},
        {"SetCurWSID of an unknown ID", [](CQdDataManager& db) { return !db.SetCurWSID(6); },
         {"CQdDataManager::SetCurWSID: ", "no word style has ID 6"}},
        {"AddBlockDef of null", [](CQdDataManager& db) { return db.AddBlockDef(nullptr, 1) == 0; },
         {"CQdDataManager::AddBlockDef: ", "no block definition given"}},
        {"DeleteBlockDef of an unknown ID", [](CQdDataManager& db) { return db.DeleteBlockDef(9) == 0; },
         {"CQdDataManager::DeleteBlockDef: ", "no block definition has ID 9"}},
        {"a block definition taking over a stored entity", [](CQdDataManager& db) {
             // The definition is offered the pointer that GetObject returns, not the local line.
             // The null check makes a failed set-up return false, which the test reports as an
             // operation that did not fail.
             QdLine l;
             QdObject* stored = db.GetObject(db.AddToDatabase(&l, 1));
             QdBlockDef def;
             return stored && def.AddObject(stored, 0) == 0;
         },
         {"QdBlockDef::AddObject: ", "two owners"}},
        {"an injected fault", [](CQdDataManager& db) {
             // Arms the first call of StartModify. The result is held in a local because the reset
             // must run between the call and the return; an armed fault left behind could reach a
             // later row. The expected reason names the injected fault, so a refusal for another
             // cause does not match.
             QdFaultArm("CQdDataManager::StartModify", 1);
             const bool failed = db.StartModify(1) == 0;
             QdFaultReset();
             return failed;
         },
         {"CQdDataManager::StartModify: failed (injected fault)"}},
        {"LoadFile of a missing file", [](CQdDataManager& db) { int flags = 0; return db.LoadFile("/nonexistent/dir/x.3xqdg", flags, 0, 0) == 0; },
         {"CQdDataManager::LoadFile: \"/nonexistent/dir/x.3xqdg\" refused: the file cannot be opened (No such file or directory)"}},
        {"WriteFile into a missing folder", [](CQdDataManager& db) { return db.WriteFile("/nonexistent/dir/x.3xqdg", 1, 0, 1) == 0; },
         {"CQdDataManager::WriteFile: \"/nonexistent/dir/x.3xqdg\" not written: ", "(No such file or directory)"}},
        {"LoadImageByFile of a missing file", [](CQdDataManager&) { CQdImage img; return img.LoadImageByFile(CString("/nonexistent/p.png")) == 0; },
         {"CQdImage::LoadImageByFile: /nonexistent/p.png: No such file or directory"}},
    };
}

TEST(HostLastError, EveryFailingOperationKeepsItsReason)
{
    // Reasons must be kept even when nothing is traced. Zero is also the value that HostTrace
    // expects at the start, so leaving it set disturbs no test there.
    g_DebugMode = 0;
    const std::vector<HostCase> cases = Cases();
    ASSERT_EQ(cases.size(), 17u) << "a case was added or lost: update the count";
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the reason of the previous row, which could otherwise satisfy this one. The count
        // is read after the clearing, so the comparison below sees only what the operation itself
        // records.
        QdClearLastError();
        const unsigned long long count = QdLastErrorCount();
        CQdDataManager db;
        EXPECT_TRUE(c.fails(db)) << "the operation did not fail";
        // Asks for more than before, not for exactly one more, so an operation may record several
        // reasons on its way; the text checks below apply to the last one.
        EXPECT_GT(QdLastErrorCount(), count);
        const std::string text = QdGetLastError();
        for (const std::string& part : c.reason)
            EXPECT_NE(text.find(part), std::string::npos) << "reason \"" << text << "\" lacks \"" << part << "\"";
    }
}

// Success does not clear the reason, so a caller must learn from the return value whether a call
// failed, and not from the text being there.
TEST(HostLastError, ASucceedingOperationKeepsTheLastReason)
{
    CQdDataManager db;
    ASSERT_EQ(db.DeleteObject(12), 0);
    // Copied into a string of its own, so the comparison after the next call is against the old
    // text whatever that call does to the stored one.
    const std::string reason = QdGetLastError();
    const unsigned long long count = QdLastErrorCount();
    QdLine l;
    EXPECT_NE(db.AddToDatabase(&l, 1), 0u);
    EXPECT_EQ(QdGetLastError(), reason);
    // The count catches what the text cannot: the same reason recorded a second time.
    EXPECT_EQ(QdLastErrorCount(), count);
}

}  // namespace
