// RADEVAD: the drawing API. Declares every export and brings in the host declarations a caller
// needs (CQdDataManager, the entity classes, QdPoint, ...).
//
// Conventions: an object ID is a signed 32-bit integer issued by the library (first 1, never
// reused while the library is loaded); 0 means no entity or a failed creation, -1 an entity that
// is not registered. Results typed int are 1 for success and 0 for failure unless said
// otherwise. Texts are zero-terminated GBK strings (UTF-8 after SetTextCodePage(65001)). Coordinates are drawing units; the calls that
// take coordinates add the current origin of the drawing context. Colour and width arguments of
// the creating functions take -1 for "no value given". All calls from one thread.
#ifndef RADEVAD_RADEVAD_H
#define RADEVAD_RADEVAD_H

#include <cstdint>

#include "host/qdhost.h"

#if defined(RADEVAD_BUILDING)
#define RADEVAD_API __attribute__((visibility("default")))
#else
#define RADEVAD_API
#endif

// --- Exported records ---------------------------------------------------------------------

// Drawing attributes of a drawing context: view number, line-style number, layer name. The name
// is kept in GBK: the constructor and Init convert it from UTF-8 in UTF-8 mode (SetTextCodePage).
struct RADEVAD_API tagAttrSet {
    int nView;
    int nLnStl;
    CString strLayer;

    tagAttrSet();                                             // view 1, style 0, "图层"
    tagAttrSet(int view, int lnStl, const char* layer);       // null layer: empty name
    tagAttrSet(tagAttrSet& other);
    ~tagAttrSet();
    tagAttrSet& operator=(const tagAttrSet& other);
    void Init();
    // Sets view and style; sets the layer name only when layer is not null.
    void Init(int view, int lnStl, const char* layer);
    void Init(tagAttrSet& other);
};

// A named reference point; an empty name marks the anonymous origin of a drawing context. The
// name is kept in GBK, converted as tagAttrSet's layer name is.
struct RADEVAD_API tagOrdPt {
    double x;
    double y;
    CString strName;

    tagOrdPt();
    tagOrdPt(double px, double py, const char* name);        // null name: empty name
    tagOrdPt(tagOrdPt& other);
    ~tagOrdPt();
    tagOrdPt& operator=(const tagOrdPt& other);
    void Init();
    void Init(double px, double py, const char* name);
    void Init(tagOrdPt& other);
};

// Drawing sheet settings. The library reads only the scale quotient dScaleNum / dScaleDen of its
// own instance, which is the line scale of lines, frozen lines and circles.
struct RADEVAD_API tagLegendData {
    int nParam1;
    int nParam2;
    double dSheetWidth;
    double dSheetHeight;
    double dScaleNum;
    double dScaleDen;
    double dParam1;
    double dParam2;
    double dParam3;
    double dParam4;

    tagLegendData();
    tagLegendData(int p1, int p2, double sheetWidth, double sheetHeight, double scaleNum,
                  double scaleDen, double d1, double d2, double d3, double d4);
    tagLegendData(tagLegendData& other);
    tagLegendData& operator=(const tagLegendData& other);
    void Init();
    void Init(int p1, int p2, double sheetWidth, double sheetHeight, double scaleNum,
              double scaleDen, double d1, double d2, double d3, double d4);
    void Init(tagLegendData& other);
};

// One registry entry: an ID and the host entity it names.
struct tagObjID {
    std::int32_t nID;
    QdObject* pObj;
    bool operator==(const tagObjID& o) const { return nID == o.nID && pObj == o.pObj; }
};

// An exported class with no data; nothing in the library uses it.
class RADEVAD_API RedIdazIdeveda {
public:
    RedIdazIdeveda();
    RedIdazIdeveda(const RedIdazIdeveda& other);
    RedIdazIdeveda& operator=(const RedIdazIdeveda& other);
    virtual ~RedIdazIdeveda();
};

// The host's image object; the library provides its three setters.
class CImageObject {
public:
    RADEVAD_API void SetQuality(int quality);
    RADEVAD_API void SetDib(void* dib);
    RADEVAD_API void SetLogPal(LOGPALETTE* pal);

    int m_nQuality = 0;
    void* m_pDib = nullptr;
    LOGPALETTE* m_pLogPal = nullptr;
};

// The default layer name, "图层" (GBK, four bytes and a terminating zero).
extern RADEVAD_API const char g_szRadEvadDefLayer[5];

// --- The drawing state --------------------------------------------------------------------

namespace radevad_detail {
class Registry;
class OrdPtIndex;
struct CaptureSet;
struct Access;
}  // namespace radevad_detail

// The library's drawing state: drawing context, named points, block capture and the object
// registry. The library keeps one; callers may build their own, and every member works on the
// instance it is called on. Database arguments typed void* are CQdDataManager pointers, entity
// arguments QdObject pointers.
class RADEVAD_API RadEvadData {
public:
    RadEvadData();
    virtual ~RadEvadData();
    RadEvadData(const RadEvadData&) = delete;
    RadEvadData& operator=(const RadEvadData&) = delete;

    // Resets to the built state: default attributes, no origin, no named points, no block
    // capture, empty registry, counter 0.
    void Initialize();
    // Registers a live host entity under the next ID; 0 for null, a non-live entity, or once
    // the counter has reached 2^31 - 1.
    std::int32_t BuildObjIDMap(void* entity);
    // The entity of ID, or null; never a deleted entity.
    void* GetObjByID(std::int32_t id);
    // The oldest ID of entity, or -1.
    std::int32_t GetIDByObj(void* entity);
    // Hands a newly built entity to the database (or to the block being captured) and
    // registers it; the new ID, or 0 (see the reference).
    std::int32_t OnDrawObj(void* entity, void* db);
    // Removes the registry entry of ID: 1 removed, 0 none.
    int OnDelObj(std::int32_t id);
    // The layer ID for new entities: the layer named by the current attributes, else 1.
    int MatchLayerID(void* db);
    // Host line style of a line-style number: 2, 3, 4 map to themselves, all else to 1.
    int MatchLnStl(int lnStl);

    // Database manager stack for nested work in fresh databases.
    void PushDBMgrIntoStack(void* pMgrPool, void* pMgrStack, void*& pCurMgr, bool bReuse);
    void PopDBMgrOutFromStack(void* pMgrPool, void* pMgrStack, void*& pCurMgr);
    // Splits an alignment suffix "|L", "|R" off text: 1 left, 4 right, 2 otherwise.
    int ParseNameAndRAlign(CString& text);

    // The members are public for reading. m_lstOrdPt and m_lstObjID have indexes kept beside
    // them: they change only through the members above and the library's calls.
    tagOrdPt* m_pOrigin;
    CList<tagOrdPt, tagOrdPt&> m_lstOrdPt;
    tagAttrSet m_attr;
    int m_bInBlock;
    int m_nCaptureMode;
    CArray<void*, void*> m_arrBlockObj;
    CList<tagObjID, tagObjID&> m_lstObjID;
    std::int32_t m_nObjCount;

private:
    // The library's own code reaches these through this (not exported) accessor.
    friend struct radevad_detail::Access;
    radevad_detail::Registry* m_pRegistry;  // keeps m_lstObjID
    radevad_detail::OrdPtIndex* m_pOrdIndex;
    radevad_detail::CaptureSet* m_pCaptured;
    int m_nListenerToken;
};

// --- Database -----------------------------------------------------------------------------
RADEVAD_API void AttachDrawManager(CQdDataManager* db);
RADEVAD_API void DetachDrawManager();

// --- Drawing context and named points -----------------------------------------------------
RADEVAD_API void StartDraw(double x, double y, tagAttrSet* attr);
RADEVAD_API void StartDraw(const char* pointName, tagAttrSet* attr);
RADEVAD_API void EndDraw();
RADEVAD_API void AddOrdPt(double x, double y, const char* name);
RADEVAD_API int AddOrdPt(double dx, double dy, const char* name, const char* refName);
RADEVAD_API int ChangeOrdPt(double x, double y, const char* name);
RADEVAD_API int GetOrdPt(double& x, double& y, const char* name);
RADEVAD_API int DelOrdPt(const char* name);
RADEVAD_API void ClearAllOrdPt();

// --- Entities -----------------------------------------------------------------------------
RADEVAD_API std::int32_t DrawLine(double x1, double y1, double x2, double y2, int colour, int width,
                                  bool hidden);
RADEVAD_API std::int32_t DrawFrozenLine(double x1, double y1, double x2, double y2, int colour,
                                        int width, const char* layerName);
RADEVAD_API std::int32_t DrawPointE(double x, double y, int nValue, double dValue, int colour,
                                    int width, bool hidden);
RADEVAD_API std::int32_t DrawTempPt(double x, double y, int colour, int width, bool hidden);
RADEVAD_API std::int32_t DrawCircle(double cx, double cy, double radius, double startAngle,
                                    double endAngle, int colour, int width, bool hidden);
RADEVAD_API std::int32_t DrawTextA(double x, double y, const char* text, double height,
                                   double angle, int colour);
RADEVAD_API bool SetWStyleSize(double height, double widthFactor);
RADEVAD_API std::int32_t DrawLeader(double x1, double y1, double x2, double y2, int unused5,
                                    int colour, int unused7, int unused8, int unused9, int colour2,
                                    int unused11, const char* unused12, int unused13, int unused14,
                                    const char* text, bool unused16);
RADEVAD_API std::int32_t DrawImage(double x, double y, const char* fileName);
// A polyline through count >= 2 vertices (x, y pairs at xy), open or closed; bulges: one per
// vertex, for the segment from it to the next (tan of a quarter of the arc's included angle,
// positive counter-clockwise; null: every segment straight); constWidth: the width of every
// segment (0: none); widths: null, or two per vertex, the start and end width of its segment
// (constWidth is then not used). Refused (0, with the reason): fewer than two vertices, a number
// that is not finite, a width below 0.
RADEVAD_API std::int32_t DrawPolyline(int count, const double* xy, const double* bulges, bool closed,
                                      double constWidth, const double* widths, int colour, int width,
                                      bool hidden);
// An ellipse about (cx, cy): major semi-axis (majorX, majorY), ratio of minor to major (above 0,
// at most 1), and the arc from startAngle to endAngle counter-clockwise, in degrees of the
// ellipse's parameter (the point at t is centre + major cos t + minor sin t, the minor axis the
// major turned by +90 degrees, times the ratio); (0, 360) is the whole ellipse. Refused: a number
// that is not finite, a major axis of no length, a ratio out of range.
RADEVAD_API std::int32_t DrawEllipse(double cx, double cy, double majorX, double majorY, double ratio,
                                     double startAngle, double endAngle, int colour, int width, bool hidden);
// A spline of degree 1 to 15, by count control points (x, y pairs at xy) with weights (null: all
// 1) and knotCount knots (null: clamped uniform knots), or, with count 0, the spline through
// fitCount >= 2 fit points (fitXY) of that degree (at most the number of points - 1); fit points
// given with control points are kept with them. Refused: a degree out of range, fewer control
// points than degree + 1, a knot count other than count + degree + 1, knots that decrease, a
// weight that is not positive, a number that is not finite, fewer than two distinct fit points.
RADEVAD_API std::int32_t DrawSpline(int degree, int count, const double* xy, const double* weights,
                                    const double* knots, int knotCount, int fitCount, const double* fitXY,
                                    int colour, int width, bool hidden);

// --- Blocks -------------------------------------------------------------------------------
RADEVAD_API int StartDrawBlock(int mode);
RADEVAD_API int EndDrawBlock(double x, double y, const char* blockName);
RADEVAD_API int EndDrawBlock(const char* pointName, const char* blockName);
RADEVAD_API int InsertBlockRef(double x, double y, const char* blockName, std::int32_t& id);
RADEVAD_API int InsertBlockRef(const char* pointName, const char* blockName, std::int32_t& id);
RADEVAD_API void GetBasePtsID(int& first, int& second, int& third, int& fourth);

// --- Transforms ---------------------------------------------------------------------------
RADEVAD_API int MoveTo(double x, double y, std::int32_t id);
RADEVAD_API int MoveTo(const char* pointName, std::int32_t id);
RADEVAD_API int Rotate(double angle, double x, double y, std::int32_t id);
RADEVAD_API int Rotate(double angle, const char* pointName, std::int32_t id);
RADEVAD_API int Mirror(double angle, double x, double y, std::int32_t id);
RADEVAD_API int Mirror(double angle, const char* pointName, std::int32_t id);
RADEVAD_API int Zoom(double factor, double x, double y, std::int32_t id);
RADEVAD_API int Zoom(double factor, const char* pointName, std::int32_t id);
RADEVAD_API int Scale(double sx, double sy, double x, double y, std::int32_t id);
RADEVAD_API int Scale(double sx, double sy, const char* pointName, std::int32_t id);
RADEVAD_API QdPoint CalcTransPt(QdPoint p, QdPoint unused, double width, double height, QdPoint a,
                                QdPoint b, QdPoint c, QdPoint d);

// --- Properties ---------------------------------------------------------------------------
RADEVAD_API int ChangeWidth(std::int32_t id, int width);
RADEVAD_API int SetVisual(std::int32_t id, int visual);
RADEVAD_API int ChangeColor(std::int32_t id, DWORD colour);
RADEVAD_API int SetColor(std::int32_t id, int colour);
RADEVAD_API int HighLight(std::int32_t id, DWORD colour, bool on);
RADEVAD_API std::int32_t HLElecObj(double x1, double y1, double x2, double y2, double x3, double y3,
                                   double x4, double y4, double px, double py, double width,
                                   double height);

// --- Deletion -----------------------------------------------------------------------------
RADEVAD_API int DeleteObject(std::int32_t id);
RADEVAD_API int DelObjects();

// --- Queries ------------------------------------------------------------------------------
RADEVAD_API int FetchPointE(std::int32_t id, double& x, double& y);
RADEVAD_API std::int32_t SeekObject(void* entity);
RADEVAD_API int GetObjRect(double& minY, double& maxY, double& minX, double& maxX, std::int32_t id);

// --- Layers -------------------------------------------------------------------------------
RADEVAD_API int InitLayer();
RADEVAD_API int ChangeToFrontLayer();
RADEVAD_API int ChangeToBackLayer();
RADEVAD_API unsigned int CreateFrozenLayer(const char* layerName);
RADEVAD_API int DeleteFrozenLayer(const char* layerName);

// --- Files --------------------------------------------------------------------------------
RADEVAD_API int SaveFile(const char* folder, const char* fileName);
RADEVAD_API int ReadFile(const char* folder, const char* fileName);

// --- Copy ---------------------------------------------------------------------------------
RADEVAD_API int CopyObjects(CQdDataManager* source, CQdDataManager* destination, int leaders);

// --- Loaded drawings ----------------------------------------------------------------------
// Kinds for GetObjIDs' mask; 0 asks for every kind. One bit for each kind a database stores,
// named after its section of the drawing file, from the kind table (host/qdkindtable.h):
//   RADEVAD_KIND_LINES = 1 << 0       lines and frozen lines
//   RADEVAD_KIND_CIRCLES = 1 << 1     circles and arcs
//   RADEVAD_KIND_TEXTS = 1 << 2
//   RADEVAD_KIND_POINTS = 1 << 3      point entities and temporary points
//   RADEVAD_KIND_LEADERS = 1 << 4     leaders and symbols
//   RADEVAD_KIND_IMAGES = 1 << 5
//   RADEVAD_KIND_BLOCKREFS = 1 << 6
//   RADEVAD_KIND_POLYLINES = 1 << 7
//   RADEVAD_KIND_ELLIPSES = 1 << 8     ellipses and elliptic arcs
//   RADEVAD_KIND_SPLINES = 1 << 9
enum : unsigned int {
#define RADEVAD_KIND_MASK(kind, cls, base, section, keyword, bit, ...) RADEVAD_KIND_##section = 1u << (bit),
    QD_STORED_KINDS(RADEVAD_KIND_MASK)
#undef RADEVAD_KIND_MASK
};
// Gives an ID to every entity of the attached database that has none (entities read by ReadFile,
// copied by CopyObjects, added straight to the host database), in the database's order: the
// entity dictionary's classes in turn, each in the order of adding. Block definitions' contents
// get none. The number given (0 when none lacked one); -1 without a database, on a host failure
// or when the registry can issue no more IDs (the IDs given before stay).
RADEVAD_API int AdoptObjects();
// Empties ids and fills it with the IDs of the attached database's registered entities in the
// database's order, filtered by layer name (null: every layer; a name that names no layer: none),
// kind mask (RADEVAD_KIND_* bits, 0: every kind) and rectangle (null: no filter; else the
// entities whose extents meet it, touching edges included). An entity registered under two IDs
// appears once, with its oldest ID. The count; -1 without a database, for a refused layer name or
// on a host failure.
RADEVAD_API int GetObjIDs(CArray<int, int>& ids, const char* layerName = nullptr,
                          unsigned int kindMask = 0, const QdRect* within = nullptr);
// Reads a DXF file into the attached database in place of its content (all or nothing) and gives
// every imported model-space entity an ID; the number of entities imported, 0 on failure.
RADEVAD_API int ImportDxf(const char* path);

// --- Text and errors ----------------------------------------------------------------------
// 936 (GBK, the default) or 65001 (UTF-8): the encoding of every text that crosses the exports
// (texts, layer, block and point names, the records' names; file names are bytes given to the
// system as they are). The drawing and its files stay GBK. In UTF-8 mode a text that is not
// valid UTF-8 or holds a character GBK lacks is refused: the call fails (0, or its failure
// value; a call without a result does nothing) and the last error says why. Returns the
// previous setting; any other value is refused with 0 and nothing changes.
RADEVAD_API int SetTextCodePage(int codePage);
// The reason of the last failing call of the library or the host, UTF-8 text, "" when none
// failed yet; kept whatever g_DebugMode says. Valid until the next call of the library.
RADEVAD_API const char* GetLastErrorText();

#endif
