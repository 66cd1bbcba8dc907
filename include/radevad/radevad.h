// RADEVAD: the drawing API. Declares every export and brings in the host declarations a caller
// needs (CQdDataManager, the entity classes, QdPoint, ...).
//
// Conventions: an object ID is a signed 32-bit integer issued by the library (first 1, never
// reused while the library is loaded); 0 means no entity or a failed creation, -1 an entity that
// is not registered. Results typed int are 1 for success and 0 for failure unless said
// otherwise. Texts are zero-terminated GBK strings (UTF-8 after SetTextCodePage(65001)). Coordinates are drawing units; the calls that
// take coordinates add the current origin of the drawing context. Numbers must be finite: a NaN
// or an infinity makes a call give its failure value (a call without a result does nothing),
// change nothing, and name the argument in GetLastErrorText. Colour and width arguments of the
// creating functions take -1 for "no value given". All calls from one thread.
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
// Exchanges the drawing context of the library's drawing state (current origin, attributes,
// named points, an open block capture with what it has collected) with that of context, an
// instance of the caller's; the registries and ID counters stay where they are. A program that
// draws into several databases keeps each one's context in an instance of its own and swaps it
// in while it draws there. Never fails.
RADEVAD_API void SwapDrawContext(RadEvadData& context);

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
// A justified text (QdTextHAlign 0 to 5: left, centre, right, aligned, middle, fit; QdTextVAlign
// 0 to 3: baseline, bottom, middle, top). Aligned and fit fill the base line from (x, y) to
// (x2, y2) and take vertical 0; every other pair stands its point of the text's box on (x, y)
// at angle, and x2, y2 are not used.
RADEVAD_API std::int32_t DrawTextA(double x, double y, const char* text, double height,
                                   double angle, int colour, int hAlign, int vAlign,
                                   double x2 = 0.0, double y2 = 0.0);
// A multi-line text (CAD's MTEXT): text with its inline codes (\P a paragraph, \H2.5; a height,
// \C1; a colour, \fArial; a font, host/qdmtext.h), height, wrapping width (0: not wrapped),
// attachment 1 to 9 (top left to bottom right), angle in degrees.
RADEVAD_API std::int32_t DrawMText(double x, double y, const char* text, double height, double width,
                                   int attachment, double angle, int colour, bool hidden);
RADEVAD_API bool SetWStyleSize(double height, double widthFactor);
RADEVAD_API std::int32_t DrawLeader(double x1, double y1, double x2, double y2, int unused5,
                                    int colour, int unused7, int unused8, int unused9, int colour2,
                                    int unused11, const char* unused12, int unused13, int unused14,
                                    const char* text, bool unused16);
RADEVAD_API std::int32_t DrawImage(double x, double y, const char* fileName);
RADEVAD_API std::int32_t DrawHatch(const double* xy, const int* loopSizes, int loopCount,
                                   const char* pattern, double scale, double angle, int colour,
                                   bool hidden);
RADEVAD_API std::int32_t DrawHatch(const double* xy, const double* bulges, const int* loopSizes,
                                   int loopCount, const char* pattern, double scale, double angle,
                                   int colour, bool hidden);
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

// --- Dimensions ---------------------------------------------------------------------------
// A dimension style: how the picture of a dimension is drawn and how its measurement is written
// (drawing units; the defaults are those of the style "Standard" every database has).
struct tagDimStyle {
    double dArrowSize = 2.5;      // length of an arrow head, > 0
    int nArrowKind = 0;           // 0: filled triangles, 1: oblique ticks
    double dTextHeight = 2.5;     // > 0
    double dTextGap = 1.0;        // between the dimension line and the text, >= 0
    double dExtOffset = 0.625;    // extension lines start this far from the measured point, >= 0
    double dExtExtension = 1.25;  // and run this far beyond the dimension line, >= 0
    int nDecimals = 2;            // decimal places, 0 to 8
    const char* strSuffix = "";   // after a length ("mm"); null for none
    double dMeasureScale = 1.0;   // lengths are shown multiplied by it (5 for a drawing at 1:5), > 0
};
// Defines the dimension style name in the attached database (replacing one of that name) and
// makes it the style the following dimensions are drawn with. 1, or 0 with the reason
// (GetLastErrorText): no database, an empty name, a value out of its range or not finite.
RADEVAD_API int SetDimStyle(const char* name, const tagDimStyle& style);
// Makes the attached database's style name the current one; 0 when it has none of that name.
RADEVAD_API int SetDimStyle(const char* name);
// The dimensions. Points are relative to the current origin, as the other entities'. text null or
// "" shows the measurement; any other text is shown, each "<>" in it standing for the
// measurement. colour and width -1: none given. The ID, or 0 with the reason: no database,
// a number that is not finite, nothing to measure (coincident points, a radius of 0, parallel
// lines).
// A linear dimension of (x1, y1) and (x2, y2) measured along angle degrees (0 horizontal, 90
// vertical), its dimension line through (lineX, lineY).
RADEVAD_API std::int32_t DrawDimLinear(double x1, double y1, double x2, double y2, double lineX,
                                       double lineY, double angle, const char* text, int colour,
                                       int width, bool hidden);
// The distance of (x1, y1) and (x2, y2), the dimension line parallel to them through (lineX,
// lineY).
RADEVAD_API std::int32_t DrawDimAligned(double x1, double y1, double x2, double y2, double lineX,
                                        double lineY, const char* text, int colour, int width,
                                        bool hidden);
// The radius, or the diameter, of the circle about (cx, cy) through (x, y); the dimension line
// runs from the centre to that point (across the circle for the diameter).
RADEVAD_API std::int32_t DrawDimRadius(double cx, double cy, double x, double y, const char* text,
                                       int colour, int width, bool hidden);
RADEVAD_API std::int32_t DrawDimDiameter(double cx, double cy, double x, double y,
                                         const char* text, int colour, int width, bool hidden);
// The angle between the line (x1, y1)-(x2, y2) and the line (x3, y3)-(x4, y4), at their
// crossing, between the rays towards each line's point farther from it; its arc passes through
// (arcX, arcY).
RADEVAD_API std::int32_t DrawDimAngular(double x1, double y1, double x2, double y2, double x3,
                                        double y3, double x4, double y4, double arcX, double arcY,
                                        const char* text, int colour, int width, bool hidden);
// The angle at the vertex (vx, vy) from (x1, y1) to (x2, y2), at most 180 degrees.
RADEVAD_API std::int32_t DrawDimAngular(double vx, double vy, double x1, double y1, double x2,
                                        double y2, double arcX, double arcY, const char* text,
                                        int colour, int width, bool hidden);

// --- Blocks -------------------------------------------------------------------------------
RADEVAD_API int StartDrawBlock(int mode);
RADEVAD_API int EndDrawBlock(double x, double y, const char* blockName);
RADEVAD_API int EndDrawBlock(const char* pointName, const char* blockName);
RADEVAD_API int InsertBlockRef(double x, double y, const char* blockName, std::int32_t& id);
RADEVAD_API int InsertBlockRef(const char* pointName, const char* blockName, std::int32_t& id);

// Block attributes (docs/api.md). DefineAttribute, between StartDrawBlock and EndDrawBlock,
// gives the block being defined an attribute: its tag (one word: no spaces), prompt, default
// value, alignment point (x, y) relative to the current origin, text height, alignment (DXF's
// 72: 0 left, 1 centre, 2 right, 4 middle; 74: 0 base line, 1 bottom, 2 middle, 3 top) and
// flags (DXF's 70: RADEVAD_ATTRIB_*). 1, or 0 with the reason in the last error: no block is
// open, the tag is empty or not one word, the block already has that tag, a value out of range.
enum : int {
    RADEVAD_ATTRIB_INVISIBLE = 1,  // not shown
    RADEVAD_ATTRIB_CONSTANT = 2,   // its default, never set
    RADEVAD_ATTRIB_VERIFY = 4,
    RADEVAD_ATTRIB_PRESET = 8,
};
RADEVAD_API int DefineAttribute(double x, double y, const char* tag, const char* prompt,
                                const char* defaultValue, double height, int hAlign, int vAlign,
                                int flags);
// Inserts as InsertBlockRef(x, y, blockName, id) does, with the value values[i] for the
// attribute tags[i], i below count; the attributes not given take their defaults (so does
// every attribute with the overloads above). 0, nothing inserted and the reason in the last
// error, for a tag the block does not define, a tag given twice or a constant attribute.
RADEVAD_API int InsertBlockRef(double x, double y, const char* blockName, const char* const* tags,
                               const char* const* values, int count, std::int32_t& id);
// The value of the attribute tag of the block reference id: set (1; 0 for an ID that is not a
// reference, a tag it lacks, a constant attribute) and read (1, value written; 0 as SetAttribute,
// value untouched). The texts follow the text code page.
RADEVAD_API int SetAttribute(std::int32_t id, const char* tag, const char* value);
RADEVAD_API int GetAttribute(std::int32_t id, const char* tag, CString& value);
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

// --- Reading an entity back ---------------------------------------------------------------
// The kinds of tagObjInfo::nKind. The numbers are fixed; a kind added later takes a new one.
enum : int {
    RADEVAD_OBJ_LINE = 1,       // a line, a frozen line too (RADEVAD_OBJ_FROZEN)
    RADEVAD_OBJ_CIRCLE = 2,     // a circle or an arc
    RADEVAD_OBJ_TEXT = 3,
    RADEVAD_OBJ_POINT = 4,      // a point entity (DrawPointE)
    RADEVAD_OBJ_TEMPPOINT = 5,  // a temporary point (DrawTempPt)
    RADEVAD_OBJ_LEADER = 6,
    RADEVAD_OBJ_SYMBOL = 7,     // a symbol, a leader's base kind (no database stores one today)
    RADEVAD_OBJ_IMAGE = 8,
    RADEVAD_OBJ_BLOCKREF = 9,
    RADEVAD_OBJ_HATCH = 10,     // a hatch (DrawHatch)
    RADEVAD_OBJ_POLYLINE = 11,  // a polyline (DrawPolyline)
    RADEVAD_OBJ_ELLIPSE = 12,   // an ellipse or an elliptic arc (DrawEllipse)
    RADEVAD_OBJ_SPLINE = 13,    // a spline (DrawSpline)
    RADEVAD_OBJ_MTEXT = 14,     // a multi-line text (DrawMText)
    RADEVAD_OBJ_DIMENSION = 15,  // nValue: its type (RADEVAD_DIM_*), dValue: its measurement
};
// Bits of tagObjInfo::nFlags.
enum : unsigned int {
    RADEVAD_OBJ_FROZEN = 1u << 0,      // a line drawn on a frozen layer
    RADEVAD_OBJ_FULLCIRCLE = 1u << 1,  // a circle or an ellipse drawn whole (not an arc)
    RADEVAD_OBJ_MIRRORED = 1u << 2,    // an image shown reflected left to right
    RADEVAD_OBJ_SOLID = 1u << 3,       // a hatch filled solid (not with a pattern)
    RADEVAD_OBJ_CLOSED = 1u << 4,      // a closed polyline or spline
};
// The most defining points an entity has (a leader with both extra points).
constexpr int RADEVAD_OBJ_MAXPOINTS = 5;

// What GetObjInfo reads of an entity, in the database's coordinates (no origin). Every field is
// written: those the kind lacks are 0 or empty. The texts follow the text code page (GBK, or
// UTF-8 after SetTextCodePage(65001)).
struct tagObjInfo {
    std::int32_t nKind = 0;       // RADEVAD_OBJ_*
    std::uint32_t nFlags = 0;     // RADEVAD_OBJ_FROZEN, _FULLCIRCLE, _MIRRORED, _SOLID, _CLOSED
    std::int32_t nColor = 0;      // as stored (host/qdobject.h; -1 draws as 7)
    std::int32_t nWidth = 0;      // as stored, tenths of a millimetre
    std::int32_t bHidden = 0;     // 1 when stored invisible (SetVisual 0), else 0
    std::uint32_t nLayerID = 0;   // the entity's layer
    std::int32_t nLineStyle = 0;  // lines and circles: 1 continuous, 2 dashed, 3 dash-dot, 4 dotted
    std::int32_t nPoints = 0;     // how many of aPoints hold defining points
    // Line: start, end. Circle: centre. Text: base point. Point entity, temporary point:
    // position. Leader, symbol: its path, first, second, the extra points, end. Image: the
    // frame's corners, counter-clockwise from the first (the picture's bottom left). Block
    // reference: insertion point. Hatch: the first point of its first loop. Polyline: its first
    // vertices. Ellipse: centre, the end of the major axis. Spline: its first control points
    // (with none, its first fit points). A justified text: its base point then its alignment
    // point. Multi-line text: insertion point. Dimension: its first and second point, the third
    // and fourth where its type has them (angular), then where its dimension line or arc passes.
    QdPoint aPoints[RADEVAD_OBJ_MAXPOINTS];
    double dRadius = 0;           // circle; ellipse: the major semi-axis
    double dStartAngle = 0;       // circle, degrees; ellipse: the start parameter, degrees
    double dEndAngle = 0;         // circle, degrees; ellipse: the end parameter, degrees
    double dHeight = 0;           // text; leader, symbol: the height of its label
    double dAngle = 0;            // text; image: the frame's angle; hatch: the pattern's angle;
                                  // ellipse: the major axis's angle, degrees
    double dScaleX = 0;           // block reference; hatch: the pattern's scale; ellipse: the
                                  // ratio of minor to major axis
    double dScaleY = 0;           // block reference
    double dRotation = 0;         // block reference, degrees
    std::int32_t nValue = 0;      // point entity: its integer; hatch: its number of loops;
                                  // polyline: its vertices; spline: its control points
    double dValue = 0;            // point entity: its real; hatch: the area it fills; polyline:
                                  // its constant width (0 with widths per vertex); spline: degree
    CString strLayer;             // the layer's name; empty when the layer ID names no layer
    CString strText;              // text; leader, symbol: the label; image: the file name;
                                  // hatch: the pattern's name ("SOLID" for a solid fill)
    CString strBlock;             // block reference: the definition's name, empty when it has none
    std::int32_t nHAlign = 0;     // text: horizontal justification (0 to 5, DrawTextA)
    std::int32_t nVAlign = 0;     // text: vertical justification (0 to 3)
    std::int32_t nAttach = 0;     // multi-line text: attachment (1 to 9, DrawMText)
    double dWidth = 0;            // multi-line text: wrapping width (0: none)
    double dLineSpacing = 0;      // multi-line text: line spacing factor
};

// Fills info with what the registered entity of id is (its kind, attributes, defining points
// and the values of its kind): 1. 0, info untouched and the reason in the last error, without a
// database, for an ID that names no entity, or for a stored name or text that is not GBK in
// UTF-8 mode.
RADEVAD_API int GetObjInfo(std::int32_t id, tagObjInfo& info);

// --- Layers -------------------------------------------------------------------------------
RADEVAD_API int InitLayer();
RADEVAD_API int ChangeToFrontLayer();
RADEVAD_API int ChangeToBackLayer();
RADEVAD_API unsigned int CreateFrozenLayer(const char* layerName);
RADEVAD_API int DeleteFrozenLayer(const char* layerName);

// Layers as CAD has them. Flags of tagLayerInfo and CreateLayer; 0 is a layer that is on,
// thawed, unlocked and plotted.
enum : unsigned int {
    RADEVAD_LAYER_OFF = 1u << 0,     // hidden; in DXF its colour negated
    RADEVAD_LAYER_FROZEN = 1u << 1,  // hidden and, in CAD, left out of regeneration (DXF 70 bit 1)
    RADEVAD_LAYER_LOCKED = 1u << 2,  // shown, closed to drawing and left out of copies: the host's
                                     // frozen flag, as CreateFrozenLayer sets it (DXF 70 bit 4)
    RADEVAD_LAYER_NOPLOT = 1u << 3,  // not plotted (DXF 290 = 0)
};
// The lineweight of a layer that takes the default lineweight.
constexpr int RADEVAD_LAYER_DEFAULT_WIDTH = -1;

// A layer's properties, as GetLayerInfo reads them and SetLayerInfo writes them. The name
// follows the text code page.
struct tagLayerInfo {
    CString strName;
    std::uint32_t nLayerID = 0;  // given by the database; SetLayerInfo ignores it
    std::int32_t nColor = 7;     // host colour (host/qdobject.h), what BYLAYER entities take
    std::int32_t nLineStyle = 1; // 1 continuous, 2 dashed, 3 dash-dot, 4 dotted
    std::int32_t nWidth = RADEVAD_LAYER_DEFAULT_WIDTH;  // lineweight, hundredths of a millimetre
    std::uint32_t nFlags = 0;    // RADEVAD_LAYER_* bits
};

// Adds a layer and returns its ID. colour: a host colour, -1 for 7; lineStyle: 1 to 4, -1 for 1;
// width: a lineweight in hundredths of a millimetre, one of DXF's standard ones (0, 5, 9, 13,
// 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211), or -1
// for the default lineweight; flags: RADEVAD_LAYER_* bits. 0, nothing added and the reason in
// the last error: without a database, for a name that is taken, empty, or holds a character a
// DXF layer name cannot hold (< > / \ " : ; ? * | = , ` or a control character), for an unknown
// flag, line style or width.
RADEVAD_API unsigned int CreateLayer(const char* name, int color = -1, int lineStyle = -1, int width = -1,
                                     unsigned int flags = 0);
// Fills info with the properties of the layer of that name: 1. 0, info untouched and the reason
// in the last error, without a database or for a name that names no layer.
RADEVAD_API int GetLayerInfo(const char* name, tagLayerInfo& info);
// Gives the layer of that name info's name (a rename when it differs), colour, line style,
// width and flags, checked as CreateLayer checks them: 1. 0, the layer unchanged and the reason
// in the last error, for a name that names no layer or a value CreateLayer refuses.
RADEVAD_API int SetLayerInfo(const char* name, const tagLayerInfo& info);
// Empties names and fills it with the names of the attached database's layers, in the order they
// were added: the count, -1 without a database or for a name that cannot be given as UTF-8.
RADEVAD_API int GetLayerNames(CStringArray& names);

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
//   RADEVAD_KIND_HATCHES = 1 << 7     hatches
//   RADEVAD_KIND_POLYLINES = 1 << 8
//   RADEVAD_KIND_ELLIPSES = 1 << 9    ellipses and elliptic arcs
//   RADEVAD_KIND_SPLINES = 1 << 10
//   RADEVAD_KIND_MTEXTS = 1 << 11     multi-line texts
//   RADEVAD_KIND_DIMENSIONS = 1 << 12 dimensions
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
// Reads a DXF file as a new block definition named blockName of the attached database, ready for
// InsertBlockRef at any scale and angle: the file's model space is the block's content, its
// $INSBASE the block's base point. The file's layers, word styles and block definitions are
// merged by name: one the drawing has already is the drawing's (its properties and content
// kept), the others are added as the file has them (docs/dxf-import.md). The new definition's
// ID; 0, the drawing untouched and the reason in the last error, without a database, while a
// block is captured, for a refused file, for a blockName that is empty, holds a character DXF
// cannot hold, names a block the drawing has already or one the file defines itself.
RADEVAD_API std::uint32_t ImportDxfBlock(const char* path, const char* blockName);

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
