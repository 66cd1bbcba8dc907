// The reader of the text drawing format: CQdDataManager::LoadFile.
//
// All or nothing: the file is read a piece at a time, line by line, into a fresh database, and
// this database takes the fresh one's content only when every line of the file was good
// (docs/file-format.md).
#include "host/qddatabase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/qderror.h"
#include "host/qdfile_records.h"
#include "host/qdkind.h"
#include "host/qdpictures.h"
#include "host/qdtrace.h"
#include "platform/fault.h"
#include "platform/inputfile.h"

using namespace qdfile;

namespace {

// A line of the file that the reader refuses, and why.
struct Refused {
    Refused(std::size_t l, std::string w, std::string d = std::string())
        : line(l), why(std::move(w)), detail(std::move(d)) {}
    std::size_t line;
    std::string why;
    std::string detail;  // the opening policy's reason, kept as the last error after the operation's name
};

// One field of a record: the bytes between the separators with the blanks around it removed;
// for a quoted text, the bytes between the quotes (escapes not yet resolved).
struct Field {
    const char* b;
    const char* e;
    bool quoted;
};

// Reads a drawing file into a fresh, cleared database, line by line as it goes. The file is read
// in pieces of kPiece bytes: only the current piece (with the unread rest of the one before, and
// a line longer than a piece) is held in memory, never the whole file.
class Reader {
public:
    // Reads the text of file (open, positioned at its start) into db.
    Reader(CFile& file, CQdDataManager& db) : m_file(file), m_db(db) {}

    void Run()
    {
        ReadHeader();
        bool seen[kQdKindCount] = {};
        bool seenLayers = false, seenStyles = false, seenBlocks = false, seenDatabase = false, seenDims = false;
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
            if (EqualsNoCase(nb, ne, "DIMSTYLES")) {
                once(seenDims);
                ReadDimStyles();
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
            // The entity sections are those of the kinds of the database's dictionary.
            int index = 0;
            const int sections = m_db.GetEntDicSize();
            while (index < sections && !EqualsNoCase(nb, ne, SectionOf(DictionaryKind(m_db, index))))
                ++index;
            if (index == sections)
                Fail("unknown section");
            const QdKind kind = DictionaryKind(m_db, index);
            once(seen[static_cast<int>(kind)]);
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
        if (!std::isfinite(v))
            FailField(i, "not a finite number (a drawing holds no NaN or infinity)");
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
        for (int i = 1; i <= kQdFileHeaderLines; ++i) {
            if (!NextLine()) {
                ++m_line;
                Fail("the file ends inside the sixteen-line header");
            }
            const char* b;
            const char* e;
            Trimmed(b, e);
            const char* want = kQdFileHeader[i - 1];
            const bool same = static_cast<std::size_t>(e - b) == std::strlen(want) && std::memcmp(b, want, e - b) == 0;
            if (i == 1 && !same)
                Fail("the first line is not a known version (6.94)");
            if (i == kQdFileHeaderLines && !same)
                Fail("the sixteenth line is not \"End Of File\"");
        }
    }

    // Reads the records of the section name up to its END: line: fn is called for each record,
    // split into m_fields; blank lines are skipped. Refuses a file that ends first.
    template <class Fn>
    void ForEachRecord(const char* name, Fn&& fn)
    {
        while (NextLine()) {
            if (Blank())
                continue;
            if (EndOfSection(name))
                return;
            Split();
            fn();
        }
        EndMissing(name);
    }

    // --- Tables ------------------------------------------------------------------------

    void ReadLayers()
    {
        ForEachRecord("LAYERS", [&] {
            // Six fields in files written before layers had a look of their own: those layers
            // take the defaults (continuous, default lineweight, not frozen as CAD means it,
            // plotted).
            const bool look = m_fields.size() == 10;
            if (!look)
                Count(6);
            const std::uint32_t id = U32(0);
            QdLayer layer;
            layer.SetName(Text(1));
            layer.SetDeclare(Text(2));
            layer.Frozen(Bool(3));
            layer.Off(Bool(4));
            layer.SetColor(I32(5));
            if (look) {
                layer.SetLineStyle(I32(6));
                layer.SetLineweight(I32(7));
                layer.SetCadFrozen(Bool(8));
                layer.SetPlotted(Bool(9));
            }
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
        });
    }

    void ReadWordStyles()
    {
        ForEachRecord("WORDSTYLES", [&] {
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
        });
    }

    // A file without the section keeps a new database's table.
    void ReadDimStyles()
    {
        std::vector<CString> names;
        CString current;
        ForEachRecord("DIMSTYLES", [&] {
            Count(kDimStyleFields + 1);
            const int isCurrent = I32(0);
            QdDimStyle style;
            FieldReader io{*this, 1};
            DimStyleFields(io, style);
            const std::string why = style.Check();
            if (!why.empty())
                Fail(why);
            for (const CString& n : names)
                if (n == style.m_strName)
                    Fail("dimension style name used twice");
            names.push_back(style.m_strName);
            m_db.GetDimStyles().Set(style);
            if (isCurrent == 1) {
                if (!current.IsEmpty())
                    Fail("a second current dimension style");
                current = style.m_strName;
            } else if (isCurrent != 0) {
                Fail("the current mark of a dimension style is neither 0 nor 1");
            }
        });
        if (!current.IsEmpty())
            m_db.GetDimStyles().SetCurrent(current);
    }

    void ReadDatabase()
    {
        bool seenKey[6] = {};
        static const char* const kKeys[6] = {"NEXTOBJECTID", "NEXTLAYERID", "NEXTWORDSTYLEID",
                                             "NEXTBLOCKID", "CURRENTLAYER", "CURRENTWORDSTYLE"};
        ForEachRecord("DATABASE", [&] {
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
        });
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

    // Reads the fields that KindFields names, from field i on.
    struct FieldReader {
        Reader& r;
        std::size_t i;
        bool skip = false;  // in a tail the record does not have

        void Tail(bool) { skip = i >= r.m_fields.size(); }
        void Int(int& v)
        {
            if (!skip)
                v = r.I32(i++);
        }
        void Uns(unsigned int& v) { v = r.U32(i++); }
        void Uns64(std::uint64_t& v) { v = r.U64(i++); }
        void DefId(unsigned long& v)
        {
            const std::uint64_t id = r.U64(i);
            v = static_cast<unsigned long>(id);
            if (v != id)
                r.FailField(i, "block ID out of range");
            ++i;
        }
        void Real(double& v)
        {
            if (!skip)
                v = r.Real(i++);
        }
        void Point(QdPoint& p)
        {
            if (skip)
                return;
            p = r.Point(i);
            i += 2;
        }
        void Text(CString& s) { s = r.Text(i++); }
        void Lines(CStringArray& lines)
        {
            // The line count is only believed when that many fields follow.
            const std::uint64_t n = r.U64(i++, MaxSymbolLines());
            r.Count(i + static_cast<std::size_t>(n));
            lines.RemoveAll();
            for (std::uint64_t k = 0; k < n; ++k)
                lines.Add(r.Text(i++));
        }
        // None when the record ends here (as in older files); else the count, believed only
        // when exactly that many attributes follow.
        void Attribs(std::vector<QdAttribute>& list)
        {
            list.clear();
            if (i == r.m_fields.size())
                return;
            const std::uint64_t n = r.U64(i++, kMaxFields / kAttribFields);
            r.Count(i + static_cast<std::size_t>(n) * kAttribFields);
            list.resize(static_cast<std::size_t>(n));
            for (QdAttribute& a : list)
                r.ReadAttribute(*this, a);
            r.CheckTags(list);
        }

        template <class V>
        void Reals(std::vector<V>& v)
        {
            // Believed only when that many elements' fields follow; a later list starts after
            // them.
            constexpr std::size_t per = kRealsPer<V>;
            if (i >= r.m_fields.size())
                r.Count(i + 1);  // the record ends before the list's count: refused
            const std::uint64_t n = r.U64(i++, kMaxFields);
            if (n > (r.m_fields.size() - i) / per)
                r.Count(i + static_cast<std::size_t>(n) * per);
            v.clear();
            v.resize(static_cast<std::size_t>(n));
            for (V& x : v)
                RealsOf(x, [this](double& d) { d = r.Real(i++); });
        }
    };

    // One attribute at the reader's field on, checked as DefineAttribute checks it, and the
    // tags of a list each once (tags receives them).
    void ReadAttribute(FieldReader& io, QdAttribute& a)
    {
        AttribFields(io, a);
        if (!a.IsValid())
            Fail("an attribute with a tag, height, alignment or flags a drawing cannot hold");
    }
    void CheckTags(const std::vector<QdAttribute>& list)
    {
        std::unordered_set<std::string> tags;
        for (const QdAttribute& a : list)
            if (!tags.insert(a.m_strTag.str()).second)
                Fail("attribute tag \"" + a.m_strTag.str() + "\" given twice");
    }

    // Builds the entity of a record of kind k whose fields start at field first (0 in an
    // entity section, 1 after a keyword). id receives its object identifier; hasId is false for
    // an image record in the short form, which gives none.
    std::unique_ptr<QdObject> ReadEntity(QdKind k, std::size_t first, QDOBJECTID& id, bool& hasId)
    {
        std::unique_ptr<QdObject> e = QdNewEntity(k);
        const std::size_t n = m_fields.size() - first;
        hasId = true;
        const RecordShape shape = ShapeOf(k);
        if (k == QdKind::Image && n >= 5 && n <= 7) {
            ReadShortImage(static_cast<CQdImage&>(*e), first);
            hasId = false;
            id = 0;
            return e;
        }
        if (k == QdKind::Image && n != shape.fields)
            Fail("an image record has " + std::to_string(n) + " fields instead of 5 to 7 or " +
                 std::to_string(shape.fields));
        if (n < shape.fields || (n > shape.fields && !shape.lines && n != shape.fields + shape.tail))
            Count(first + shape.fields);
        id = GetObject(*e, first);
        FieldReader io{*this, first + kObjectFields};
        QdVisit(*e, [&io](auto& entity) { KindFields(io, entity); });
        if (shape.lines)
            Count(io.i);
        if (k == QdKind::Hatch && !static_cast<const QdHatch&>(*e).IsWellFormed())
            Fail("a hatch's loops or pattern lines are not lists of their parts");
        if (k == QdKind::Text) {
            const QdSText& t = static_cast<const QdSText&>(*e);
            if (const char* why = QdTextAlignProblem(t.m_nHAlign, t.m_nVAlign))
                Fail(std::string("a text's ") + why);
        }
        if (k == QdKind::MText) {
            if (const char* why = QdMTextAttachProblem(static_cast<const QdMText&>(*e).m_nAttach))
                Fail(std::string("a multi-line text's ") + why);
        }
        return e;
    }

    // An image record in the short form, for images sections written by hand or by other
    // programs: file name, placement rectangle, and perhaps angle and mirror.
    void ReadShortImage(CQdImage& e, std::size_t first)
    {
        const std::size_t n = m_fields.size() - first;
        e.m_strFileName = Text(first);
        e.m_rcPlace = QdRect(Real(first + 1), Real(first + 2), Real(first + 3), Real(first + 4));
        if (n >= 6)
            e.m_dAngle = Real(first + 5);
        if (n >= 7)
            e.m_bMirrored = I32(first + 6);
    }

    void ReadEntities(QdKind k)
    {
        ForEachRecord(SectionOf(k), [&] {
            QDOBJECTID id = 0;
            bool hasId = true;
            std::unique_ptr<QdObject> e = ReadEntity(k, 0, id, hasId);
            if (hasId && id == 0)
                Fail("object ID 0");
            if (k == QdKind::Image) {
                // Images are stored at the end, when the identifiers of the short-form records
                // can be given (after every identifier the file names).
                m_pending.push_back(
                    PendingImage{std::unique_ptr<CQdImage>(static_cast<CQdImage*>(e.release())), id, m_line});
                return;
            }
            if (!m_db.RestoreObject(e.get(), id))
                Fail("object ID used twice");
            e.release();  // the database owns it now
        });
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
                m_attDefTags.clear();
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
            if (EqualsNoCase(kw.b, kw.e, "ATTDEF")) {
                if (!def)
                    Fail("an ATTDEF outside a block definition (BLOCK is missing)");
                Count(1 + kAttribFields);
                FieldReader io{*this, 1};
                def->m_attDefs.emplace_back();
                ReadAttribute(io, def->m_attDefs.back());
                if (!m_attDefTags.insert(def->m_attDefs.back().m_strTag.str()).second)
                    Fail("attribute tag \"" + def->m_attDefs.back().m_strTag.str() + "\" defined twice in a block");
                continue;
            }
            int kindIndex = 0;
            while (kindIndex < kQdKindCount &&
                   !EqualsNoCase(kw.b, kw.e, KeywordOf(static_cast<QdKind>(kindIndex))))
                ++kindIndex;
            if (kindIndex == kQdKindCount)
                Fail("unknown keyword in a block definition");
            const QdKind kind = static_cast<QdKind>(kindIndex);
            if (!def)
                Fail("an entity outside a block definition (BLOCK is missing)");
            QDOBJECTID id = 0;
            bool hasId = true;
            std::unique_ptr<QdObject> e = ReadEntity(kind, 1, id, hasId);
            e->SetObjectID(id);
            CQdImage* image = kind == QdKind::Image ? static_cast<CQdImage*>(e.get()) : nullptr;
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
    std::unordered_set<std::string> m_attDefTags;  // of the block definition being read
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


// Opens the drawing file at path for reading under the opening policy for outside files (the
// descriptor that was checked is the one read); refuses (Refused at line 0) a file that cannot be
// opened, that is not a regular file (a pipe would block the reader, a device never end), or that
// is longer than kMaxFileSize. The reader refuses a file that grows beyond it while it is read.
void OpenDrawingFile(const char* path, CFile& f)
{
    std::string why;
    QdInputRefusal refusal = QdInputRefusal::kCannotOpen;
    if (f.OpenInput(path, CFile::modeRead | CFile::typeBinary, kMaxFileSize, &why, nullptr, &refusal))
        return;
    // The trace keeps its short words; the last error says what the path is.
    if (refusal == QdInputRefusal::kNotRegular)
        throw Refused{0, "not a regular file", why};
    if (refusal == QdInputRefusal::kTooLarge)
        throw Refused{0, "the file is larger than 2 GiB", why};
    throw Refused{0, "the file cannot be opened", why};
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
    const char* shown = path ? path : "";
    std::size_t line = 0;  // the line refused; 0 for the file as a whole
    std::string why;
    std::string detail;
    if (QdFaultHit(QdFaultPoint::CQdDataManager_LoadFile)) {
        QdSetLastError("CQdDataManager::LoadFile: \"%s\" refused: the host failed (injected fault)", shown);
        return 0;
    }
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
        qdhost_detail::LoadPicturesOf(reader.Images(), FolderOf(path));
        TakeContentOf(*fresh);
        return 1;
    } catch (const Refused& r) {
        line = r.line;
        why = r.why;
        detail = r.detail;
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
    }
    // One text for the trace and the last error: which line was refused, and why.
    std::string message = std::string("CQdDataManager::LoadFile: \"") + shown + "\"";
    if (line)
        message += ": line " + std::to_string(line) + " refused";
    else
        message += " refused";
    if (!why.empty())
        message += ": " + why;
    if (g_DebugMode >= 1)
        QdTrace("%s\n", message.c_str());
    // The opening policy's reason, when it refused the file, says what the path is.
    if (detail.empty())
        QdSetLastError("%s", message.c_str());
    else
        QdSetLastError("CQdDataManager::LoadFile: %s", detail.c_str());
    return 0;
}
