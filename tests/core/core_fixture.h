// Fixtures and helpers of the drawing-state core tests: a fresh database attached to the library,
// trace lines captured, and small helpers over the host database.
#ifndef RADEVAD_TESTS_CORE_CORE_FIXTURE_H
#define RADEVAD_TESTS_CORE_CORE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "radevad/radevad.h"
#include "support/gbk.h"
#include "platform/fault.h"

namespace core_test {

inline void CaptureTrace(void* context, const char* gbkText)
{
    static_cast<std::vector<std::string>*>(context)->push_back(gbkText);
}

// A new database attached to the library, tracing on and captured, faults reset afterwards.
class AttachedDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        QdSetTraceSink(&CaptureTrace, &trace);
        g_DebugMode = 1;
        AttachDrawManager(&db);
    }
    void TearDown() override
    {
        QdFaultReset();
        DetachDrawManager();
        g_DebugMode = 0;
        QdSetTraceSink(nullptr, nullptr);
    }

    // Every stored entity of class cls, in the order of adding.
    std::vector<QdObject*> Entities(const QdRuntimeClass* cls)
    {
        std::vector<QdObject*> out;
        QdIteratorPtr it(db.CreateIterator(cls));
        for (it->First(); !it->IsDone(); it->Next())
            if (QdObject* obj = it->CurrentItem())
                out.push_back(obj);
        return out;
    }

    CQdDataManager db;
    std::vector<std::string> trace;
};

// An attached database and an empty drawing context: no origin, default attributes, no named
// points, before and after the test.
class FreshContext : public AttachedDb {
protected:
    void SetUp() override
    {
        AttachedDb::SetUp();
        EndDraw();
        ClearAllOrdPt();
    }
    void TearDown() override
    {
        EndDraw();
        ClearAllOrdPt();
        AttachedDb::TearDown();
    }
};

// A line from (x1, y1) to (x2, y2), built on the heap (caller owns it).
inline QdLine* NewLine(double x1, double y1, double x2, double y2)
{
    QdLine* line = new QdLine;
    line->m_ptStart = QdPoint(x1, y1);
    line->m_ptEnd = QdPoint(x2, y2);
    return line;
}

// A list of managers as the manager stack and pool keep them.
typedef CList<CQdDataManager*, CQdDataManager*> MgrList;

// The managers of l, head first.
inline std::vector<CQdDataManager*> Items(const MgrList& l)
{
    std::vector<CQdDataManager*> v;
    for (POSITION pos = l.GetHeadPosition(); pos;)
        v.push_back(l.GetNext(pos));
    return v;
}

// Text for failure messages: ASCII as it is, every other byte as \xNN (the texts under test may
// be broken GBK on purpose).
inline std::string Shown(const std::string& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace core_test

#endif
