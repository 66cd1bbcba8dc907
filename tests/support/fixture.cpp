// The common test fixture.
#include "fixture.h"

// Old drawing state is cleared before the new database is attached, and the sink goes in last, so
// m_trace holds no lines from these steps.
void DrawingTest::SetUp()
{
    EndDraw();
    ClearAllOrdPt();
    QdFaultReset();
    COruSysVar::RestoreInst();
    COruSysVar::GetInst()->ClearAllLnStlCfg();
    m_db = std::make_unique<CQdDataManager>();
    AttachDrawManager(m_db.get());
    g_DebugMode = 1;
    QdSetTraceSink(&DrawingTest::Sink, this);
}

void DrawingTest::TearDown()
{
    QdFaultReset();
    // Detached before it is destroyed, because the library was handed only a raw pointer, which
    // would otherwise dangle.
    DetachDrawManager();
    m_db.reset();
    QdSetTraceSink(nullptr, nullptr);
    g_DebugMode = 0;
}

void DrawingTest::Sink(void* self, const char* text)
{
    static_cast<DrawingTest*>(self)->m_trace.push_back(text ? text : "");
}

std::vector<QdObject*> DrawingTest::Entities() const
{
    std::vector<QdObject*> out;
    if (m_db)
        m_db->ForEachEntity([&out](QdObject* obj) { out.push_back(obj); });
    return out;
}

// Asks SeekObject about the stored entities one by one, so an ID whose entity sits in another
// database gives null.
QdObject* DrawingTest::Entity(std::int32_t id) const
{
    if (id <= 0)
        return nullptr;
    for (QdObject* obj : Entities())
        if (SeekObject(obj) == id)
            return obj;
    return nullptr;
}
