// The writers' common part: failure message, durable write and output file, colour rule and
// palette, line styles, GBK characters, the "is it shown" test.
#include "export/common.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include <iconv.h>

#include "host/qdfinite.h"
#include "host/qderror.h"
#include "platform/afx.h"

namespace {

// Each thread has its own message, so exports running in parallel don't overwrite each other's
// reason.
thread_local std::string t_lastError;

// The standard CAD colour palette, indices 1 to 255 (index 7 as white, its colour on a dark
// background; QdPaletteRgb gives it as black). Indices 10 to 249 are 24 hues in 15-degree steps,
// ten entries each: five brightness levels (255, 165, 127, 76, 38), each as the pure hue and as
// the hue mixed half with white.
const unsigned int kPalette[255] = {
    0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080,
    0xC0C0C0, 0xFF0000, 0xFF7F7F, 0xA50000, 0xA55252, 0x7F0000, 0x7F3F3F, 0x4C0000,
    0x4C2626, 0x260000, 0x261313, 0xFF3F00, 0xFF9F7F, 0xA52900, 0xA56752, 0x7F1F00,
    0x7F4F3F, 0x4C1300, 0x4C2F26, 0x260900, 0x261713, 0xFF7F00, 0xFFBF7F, 0xA55200,
    0xA57C52, 0x7F3F00, 0x7F5F3F, 0x4C2600, 0x4C3926, 0x261300, 0x261C13, 0xFFBF00,
    0xFFDF7F, 0xA57C00, 0xA59152, 0x7F5F00, 0x7F6F3F, 0x4C3900, 0x4C4226, 0x261C00,
    0x262113, 0xFFFF00, 0xFFFF7F, 0xA5A500, 0xA5A552, 0x7F7F00, 0x7F7F3F, 0x4C4C00,
    0x4C4C26, 0x262600, 0x262613, 0xBFFF00, 0xDFFF7F, 0x7CA500, 0x91A552, 0x5F7F00,
    0x6F7F3F, 0x394C00, 0x424C26, 0x1C2600, 0x212613, 0x7FFF00, 0xBFFF7F, 0x52A500,
    0x7CA552, 0x3F7F00, 0x5F7F3F, 0x264C00, 0x394C26, 0x132600, 0x1C2613, 0x3FFF00,
    0x9FFF7F, 0x29A500, 0x67A552, 0x1F7F00, 0x4F7F3F, 0x134C00, 0x2F4C26, 0x092600,
    0x172613, 0x00FF00, 0x7FFF7F, 0x00A500, 0x52A552, 0x007F00, 0x3F7F3F, 0x004C00,
    0x264C26, 0x002600, 0x132613, 0x00FF3F, 0x7FFF9F, 0x00A529, 0x52A567, 0x007F1F,
    0x3F7F4F, 0x004C13, 0x264C2F, 0x002609, 0x132617, 0x00FF7F, 0x7FFFBF, 0x00A552,
    0x52A57C, 0x007F3F, 0x3F7F5F, 0x004C26, 0x264C39, 0x002613, 0x13261C, 0x00FFBF,
    0x7FFFDF, 0x00A57C, 0x52A591, 0x007F5F, 0x3F7F6F, 0x004C39, 0x264C42, 0x00261C,
    0x132621, 0x00FFFF, 0x7FFFFF, 0x00A5A5, 0x52A5A5, 0x007F7F, 0x3F7F7F, 0x004C4C,
    0x264C4C, 0x002626, 0x132626, 0x00BFFF, 0x7FDFFF, 0x007CA5, 0x5291A5, 0x005F7F,
    0x3F6F7F, 0x00394C, 0x26424C, 0x001C26, 0x132126, 0x007FFF, 0x7FBFFF, 0x0052A5,
    0x527CA5, 0x003F7F, 0x3F5F7F, 0x00264C, 0x26394C, 0x001326, 0x131C26, 0x003FFF,
    0x7F9FFF, 0x0029A5, 0x5267A5, 0x001F7F, 0x3F4F7F, 0x00134C, 0x262F4C, 0x000926,
    0x131726, 0x0000FF, 0x7F7FFF, 0x0000A5, 0x5252A5, 0x00007F, 0x3F3F7F, 0x00004C,
    0x26264C, 0x000026, 0x131326, 0x3F00FF, 0x9F7FFF, 0x2900A5, 0x6752A5, 0x1F007F,
    0x4F3F7F, 0x13004C, 0x2F264C, 0x090026, 0x171326, 0x7F00FF, 0xBF7FFF, 0x5200A5,
    0x7C52A5, 0x3F007F, 0x5F3F7F, 0x26004C, 0x39264C, 0x130026, 0x1C1326, 0xBF00FF,
    0xDF7FFF, 0x7C00A5, 0x9152A5, 0x5F007F, 0x6F3F7F, 0x39004C, 0x42264C, 0x1C0026,
    0x211326, 0xFF00FF, 0xFF7FFF, 0xA500A5, 0xA552A5, 0x7F007F, 0x7F3F7F, 0x4C004C,
    0x4C264C, 0x260026, 0x261326, 0xFF00BF, 0xFF7FDF, 0xA5007C, 0xA55291, 0x7F005F,
    0x7F3F6F, 0x4C0039, 0x4C2642, 0x26001C, 0x261321, 0xFF007F, 0xFF7FBF, 0xA50052,
    0xA5527C, 0x7F003F, 0x7F3F5F, 0x4C0026, 0x4C2639, 0x260013, 0x26131C, 0xFF003F,
    0xFF7F9F, 0xA50029, 0xA55267, 0x7F001F, 0x7F3F4F, 0x4C0013, 0x4C262F, 0x260009,
    0x261317, 0x333333, 0x505050, 0x696969, 0x828282, 0xBEBEBE, 0xFFFFFF,
};

// The two markers lie just outside the palette's 1 to 255, so they never clash with an index.
// QdResolveColor replaces them with a real colour, while QdColorToDxfIndex passes them on.
constexpr int kByBlock = 0;
constexpr int kByLayer = 256;

// The palette index whose colour (as drawn on white, so index 7 counts as black) is nearest to
// rgb; the lower index on a tie.
int NearestIndex(unsigned int rgb)
{
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int best = 7;
    long bestDist = -1;
    for (int i = 1; i <= 255; ++i) {
        unsigned int p = QdPaletteRgb(i);
        long dr = r - static_cast<int>((p >> 16) & 0xFF);
        long dg = g - static_cast<int>((p >> 8) & 0xFF);
        long db = b - static_cast<int>(p & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first of equal distances: 0xFF0000 stands at indices 1
        // and 10 and gives 1. As index 7 counts as black here, pure white goes to 255 and pure
        // black to 7.
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// One GBK-to-UTF-8 converter per thread, opened on first use (GBK with the euro sign at 0x80,
// as the code page 936 has it; plain GBK where the C library knows no CP936).
class GbkConverter {
public:
    GbkConverter()
    {
        // iconv_open reports failure as (iconv_t)-1, not null. If both names fail, the object
        // still exists, but Convert refuses every character.
        m_cd = iconv_open("UTF-8", "CP936");
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            m_cd = iconv_open("UTF-8", "GBK");
    }
    ~GbkConverter()
    {
        if (Usable())
            iconv_close(m_cd);
    }
    // A copy would hold the same descriptor and close it a second time.
    GbkConverter(const GbkConverter&) = delete;
    GbkConverter& operator=(const GbkConverter&) = delete;

    // Converts one character of one or two bytes and appends it to out. On failure out is left as
    // it was, so the caller can put its own substitute there.
    bool Convert(const char* bytes, std::size_t n, std::string& out)
    {
        if (!Usable() || n < 1 || n > 2)
            return false;
        char in[2] = {bytes[0], n > 1 ? bytes[1] : '\0'};
        // Eight bytes are enough for the longest result: even two single-byte euro signs take only
        // 2 x 3 = 6 bytes in UTF-8.
        char buf[8];
        char* pin = in;
        std::size_t inLeft = n;
        char* pout = buf;
        std::size_t outLeft = sizeof buf;
        // Puts the descriptor back into its initial state, so nothing left from an earlier,
        // perhaps failed, call affects this character.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // A lone lead byte or an invalid pair makes iconv return -1; input left over counts as a
        // failure too.
        if (iconv(m_cd, &pin, &inLeft, &pout, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
            return false;
        out.append(buf, static_cast<std::size_t>(pout - buf));
        return true;
    }

private:
    bool Usable() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    iconv_t m_cd;
};

}  // namespace

void QdExportSetError(const std::string& message)
{
    t_lastError = message;
}

void QdExportClearError()
{
    t_lastError.clear();
}

// The pointer belongs to this thread's string and holds only until the next set or clear on the
// same thread; copy the text to keep it longer.
const char* QdExportLastError()
{
    return t_lastError.c_str();
}

// Hands body to QdReplaceFile, which does the writing, and turns its reason into "what: path:
// reason". A null what is shown as "export".
int QdExportWriteDurably(const char* path, const char* what, const QdExportBody& body)
{
    const std::string kind = what ? what : "export";
    if (!path || !*path) {
        QdExportSetError(kind + ": no output file name");
        return 0;
    }
    std::string why;
    if (QdReplaceFile(path, body, &why))
        return 1;
    QdExportSetError(kind + ": " + path + ": " + why);
    return 0;
}

// Closes a file that was left open, but drops fclose's result. Call Close to learn whether the
// data was written.
QdOutputFile::~QdOutputFile()
{
    if (m_file)
        std::fclose(m_file);
}

bool QdOutputFile::Open(const char* path, std::string& error)
{
    if (m_file)
        std::fclose(m_file);
    m_failed = false;
    m_errno = 0;
    // errno is cleared first so that a stale value isn't reported as the reason; with a null path
    // fopen isn't called and the message carries no reason.
    errno = 0;
    m_file = path ? std::fopen(path, "wb") : nullptr;
    if (!m_file) {
        const int err = errno;
        error = std::string("cannot open the file") + (err ? std::string(" (") + std::strerror(err) + ")" : "");
        return false;
    }
    return true;
}

// A failure sticks: after the first short write every later call returns false without touching
// the file. A caller may thus write a whole series and rely on Close for the verdict.
bool QdOutputFile::Write(const void* data, std::size_t size)
{
    if (!m_file || m_failed)
        return false;
    errno = 0;
    if (size > 0 && std::fwrite(data, 1, size, m_file) != size) {
        m_failed = true;
        // Kept at once, because later library calls may change errno before Close reports it.
        m_errno = errno;
    }
    return !m_failed;
}

bool QdOutputFile::Close(std::string& error)
{
    if (!m_file) {
        error = "the file is not open";
        return false;
    }
    errno = 0;
    // fwrite may only have filled the buffer, so a full disk can first show up here, when fclose
    // flushes it.
    const bool closed = std::fclose(m_file) == 0;
    const int closeErr = errno;
    // After fclose the handle is invalid even if the call failed; clearing it keeps the destructor
    // from closing it again.
    m_file = nullptr;
    if (m_failed || !closed) {
        // The first write error takes precedence over the one from closing, being nearer to the
        // cause.
        const int err = m_failed ? m_errno : closeErr;
        error = std::string("write failed") + (err ? std::string(": ") + std::strerror(err) : std::string());
        return false;
    }
    return true;
}

// The top byte tells the two kinds of colour apart; a true colour carries its red, green and blue
// in the lower 24 bits.
bool QdIsTrueColor(int color)
{
    return (static_cast<unsigned int>(color) & 0xFF000000u) == static_cast<unsigned int>(QD_COLOR_RGB);
}

unsigned int QdPaletteRgb(int index)
{
    if (index < 1 || index > 255)
        return 0;
    if (index == 7)
        return 0x000000;  // white on dark, black on the writers' white
    return kPalette[index - 1];
}

unsigned int QdColorToRgb(int color)
{
    if (QdIsTrueColor(color))
        return static_cast<unsigned int>(color) & 0xFFFFFFu;
    if (color >= 1 && color <= 255)
        return QdPaletteRgb(color);
    return QdPaletteRgb(QD_COLOR_DEFAULT);  // by block / by layer unresolved, and the default
}

// By block (0) and by layer (256) pass through unresolved, since DXF uses the same two numbers for
// them. A true colour becomes the nearest palette index.
int QdColorToDxfIndex(int color)
{
    if (QdIsTrueColor(color))
        return NearestIndex(static_cast<unsigned int>(color) & 0xFFFFFFu);
    if ((color >= 1 && color <= 255) || color == kByBlock || color == kByLayer)
        return color;
    return QD_COLOR_DEFAULT;
}

// By block is settled first because the block's colour may itself be by layer: with color 0,
// blockColor 256 and a layer of colour 3 the result is 3. The reverse order would leave that 256
// unresolved.
int QdResolveColor(const CQdDataManager& db, int color, unsigned int layerID, int blockColor)
{
    if (color == kByBlock)
        color = blockColor;
    if (color == kByLayer) {
        const QdLayer* layer = db.FindLayer(layerID);
        color = layer ? layer->GetColor() : QD_COLOR_DEFAULT;
    }
    // Still a marker when blockColor is by block or the layer's own colour is one of the two; the
    // default ends the chain, so callers never get a marker from here unless the default is one.
    if (color == kByBlock || color == kByLayer)
        color = QD_COLOR_DEFAULT;
    return color;
}

int QdResolveColor(const CQdDataManager& db, const QdObject& obj, int blockColor)
{
    return QdResolveColor(db, obj.GetColor(), obj.GetLayerID(), blockColor);
}

unsigned int QdEntityRgb(const CQdDataManager& db, const QdObject& obj, const QdExportOptions& opt,
                         int blockColor)
{
    std::uint32_t hl = 0;
    // A highlight overrides the entity's own, block and layer colours. Its value goes through
    // QdColorToRgb, so it may be a palette index or a true colour.
    if (opt.pShow && opt.pShow->IsHighlighted(&obj, &hl))
        return QdColorToRgb(static_cast<int>(hl));
    return QdColorToRgb(QdResolveColor(db, obj, blockColor));
}

namespace {

// The height of the texts obj draws, when it draws any: a text's own, a leader's or symbol's
// label height when a label line is not empty.
bool TextHeightOf(const QdObject& obj, double& height)
{
    // A text counts whatever its string holds, even an empty one, unlike the labels below.
    if (obj.GetKind() == QdKind::Text) {
        height = static_cast<const QdSText&>(obj).GetHeight();
        return true;
    }
    if (obj.GetKind() != QdKind::Symbol && obj.GetKind() != QdKind::Leader)
        return false;
    const QdSymbl& sym = static_cast<const QdSymbl&>(obj);
    for (int i = 0; i < sym.m_arrText.GetSize(); ++i) {
        // One non-empty line is enough, since all lines share m_dTextHeight. With only empty lines
        // nothing is drawn, so the height doesn't matter and is left unset.
        if (!sym.m_arrText.GetAt(i).IsEmpty()) {
            height = sym.m_dTextHeight;
            return true;
        }
    }
    return false;
}

// False, with the reason, for an entity whose texts have no height above 0.
bool TextHeightWritable(const QdObject& obj, const QdBlockDef* def, int index, std::string& error)
{
    double height = 0.0;
    // Written as "above 0" rather than "not below or equal", so a NaN height is refused as well.
    if (!TextHeightOf(obj, height) || height > 0.0)
        return true;
    char value[32];
    std::snprintf(value, sizeof value, "%g", height);
    error = QdDescribeEntity(obj, def, index) + " has a text height of " + value +
            ": a text is written only with a height above 0";
    return false;
}

}  // namespace

// The same two conditions as QdExportDrawingWritable, for a single entity and without a reason.
bool QdExportEntityWritable(const QdObject& obj)
{
    double height = 0.0;
    return QdEntityIsFinite(obj) && (!TextHeightOf(obj, height) || height > 0.0);
}

// Checks finite numbers first, then the texts in the block definitions, then those of the
// drawing's entities. It stops reporting at the first offender, so error names just one.
bool QdExportDrawingWritable(const CQdDataManager& db, std::string& error)
{
    if (!QdDrawingIsFinite(db, error))
        return false;
    // Every definition is checked, whether or not a reference inserts it.
    for (int i = 0, n = db.GetBlockDefCount(); i < n; ++i) {
        const QdBlockDef* def = db.GetBlockDefAt(i);
        for (int k = 0, m = def->GetObjectCount(); k < m; ++k) {
            const QdObject* e = def->GetObjectAt(k);
            if (e && !TextHeightWritable(*e, def, k, error))
                return false;
        }
    }
    bool writable = true;
    // The callback can't end the walk, so the flag makes it skip the remaining entities and keeps
    // the first error from being overwritten.
    db.ForEachEntity([&](QdObject* e) {
        if (writable && !TextHeightWritable(*e, nullptr, 0, error))
            writable = false;
    });
    return writable;
}

// An entity whose layer ID isn't found counts as hidden, as does one on a layer that isn't shown.
bool QdIsEntityShown(const CQdDataManager& db, const QdObject& obj)
{
    if (obj.GetVisual() == 0)
        return false;
    const QdLayer* layer = db.FindLayer(obj.GetLayerID());
    return layer && layer->IsShown();
}

// Widths 1 to 20 are tenths of a millimetre, so 5 gives 0.5 mm and 20 gives 2.0; from 21 on it
// stays at 2.11. Zero and negative widths, such as -1, take the default.
double QdLineWidthMm(int width)
{
    if (width <= 0)
        return kDefaultLineWidthMm;
    if (width >= 21)
        return 2.11;
    return width * 0.1;
}

// Positive elements are dashes, negative ones gaps and 0 a dot. The number before the braces must
// match the elements given, as Length sums just that many.
const QdLinePattern kQdLinePatterns[kQdLinePatternCount] = {
    {2, "DASHED", "Dashed __ __ __", 2, {6.0, -3.0}},
    {3, "DASHDOT", "Dash dot __ . __ .", 4, {8.0, -2.5, 0.0, -2.5}},
    {4, "DOT", "Dot . . . .", 2, {0.0, -2.0}},
};

// The length of one repeat. Gaps are stored as negatives, hence fabs: DASHDOT gives 8 + 2.5 + 0 +
// 2.5 = 13.
double QdLinePattern::Length() const
{
    double length = 0.0;
    for (int i = 0; i < count; ++i)
        length += std::fabs(elements[i]);
    return length;
}

// Returns null for a style without an entry, such as 1, so callers must test the result. The
// pointer refers to the constant table and is not to be freed.
const QdLinePattern* QdFindLinePattern(int style)
{
    for (const QdLinePattern& p : kQdLinePatterns)
        if (p.style == style)
            return &p;
    return nullptr;
}

bool QdGbkCharToUtf8(const char* bytes, std::size_t n, std::string& utf8)
{
    // A descriptor carries conversion state and can't be used by two threads at once, so each
    // thread opens its own on its first call and closes it when it ends.
    thread_local GbkConverter conv;
    return conv.Convert(bytes, n, utf8);
}
