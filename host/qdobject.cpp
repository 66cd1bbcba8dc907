// Host object model: run-time class records, entity serial numbers, the process-wide live-object
// table, destroy listeners and the attribute setters of entities and curves.
#include "host/qdobject.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "host/qddatabase.h"
#include "host/qddatabase_content.h"
#include "host/qdsetter.h"
#include "host/qdshow.h"
#include "host/qdtables.h"
#include "platform/fault.h"
#include "platform/openhash.h"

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

CQdDbData::~CQdDbData() = default;
QD_IMPLEMENT_CLASS(QdObject, CQdDbData)
QD_IMPLEMENT_CLASS(QdCurve, QdObject)
QD_IMPLEMENT_CLASS(CTabEnt, CQdDbData)
QD_IMPLEMENT_CLASS(QdLayer, CTabEnt)
QD_IMPLEMENT_CLASS(CWordStyle, CTabEnt)
QD_IMPLEMENT_CLASS(QdBlockDef, CTabEnt)

// --- Live-object table -----------------------------------------------------------------------
//
// A QdOpenHash (platform/openhash.h) used as a set of the addresses of live objects, 8 bytes a
// slot; the serial of a live object is read from the object itself, which only an address in the
// set lets happen. Every entity construction and destruction goes through it. The table object
// is built on first use and never destroyed, so entities destroyed during process exit still
// find it. Like the serial counter and the destroy listeners, it is process-wide and unlocked:
// the host is used from one thread (README.md, "Threads").

namespace {

// Addresses as integers, hashed as every table of addresses hashes them (QdAddressHash).
struct LiveKey {
    static std::uintptr_t Empty() { return 0; }
    static std::size_t Hash(std::uintptr_t k) { return QdAddressHash(k); }
    static bool Equal(std::uintptr_t a, std::uintptr_t b) { return a == b; }
};

typedef QdOpenHash<std::uintptr_t, QdNoValue, LiveKey> LiveTable;

LiveTable& Live()
{
    static LiveTable* t = new LiveTable;  // never destroyed (see above)
    return *t;
}
std::uint64_t g_nextSerial = 1;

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
    if (!Live().Find(reinterpret_cast<std::uintptr_t>(p)))
        return 0;
    return static_cast<const QdObject*>(p)->GetSerial();  // live: its memory is an object's
}

bool QdIsLiveObject(const void* p, std::uint64_t serial)
{
    if (serial == 0)
        return p && Live().Find(reinterpret_cast<std::uintptr_t>(p));
    return QdLiveSerial(p) == serial;
}

std::size_t QdLiveObjectCount() { return Live().Size(); }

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
    Live().Prefetch(reinterpret_cast<std::uintptr_t>(obj));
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

// Enters a new object in the live-object table and gives it the next serial, which the
// constructor stores in the object before anything can ask for it. An address is live at most
// once: an object's destructor takes its entry out before the memory can be reused.
static std::uint64_t RegisterLive(const QdObject* obj)
{
    const std::uint64_t serial = g_nextSerial;
    // Put, not Insert: an object built over one never destroyed (placement new) takes its entry.
    Live().Put(reinterpret_cast<std::uintptr_t>(obj), QdNoValue());
    ++g_nextSerial;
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
    Live().Erase(reinterpret_cast<std::uintptr_t>(this));
}

// The setters: each checks its own fault point before it stores (host/qdsetter.h).
QD_SETTER(QdObject, LayerID, unsigned int, m_nLayerID)
QD_SETTER(QdObject, View, unsigned int, m_nView)
QD_SETTER(QdObject, Color, int, m_nColor)
QD_SETTER(QdObject, Width, int, m_nWidth)
QD_SETTER(QdObject, Visual, int, m_nVisual)
QD_SETTER(QdObject, Flag, unsigned int, m_nFlag)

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

QD_SETTER(QdCurve, Style, int, m_nStyle)
QD_SETTER(QdCurve, LineScale, double, m_dLineScale)
QD_SETTER(QdCurve, Message, unsigned int, m_nMessage)
