// The exported records (tagAttrSet, tagOrdPt, tagLegendData), the empty class RedIdazIdeveda,
// the image object's setters and the default layer name.
#include "radevad/radevad.h"

#include "core/textarg.h"

const char g_szRadEvadDefLayer[5] = "\xCD\xBC\xB2\xE3" /* 图层 */;

// --- tagAttrSet -----------------------------------------------------------------------------

tagAttrSet::tagAttrSet() { Init(); }

// The name starts empty, so a null layer leaves it empty (unlike Init on an existing record); so
// does a layer name that the text code page refuses (the last error says why).
tagAttrSet::tagAttrSet(int view, int lnStl, const char* layer) : nView(view), nLnStl(lnStl)
{
    Init(view, lnStl, layer);
}

tagAttrSet::tagAttrSet(tagAttrSet& other) { Init(other); }

tagAttrSet::~tagAttrSet() = default;

tagAttrSet& tagAttrSet::operator=(const tagAttrSet& other)
{
    nView = other.nView;
    nLnStl = other.nLnStl;
    strLayer = other.strLayer;
    return *this;
}

void tagAttrSet::Init()
{
    nView = 1;
    nLnStl = 0;
    strLayer = g_szRadEvadDefLayer;
}

// The record keeps the name in GBK, as the drawing does: in UTF-8 mode it is converted here, and
// a name that cannot be is refused (nothing changes, the last error says why).
void tagAttrSet::Init(int view, int lnStl, const char* layer)
{
    const TextArg layerArg(layer, "tagAttrSet: the layer name");
    if (!layerArg.Take(layer))
        return;
    nView = view;
    nLnStl = lnStl;
    if (layer)
        strLayer = layer;
}

void tagAttrSet::Init(tagAttrSet& other) { *this = other; }

// --- tagOrdPt -------------------------------------------------------------------------------

tagOrdPt::tagOrdPt() { Init(); }

// A name that the text code page refuses leaves the name empty (the last error says why).
tagOrdPt::tagOrdPt(double px, double py, const char* name) : x(px), y(py) { Init(px, py, name); }

tagOrdPt::tagOrdPt(tagOrdPt& other) { Init(other); }

tagOrdPt::~tagOrdPt() = default;

tagOrdPt& tagOrdPt::operator=(const tagOrdPt& other)
{
    x = other.x;
    y = other.y;
    strName = other.strName;
    return *this;
}

void tagOrdPt::Init()
{
    x = 0.0;
    y = 0.0;
    strName.Empty();
}

// The record keeps the name in GBK: in UTF-8 mode it is converted here, and a name that cannot
// be is refused (nothing changes, the last error says why).
void tagOrdPt::Init(double px, double py, const char* name)
{
    const TextArg nameArg(name, "tagOrdPt: the point name");
    if (!nameArg.Take(name))
        return;
    x = px;
    y = py;
    strName = name;  // null gives the empty name
}

void tagOrdPt::Init(tagOrdPt& other) { *this = other; }

// --- tagLegendData --------------------------------------------------------------------------

tagLegendData::tagLegendData() { Init(); }

tagLegendData::tagLegendData(int p1, int p2, double sheetWidth, double sheetHeight,
                             double scaleNum, double scaleDen, double d1, double d2, double d3,
                             double d4)
{
    Init(p1, p2, sheetWidth, sheetHeight, scaleNum, scaleDen, d1, d2, d3, d4);
}

tagLegendData::tagLegendData(tagLegendData& other) { Init(other); }

// Every field copied, one by one.
tagLegendData& tagLegendData::operator=(const tagLegendData& other) = default;

// The A2 sheet (594 x 420 mm) at scale 1:1.
void tagLegendData::Init() { Init(2, 0, 594.0, 420.0, 1.0, 1.0, 0.0, 50.0, 50.0, 50.0); }

void tagLegendData::Init(int p1, int p2, double sheetWidth, double sheetHeight, double scaleNum,
                         double scaleDen, double d1, double d2, double d3, double d4)
{
    nParam1 = p1;
    nParam2 = p2;
    dSheetWidth = sheetWidth;
    dSheetHeight = sheetHeight;
    dScaleNum = scaleNum;
    dScaleDen = scaleDen;
    dParam1 = d1;
    dParam2 = d2;
    dParam3 = d3;
    dParam4 = d4;
}

void tagLegendData::Init(tagLegendData& other) { *this = other; }

// --- RedIdazIdeveda -------------------------------------------------------------------------

RedIdazIdeveda::RedIdazIdeveda() = default;
RedIdazIdeveda::RedIdazIdeveda(const RedIdazIdeveda&) = default;
RedIdazIdeveda& RedIdazIdeveda::operator=(const RedIdazIdeveda&) = default;
RedIdazIdeveda::~RedIdazIdeveda() = default;

// --- CImageObject ---------------------------------------------------------------------------

void CImageObject::SetQuality(int quality) { m_nQuality = quality; }
void CImageObject::SetDib(void* dib) { m_pDib = dib; }
void CImageObject::SetLogPal(LOGPALETTE* pal) { m_pLogPal = pal; }
