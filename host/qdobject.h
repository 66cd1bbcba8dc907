// Host object model: run-time classes, the database object base, entities and curves, and the
// process-wide table of live entities.
#ifndef RADEVAD_HOST_QDOBJECT_H
#define RADEVAD_HOST_QDOBJECT_H

#include <cstdint>

#include "qdgeom.h"
#include "qdkindtable.h"
#include "../platform/afx.h"

class CQdDbData;
class CQdDataManager;
class CShow;

// Object identifier of an entity inside one database: 32 bits, never reused by that database;
// 0 names nothing.
typedef std::uint32_t QDOBJECTID;

// The kinds of entity, in the order of the kind table (host/qdkindtable.h). Everything that
// treats kinds differently (the database, the drawing file reader and writer, the export writers,
// importers) goes through QdVisit (host/qdkind.h), a switch over every kind, or a trait made from
// the table, so that the compiler names a kind left out.
enum class QdKind : int {
#define QD_KIND_ENUMERATOR(kind, ...) kind,
    QD_EVERY_KIND(QD_KIND_ENUMERATOR)
#undef QD_KIND_ENUMERATOR
};
#define QD_KIND_ONE(...) +1
constexpr int kQdKindCount = 0 QD_EVERY_KIND(QD_KIND_ONE);
#undef QD_KIND_ONE

// Run-time class record: a class name, its base and, for a class of stored entities, its kind
// (-1 for the abstract classes and the table entries). One static record per class.
struct QdRuntimeClass {
    const char* m_lpszClassName;
    const QdRuntimeClass* m_pBaseClass;
    int m_nKind = -1;

    // True when this class is cls or derives from it.
    bool IsDerivedFrom(const QdRuntimeClass* cls) const;
};

#define QD_DECLARE_CLASS(name)                                        \
public:                                                               \
    static const QdRuntimeClass class##name;                          \
    const QdRuntimeClass* GetRuntimeClass() const override { return &class##name; }

#define QD_IMPLEMENT_CLASS(name, base) \
    const QdRuntimeClass name::class##name = {#name, &base::class##base};

// The record of a class of stored entities, with its kind.
#define QD_IMPLEMENT_ENTITY(name, base, kind) \
    const QdRuntimeClass name::class##name = {#name, &base::class##base, static_cast<int>(kind)};

// Base of every host database object (entities and table entries).
class CQdDbData {
public:
    static const QdRuntimeClass classCQdDbData;
    // Defined in qdobject.cpp, so that the class has its run-time type data in one place.
    virtual ~CQdDbData();
    virtual const QdRuntimeClass* GetRuntimeClass() const { return &classCQdDbData; }
    // Non-zero when this object's class is cls or derives from it.
    BOOL IsKindOf(const QdRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
};

// Entity flag word bit that marks a temporary point.
constexpr unsigned int QD_FLAG_TEMPORARY = 0x1000;
// Curve status bit that marks a line drawn on a frozen layer.
constexpr unsigned int QD_CURVE_FROZEN_LINE = 0x1000;

// Colours. A colour is an int: 1 to 255 are colour indices of the usual CAD palette (1 red,
// 2 yellow, 3 green, 4 cyan, 5 blue, 6 magenta, 7 white on dark / black on light, 8 to 255 the
// rest of the palette); 0 is "by block" and 256 "by layer"; a value with bit 24 set
// (QD_COLOR_RGB | 0xRRGGBB) is a true colour; -1 and every other value mean the default colour 7.
constexpr int QD_COLOR_DEFAULT = 7;
constexpr int QD_COLOR_RGB = 0x01000000;

// An entity of the drawing. Every entity has a serial number, unique in the process, given at
// construction (a copy gets a new one); the live-object table below knows every entity that
// currently exists.
class QdObject : public CQdDbData {
public:
    static const QdRuntimeClass classQdObject;
    const QdRuntimeClass* GetRuntimeClass() const override { return &classQdObject; }

    QdObject();
    // Copies every attribute and the geometry; the copy has a new serial and is stored nowhere:
    // no display unit, no object identifier (0), no database.
    QdObject(const QdObject& other);
    // Copies attributes; keeps its own serial, display unit, object identifier and database.
    QdObject& operator=(const QdObject& other);
    ~QdObject() override;

    // A new entity of the same class with the same attributes and geometry (caller owns it).
    virtual QdObject* Clone() const = 0;
    // Copies other's attributes and geometry into this entity, as assignment of its class does
    // (this entity keeps its serial, display unit, object identifier and database). Every entity
    // kind implements it; false, and nothing copied, when other is not of exactly this entity's
    // class, and always for a class that does not implement it.
    virtual bool CopyFrom(const QdObject& /* other */) { return false; }
    // The kind of this entity's class (every class that can be instantiated has one).
    QdKind GetKind() const { return static_cast<QdKind>(GetRuntimeClass()->m_nKind); }
    // Exact extents of what the entity shows, normalised.
    virtual QdRect GetRect() const = 0;
    // Exact extents of the entity after the map m, normalised. The default maps the corners of
    // GetRect, which is exact for entities whose extents are a polygon's; curves override it.
    virtual QdRect GetRectTransformed(const QdAffine& m) const;
    // The point MoveTo moves: line start, circle centre, text base point, point position, leader
    // first point, image first corner, reference insertion point.
    virtual QdPoint GetBasePoint() const = 0;
    // Moves the entity by the vector from its base point to p.
    virtual void MoveTo(QdPoint& p);
    // Rotates the entity by angle degrees, counter-clockwise, about c.
    virtual void Rotate(double angle, QdPoint& c);
    // Reflects the entity in the axis through p at angle degrees.
    virtual void Mirror(QdPoint& p, double angle);
    // Scales the entity by factor about c.
    virtual void Zoom(double factor, QdPoint& c);
    // Applies the affine map m to the entity's geometry; MoveTo, Rotate, Mirror and Zoom are
    // written on it. Each kind says in its header how it keeps its meaning.
    virtual void Transform(const QdAffine& m) = 0;

    void SetLayerID(unsigned int id);
    unsigned int GetLayerID() const { return m_nLayerID; }
    void SetView(unsigned int view);
    unsigned int GetView() const { return m_nView; }
    void SetColor(int color);
    int GetColor() const { return m_nColor; }
    void SetWidth(int width);
    int GetWidth() const { return m_nWidth; }
    // 1 shows the entity, 0 hides it (any other value counts as shown).
    void SetVisual(int visual);
    int GetVisual() const { return m_nVisual; }
    unsigned int GetFlag() const { return m_nFlag; }
    void SetFlag(unsigned int flag);
    QDOBJECTID GetObjectID() const { return m_id; }
    void SetObjectID(QDOBJECTID id) { m_id = id; }
    // The display unit the display gave this entity, or null.
    void* GetHunit() const { return m_pHunit; }
    void SetHunit(void* unit) { m_pHunit = unit; }
    // The database that stores this entity (directly or through a block definition), or null.
    CQdDataManager* GetDatabase() const { return m_pDb; }
    void SetDatabase(CQdDataManager* db) { m_pDb = db; }
    // Has the display redraw this entity; a null display does nothing.
    void DrawPresent(CShow* show);
    std::uint64_t GetSerial() const { return m_serial; }

protected:
    unsigned int m_nLayerID = 1;
    unsigned int m_nView = 1;
    int m_nColor = QD_COLOR_DEFAULT;
    int m_nWidth = 0;
    int m_nVisual = 1;
    unsigned int m_nFlag = 0;
    QDOBJECTID m_id = 0;
    void* m_pHunit = nullptr;
    CQdDataManager* m_pDb = nullptr;
    std::uint64_t m_serial;
};

// A curve: an entity drawn with a line style.
class QdCurve : public QdObject {
public:
    static const QdRuntimeClass classQdCurve;
    const QdRuntimeClass* GetRuntimeClass() const override { return &classQdCurve; }

    // Line styles: 1 continuous, 2 dashed, 3 dash-dot, 4 dotted; other values draw as 1.
    void SetStyle(int style);
    int GetStyle() const { return m_nStyle; }
    void SetLineScale(double scale);
    double GetLineScale() const { return m_dLineScale; }
    void SetMessage(unsigned int message);
    unsigned int GetMessage() const { return m_nMessage; }

    int m_nStyle = 1;
    double m_dLineScale = 1.0;
    unsigned int m_nMessage = 0;
    // Curve status word; bit QD_CURVE_FROZEN_LINE marks a line drawn on a frozen layer.
    unsigned int m_nCurveStatus = 0;
};

// --- Live-object table ---------------------------------------------------------------------
// The process-wide table of existing entities (their addresses), kept by the QdObject
// constructors and destructor. It answers without dereferencing a pointer at which no entity
// lives: only the serial of a live entity is read from the entity.

// Serial of the live entity at p, or 0 when no entity lives at that address.
std::uint64_t QdLiveSerial(const void* p);
// True when an entity lives at p and, when serial is not 0, it is the one with that serial.
bool QdIsLiveObject(const void* p, std::uint64_t serial = 0);
// Number of entities alive in the process.
std::size_t QdLiveObjectCount();

// Called with the entity's address as an entity is destroyed, while the table still lists it
// (QdIsLiveObject answers true). It runs in ~QdObject, when the derived parts are already gone:
// a listener may use the address, GetSerial and GetObjectID, nothing virtual. It must not throw.
typedef void (*QdDestroyListener)(void* context, const QdObject* obj);
// Registers a listener (a null fn is refused with 0); returns a token (> 0) for
// QdRemoveDestroyListener. Listeners are called in order of registration, on the thread that
// destroys the entity; a listener may add or remove listeners while it runs. ahead, when given,
// is called by QdAnnounceDestroy with the same context.
int QdAddDestroyListener(QdDestroyListener fn, void* context, QdDestroyListener ahead = nullptr);
void QdRemoveDestroyListener(int token);

// Tells the live-object table and the listeners that obj, a live entity, is to be destroyed soon
// (the host calls it a few entities ahead when it destroys many at once): each may start fetching
// into the cache what destroying obj will touch. Nothing changes; an ahead listener must not
// change anything either, nor throw.
void QdAnnounceDestroy(const QdObject* obj);

#endif
