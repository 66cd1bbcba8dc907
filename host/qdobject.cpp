// Host object model: run-time class records, entity serial numbers, the process-wide live-object
// table, destroy listeners and the attribute setters of entities and curves.
#include "host/qdobject.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "host/qddatabase.h"
#include "host/qdshow.h"
#include "host/qdtables.h"
#include "platform/fault.h"

// --- Run-time classes ----------------------------------------------------------------------

bool QdRuntimeClass::IsDerivedFrom(const QdRuntimeClass* cls) const
{
    if (!cls)
        return false;
    for (const QdRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == cls)
            return true;
    return false;
}

const QdRuntimeClass CQdDbData::classCQdDbData = {"CQdDbData", nullptr};
QD_IMPLEMENT_CLASS(QdObject, CQdDbData)
QD_IMPLEMENT_CLASS(QdCurve, QdObject)
QD_IMPLEMENT_CLASS(CTabEnt, CQdDbData)
QD_IMPLEMENT_CLASS(QdLayer, CTabEnt)
QD_IMPLEMENT_CLASS(CWordStyle, CTabEnt)
QD_IMPLEMENT_CLASS(QdBlockDef, CTabEnt)

// --- Live-object table -----------------------------------------------------------------------
//
// An open-addressing hash table (linear probing, deletion by backward shift, so no tombstones)
// from address to serial. Every entity construction and destruction goes through it, so it is
// kept small and flat: one 16-byte slot per entry, at most half full. Its storage is plain
// memory that is never given back, so entities destroyed during process exit still find it.

namespace {

struct LiveSlot {
    std::uintptr_t key;  // 0: empty
    std::uint64_t serial;
};

struct LiveTable {
    LiveSlot* slots;
    std::size_t mask;   // capacity - 1; capacity is a power of two
    std::size_t count;
};

LiveTable g_live = {nullptr, 0, 0};
std::uint64_t g_nextSerial = 1;
std::atomic<bool> g_liveLock{false};

// A short spin lock: the table is touched for a few nanoseconds at a time.
struct LiveGuard {
    LiveGuard()
    {
        while (g_liveLock.exchange(true, std::memory_order_acquire)) {
        }
    }
    ~LiveGuard() { g_liveLock.store(false, std::memory_order_release); }
};

// Home slot of an address. Objects that live in one 4 KiB page of memory land in one block of 256
// slots, at their offset in the page (in 16-byte steps), and each page's block is chosen by a
// full 64-bit mix (the finaliser of MurmurHash3) of its page number. Objects made one after the
// other mostly share pages, so their entries share cache lines and the table stays fast when it
// no longer fits the cache; pages scatter evenly over the table whatever their addresses.
inline std::size_t HashAddress(std::uintptr_t k)
{
    std::uint64_t h = static_cast<std::uint64_t>(k) >> 12;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return static_cast<std::size_t>((h << 8) ^ ((static_cast<std::uint64_t>(k) >> 4) & 0xFF));
}

void LiveRehash(std::size_t capacity)
{
    LiveSlot* fresh = static_cast<LiveSlot*>(std::calloc(capacity, sizeof(LiveSlot)));
    if (!fresh)
        throw std::bad_alloc();
    const std::size_t mask = capacity - 1;
    if (g_live.slots) {
        for (std::size_t i = 0; i <= g_live.mask; ++i) {
            const LiveSlot& s = g_live.slots[i];
            if (!s.key)
                continue;
            std::size_t j = HashAddress(s.key) & mask;
            while (fresh[j].key)
                j = (j + 1) & mask;
            fresh[j] = s;
        }
        std::free(g_live.slots);
    }
    g_live.slots = fresh;
    g_live.mask = mask;
}

// Inserts (or replaces) the entry of address k. Caller holds the lock.
void LiveInsert(std::uintptr_t k, std::uint64_t serial)
{
    if (!g_live.slots || (g_live.count + 1) * 2 > g_live.mask + 1)
        LiveRehash(g_live.slots ? (g_live.mask + 1) * 2 : 1024);
    std::size_t i = HashAddress(k) & g_live.mask;
    while (g_live.slots[i].key) {
        if (g_live.slots[i].key == k) {
            g_live.slots[i].serial = serial;
            return;
        }
        i = (i + 1) & g_live.mask;
    }
    g_live.slots[i].key = k;
    g_live.slots[i].serial = serial;
    ++g_live.count;
}

// Index of the slot holding k, or SIZE_MAX. Caller holds the lock.
std::size_t LiveFind(std::uintptr_t k)
{
    if (!g_live.slots || !k)
        return SIZE_MAX;
    std::size_t i = HashAddress(k) & g_live.mask;
    while (g_live.slots[i].key) {
        if (g_live.slots[i].key == k)
            return i;
        i = (i + 1) & g_live.mask;
    }
    return SIZE_MAX;
}

void LiveErase(std::uintptr_t k)
{
    std::size_t i = LiveFind(k);
    if (i == SIZE_MAX)
        return;
    const std::size_t mask = g_live.mask;
    // Backward shift: move later entries of the probe run into the hole when their home slot
    // does not lie cyclically in (hole, their position].
    std::size_t j = i;
    for (;;) {
        j = (j + 1) & mask;
        if (!g_live.slots[j].key)
            break;
        const std::size_t home = HashAddress(g_live.slots[j].key) & mask;
        const bool stays = (i <= j) ? (i < home && home <= j) : (i < home || home <= j);
        if (stays)
            continue;
        g_live.slots[i] = g_live.slots[j];
        i = j;
    }
    g_live.slots[i].key = 0;
    g_live.slots[i].serial = 0;
    --g_live.count;
}

// --- Destroy listeners -----------------------------------------------------------------------

struct Listener {
    int token;
    QdDestroyListener fn;  // null once removed
    void* context;
    QdDestroyListener ahead;  // or null
};

std::vector<Listener>& Listeners()
{
    static std::vector<Listener>* v = new std::vector<Listener>;  // never destroyed (see above)
    return *v;
}
int g_nextListenerToken = 1;
int g_listenerDispatch = 0;   // depth of listener calls in progress
bool g_listenerRemoved = false;

void NotifyDestroy(const QdObject* obj)
{
    std::vector<Listener>& v = Listeners();
    if (v.empty())
        return;
    ++g_listenerDispatch;
    // By index: a listener may add or remove listeners while it runs.
    for (std::size_t i = 0; i < v.size(); ++i) {
        Listener l = v[i];
        if (l.fn)
            l.fn(l.context, obj);
    }
    if (--g_listenerDispatch == 0 && g_listenerRemoved) {
        std::vector<Listener> kept;
        for (const Listener& l : v)
            if (l.fn)
                kept.push_back(l);
        v.swap(kept);
        g_listenerRemoved = false;
    }
}

}  // namespace

std::uint64_t QdLiveSerial(const void* p)
{
    LiveGuard g;
    std::size_t i = LiveFind(reinterpret_cast<std::uintptr_t>(p));
    return i == SIZE_MAX ? 0 : g_live.slots[i].serial;
}

bool QdIsLiveObject(const void* p, std::uint64_t serial)
{
    const std::uint64_t s = QdLiveSerial(p);
    return s != 0 && (serial == 0 || s == serial);
}

std::size_t QdLiveObjectCount()
{
    LiveGuard g;
    return g_live.count;
}

int QdAddDestroyListener(QdDestroyListener fn, void* context, QdDestroyListener ahead)
{
    if (!fn)
        return 0;
    const int token = g_nextListenerToken++;
    Listeners().push_back(Listener{token, fn, context, ahead});
    return token;
}

void QdAnnounceDestroy(const QdObject* obj)
{
    if (!obj)
        return;
    __builtin_prefetch(obj, 1);
    {
        LiveGuard g;
        if (g_live.slots)
            __builtin_prefetch(&g_live.slots[HashAddress(reinterpret_cast<std::uintptr_t>(obj)) & g_live.mask], 1);
    }
    for (const Listener& l : Listeners())
        if (l.fn && l.ahead)
            l.ahead(l.context, obj);
}

void QdRemoveDestroyListener(int token)
{
    std::vector<Listener>& v = Listeners();
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i].token != token || !v[i].fn)
            continue;
        if (g_listenerDispatch > 0) {
            v[i].fn = nullptr;  // compacted when the dispatch ends
            g_listenerRemoved = true;
        } else {
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

// --- QdObject --------------------------------------------------------------------------------

static std::uint64_t RegisterLive(const QdObject* obj)
{
    LiveGuard g;
    const std::uint64_t serial = g_nextSerial++;
    LiveInsert(reinterpret_cast<std::uintptr_t>(obj), serial);
    return serial;
}

QdObject::QdObject() : m_serial(RegisterLive(this)) {}

QdObject::QdObject(const QdObject& other)
    : CQdDbData(other),
      m_nLayerID(other.m_nLayerID),
      m_nView(other.m_nView),
      m_nColor(other.m_nColor),
      m_nWidth(other.m_nWidth),
      m_nVisual(other.m_nVisual),
      m_nFlag(other.m_nFlag),
      m_id(0),
      m_pHunit(nullptr),
      m_pDb(nullptr),
      m_serial(RegisterLive(this))
{
}

QdObject& QdObject::operator=(const QdObject& other)
{
    if (this != &other) {
        m_nLayerID = other.m_nLayerID;
        m_nView = other.m_nView;
        m_nColor = other.m_nColor;
        m_nWidth = other.m_nWidth;
        m_nVisual = other.m_nVisual;
        m_nFlag = other.m_nFlag;
    }
    return *this;
}

QdObject::~QdObject()
{
    NotifyDestroy(this);
    if (m_pDb && m_id)
        CQdDataManager::ForgetDestroyed(this);
    LiveGuard g;
    LiveErase(reinterpret_cast<std::uintptr_t>(this));
}

namespace {
// A setter has no failure result: an injected failure is raised as an error.
inline void SetterFault(QdFaultPoint point)
{
    if (QdFaultHit(point))
        throw QdHostError(std::string(QdFaultName(point)) + " failed");
}
}  // namespace

void QdObject::SetLayerID(unsigned int id)
{
    SetterFault(QdFaultPoint::QdObject_SetLayerID);
    m_nLayerID = id;
}

void QdObject::SetView(unsigned int view)
{
    SetterFault(QdFaultPoint::QdObject_SetView);
    m_nView = view;
}

void QdObject::SetColor(int color)
{
    SetterFault(QdFaultPoint::QdObject_SetColor);
    m_nColor = color;
}

void QdObject::SetWidth(int width)
{
    SetterFault(QdFaultPoint::QdObject_SetWidth);
    m_nWidth = width;
}

void QdObject::SetVisual(int visual)
{
    SetterFault(QdFaultPoint::QdObject_SetVisual);
    m_nVisual = visual;
}

void QdObject::SetFlag(unsigned int flag)
{
    SetterFault(QdFaultPoint::QdObject_SetFlag);
    m_nFlag = flag;
}

void QdObject::DrawPresent(CShow* show)
{
    if (show)
        show->Redraw(this);
}

QdRect QdObject::GetRectTransformed(const QdAffine& m) const
{
    const QdRect r = GetRect();
    const QdPoint a = m.Apply(QdPoint(r.x1, r.y1));
    QdRect out(a, a);
    out.Include(m.Apply(QdPoint(r.x2, r.y1)));
    out.Include(m.Apply(QdPoint(r.x2, r.y2)));
    out.Include(m.Apply(QdPoint(r.x1, r.y2)));
    return out;
}

void QdObject::MoveTo(QdPoint& p)
{
    const QdPoint base = GetBasePoint();
    Transform(QdAffine::Translate(p.x - base.x, p.y - base.y));
}

void QdObject::Rotate(double angle, QdPoint& c)
{
    Transform(QdAffine::Translate(-c.x, -c.y)
                  .Then(QdAffine::Rotate(angle))
                  .Then(QdAffine::Translate(c.x, c.y)));
}

void QdObject::Mirror(QdPoint& p, double angle)
{
    Transform(QdAffine::Mirror(p, angle));
}

void QdObject::Zoom(double factor, QdPoint& c)
{
    Transform(QdAffine::Translate(-c.x, -c.y)
                  .Then(QdAffine::Scale(factor, factor))
                  .Then(QdAffine::Translate(c.x, c.y)));
}

// --- QdCurve ---------------------------------------------------------------------------------

void QdCurve::SetStyle(int style)
{
    SetterFault(QdFaultPoint::QdCurve_SetStyle);
    m_nStyle = style;
}

void QdCurve::SetLineScale(double scale)
{
    SetterFault(QdFaultPoint::QdCurve_SetLineScale);
    m_dLineScale = scale;
}

void QdCurve::SetMessage(unsigned int message)
{
    SetterFault(QdFaultPoint::QdCurve_SetMessage);
    m_nMessage = message;
}
