// The writer of the text drawing format: CQdDataManager::WriteFile.
//
// The header, then every table and every entity section (docs/file-format.md), built in a buffer
// that goes to a temporary file beside the target a megabyte at a time; the temporary file is
// synced and renamed over the target, so a failure never leaves a half-written drawing.
#include "host/qddatabase.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/qderror.h"
#include "host/qdfinite.h"
#include "host/qdfile_records.h"
#include "host/qdkind.h"
#include "host/qdtrace.h"
#include "platform/fault.h"

using namespace qdfile;

namespace {

// The writer hands its buffer to the file whenever it holds this much.
constexpr std::size_t kFlushAt = std::size_t(1) << 20;

// Something the writer cannot write (an entity of a foreign class, a symbol with too many
// lines, a number that is not finite).
struct WriteRefused : std::exception {
    explicit WriteRefused(std::string why) : why(std::move(why)) {}
    const char* what() const noexcept override { return why.c_str(); }
    std::string why;
};

// A real that is not finite, met while writing: the reader would refuse it. WriteDrawing finds
// out where it is only then, so that writing a good drawing pays nothing for the check.
struct NonFiniteReal {};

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
        if (!std::isfinite(v))
            throw NonFiniteReal();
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

// Writes the fields that KindFields names.
struct FieldWriter {
    Out& o;
    bool skip = false;  // in a tail that is not written

    void Int(int v) { if (!skip) o.Int(v); }
    void Uns(unsigned int v) { o.Uns(v); }
    void Uns64(std::uint64_t v) { o.Uns(v); }
    void DefId(unsigned long v) { o.Uns(v); }
    void Real(double v) { if (!skip) o.Real(v); }
    void Point(const QdPoint& p) { if (!skip) o.Point(p); }
    void Text(const CString& s) { o.Text(s); }
    void Tail(bool written) { skip = !written; }
    void Lines(const CStringArray& lines)
    {
        const int n = lines.GetSize();
        if (static_cast<std::size_t>(n) > MaxSymbolLines())
            throw WriteRefused("a symbol has more text lines than a file can hold");
        o.Int(n);
        for (int i = 0; i < n; ++i)
            o.Text(lines.GetAt(i));
    }
    void Attribs(const std::vector<QdAttribute>& list)
    {
        if (list.empty())
            return;
        if (list.size() > (kMaxFields - ShapeOf(QdKind::BlockRef).fields - 2) / kAttribFields)
            throw WriteRefused("a block reference has more attributes than a file can hold");
        o.Uns(static_cast<unsigned int>(list.size()));
        for (const QdAttribute& a : list)
            AttribFields(*this, a);
    }

    template <class V>
    void Reals(const std::vector<V>& v)
    {
        if (v.size() > kMaxFields / kRealsPer<V>)
            throw WriteRefused("an entity has more numbers than a file can hold");
        o.Uns(v.size());
        for (const V& x : v)
            RealsOf(x, [this](double r) { o.Real(r); });
    }
};

// The kind of obj; refuses an entity of a class that is none of the kinds.
QdKind KindToWrite(const QdObject& obj, const char* where)
{
    QdKind kind;
    if (!QdKindOfClass(obj.GetRuntimeClass(), kind))
        throw WriteRefused(where);
    return kind;
}

// The fields of an entity record (without a keyword), then the line end. Refuses an entity of a
// kind with lists whose record would hold more fields than a reader takes.
void PutEntity(Out& o, const QdObject& obj)
{
    if (ShapeOf(obj.GetKind()).lines) {  // (a symbol's text lines are not counted: Lines checks them)
        FieldCounter counter;
        counter.elements = true;
        QdVisit(obj, [&counter](const auto& e) { KindFields(counter, e); });
        if (kObjectFields + counter.fields + 1 > kMaxFields)
            throw WriteRefused("an entity has more vertices or points than a file record can hold");
    }
    PutObject(o, obj);
    FieldWriter io{o};
    QdVisit(obj, [&io](const auto& e) { KindFields(io, e); });
    o.End();
}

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


void WriteRecords(const CQdDataManager& db, Out& o)
{
    for (const char* line : kQdFileHeader)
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
        o.Int(l->GetLineStyle());
        o.Int(l->GetLineweight());
        o.Int(l->IsCadFrozen());
        o.Int(l->IsPlotted());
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

    // The dimension styles, when the table is not a new database's: the current one marked 1.
    const QdDimStyleTable& dims = db.GetDimStyles();
    if (!dims.IsDefault()) {
        o.Line("BEGIN:DIMSTYLES");
        FieldWriter io{o};
        for (int i = 0; i < dims.Count(); ++i) {
            const QdDimStyle& s = dims.At(i);
            o.Int(s.m_strName == dims.CurrentName() ? 1 : 0);
            DimStyleFields(io, s);
            o.End();
        }
        o.Line("END:DIMSTYLES");
    }

    o.Line("BEGIN:BLOCKS");
    for (int i = 0, n = db.GetBlockDefCount(); i < n; ++i) {
        const QdBlockDef* d = db.GetBlockDefAt(i);
        o.Keyword("BLOCK");
        o.Uns(d->GetID());
        o.Text(d->GetName());
        o.Text(d->GetDeclare());
        o.Point(d->GetBasePt());
        o.End();
        FieldWriter attdefs{o};
        for (const QdAttribute& a : d->m_attDefs) {
            o.Keyword("ATTDEF");
            AttribFields(attdefs, a);
            o.End();
        }
        for (int j = 0, m = d->GetObjectCount(); j < m; ++j) {
            const QdObject* e = d->GetObjectAt(j);
            const QdKind k =
                KindToWrite(*e, "a block definition holds an entity of a class the file format does not know");
            o.Keyword(KeywordOf(k));
            PutEntity(o, *e);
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
    const int sections = db.GetEntDicSize();
    int sectionOf[kQdKindCount];  // each kind's place in the dictionary, -1 for none
    for (int& index : sectionOf)
        index = -1;
    for (int index = 0; index < sections; ++index)
        sectionOf[static_cast<int>(DictionaryKind(db, index))] = index;
    int open = -1;  // the dictionary entry whose section is open
    auto advanceTo = [&](int index) {
        while (open < index) {
            if (open >= 0) {
                o.Keyword("END:");
                o.Line(SectionOf(DictionaryKind(db, open)));
            }
            if (++open < sections) {
                o.Keyword("BEGIN:");
                o.Line(SectionOf(DictionaryKind(db, open)));
            }
        }
    };
    db.ForEachEntity([&](QdObject* e) {
        const QdKind k = KindToWrite(*e, "the database holds an entity of a class the file format does not know");
        const int index = sectionOf[static_cast<int>(k)];
        if (index < 0)
            throw WriteRefused("the database holds an entity of a class the file format does not know");
        if (index < open)
            throw WriteRefused("the database gave its entities out of class order");
        advanceTo(index);
        PutEntity(o, *e);
    });
    advanceTo(sections);
}

void WriteDrawing(const CQdDataManager& db, Out& o)
{
    CheckTables(db);
    try {
        WriteRecords(db, o);
    } catch (const NonFiniteReal&) {
        // The reader refuses a number that is not finite: such a drawing is not written at all.
        std::string where;
        if (QdDrawingIsFinite(db, where))
            where = "a number that is not finite";  // not found again: named as it was met
        throw WriteRefused(where);
    }
}

}  // namespace

int CQdDataManager::WriteFile(const char* path, int nMode1, int nMode2, int nMode3) const
{
    const char* shown = path ? path : "";
    if (QdFaultHit(QdFaultPoint::CQdDataManager_WriteFile)) {
        QdSetLastError("CQdDataManager::WriteFile: \"%s\" not written: the host failed (injected fault)", shown);
        return 0;
    }
    std::string why;
    if (QdReplaceFile(path, [this](const char* temp, std::string& error) {
            try {
                CStdioFile f;
                errno = 0;
                if (!f.Open(temp, CFile::modeWrite | CFile::modeCreate | CFile::typeBinary)) {
                    const int err = errno;
                    error = std::string("writing failed: the temporary file cannot be opened") +
                            (err ? std::string(" (") + std::strerror(err) + ")" : std::string());
                    return false;
                }
                Out out(f);
                WriteDrawing(*this, out);
                out.Flush();
                f.Flush();
                f.Close();
                return true;
            } catch (const std::exception& e) {
                error = std::string("writing failed: ") + e.what();
            } catch (...) {
                error = "writing failed";
            }
            return false;
        }, &why))
        return 1;
    if (g_DebugMode >= 1)
        QdTrace("CQdDataManager::WriteFile: \"%s\" not written: %s\n", shown, why.c_str());
    QdSetLastError("CQdDataManager::WriteFile: \"%s\" not written: %s", shown, why.c_str());
    return 0;
}

