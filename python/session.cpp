// The module's lock, the database whose context the library holds, and the IDs of each
// database (session.h says why and how).
#include "session.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace radevad_py {

namespace {

std::mutex g_mutex;
std::atomic<std::thread::id> g_owner{};  // the thread that holds g_mutex
// The database whose drawing context is the library's, and the one attached (they differ only
// after the raw layer attached another). Both null when none.
Database* g_active = nullptr;
Database* g_attached = nullptr;

thread_local std::string t_refusal;

// Orders an ID before the ranges that start above it.
bool FirstAbove(std::int32_t id, const std::pair<std::int32_t, std::int32_t>& range) { return id < range.first; }

}  // namespace

// --- IdRanges -----------------------------------------------------------------------------

void IdRanges::Add(std::int32_t id)
{
    if (id <= 0)
        return;
    const std::int64_t v = id;
    if (m_ranges.empty() || v > m_ranges.back().second) {
        if (!m_ranges.empty() && v == std::int64_t(m_ranges.back().second) + 1)
            m_ranges.back().second = id;
        else
            m_ranges.emplace_back(id, id);
        return;
    }
    // Below the last range: IDs given again (AdoptRegisteredIds), which are there already; a new
    // one becomes a range of its own (ranges may then touch, which Contains does not mind).
    if (!Contains(id))
        m_ranges.insert(std::upper_bound(m_ranges.begin(), m_ranges.end(), id, FirstAbove), {id, id});
}

bool IdRanges::Contains(std::int32_t id) const
{
    auto next = std::upper_bound(m_ranges.begin(), m_ranges.end(), id, FirstAbove);
    return next != m_ranges.begin() && std::prev(next)->second >= id;
}

// --- Lock ---------------------------------------------------------------------------------

Lock::Lock(Mode mode)
{
    if (g_owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        if (mode == kDestructor)
            return;  // under the lock of this thread's call
        throw std::logic_error("radevad: a call of the library re-entered the module");
    }
    if (!g_mutex.try_lock()) {
        if (PyGILState_Check()) {
            pybind11::gil_scoped_release unlocked;  // whoever holds the lock may need the GIL
            g_mutex.lock();
        } else {
            g_mutex.lock();
        }
    }
    g_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_owned = true;
}

Lock::~Lock()
{
    if (!m_owned)
        return;
    g_owner.store(std::thread::id(), std::memory_order_relaxed);
    g_mutex.unlock();
}

// --- Database -----------------------------------------------------------------------------

Database::Database()
{
    const Lock lock;
    db = std::make_unique<CQdDataManager>();
}

Database::~Database()
{
    const Lock lock(Lock::kDestructor);
    Close();
}

void Database::Close()
{
    Deactivate(*this);
    aside.reset();  // ends the context kept for it, an open capture with it
    db.reset();
}

CQdDataManager& Database::Db() const
{
    if (!db)
        throw std::invalid_argument("the drawing is closed");
    return *db;
}

// --- The library's database ---------------------------------------------------------------

void Activate(Database& d)
{
    CQdDataManager& db = d.Db();
    if (g_active != &d) {
        if (!d.aside)
            d.aside = std::make_unique<RadEvadData>();
        if (g_active)
            SwapDrawContext(*g_active->aside);  // its context aside, the one from before back
        SwapDrawContext(*d.aside);              // d's context in, the one from before aside
        g_active = &d;
    }
    if (g_attached != &d) {
        AttachDrawManager(&db);
        g_attached = &d;
    }
}

void Deactivate(Database& d)
{
    if (g_active == &d) {
        SwapDrawContext(*d.aside);
        g_active = nullptr;
    }
    if (g_attached == &d) {
        DetachDrawManager();
        g_attached = nullptr;
    }
}

int CaptureMode(Database& d)
{
    if (!d.aside)
        return -1;  // never used: the context it would have is empty
    // The library's own context is read by swapping it out and back, which costs nothing.
    const bool active = g_active == &d;
    if (active)
        SwapDrawContext(*d.aside);
    const int mode = d.aside->m_bInBlock ? d.aside->m_nCaptureMode : -1;
    if (active)
        SwapDrawContext(*d.aside);
    return mode;
}

void NoteAttached(Database* d) { g_attached = d; }

Database* Attached() { return g_attached; }

void AdoptRegisteredIds(Database& d)
{
    if (g_attached != &d)
        return;  // GetObjIDs lists the attached database's
    CArray<int, int> registered;
    if (GetObjIDs(registered) <= 0)
        return;
    std::vector<std::int32_t> ids(registered.GetData(), registered.GetData() + registered.GetSize());
    std::sort(ids.begin(), ids.end());
    for (const std::int32_t id : ids)
        d.ids.Add(id);
}

// --- Refusals -----------------------------------------------------------------------------

void ClearRefusal() { t_refusal.clear(); }

void RefuseId(const char* call, std::int32_t id)
{
    t_refusal = std::string(call) + ": no entity of this drawing has ID " + std::to_string(id);
}

std::string LastError() { return t_refusal.empty() ? std::string(GetLastErrorText()) : t_refusal; }

}  // namespace radevad_py
