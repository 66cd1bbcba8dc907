// The common test fixture: a fresh library state and a new database, attached, with tracing on
// and captured.
#ifndef RADEVAD_TESTS_SUPPORT_FIXTURE_H
#define RADEVAD_TESTS_SUPPORT_FIXTURE_H

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "radevad/radevad.h"
#include "platform/fault.h"  // the tests arm faults

// SetUp: the drawing context is reset (EndDraw: no origin, default attributes) and the named
// points are cleared (ClearAllOrdPt), no fault is armed, the system variables are fresh with no
// line-style configuration, a new CQdDataManager is attached (AttachDrawManager), g_DebugMode
// is 1 and every trace line is captured. The library's drawing state is not exported, so its
// registry cannot be emptied from here: every test runs in a process of its own, where the
// registry starts empty and the first ID issued is 1.
// TearDown: faults disarmed, database detached and destroyed, default trace sink, g_DebugMode 0.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The database made for this test (attached by SetUp; a test may detach it).
    CQdDataManager* db() const { return m_db.get(); }

    // The trace lines captured since SetUp (or the last ClearTrace), GBK bytes, in order.
    const std::vector<std::string>& TraceLines() const { return m_trace; }
    void ClearTrace() { m_trace.clear(); }

    // The entities stored in db(), in the entity dictionary's order and, within a class, in order
    // of adding. Walks through ForEachEntity, which has no fault point, so it is safe to call
    // while faults are armed or counted.
    std::vector<QdObject*> Entities() const;
    // The stored entities whose class is exactly T (QdLine, QdLeader, ...), in that order.
    template <class T>
    std::vector<T*> EntitiesOf() const
    {
        std::vector<T*> out;
        for (QdObject* obj : Entities())
            if (typeid(*obj) == typeid(T))
                out.push_back(static_cast<T*>(obj));
        return out;
    }

    // The entity of db() registered under id (the one SeekObject answers id for), or null.
    QdObject* Entity(std::int32_t id) const;

    // A line from (0, 0) to (x, y) drawn through the library (current attributes, no redraw):
    // its ID and its stored entity (0 and null when the drawing failed).
    struct DrawnEntity {
        std::int32_t id;
        QdObject* entity;
    };
    DrawnEntity DrawTestLine(double x, double y) const
    {
        const std::int32_t id = DrawLine(0, 0, x, y, -1, -1, false);
        return {id, Entity(id)};
    }
    // As Entity, cast to T; null when there is none or it is not a T.
    template <class T>
    T* EntityAs(std::int32_t id) const
    {
        return dynamic_cast<T*>(Entity(id));
    }

private:
    static void Sink(void* self, const char* text);
    std::unique_ptr<CQdDataManager> m_db;
    std::vector<std::string> m_trace;
};

#endif
