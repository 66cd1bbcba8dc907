// The text drawing format (".3xqdg"): CQdDataManager::LoadFile and CQdDataManager::WriteFile.
//
// docs/file-format.md is the reference of the format. In short: the sixteen-line version header,
// then one section per table and per entity kind, one record a line, fields separated by
// commas; numbers in decimal, reals as C99 hexadecimal floating constants (exact), texts quoted
// with byte-wise escapes. The writer writes the whole file into a temporary file beside the
// target and renames it into place; the reader reads the whole file into a fresh database and
// exchanges it with this one only when every line of it is good.
#include "host/qddatabase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/qderror.h"
#include "host/qdtrace.h"
#include "platform/fault.h"

namespace {

// True when text holds a zero byte (names are found again as zero-terminated strings).
bool HasZeroByte(const CString& text) { return text.str().find('\0') != std::string::npos; }

// Files longer than this are refused before anything is read.
constexpr std::uint64_t kMaxFileSize = std::uint64_t(2) << 30;  // 2 GiB
// Fields of one record at most (a symbol's text lines are fields): bounds the work and memory a
// single line can ask for. The writer refuses a symbol that would need more.
constexpr std::size_t kMaxFields = std::size_t(1) << 20;
constexpr std::size_t kSymbolFixedFields = 22;
constexpr std::size_t kMaxSymbolLines = kMaxFields - kSymbolFixedFields - 1;  // -1: the keyword
// A counter that has issued the last 32-bit identifier.
constexpr std::uint64_t kIdEnd = 0x100000000ull;
// The writer hands its buffer to the file whenever it holds this much.
constexpr std::size_t kFlushAt = std::size_t(1) << 20;

// The version header, line by line (the same sixteen lines a repaired file gets).
const char* const kHeader[16] = {
    "6.94",
    "0,0,0,0,0,0,0,0,0,0,0",
    "0,3,n,0.0,0.0,1.0,1",
    "n,n,n,n,n",
    "0.0,0.0,100000.0,100000.0,100000.0",
    "v,ffffff81,a,0,0.0,0.0,0.0,0.0,-10000.0,-1",
    "I,n,0",
    ";",
    "D1,2f,10,1",
    "Z1,\xB7\xC2\xCB\xCE"
    "GB_2312" /* Z1,仿宋GB_2312 */,
    "p2,13,70,13",
    "d4;0,0;0,0;0,0;3,0",
    "u4,140,190,70,150",
    "t7",
    "0,64,66,79,74,72,79",
    "End Of File",
};
const char kVersion[] = "6.94";
const char kHeaderEnd[] = "End Of File";

// The entity kinds: their section (at the top level), their keyword (inside a block
// definition) and their class. Symbols other than leaders exist only inside definitions (the
// database stores no plain symbol).
enum Kind { kLine, kCircle, kText, kPoint, kLeader, kSymbol, kImage, kBlockRef, kKinds };

struct KindInfo {
    const char* section;
    const char* keyword;
    const QdRuntimeClass* cls;
    bool topLevel;
};

const KindInfo kKindInfo[kKinds] = {
    {"LINES", "LINE", &QdLine::classQdLine, true},
    {"CIRCLES", "CIRCLE", &QdCircle::classQdCircle, true},
    {"TEXTS", "TEXT", &QdSText::classQdSText, true},
    {"POINTS", "POINT", &CQdPointE::classCQdPointE, true},
    {"LEADERS", "LEADER", &QdLeader::classQdLeader, true},
    {"SYMBOLS", "SYMBOL", &QdSymbl::classQdSymbl, false},
    {"IMAGES", "IMAGE", &CQdImage::classCQdImage, true},
    {"BLOCKREFS", "BLOCKREF", &QdBlockRef::classQdBlockRef, true},
};

// The kind of an entity of exactly one of the eight classes, or -1.
int KindOf(const QdObject& obj)
{
    const QdRuntimeClass* cls = obj.GetRuntimeClass();
    for (int k = 0; k < kKinds; ++k)
        if (kKindInfo[k].cls == cls)
            return k;
    return -1;
}

// Field counts of the records (without a keyword).
constexpr std::size_t kObjectFields = 7;
constexpr std::size_t kCurveFields = 4;
constexpr std::size_t kLineFields = kObjectFields + kCurveFields + 4;
constexpr std::size_t kCircleFields = kObjectFields + kCurveFields + 6;
constexpr std::size_t kTextFields = kObjectFields + 7;
constexpr std::size_t kPointFields = kObjectFields + 5;
constexpr std::size_t kImageFields = kObjectFields + 8;
constexpr std::size_t kBlockRefFields = kObjectFields + 6;
static_assert(kSymbolFixedFields == kObjectFields + 15, "symbol record layout");

// ============================================================================================
// Writing
// ============================================================================================

// Writes 64-bit x as exactly `digits` hexadecimal digits (lower case).
char* PutHex(char* p, std::uint64_t x, int digits)
{
    static const char kHex[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i)
        *p++ = kHex[(x >> (4 * i)) & 0xF];
    return p;
}

// Writes v exactly: finite values as C99 hexadecimal floating constants in the form printf's %a
// gives ("0x1.8p+1", "-0x0p+0", "0x0.0000000000001p-1022"), infinities as "inf" and "-inf", the
// default quiet NaN as "nan" and every other NaN as "nan(0x" and its sixteen-digit bit pattern
// ")". At most 26 bytes.
char* PutDouble(char* p, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool neg = (bits >> 63) != 0;
    const int exp = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t man = bits & ((std::uint64_t(1) << 52) - 1);
    if (exp == 0x7FF) {
        if (man == 0) {
            if (neg)
                *p++ = '-';
            std::memcpy(p, "inf", 3);
            return p + 3;
        }
        if (bits == 0x7FF8000000000000ull) {
            std::memcpy(p, "nan", 3);
            return p + 3;
        }
        std::memcpy(p, "nan(0x", 6);
        p = PutHex(p + 6, bits, 16);
        *p++ = ')';
        return p;
    }
    if (neg)
        *p++ = '-';
    *p++ = '0';
    *p++ = 'x';
    int e;
    if (exp == 0) {
        *p++ = '0';
        e = man == 0 ? 0 : -1022;
    } else {
        *p++ = '1';
        e = exp - 1023;
    }
    if (man != 0) {
        int digits = 13;
        while ((man & 0xF) == 0) {
            man >>= 4;
            --digits;
        }
        *p++ = '.';
        p = PutHex(p, man, digits);
    }
    *p++ = 'p';
    *p++ = e < 0 ? '-' : '+';
    return std::to_chars(p, p + 5, e < 0 ? -e : e).ptr;
}

// Something the writer cannot write (an entity of a foreign class, a symbol with too many
// lines).
struct WriteRefused : std::exception {
    explicit WriteRefused(const char* why) : why(why) {}
    const char* what() const noexcept override { return why; }
    const char* why;
};

// The file being written: records are built in a buffer that goes to the file a megabyte at a
// time. Fields are separated by commas, lines end with CR LF.
class Out {
public:
    explicit Out(CFile& file) : m_file(file), m_buf(kFlushAt + kSlack) { m_p = m_buf.data(); }

    void Line(const char* text)
    {
        Put(text, std::strlen(text));
        End();
    }
    void Keyword(const char* kw)
    {
        Sep();
        Put(kw, std::strlen(kw));
    }
    void Int(long long v)
    {
        Sep();
        m_p = std::to_chars(m_p, m_p + 24, v).ptr;
    }
    void Uns(unsigned long long v)
    {
        Sep();
        m_p = std::to_chars(m_p, m_p + 24, v).ptr;
    }
    void Real(double v)
    {
        Sep();
        m_p = PutDouble(m_p, v);
    }
    void Point(const QdPoint& p)
    {
        Real(p.x);
        Real(p.y);
    }
    // A text, quoted; '"' and '\' are escaped, and so is every control byte (LF \n, CR \r,
    // TAB \t, the others and DEL \xNN); every other byte, GBK ones included, is written as it is.
    void Text(const CString& s)
    {
        Sep();
        static const char kHex[] = "0123456789ABCDEF";
        const std::string& str = s.str();
        *m_p++ = '"';
        std::size_t run = 0;  // start of the bytes not yet copied
        for (std::size_t i = 0; i < str.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(str[i]);
            if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F)
                continue;
            Put(str.data() + run, i - run);
            run = i + 1;
            *m_p++ = '\\';
            switch (c) {
            case '"': *m_p++ = '"'; break;
            case '\\': *m_p++ = '\\'; break;
            case '\n': *m_p++ = 'n'; break;
            case '\r': *m_p++ = 'r'; break;
            case '\t': *m_p++ = 't'; break;
            default:
                *m_p++ = 'x';
                *m_p++ = kHex[c >> 4];
                *m_p++ = kHex[c & 0xF];
                break;
            }
        }
        Put(str.data() + run, str.size() - run);
        *m_p++ = '"';
    }
    void End()
    {
        *m_p++ = '\r';
        *m_p++ = '\n';
        m_first = true;
        if (Size() >= kFlushAt)
            Flush();
    }
    void Flush()
    {
        if (Size() == 0)
            return;
        // A file the reader would refuse for its size is not written at all.
        m_total += Size();
        if (m_total > kMaxFileSize)
            throw WriteRefused("the drawing needs more than the 2 GiB a file may hold");
        m_file.Write(m_buf.data(), static_cast<UINT>(Size()));
        m_p = m_buf.data();
    }

private:
    // Room the fixed-size pieces of a field need at most: a separator and a number (a real is at
    // most 26 bytes), or a text's quote, escape and line end. Every field makes sure of it first,
    // so they write through m_p without a check of their own.
    static constexpr std::size_t kField = 64;
    // The buffer holds a flush's worth of records and this much more.
    static constexpr std::size_t kSlack = 4096;

    std::size_t Size() const { return static_cast<std::size_t>(m_p - m_buf.data()); }

    // Makes room for n more bytes and kField beyond them (the buffer grows only for a record
    // longer than the slack, a long text).
    void Reserve(std::size_t n)
    {
        if (static_cast<std::size_t>(m_buf.data() + m_buf.size() - m_p) >= n + kField)
            return;
        const std::size_t used = Size();
        m_buf.resize(std::max(m_buf.size() * 2, used + n + kField + kSlack));
        m_p = m_buf.data() + used;
    }
    void Put(const char* text, std::size_t n)
    {
        Reserve(n);
        std::memcpy(m_p, text, n);
        m_p += n;
    }
    void Sep()
    {
        Reserve(0);
        if (!m_first)
            *m_p++ = ',';
        m_first = false;
    }

    CFile& m_file;
    std::vector<char> m_buf;
    char* m_p;                  // the end of what is written in m_buf
    std::uint64_t m_total = 0;  // bytes handed to the file
    bool m_first = true;
};

void PutObject(Out& o, const QdObject& e)
{
    o.Uns(e.GetObjectID());
    o.Uns(e.GetLayerID());
    o.Uns(e.GetView());
    o.Int(e.GetColor());
    o.Int(e.GetWidth());
    o.Int(e.GetVisual());
    o.Uns(e.GetFlag());
}

void PutCurve(Out& o, const QdCurve& c)
{
    o.Int(c.m_nStyle);
    o.Real(c.m_dLineScale);
    o.Uns(c.m_nMessage);
    o.Uns(c.m_nCurveStatus);
}

// The fields of an entity record of kind k (without a keyword), then the line end.
void PutEntity(Out& o, int k, const QdObject& obj)
{
    PutObject(o, obj);
    switch (k) {
    case kLine: {
        const auto& e = static_cast<const QdLine&>(obj);
        PutCurve(o, e);
        o.Point(e.m_ptStart);
        o.Point(e.m_ptEnd);
        break;
    }
    case kCircle: {
        const auto& e = static_cast<const QdCircle&>(obj);
        PutCurve(o, e);
        o.Point(e.m_ptCenter);
        o.Real(e.m_dRadius);
        o.Real(e.m_dBAngle);
        o.Real(e.m_dEAngle);
        o.Int(e.m_nFullCircle);
        break;
    }
    case kText: {
        const auto& e = static_cast<const QdSText&>(obj);
        o.Real(e.m_dHeight);
        o.Real(e.m_dCharWidth);
        o.Real(e.m_dAngle);
        o.Point(e.m_ptBase);
        o.Int(e.m_nWSID);
        o.Text(e.m_strText);
        break;
    }
    case kPoint: {
        const auto& e = static_cast<const CQdPointE&>(obj);
        o.Real(e.m_x);
        o.Real(e.m_y);
        o.Int(e.m_nType);
        o.Int(e.m_nValue);
        o.Real(e.m_dValue);
        break;
    }
    case kLeader:
    case kSymbol: {
        const auto& e = static_cast<const QdSymbl&>(obj);
        const int lines = e.m_arrText.GetSize();
        if (static_cast<std::size_t>(lines) > kMaxSymbolLines)
            throw WriteRefused("a symbol has more text lines than a file can hold");
        o.Int(e.m_nColor2);
        o.Point(e.m_ptFirst);
        o.Point(e.m_ptSecond);
        o.Point(e.m_ptExtra[0]);
        o.Point(e.m_ptExtra[1]);
        o.Int(e.m_nExtraPts);
        o.Point(e.m_ptEnd);
        o.Real(e.m_dTextHeight);
        o.Text(e.m_strText);
        o.Int(lines);
        for (int i = 0; i < lines; ++i)
            o.Text(e.m_arrText.GetAt(i));
        break;
    }
    case kImage: {
        const auto& e = static_cast<const CQdImage&>(obj);
        o.Text(e.m_strFileName);
        o.Real(e.m_rcPlace.x1);
        o.Real(e.m_rcPlace.y1);
        o.Real(e.m_rcPlace.x2);
        o.Real(e.m_rcPlace.y2);
        o.Uns(e.m_nReserved);
        o.Real(e.m_dAngle);
        o.Int(e.m_bMirrored);
        break;
    }
    case kBlockRef: {
        const auto& e = static_cast<const QdBlockRef&>(obj);
        o.Point(e.m_ptInsert);
        o.Uns(e.m_nBlockDefID);
        o.Real(e.m_dScaleX);
        o.Real(e.m_dScaleY);
        o.Real(e.m_dRotation);
        break;
    }
    default: throw WriteRefused("an entity of a class the file format does not know");
    }
    o.End();
}

// A next-identifier counter as written: the identifier the database gives next, or 2^32 when it
// has given the last one (the database answers 0 then).
unsigned long long CounterValue(std::uint32_t next) { return next ? next : kIdEnd; }

// Refuses a table that the reader would refuse: an entry without an ID or a name, or one whose ID
// or name another entry has (possible only when an entry held by the database was changed
// behind its back), and a current layer or word style that names no entry.
void CheckTables(const CQdDataManager& db)
{
    // Names are looked up as zero-terminated strings: a name holding a zero byte could never be
    // found again, so the reader refuses it and the writer does not write it.
    for (int i = 0, n = db.GetLayerCount(); i < n; ++i)
        if (HasZeroByte(db.GetLayerAt(i)->GetName()))
            throw WriteRefused("a layer name holds a zero byte");
    for (int i = 0, n = db.GetWordStyleCount(); i < n; ++i)
        if (HasZeroByte(db.GetWordStyleAt(i)->GetName()))
            throw WriteRefused("a word style name holds a zero byte");
    for (int i = 0, n = db.GetBlockDefCount(); i < n; ++i)
        if (HasZeroByte(db.GetBlockDefAt(i)->GetName()))
            throw WriteRefused("a block name holds a zero byte");

    std::unordered_set<unsigned int> layerIds, styleIds, defIds;
    std::unordered_set<std::string> names;
    for (int i = 0, n = db.GetLayerCount(); i < n; ++i) {
        const QdLayer* l = db.GetLayerAt(i);
        if (!l->GetID() || !layerIds.insert(l->GetID()).second || l->GetName().IsEmpty() ||
            !names.insert(l->GetName().str()).second)
            throw WriteRefused("two layers have the same ID or name, or a layer has none");
    }
    names.clear();
    for (int i = 0, n = db.GetWordStyleCount(); i < n; ++i) {
        const CWordStyle* s = db.GetWordStyleAt(i);
        if (!s->GetID() || !styleIds.insert(s->GetID()).second || s->GetName().IsEmpty() ||
            !names.insert(s->GetName().str()).second)
            throw WriteRefused("two word styles have the same ID or name, or a word style has none");
    }
    for (int i = 0, n = db.GetBlockDefCount(); i < n; ++i) {
        const unsigned int id = db.GetBlockDefAt(i)->GetID();
        if (!id || !defIds.insert(id).second)
            throw WriteRefused("two block definitions have the same ID, or one has none");
    }
    const int cur = db.GetCurrentLayer();
    if (cur < 0 || (cur > 0 && !layerIds.count(static_cast<unsigned int>(cur))))
        throw WriteRefused("the current layer names no layer");
    if (db.GetCurWSID() && !styleIds.count(db.GetCurWSID()))
        throw WriteRefused("the current word style names no word style");
}

void WriteDrawing(const CQdDataManager& db, Out& o)
{
    CheckTables(db);
    for (const char* line : kHeader)
        o.Line(line);

    o.Line("BEGIN:LAYERS");
    for (int i = 0, n = db.GetLayerCount(); i < n; ++i) {
        const QdLayer* l = db.GetLayerAt(i);
        o.Uns(l->GetID());
        o.Text(l->GetName());
        o.Text(l->GetDeclare());
        o.Int(l->IsFrozen());
        o.Int(l->IsOff());
        o.Int(l->GetColor());
        o.End();
    }
    o.Line("END:LAYERS");

    o.Line("BEGIN:WORDSTYLES");
    for (int i = 0, n = db.GetWordStyleCount(); i < n; ++i) {
        const CWordStyle* s = db.GetWordStyleAt(i);
        o.Uns(s->GetID());
        o.Text(s->GetName());
        o.Text(s->GetDeclare());
        o.Real(s->GetHeight());
        o.Real(s->GetWFactor());
        o.Text(s->GetFont());
        o.End();
    }
    o.Line("END:WORDSTYLES");

    o.Line("BEGIN:BLOCKS");
    for (int i = 0, n = db.GetBlockDefCount(); i < n; ++i) {
        const QdBlockDef* d = db.GetBlockDefAt(i);
        o.Keyword("BLOCK");
        o.Uns(d->GetID());
        o.Text(d->GetName());
        o.Text(d->GetDeclare());
        o.Point(d->GetBasePt());
        o.End();
        for (int j = 0, m = d->GetObjectCount(); j < m; ++j) {
            const QdObject* e = d->GetObjectAt(j);
            const int k = KindOf(*e);
            if (k < 0)
                throw WriteRefused("a block definition holds an entity of a class the file format does not know");
            o.Keyword(kKindInfo[k].keyword);
            PutEntity(o, k, *e);
        }
        o.Line("ENDBLOCK");
    }
    o.Line("END:BLOCKS");

    o.Line("BEGIN:DATABASE");
    o.Keyword("NEXTOBJECTID");
    o.Uns(CounterValue(db.GetNextObjectID()));
    o.End();
    o.Keyword("NEXTLAYERID");
    o.Uns(CounterValue(db.GetNextLayerID()));
    o.End();
    o.Keyword("NEXTWORDSTYLEID");
    o.Uns(CounterValue(db.GetNextWordStyleID()));
    o.End();
    o.Keyword("NEXTBLOCKID");
    o.Uns(CounterValue(db.GetNextBlockDefID()));
    o.End();
    o.Keyword("CURRENTLAYER");
    o.Int(db.GetCurrentLayer());
    o.End();
    o.Keyword("CURRENTWORDSTYLE");
    o.Uns(db.GetCurWSID());
    o.End();
    o.Line("END:DATABASE");

    // The entities come in the dictionary's order, which is the order of the sections; every
    // section is written, empty or not.
    int open = -1;  // the kind whose section is open
    auto advanceTo = [&](int k) {
        while (open < k) {
            if (open >= 0) {
                o.Keyword("END:");
                o.Line(kKindInfo[open].section);
            }
            ++open;
            while (open < kKinds && !kKindInfo[open].topLevel)
                ++open;
            if (open < kKinds) {
                o.Keyword("BEGIN:");
                o.Line(kKindInfo[open].section);
            }
        }
    };
    db.ForEachEntity([&](QdObject* e) {
        const int k = KindOf(*e);
        if (k < 0 || !kKindInfo[k].topLevel)
            throw WriteRefused("the database holds an entity of a class the file format does not know");
        if (k < open)
            throw WriteRefused("the database gave its entities out of class order");
        advanceTo(k);
        PutEntity(o, k, *e);
    });
    advanceTo(kKinds);
}

// ============================================================================================
// Reading
// ============================================================================================

// A line of the file that the reader refuses, and why.
struct Refused {
    std::size_t line;
    std::string why;
};

// One field of a record: the bytes between the separators with the blanks around it removed;
// for a quoted text, the bytes between the quotes (escapes not yet resolved).
struct Field {
    const char* b;
    const char* e;
    bool quoted;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// True when [b, e) is word, ASCII letters compared without case.
bool EqualsNoCase(const char* b, const char* e, const char* word)
{
    const std::size_t n = std::strlen(word);
    if (static_cast<std::size_t>(e - b) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (Lower(b[i]) != Lower(word[i]))
            return false;
    return true;
}

bool StartsNoCase(const char* b, const char* e, const char* word)
{
    const std::size_t n = std::strlen(word);
    return static_cast<std::size_t>(e - b) >= n && EqualsNoCase(b, b + n, word);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Unsigned decimal digits, nothing else; false when empty, not digits or above max.
bool ParseUnsigned(const char* b, const char* e, std::uint64_t max, std::uint64_t& out)
{
    if (b == e)
        return false;
    std::uint64_t v = 0;
    for (const char* p = b; p < e; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        const unsigned d = static_cast<unsigned>(*p - '0');
        if (v > (max - d) / 10)
            return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

// A real: a decimal or hexadecimal ("0x...p...") number with an optional sign, "inf",
// "infinity", "nan" (any case, with an optional sign), or "nan(0x" sixteen hexadecimal digits
// at most ")", the bit pattern of a NaN. Out-of-range values are refused, not rounded.
// The form the writer gives every finite real, without its sign: "0x1" or "0x1." with up to 13
// hexadecimal digits (a normal number) or "0x0." with up to 13 digits and the exponent -1022 (a
// subnormal), or "0x0" (zero), then "p", a sign and a decimal exponent. Builds the double's bits
// straight from the digits, exactly as the C library would; false (nothing written) for any
// other text, which ParseReal then reads the general way.
bool ParseWrittenHex(const char* b, const char* e, double& out)
{
    if (e - b < 6 || b[0] != '0' || (b[1] != 'x' && b[1] != 'X') || (b[2] != '0' && b[2] != '1'))
        return false;
    const bool normal = b[2] == '1';
    const char* p = b + 3;
    std::uint64_t frac = 0;
    int digits = 0;
    if (p < e && *p == '.') {
        for (++p; p < e && digits < 14; ++p, ++digits) {
            const int h = HexValue(*p);
            if (h < 0)
                break;
            frac = (frac << 4) | static_cast<unsigned>(h);
        }
        if (digits == 0 || digits > 13)
            return false;
    }
    if (p + 2 >= e || (*p != 'p' && *p != 'P') || (p[1] != '+' && p[1] != '-'))
        return false;
    const bool negExp = p[1] == '-';
    p += 2;
    int exp = 0;
    for (const char* q = p; q < e; ++q) {
        if (*q < '0' || *q > '9' || q - p >= 5)
            return false;
        exp = exp * 10 + (*q - '0');
    }
    if (negExp)
        exp = -exp;
    const std::uint64_t mantissa = frac << (52 - 4 * digits);
    std::uint64_t bits;
    if (normal) {
        if (exp < -1022 || exp > 1023)
            return false;
        bits = (static_cast<std::uint64_t>(exp + 1023) << 52) | mantissa;
    } else if (mantissa == 0) {
        bits = 0;  // zero, whatever its exponent
    } else {
        if (exp != -1022)
            return false;
        bits = mantissa;
    }
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

bool ParseReal(const char* b, const char* e, double& out)
{
    bool neg = false;
    if (b < e && (*b == '-' || *b == '+')) {
        neg = *b == '-';
        ++b;
    }
    if (b == e)
        return false;
    double fast;
    if (ParseWrittenHex(b, e, fast)) {  // nearly every real of a file
        out = neg ? -fast : fast;
        return true;
    }
    const double sign = neg ? -1.0 : 1.0;
    if (EqualsNoCase(b, e, "inf") || EqualsNoCase(b, e, "infinity")) {
        out = sign * __builtin_inf();
        return true;
    }
    if (EqualsNoCase(b, e, "nan")) {
        std::uint64_t bits = 0x7FF8000000000000ull | (neg ? 0x8000000000000000ull : 0);
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    if (StartsNoCase(b, e, "nan(0x")) {
        if (neg || e[-1] != ')')
            return false;
        const char* p = b + 6;
        const char* q = e - 1;
        if (q == p || q - p > 16)
            return false;
        std::uint64_t bits = 0;
        for (; p < q; ++p) {
            const int h = HexValue(*p);
            if (h < 0)
                return false;
            bits = (bits << 4) | static_cast<unsigned>(h);
        }
        if (((bits >> 52) & 0x7FF) != 0x7FF || (bits & ((std::uint64_t(1) << 52) - 1)) == 0)
            return false;  // not a NaN
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    std::chars_format fmt = std::chars_format::general;
    if (e - b >= 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) {
        b += 2;
        fmt = std::chars_format::hex;
        if (b == e || !(HexValue(*b) >= 0 || *b == '.'))
            return false;
    } else if (!((*b >= '0' && *b <= '9') || *b == '.')) {
        return false;
    }
    double v = 0;
    const auto r = std::from_chars(b, e, v, fmt);
    if (r.ec != std::errc() || r.ptr != e)
        return false;
    out = neg ? -v : v;
    return true;
}

// A picture file name resolved for loading: a relative name is looked for in the drawing's
// folder first, then (as given) from the working folder. "" when neither exists.
std::string FindPicture(const std::string& name, const std::string& folder)
{
    struct stat st;
    if (name.empty())
        return std::string();
    if (name[0] != '/' && !folder.empty()) {
        std::string beside = folder + name;
        if (::stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return beside;
    }
    if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return name;
    return std::string();
}

// Reads a whole drawing file held in memory into a fresh, cleared database.
class Reader {
public:
    // Reads the text of file (open, positioned at its start) into db as it goes: only the line
    // being read and what follows it in the current piece of the file are held in memory.
    Reader(CFile& file, CQdDataManager& db) : m_file(file), m_db(db) {}

    void Run()
    {
        ReadHeader();
        bool seen[kKinds] = {};
        bool seenLayers = false, seenStyles = false, seenBlocks = false, seenDatabase = false;
        while (NextLine()) {
            if (Blank())
                continue;
            const char* nb;
            const char* ne;
            if (!IsSectionLine("BEGIN:", nb, ne))
                Fail("a section (BEGIN:NAME) or a blank line was expected");
            auto once = [&](bool& flag) {
                if (flag)
                    Fail("this section appears a second time");
                flag = true;
            };
            if (EqualsNoCase(nb, ne, "LAYERS")) {
                once(seenLayers);
                ReadLayers();
                continue;
            }
            if (EqualsNoCase(nb, ne, "WORDSTYLES")) {
                once(seenStyles);
                ReadWordStyles();
                continue;
            }
            if (EqualsNoCase(nb, ne, "BLOCKS")) {
                once(seenBlocks);
                ReadBlocks();
                continue;
            }
            if (EqualsNoCase(nb, ne, "DATABASE")) {
                once(seenDatabase);
                ReadDatabase();
                continue;
            }
            int kind = -1;
            for (int k = 0; k < kKinds; ++k)
                if (kKindInfo[k].topLevel && EqualsNoCase(nb, ne, kKindInfo[k].section))
                    kind = k;
            if (kind < 0)
                Fail("unknown section");
            once(seen[kind]);
            ReadEntities(kind);
        }
        Finish(seenLayers);
    }

    // The images read, for loading their pictures once the whole file is good.
    const std::vector<CQdImage*>& Images() const { return m_images; }

private:
    struct PendingImage {
        std::unique_ptr<CQdImage> image;
        QDOBJECTID id;  // 0: the record gave none
        std::size_t line;
    };

    // --- Lines and fields ---------------------------------------------------------------

    // The next line into [m_lb, m_le), without its line end (LF, or CR LF); false at the end.
    bool NextLine()
    {
        const char* nl = nullptr;
        for (std::size_t scanned = 0;;) {
            if (m_p + scanned < m_end)
                nl = static_cast<const char*>(
                    std::memchr(m_p + scanned, '\n', static_cast<std::size_t>(m_end - m_p) - scanned));
            if (nl || m_eof)
                break;
            scanned = static_cast<std::size_t>(m_end - m_p);
            Refill();
        }
        if (m_p >= m_end)
            return false;
        ++m_line;
        m_lb = m_p;
        if (nl) {
            m_le = nl;
            m_p = nl + 1;
        } else {
            m_le = m_end;
            m_p = m_end;
        }
        if (m_le > m_lb && m_le[-1] == '\r')
            --m_le;
        return true;
    }

    // Keeps the unread rest of the current piece [m_p, m_end) and appends the next piece of the
    // file to it; at the end of the file, m_eof. The buffer grows only for a line longer than a
    // piece. Refuses a file longer than kMaxFileSize (one that grew while it was read, too).
    void Refill()
    {
        const std::size_t keep = static_cast<std::size_t>(m_end - m_p);
        if (keep && m_p != m_buf.data())
            std::memmove(&m_buf[0], m_p, keep);
        if (m_buf.size() < keep + kPiece)
            m_buf.resize(std::max(keep + kPiece, m_buf.size() * 2));
        const UINT n = m_file.Read(&m_buf[keep], static_cast<UINT>(std::min<std::size_t>(
                                                      m_buf.size() - keep, std::size_t(1) << 30)));
        if (n == 0)
            m_eof = true;
        m_read += n;
        if (m_read > kMaxFileSize)
            throw Refused{0, "the file is larger than 2 GiB"};
        m_p = m_buf.data();
        m_end = m_p + keep + n;
    }

    bool Blank() const
    {
        for (const char* q = m_lb; q < m_le; ++q)
            if (!IsBlank(*q))
                return false;
        return true;
    }

    // The line without the blanks around it.
    void Trimmed(const char*& b, const char*& e) const
    {
        b = m_lb;
        e = m_le;
        while (b < e && IsBlank(*b))
            ++b;
        while (e > b && IsBlank(e[-1]))
            --e;
    }

    // True when the line is prefix ("BEGIN:" or "END:") and a name; [nb, ne) gets the name.
    bool IsSectionLine(const char* prefix, const char*& nb, const char*& ne) const
    {
        const char* b;
        const char* e;
        Trimmed(b, e);
        if (!StartsNoCase(b, e, prefix))
            return false;
        nb = b + std::strlen(prefix);
        ne = e;
        return true;
    }

    // Handles a BEGIN or END line met inside a section: true (the section ends) when it is
    // END:name; refuses any other such line.
    bool EndOfSection(const char* name)
    {
        const char* b = m_lb;
        while (b < m_le && IsBlank(*b))
            ++b;
        if (b == m_le || (Lower(*b) != 'e' && Lower(*b) != 'b'))
            return false;
        const char* nb;
        const char* ne;
        if (IsSectionLine("END:", nb, ne)) {
            if (!EqualsNoCase(nb, ne, name))
                Fail(std::string("END:") + name + " was expected");
            return true;
        }
        if (IsSectionLine("BEGIN:", nb, ne))
            Fail(std::string("END:") + name + " is missing before this line");
        return false;
    }

    [[noreturn]] void EndMissing(const char* name)
    {
        ++m_line;  // the line after the last one
        Fail(std::string("the file ends before END:") + name);
    }

    // Splits the line into m_fields.
    void Split()
    {
        m_fields.clear();
        const char* q = m_lb;
        for (;;) {
            while (q < m_le && IsBlank(*q))
                ++q;
            Field f;
            if (q < m_le && *q == '"') {
                f.quoted = true;
                f.b = ++q;
                while (q < m_le && *q != '"') {
                    if (*q == '\\' && ++q == m_le)
                        break;
                    ++q;
                }
                if (q >= m_le)
                    Fail("a quoted text has no closing quote");
                f.e = q++;
                while (q < m_le && IsBlank(*q))
                    ++q;
                if (q < m_le && *q != ',')
                    Fail("a quoted text is followed by something other than a comma");
            } else {
                f.quoted = false;
                f.b = q;
                while (q < m_le && *q != ',')
                    ++q;
                f.e = q;
                while (f.e > f.b && IsBlank(f.e[-1]))
                    --f.e;
            }
            if (m_fields.size() >= kMaxFields)
                Fail("the record has too many fields");
            m_fields.push_back(f);
            if (q >= m_le)
                break;
            ++q;  // the comma
        }
    }

    void Count(std::size_t n)
    {
        if (m_fields.size() != n)
            Fail("the record has " + std::to_string(m_fields.size()) + " fields instead of " + std::to_string(n));
    }

    [[noreturn]] void FailField(std::size_t i, const char* what)
    {
        Fail("field " + std::to_string(i + 1) + ": " + what);
    }

    const Field& NumberField(std::size_t i)
    {
        const Field& f = m_fields[i];
        if (f.quoted)
            FailField(i, "a number was expected, not a quoted text");
        return f;
    }

    std::uint64_t U64(std::size_t i, std::uint64_t max = ~std::uint64_t(0))
    {
        const Field& f = NumberField(i);
        std::uint64_t v;
        if (!ParseUnsigned(f.b, f.e, max, v))
            FailField(i, "not an unsigned number in range");
        return v;
    }
    std::uint32_t U32(std::size_t i) { return static_cast<std::uint32_t>(U64(i, 0xFFFFFFFFull)); }
    int I32(std::size_t i)
    {
        const Field& f = NumberField(i);
        const bool neg = f.b < f.e && *f.b == '-';
        std::uint64_t v;
        if (!ParseUnsigned(f.b + (neg ? 1 : 0), f.e, neg ? 0x80000000ull : 0x7FFFFFFFull, v))
            FailField(i, "not an integer in range");
        return neg ? static_cast<int>(-static_cast<long long>(v)) : static_cast<int>(v);
    }
    int Bool(std::size_t i)
    {
        const int v = I32(i);
        if (v != 0 && v != 1)
            FailField(i, "0 or 1 was expected");
        return v;
    }
    double Real(std::size_t i)
    {
        const Field& f = NumberField(i);
        double v;
        if (!ParseReal(f.b, f.e, v))
            FailField(i, "not a real number");
        return v;
    }
    QdPoint Point(std::size_t i) { return QdPoint(Real(i), Real(i + 1)); }

    // A text field: a quoted text with its escapes resolved, or the bytes of an unquoted field
    // as they are.
    CString Text(std::size_t i)
    {
        const Field& f = m_fields[i];
        if (!f.quoted)
            return CString(std::string(f.b, f.e));
        std::string s;
        s.reserve(static_cast<std::size_t>(f.e - f.b));
        for (const char* q = f.b; q < f.e; ++q) {
            const unsigned char c = static_cast<unsigned char>(*q);
            if (c != '\\') {
                if (c < 0x20 && c != '\t')
                    FailField(i, "a control byte in a text must be escaped");
                s.push_back(static_cast<char>(c));
                continue;
            }
            ++q;  // Split guarantees a byte after the backslash
            switch (*q) {
            case '\\': s.push_back('\\'); break;
            case '"': s.push_back('"'); break;
            case 'n': s.push_back('\n'); break;
            case 'r': s.push_back('\r'); break;
            case 't': s.push_back('\t'); break;
            case 'x': {
                const int h = q + 1 < f.e ? HexValue(q[1]) : -1;
                const int l = q + 2 < f.e ? HexValue(q[2]) : -1;
                if (h < 0 || l < 0)
                    FailField(i, "\\x needs two hexadecimal digits");
                s.push_back(static_cast<char>(h * 16 + l));
                q += 2;
                break;
            }
            default: FailField(i, "unknown escape in a text");
            }
        }
        return CString(std::move(s));
    }

    [[noreturn]] void Fail(const std::string& why) { throw Refused{m_line, why}; }

    // --- Header ------------------------------------------------------------------------

    void ReadHeader()
    {
        for (int i = 1; i <= 16; ++i) {
            if (!NextLine()) {
                ++m_line;
                Fail("the file ends inside the sixteen-line header");
            }
            const char* b;
            const char* e;
            Trimmed(b, e);
            if (i == 1 && !(e - b == 4 && std::memcmp(b, kVersion, 4) == 0))
                Fail("the first line is not a known version (6.94)");
            if (i == 16 && !(e - b == 11 && std::memcmp(b, kHeaderEnd, 11) == 0))
                Fail("the sixteenth line is not \"End Of File\"");
        }
    }

    // --- Tables ------------------------------------------------------------------------

    void ReadLayers()
    {
        while (NextLine()) {
            if (Blank())
                continue;
            if (EndOfSection("LAYERS"))
                return;
            Split();
            Count(6);
            const std::uint32_t id = U32(0);
            QdLayer layer;
            layer.SetName(Text(1));
            layer.SetDeclare(Text(2));
            layer.Frozen(Bool(3));
            layer.Off(Bool(4));
            layer.SetColor(I32(5));
            if (id == 0)
                Fail("layer ID 0");
            if (m_db.FindLayer(id))
                Fail("layer ID used twice");
            if (layer.GetName().IsEmpty())
                Fail("empty layer name");
            if (HasZeroByte(layer.GetName()))
                Fail("a layer name holds a zero byte");
            if (!m_db.RestoreLayer(layer, id))
                Fail("layer name used twice");
            if (!m_firstLayer)
                m_firstLayer = id;
        }
        EndMissing("LAYERS");
    }

    void ReadWordStyles()
    {
        while (NextLine()) {
            if (Blank())
                continue;
            if (EndOfSection("WORDSTYLES"))
                return;
            Split();
            Count(6);
            const std::uint32_t id = U32(0);
            CWordStyle style;
            style.SetName(Text(1));
            style.SetDeclare(Text(2));
            style.SetHeight(Real(3));
            style.SetWFactor(Real(4));
            style.SetFont(Text(5));
            if (id == 0)
                Fail("word style ID 0");
            if (style.GetName().IsEmpty())
                Fail("empty word style name");
            if (HasZeroByte(style.GetName()))
                Fail("a word style name holds a zero byte");
            if (!m_db.RestoreWordStyle(style, id))
                Fail("word style ID or name used twice");
        }
        EndMissing("WORDSTYLES");
    }

    void ReadDatabase()
    {
        bool seenKey[6] = {};
        static const char* const kKeys[6] = {"NEXTOBJECTID", "NEXTLAYERID", "NEXTWORDSTYLEID",
                                             "NEXTBLOCKID", "CURRENTLAYER", "CURRENTWORDSTYLE"};
        while (NextLine()) {
            if (Blank())
                continue;
            if (EndOfSection("DATABASE"))
                return;
            Split();
            Count(2);
            const Field& kw = m_fields[0];
            int key = -1;
            for (int i = 0; i < 6; ++i)
                if (!kw.quoted && EqualsNoCase(kw.b, kw.e, kKeys[i]))
                    key = i;
            if (key < 0)
                Fail("unknown database entry");
            if (seenKey[key])
                Fail("this database entry appears a second time");
            seenKey[key] = true;
            switch (key) {
            case 0: m_nextObj = U64(1, kIdEnd); break;
            case 1: m_nextLayer = U64(1, kIdEnd); break;
            case 2: m_nextStyle = U64(1, kIdEnd); break;
            case 3: m_nextDef = U64(1, kIdEnd); break;
            case 4:
                m_curLayer = I32(1);
                if (m_curLayer < 0)
                    FailField(1, "a layer ID was expected");
                m_curLayerGiven = true;
                m_curLayerLine = m_line;
                break;
            case 5:
                m_curStyle = U32(1);
                m_curStyleLine = m_line;
                break;
            }
        }
        EndMissing("DATABASE");
    }

    // --- Entities ----------------------------------------------------------------------

    // Sets the attributes every entity has from fields first to first + 6; returns the object
    // identifier field.
    QDOBJECTID GetObject(QdObject& o, std::size_t first)
    {
        const QDOBJECTID id = U32(first);
        o.SetLayerID(U32(first + 1));
        o.SetView(U32(first + 2));
        o.SetColor(I32(first + 3));
        o.SetWidth(I32(first + 4));
        o.SetVisual(I32(first + 5));
        o.SetFlag(U32(first + 6));
        return id;
    }

    void GetCurve(QdCurve& c, std::size_t first)
    {
        c.m_nStyle = I32(first);
        c.m_dLineScale = Real(first + 1);
        c.m_nMessage = U32(first + 2);
        c.m_nCurveStatus = U32(first + 3);
    }

    // Builds the entity of a record of kind k whose fields start at field first (0 in an
    // entity section, 1 after a keyword). id receives its object identifier; hasId is false for
    // an image record in the short form, which gives none.
    std::unique_ptr<QdObject> ReadEntity(int k, std::size_t first, QDOBJECTID& id, bool& hasId)
    {
        const std::size_t n = m_fields.size() - first;
        const std::size_t f = first + kObjectFields;  // the first kind-specific field
        hasId = true;
        switch (k) {
        case kLine: {
            Count(first + kLineFields);
            auto e = std::make_unique<QdLine>();
            id = GetObject(*e, first);
            GetCurve(*e, f);
            e->m_ptStart = Point(f + 4);
            e->m_ptEnd = Point(f + 6);
            return e;
        }
        case kCircle: {
            Count(first + kCircleFields);
            auto e = std::make_unique<QdCircle>();
            id = GetObject(*e, first);
            GetCurve(*e, f);
            e->m_ptCenter = Point(f + 4);
            e->m_dRadius = Real(f + 6);
            e->m_dBAngle = Real(f + 7);
            e->m_dEAngle = Real(f + 8);
            e->m_nFullCircle = I32(f + 9);
            return e;
        }
        case kText: {
            Count(first + kTextFields);
            auto e = std::make_unique<QdSText>();
            id = GetObject(*e, first);
            e->m_dHeight = Real(f);
            e->m_dCharWidth = Real(f + 1);
            e->m_dAngle = Real(f + 2);
            e->m_ptBase = Point(f + 3);
            e->m_nWSID = I32(f + 5);
            e->m_strText = Text(f + 6);
            return e;
        }
        case kPoint: {
            Count(first + kPointFields);
            auto e = std::make_unique<CQdPointE>();
            id = GetObject(*e, first);
            e->m_x = Real(f);
            e->m_y = Real(f + 1);
            e->m_nType = I32(f + 2);
            e->m_nValue = I32(f + 3);
            e->m_dValue = Real(f + 4);
            return e;
        }
        case kLeader:
        case kSymbol: {
            if (n < kSymbolFixedFields)
                Count(first + kSymbolFixedFields);
            std::unique_ptr<QdSymbl> e(k == kLeader ? new QdLeader : new QdSymbl);
            id = GetObject(*e, first);
            e->m_nColor2 = I32(f);
            e->m_ptFirst = Point(f + 1);
            e->m_ptSecond = Point(f + 3);
            e->m_ptExtra[0] = Point(f + 5);
            e->m_ptExtra[1] = Point(f + 7);
            e->m_nExtraPts = I32(f + 9);
            e->m_ptEnd = Point(f + 10);
            e->m_dTextHeight = Real(f + 12);
            e->m_strText = Text(f + 13);
            // The line count is only believed when that many fields follow.
            const std::uint64_t lines = U64(f + 14, kMaxSymbolLines);
            Count(first + kSymbolFixedFields + static_cast<std::size_t>(lines));
            e->m_arrText.RemoveAll();
            for (std::size_t i = 0; i < lines; ++i)
                e->m_arrText.Add(Text(f + 15 + i));
            return e;
        }
        case kImage: {
            auto e = std::make_unique<CQdImage>();
            if (n >= 5 && n <= 7) {
                // The short form: file name, placement rectangle, and perhaps angle and mirror.
                hasId = false;
                id = 0;
                e->m_strFileName = Text(first);
                e->m_rcPlace = QdRect(Real(first + 1), Real(first + 2), Real(first + 3), Real(first + 4));
                if (n >= 6)
                    e->m_dAngle = Real(first + 5);
                if (n >= 7)
                    e->m_bMirrored = I32(first + 6);
                return e;
            }
            if (n != kImageFields)
                Fail("an image record has " + std::to_string(n) + " fields instead of 5 to 7 or " +
                     std::to_string(kImageFields));
            id = GetObject(*e, first);
            e->m_strFileName = Text(f);
            e->m_rcPlace = QdRect(Real(f + 1), Real(f + 2), Real(f + 3), Real(f + 4));
            e->m_nReserved = U64(f + 5);
            e->m_dAngle = Real(f + 6);
            e->m_bMirrored = I32(f + 7);
            return e;
        }
        case kBlockRef: {
            Count(first + kBlockRefFields);
            auto e = std::make_unique<QdBlockRef>();
            id = GetObject(*e, first);
            e->m_ptInsert = Point(f);
            const std::uint64_t def = U64(f + 2);
            e->m_nBlockDefID = static_cast<unsigned long>(def);
            if (e->m_nBlockDefID != def)
                FailField(f + 2, "block ID out of range");
            e->m_dScaleX = Real(f + 3);
            e->m_dScaleY = Real(f + 4);
            e->m_dRotation = Real(f + 5);
            return e;
        }
        default: Fail("unknown entity kind");
        }
    }

    void ReadEntities(int k)
    {
        const char* name = kKindInfo[k].section;
        while (NextLine()) {
            if (Blank())
                continue;
            if (EndOfSection(name))
                return;
            Split();
            QDOBJECTID id = 0;
            bool hasId = true;
            std::unique_ptr<QdObject> e = ReadEntity(k, 0, id, hasId);
            if (hasId && id == 0)
                Fail("object ID 0");
            if (k == kImage) {
                // Images are stored at the end, when the identifiers of the short-form records
                // can be given (after every identifier the file names).
                m_pending.push_back(
                    PendingImage{std::unique_ptr<CQdImage>(static_cast<CQdImage*>(e.release())), id, m_line});
                continue;
            }
            if (!m_db.RestoreObject(e.get(), id))
                Fail("object ID used twice");
            e.release();  // the database owns it now
        }
        EndMissing(name);
    }

    void ReadBlocks()
    {
        std::unique_ptr<QdBlockDef> def;
        std::uint32_t defId = 0;
        while (NextLine()) {
            if (Blank())
                continue;
            if (EndOfSection("BLOCKS")) {
                if (def)
                    Fail("ENDBLOCK is missing before this line");
                return;
            }
            Split();
            const Field& kw = m_fields[0];
            if (kw.quoted)
                Fail("a keyword (BLOCK, ENDBLOCK or an entity kind) was expected");
            if (EqualsNoCase(kw.b, kw.e, "BLOCK")) {
                if (def)
                    Fail("BLOCK inside a block definition (ENDBLOCK is missing)");
                Count(6);
                defId = U32(1);
                if (defId == 0)
                    Fail("block ID 0");
                if (m_db.FindBlockDef(defId))
                    Fail("block ID used twice");
                def = std::make_unique<QdBlockDef>();
                def->SetName(Text(2));
                if (HasZeroByte(def->GetName()))
                    Fail("a block name holds a zero byte");
                def->SetDeclare(Text(3));
                def->SetBasePt(Point(4));
                continue;
            }
            if (EqualsNoCase(kw.b, kw.e, "ENDBLOCK")) {
                if (!def)
                    Fail("ENDBLOCK without BLOCK");
                Count(1);
                if (!m_db.RestoreBlockDef(def.get(), defId))
                    Fail("block ID used twice");
                def.release();  // the database owns it now
                continue;
            }
            int kind = -1;
            for (int k = 0; k < kKinds; ++k)
                if (EqualsNoCase(kw.b, kw.e, kKindInfo[k].keyword))
                    kind = k;
            if (kind < 0)
                Fail("unknown keyword in a block definition");
            if (!def)
                Fail("an entity outside a block definition (BLOCK is missing)");
            QDOBJECTID id = 0;
            bool hasId = true;
            std::unique_ptr<QdObject> e = ReadEntity(kind, 1, id, hasId);
            e->SetObjectID(id);
            CQdImage* image = kind == kImage ? static_cast<CQdImage*>(e.get()) : nullptr;
            if (image && m_images.size() == m_images.capacity())
                m_images.reserve(2 * m_images.size() + 16);  // the push_back below cannot throw
            if (!def->AddObject(e.get(), 0))
                Fail("the block definition refused the entity");
            e.release();  // the definition owns it now
            if (image)
                m_images.push_back(image);
        }
        EndMissing("BLOCKS");
    }

    // --- The end -----------------------------------------------------------------------

    void Finish(bool seenLayers)
    {
        // The images, in file order; those without an identifier get the next ones after every
        // identifier the file names or its counter has given.
        std::uint64_t next = std::max<std::uint64_t>(m_nextObj, CounterValue(m_db.GetNextObjectID()));
        for (const PendingImage& p : m_pending)
            if (p.id)
                next = std::max<std::uint64_t>(next, std::uint64_t(p.id) + 1);
        m_images.reserve(m_images.size() + m_pending.size());
        for (PendingImage& p : m_pending) {
            m_line = p.line;
            QDOBJECTID id = p.id;
            if (!id) {
                if (next >= kIdEnd)
                    Fail("no object ID is left for this image");
                id = static_cast<QDOBJECTID>(next++);
            }
            if (!m_db.RestoreObject(p.image.get(), id))
                Fail("object ID used twice");
            m_images.push_back(p.image.release());
        }

        if (!seenLayers) {
            // No layer table in the file: the layer of a new database.
            QdLayer layer;
            layer.SetName("\xCD\xBC\xB2\xE3" /* 图层 */);
            if (!m_db.RestoreLayer(layer, 1)) {
                m_line = 0;
                Fail("the default layer cannot be made");
            }
            m_firstLayer = 1;
        }

        // A counter that has issued the last identifier comes back as 2^32: none is issued again.
        m_db.SetNextIds(m_nextObj, m_nextLayer, m_nextStyle, m_nextDef);

        int cur = m_curLayerGiven ? m_curLayer : static_cast<int>(m_firstLayer);
        if (cur > 0 && !m_db.SetCurrentLayer(cur)) {
            m_line = m_curLayerLine;
            Fail("the current layer names no layer");
        }
        if (!m_db.SetCurWSID(m_curStyle)) {
            m_line = m_curStyleLine;
            Fail("the current word style names no word style");
        }
    }

    // The file is read in pieces of this size.
    static constexpr std::size_t kPiece = std::size_t(1) << 18;

    CFile& m_file;
    std::string m_buf;        // the current piece (and the rest of the one before)
    std::uint64_t m_read = 0;  // bytes of the file read so far
    bool m_eof = false;
    const char* m_p = nullptr;    // the first unread byte
    const char* m_end = nullptr;  // the end of what has been read
    CQdDataManager& m_db;
    std::size_t m_line = 0;
    const char* m_lb = nullptr;
    const char* m_le = nullptr;
    std::vector<Field> m_fields;

    std::vector<PendingImage> m_pending;
    std::vector<CQdImage*> m_images;
    std::uint32_t m_firstLayer = 0;
    std::uint64_t m_nextObj = 0, m_nextLayer = 0, m_nextStyle = 0, m_nextDef = 0;
    int m_curLayer = 0;
    bool m_curLayerGiven = false;
    std::size_t m_curLayerLine = 0;
    std::uint32_t m_curStyle = 0;
    std::size_t m_curStyleLine = 0;
};

// Opens the drawing file at path for reading; refuses (Refused at line 0) a file that cannot be
// opened, that is not a regular file (a pipe would block the reader, a device never end), or that
// is longer than kMaxFileSize. The reader refuses a file that grows beyond it while it is read.
void OpenDrawingFile(const char* path, CFile& f)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        throw Refused{0, "the file cannot be opened"};
    if (!S_ISREG(st.st_mode))
        throw Refused{0, "not a regular file"};
    if (!f.Open(path, CFile::modeRead | CFile::typeBinary))
        throw Refused{0, "the file cannot be opened"};
    if (f.GetLength() > kMaxFileSize)
        throw Refused{0, "the file is larger than 2 GiB"};
}

// Loads the pictures of the images read; a picture file that is missing or does not load leaves
// its image without pixels. A file used by several images is loaded once and shared.
void LoadPictures(const std::vector<CQdImage*>& images, const std::string& folder)
{
    std::unordered_map<std::string, const CQdImage*> loaded;
    for (CQdImage* img : images) {
        const std::string path = FindPicture(img->m_strFileName.str(), folder);
        if (path.empty())
            continue;
        auto it = loaded.find(path);
        if (it != loaded.end()) {
            img->m_pixels = it->second->m_pixels;
            img->m_nPixWidth = it->second->m_nPixWidth;
            img->m_nPixHeight = it->second->m_nPixHeight;
            continue;
        }
        img->LoadImageByFile(CString(path));
        loaded.emplace(path, img);
    }
}

std::string FolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, static_cast<std::size_t>(slash - path + 1)) : std::string();
}

}  // namespace

int CQdDataManager::LoadFile(const char* path, int& nFlags, int nMode1, int nMode2)
{
    nFlags = 0;
    if (QdFaultHit("CQdDataManager::LoadFile")) {
        QdSetLastError("CQdDataManager::LoadFile: failed (injected fault)");
        return 0;
    }
    const char* shown = path ? path : "";
    try {
        if (!path || !*path)
            throw Refused{0, "no file name"};
        CFile file;
        OpenDrawingFile(path, file);
        std::unique_ptr<CQdDataManager> fresh(new CQdDataManager);
        fresh->Clear();
        Reader reader(file, *fresh);
        reader.Run();
        file.Close();
        LoadPictures(reader.Images(), FolderOf(path));
        TakeContentOf(*fresh);
        return 1;
    } catch (const Refused& r) {
        if (r.line) {
            QdSetLastError("CQdDataManager::LoadFile: \"%s\": line %zu refused: %s", shown, r.line, r.why.c_str());
        } else {
            // What the system says of the path, asked without opening it again (a device or a
            // pipe is never opened here).
            std::string sys;
            struct stat st;
            if (*shown && ::stat(shown, &st) != 0)
                sys = std::string(" (") + std::strerror(errno) + ")";
            else if (*shown && S_ISDIR(st.st_mode))
                sys = " (it is a folder)";
            else if (*shown && S_ISREG(st.st_mode) && ::access(shown, R_OK) != 0)
                sys = std::string(" (") + std::strerror(errno) + ")";
            QdSetLastError("CQdDataManager::LoadFile: \"%s\" refused: %s%s", shown, r.why.c_str(), sys.c_str());
        }
        if (g_DebugMode >= 1) {
            if (r.line)
                QdTrace("CQdDataManager::LoadFile: \"%s\": line %zu refused: %s\n", shown, r.line, r.why.c_str());
            else
                QdTrace("CQdDataManager::LoadFile: \"%s\" refused: %s\n", shown, r.why.c_str());
        }
    } catch (const std::bad_alloc&) {
        QdSetLastError("CQdDataManager::LoadFile: \"%s\" refused: out of memory", shown);
        if (g_DebugMode >= 1)
            QdTrace("CQdDataManager::LoadFile: \"%s\" refused: out of memory\n", shown);
    } catch (const std::exception& e) {
        QdSetLastError("CQdDataManager::LoadFile: \"%s\" refused: %s", shown, e.what());
        if (g_DebugMode >= 1)
            QdTrace("CQdDataManager::LoadFile: \"%s\" refused: %s\n", shown, e.what());
    } catch (...) {
        QdSetLastError("CQdDataManager::LoadFile: \"%s\" refused", shown);
        if (g_DebugMode >= 1)
            QdTrace("CQdDataManager::LoadFile: \"%s\" refused\n", shown);
    }
    return 0;
}

int CQdDataManager::WriteFile(const char* path, int nMode1, int nMode2, int nMode3) const
{
    if (QdFaultHit("CQdDataManager::WriteFile")) {
        QdSetLastError("CQdDataManager::WriteFile: failed (injected fault)");
        return 0;
    }
    const char* shown = path ? path : "";
    const char* why = nullptr;
    std::string detail;
    CString temp;
    int sysError = 0;  // what the system said of the failure, when it said something
    if (!path || !*path) {
        why = "no file name";
    } else {
        errno = 0;
        temp = QdTempPathBeside(path);
        sysError = errno;
        if (temp.IsEmpty())
            why = "no temporary file can be made beside it";
    }
    if (!why) {
        try {
            CStdioFile f;
            if (!f.Open(temp, CFile::modeWrite | CFile::modeCreate | CFile::typeBinary)) {
                sysError = errno;
                throw WriteRefused("the temporary file cannot be opened");
            }
            sysError = 0;
            Out out(f);
            WriteDrawing(*this, out);
            out.Flush();
            f.Flush();
            f.Close();
        } catch (const std::exception& e) {
            why = "writing failed: ";
            detail = e.what();
        } catch (...) {
            why = "writing failed";
        }
        if (why)
            QdRemoveFile(temp);
        else if (!QdDurableReplace(temp, path))  // removes the temporary file when it fails
            why = "the new file cannot be put in place";
    }
    if (!why)
        return 1;
    if (sysError && (temp.IsEmpty() || detail == "the temporary file cannot be opened"))
        QdSetLastError("CQdDataManager::WriteFile: \"%s\" not written: %s%s (%s)", shown, why, detail.c_str(),
                       std::strerror(sysError));
    else
        QdSetLastError("CQdDataManager::WriteFile: \"%s\" not written: %s%s", shown, why, detail.c_str());
    if (g_DebugMode >= 1)
        QdTrace("CQdDataManager::WriteFile: \"%s\" not written: %s%s\n", shown, why, detail.c_str());
    return 0;
}
