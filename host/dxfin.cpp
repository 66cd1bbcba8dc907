// DXF import: a streaming reader of ASCII DXF group pairs and the mapping of what they describe
// onto the host's tables and entity kinds.
//
// The file is read through a fixed buffer, one record (a group 0 and the groups up to the next
// group 0) at a time; what a record holds grows only as its groups actually come, and no count
// the file announces is ever used to size anything: a count group is only compared with what
// follows it. Entities are built into a fresh database that replaces the caller's content only
// when the whole file was read.
#include "host/dxfin.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/qddatabase.h"
#include "host/qderror.h"
#include "host/qdkind.h"
#include "host/qdpictures.h"
#include "host/qdtrace.h"
#include "platform/inputfile.h"
#include "platform/textcodec.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// ReadLine tests this limit before it appends, so a file without a line feed is refused after 64
// KiB instead of growing the string. A CR that still stands before the LF counts towards it.
constexpr std::size_t kMaxLine = 1 << 16;     // longest line read (DXF strings are far shorter)
// Insert tests the columns, the rows and then their product against this. Both factors are at most
// 65536 when the product is formed, so it cannot overflow a long long.
constexpr long kMaxArray = 1L << 16;           // references one INSERT array may expand to
// Only the cells beyond the first of each INSERT count, summed in m_arrayCells over the whole
// file: a 3 by 4 array adds 11, a plain INSERT adds 0.
constexpr long long kMaxArrayCells = 1LL << 20; // references all arrays may add together
// Counted in definitions along a path, the first one included: a chain of 64 passes the check in
// Finish, a chain of 65 does not.
constexpr int kMaxNesting = 64;                // block references nested deeper are refused
// Halving 12 times leaves pieces of 1/4096 of a span's parameter range. Spline stops there whether
// or not the piece is flat.
constexpr int kMaxSplineDepth = 12;            // subdivisions of one knot span, at most

struct Refused {
    std::size_t line;
    std::string why;
};

// ---- Tokenizer ---------------------------------------------------------------------------

// Group-code/value line pairs read through a fixed buffer. Lines end in LF or CR LF; a code line
// may carry blanks around its number; groups 999 (comments) are passed over, the first one kept.
class Tokenizer {
public:
    // The descriptor is borrowed: nothing in the reader closes it, QdImportDxf does, after success
    // and after a refusal.
    explicit Tokenizer(int fd) : m_fd(fd) {}

    // Reads the next group: false at the end of the file before a code line.
    bool Next(int& code, std::string& value, std::size_t& line)
    {
        // Each pass reads a code line and a value line, and only a comment group leads to another
        // pass. The file may end before a code line, but not between a code and its value.
        for (;;) {
            if (!ReadLine(m_code))
                return false;
            line = m_line;
            std::string_view c = Trim(m_code);
            if (line == 1 && c.size() >= 3 && c.substr(0, 3) == "\xEF\xBB\xBF")
                c = Trim(c.substr(3));
            // Tested before the number is parsed, since this signature is no group code and would
            // otherwise be refused with a less telling reason.
            if (line == 1 && m_code.rfind("AutoCAD Binary DXF", 0) == 0)
                throw Refused{1, "a binary DXF file (only ASCII DXF is read)"};
            long v = 0;
            const auto r = std::from_chars(c.data(), c.data() + c.size(), v);
            // The whole trimmed line must be the number: "10x", "1.5" and an empty line are
            // refused, because a misread code would shift the pairing of the lines after it.
            if (c.empty() || r.ec != std::errc() || r.ptr != c.data() + c.size())
                throw Refused{line, "a group code is expected, not \"" + Shown(c) + "\""};
            if (v < 0 || v > 1071)
                throw Refused{line, "group code " + std::to_string(v) + " is out of range"};
            if (!ReadLine(value))
                throw Refused{line, "the file ends after group code " + std::to_string(v)};
            line = m_line;  // a group is named by its value's line
            // Comments end here, so no record holds a group 999. Run looks for the writer's mark
            // in the first one.
            if (v == 999) {
                if (m_comment.empty())
                    m_comment = value;
                continue;
            }
            code = static_cast<int>(v);
            return true;
        }
    }
    const std::string& FirstComment() const { return m_comment; }
    std::size_t Line() const { return m_line; }

    static std::string_view Trim(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
            s.remove_suffix(1);
        return s;
    }
    // Prepares text of the file for a message: cut to 40 bytes, with control and non-ASCII bytes
    // as '?', so that the reason stays one short printable line whatever the encoding.
    static std::string Shown(std::string_view s)
    {
        std::string out;
        for (char ch : s.substr(0, 40))
            out += (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F) ? '?' : ch;
        return out;
    }

private:
    bool Fill()
    {
        // m_eof stays set, so once the end was seen no further read is made and a caller may ask
        // again.
        if (m_eof)
            return false;
        for (;;) {
            const ssize_t n = ::read(m_fd, m_buf, sizeof m_buf);
            if (n < 0 && errno == EINTR)
                continue;
            // The line being read is not counted yet, hence m_line + 1 here and in ReadLine.
            if (n < 0)
                throw Refused{m_line + 1, std::string("read error: ") + std::strerror(errno)};
            m_pos = 0;
            m_len = static_cast<std::size_t>(n);
            if (n == 0)
                m_eof = true;
            return n > 0;
        }
    }
    // The next line without its line end; false at the end of the file with nothing read.
    bool ReadLine(std::string& out)
    {
        out.clear();
        bool any = false;
        for (;;) {
            // A line may span several fills: each pass takes what lies up to the LF or to the end
            // of the buffer. A last line without an LF still counts, because any was set; after a
            // final LF the next call finds nothing and returns false.
            if (m_pos == m_len && !Fill())
                break;
            any = true;
            const char* start = m_buf + m_pos;
            const void* nl = std::memchr(start, '\n', m_len - m_pos);
            const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : m_len - m_pos;
            if (out.size() + take > kMaxLine)
                throw Refused{m_line + 1, "a line longer than 64 KiB"};
            out.append(start, take);
            m_pos += take;
            if (nl) {
                ++m_pos;
                break;
            }
        }
        if (!any)
            return false;
        ++m_line;
        // The CR is removed only when the line is complete, as CR and LF may fall into different
        // buffers. Just one is taken off.
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
        return true;
    }

    int m_fd;
    char m_buf[1 << 16];
    std::size_t m_pos = 0, m_len = 0;
    bool m_eof = false;
    std::size_t m_line = 0;
    std::string m_code;
    std::string m_comment;
};

// ---- Records -----------------------------------------------------------------------------

struct Group {
    // A group does not hold its value: off and len cut it out of Record::text, and line is the
    // value's line, for messages. Offsets, unlike views, stay valid while text grows and
    // reallocates.
    std::int32_t code;
    std::uint32_t off;
    std::uint32_t len;
    std::uint32_t line;
};

// One group 0 (its value the kind) and the groups after it, up to the next group 0.
struct Record {
    std::string kind;
    std::size_t line = 0;
    std::vector<Group> groups;
    std::string text;  // the values, one after the other

    // The view points into text and is lost when the record is read anew, so a value that must
    // live longer is copied to a std::string.
    std::string_view Str(const Group& g) const { return std::string_view(text.data() + g.off, g.len); }

    double Real(const Group& g) const
    {
        // from_chars accepts no leading plus sign, so one is stripped from "+1.5". The rest must
        // be used up entirely: "1.5mm", "nan" and "1e999" are refused with the line of the group.
        std::string_view s = Tokenizer::Trim(Str(g));
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        double v = 0.0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
            throw Refused{g.line, "group " + std::to_string(g.code) + ": \"" + Tokenizer::Shown(s) + "\" is not a finite number"};
        return v;
    }
    long long Int(const Group& g) const
    {
        // As strict as Real: "3.0" is refused where an integer is due, and so is a number beyond
        // the range of long long.
        std::string_view s = Tokenizer::Trim(Str(g));
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        long long v = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
            throw Refused{g.line, "group " + std::to_string(g.code) + ": \"" + Tokenizer::Shown(s) + "\" is not an integer"};
        return v;
    }
};

// Turns groups into records with one group of look-ahead. A record ends only when the next group 0
// is seen, so that group stays in m_code, m_value and m_line, with m_havePending set, and opens
// the following record.
class RecordReader {
public:
    explicit RecordReader(int fd) : m_tok(fd) {}

    // Reads the next record into r; false at the end of the file.
    bool Next(Record& r)
    {
        if (!m_havePending) {
            // Reached on the first call, or after the end of the file; otherwise the previous call
            // has left a group 0 behind. That is why a file must begin with a group 0.
            if (!m_tok.Next(m_code, m_value, m_line))
                return false;
            if (m_code != 0)
                throw Refused{m_line, "group 0 is expected, not group " + std::to_string(m_code)};
        }
        r.kind = Tokenizer::Trim(m_value);
        r.line = m_line;
        r.groups.clear();
        r.text.clear();
        m_havePending = false;
        for (;;) {
            // The file may end here: the record gathered so far is still delivered and the next
            // call returns false. An EOF record with nothing behind it is therefore returned like
            // the others.
            if (!m_tok.Next(m_code, m_value, m_line))
                break;
            if (m_code == 0) {
                m_havePending = true;
                break;
            }
            // off and len have 32 bits, so the text of one record must stay below 4 GiB for them
            // to address it.
            if (r.text.size() + m_value.size() > 0xFFFFFFF0u)
                throw Refused{m_line, "a record larger than 4 GiB"};
            r.groups.push_back({m_code, static_cast<std::uint32_t>(r.text.size()),
                                static_cast<std::uint32_t>(m_value.size()), static_cast<std::uint32_t>(m_line)});
            r.text += m_value;
        }
        return true;
    }
    const std::string& FirstComment() const { return m_tok.FirstComment(); }
    // The line after the last one read (where a truncated file ends).
    std::size_t EndLine() const { return m_tok.Line() + 1; }

private:
    Tokenizer m_tok;
    int m_code = 0;
    std::string m_value;
    std::size_t m_line = 0;
    bool m_havePending = false;
};

// ---- Text --------------------------------------------------------------------------------

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The text of the file converted to GBK: as it is for ANSI_936, through iconv from UTF-8 or
// another code page. A character GBK lacks becomes '?' and is counted.
class Codec {
public:
    ~Codec()
    {
        // iconv_open returns -1 when it fails. The same value serves here as "no converter", and
        // it must not reach iconv_close.
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    // from: "" for GBK as it is, else an iconv name ("UTF-8", "CP1252", ...). False when iconv
    // does not know it.
    bool Set(const std::string& from)
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
        // Run sets GBK first and Header may then choose another source, so an open converter is
        // closed before this. Resetting m_cd keeps a later failure from leaving a closed
        // descriptor in use.
        m_cd = reinterpret_cast<iconv_t>(-1);
        m_utf8 = from == "UTF-8";
        if (from.empty())
            return true;
        // The target is GBK under either name; the second is tried when iconv does not know the
        // first.
        m_cd = iconv_open("CP936", from.c_str());
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            m_cd = iconv_open("GBK", from.c_str());
        return m_cd != reinterpret_cast<iconv_t>(-1);
    }

    // A name or a plain string: converted, NUL bytes as '?'.
    std::string Name(std::string_view raw)
    {
        // A NUL inside would cut the name short wherever it is read as a C string, so it is
        // replaced after the conversion.
        std::string s = Convert(raw);
        for (char& c : s)
            if (c == '\0')
                c = '?';
        return s;
    }
    // A text value: converted, then the caret forms (^J for a line feed, "^ " for a caret) and
    // \U+XXXX escapes decoded.
    std::string Text(std::string_view raw)
    {
        std::string s = Convert(raw);
        std::string out;
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            // A GBK pair is copied whole before anything else is tested: its second byte may equal
            // a backslash (5C) or a caret (5E), which would otherwise be taken for an escape and
            // split the character.
            if (IsLead(c) && i + 1 < s.size()) {
                out += s[i];
                out += s[++i];
            } else if (c == '^' && i + 1 < s.size() && s[i + 1] >= '@' && s[i + 1] <= '_') {
                out += static_cast<char>(s[++i] - '@');
            } else if (c == '^' && i + 1 < s.size() && s[i + 1] == ' ') {
                out += '^';
                ++i;
            } else if (c == '\\' && i + 6 < s.size() + 0 && (s[i + 1] == 'U' || s[i + 1] == 'u') && s[i + 2] == '+' &&
                       Hex4(s, i + 3) >= 0) {
                // The escape has seven characters, \U+ and four hex digits: the 6 below and the
                // loop's own ++i step over them. With fewer than four valid digits Hex4 gives -1
                // and the backslash is copied as it stands.
                AppendCodePoint(static_cast<unsigned>(Hex4(s, i + 3)), out);
                i += 6;
            } else if (c == 0) {
                out += '?';
            } else {
                out += static_cast<char>(c);
            }
        }
        return out;
    }
    long replaced = 0;

private:
    static int Hex4(const std::string& s, std::size_t at)
    {
        if (at + 4 > s.size())
            return -1;
        int v = 0;
        for (std::size_t k = at; k < at + 4; ++k) {
            const char h = s[k];
            int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0)
                return -1;
            v = v * 16 + d;
        }
        return v;
    }
    void AppendCodePoint(unsigned cp, std::string& out)
    {
        // The code point is written as UTF-8 first, because the host's converter starts from
        // there. Four hex digits reach at most FFFF, so three bytes suffice: 6587 becomes E6 96
        // 87.
        std::string u8;
        if (cp < 0x80) {
            u8 += static_cast<char>(cp);
        } else if (cp < 0x800) {
            u8 += static_cast<char>(0xC0 | (cp >> 6));
            u8 += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            u8 += static_cast<char>(0xE0 | (cp >> 12));
            u8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            u8 += static_cast<char>(0x80 | (cp & 0x3F));
        }
        std::string gbk;
        // \U+0000 is treated like a character that GBK lacks: it gives '?' and adds to replaced.
        if (cp != 0 && QdUtf8ToGbk(u8, gbk)) {
            out += gbk;
        } else {
            out += '?';
            ++replaced;
        }
    }
    std::string Convert(std::string_view raw)
    {
        // A value of ASCII bytes alone is returned as it is, without iconv, and so is each value
        // when no converter is set because the file is GBK already.
        bool ascii = true;
        for (char c : raw)
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii || m_cd == reinterpret_cast<iconv_t>(-1))
            return std::string(raw);
        std::string out;
        // Null arguments put the converter back into its initial state, so that nothing left over
        // from the previous value affects this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(raw.data());
        std::size_t left = raw.size();
        char buf[512];
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            const std::size_t r = iconv(m_cd, &src, &left, &dst, &room);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            // Success leaves left at 0 and ends the loop. E2BIG only means that buf is full, and
            // the next pass goes on where src stopped. What falls through is an invalid,
            // incomplete or unconvertible character at src.
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
                continue;
            // A character that cannot be converted (or is not valid in the source): one '?'.
            std::size_t skip = 1;
            // The lead byte tells how long a UTF-8 character claims to be, but only true
            // continuation bytes are skipped with it. For E4 B8 41 the claim is three; the third
            // byte is no continuation, so two are skipped and the letter A survives. In other
            // encodings one byte is skipped.
            if (m_utf8) {
                const unsigned char lead = static_cast<unsigned char>(*src);
                skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                for (std::size_t k = 1; k < skip; ++k)
                    if (k >= left || (static_cast<unsigned char>(src[k]) & 0xC0) != 0x80) {
                        skip = k;
                        break;
                    }
            }
            // left is at least 1 inside the loop and so is skip, hence each failure moves src
            // forward and the loop comes to an end.
            skip = std::min(skip, left);
            src += skip;
            left -= skip;
            out += '?';
            ++replaced;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        // A call without input makes iconv write out what it still holds for this value.
        char* dst = buf;
        std::size_t room = sizeof buf;
        iconv(m_cd, nullptr, nullptr, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        return out;
    }

    iconv_t m_cd = reinterpret_cast<iconv_t>(-1);
    bool m_utf8 = false;
};

// The key DXF compares names by: ASCII letters folded, GBK characters as they are.
std::string FoldKey(const std::string& name)
{
    // Names of layers, styles, line types and blocks, and handles too, are compared through this
    // key: "Wall-a" and "WALL-A" are one layer. The second byte of a GBK pair can lie between a
    // and z and must not be folded, or two different characters would share a key.
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsLead(c) && i + 1 < name.size()) {
            key += name[i];
            key += name[++i];
        } else {
            key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
    }
    return key;
}

// MTEXT's inline formatting removed; paragraphs (\P, line feeds) split into lines. Sets
// formatted when anything was removed.
std::vector<std::string> PlainMText(const std::string& s, bool& formatted)
{
    // The result has at least one line, if an empty one, and MText counts on that when it works
    // out the height of the whole text.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // cur is bound anew on each pass, and the escape branches go through lines.back(), because
        // emplace_back may move the strings and leave an older reference dangling.
        std::string& cur = lines.back();
        if (IsLead(c) && i + 1 < s.size()) {
            cur += s[i];
            cur += s[++i];
        } else if (c == '\n') {
            lines.emplace_back();
        } else if (c == '\t') {
            cur += ' ';
        } else if (c == '{' || c == '}') {
            // Bare braces only group formatting and leave no text. A literal brace arrives escaped
            // and is kept further down.
            formatted = true;
        } else if (c == '\\' && i + 1 < s.size()) {
            // The escape letter is case sensitive: P starts a new line, while p introduces
            // settings that run up to a semicolon.
            const char k = s[++i];
            switch (k) {
            case 'P':
            case 'X':
                lines.emplace_back();
                break;
            case '~':
                lines.back() += ' ';
                break;
            case '\\':
            case '{':
            case '}':
                lines.back() += k;
                break;
            case 'S': {  // stacked: "a^b;" "a/b;" "a#b;" as a/b
                formatted = true;
                // For \S1/2; this copies 1/2 and stops at the semicolon, which is dropped; \S1#2;
                // gives the same text.
                for (++i; i < s.size() && s[i] != ';'; ++i) {
                    const unsigned char d = static_cast<unsigned char>(s[i]);
                    if (IsLead(d) && i + 1 < s.size()) {
                        lines.back() += s[i];
                        lines.back() += s[++i];
                    } else {
                        lines.back() += (d == '^' || d == '#') ? '/' : static_cast<char>(d);
                    }
                }
                break;
            }
            case 'A': case 'C': case 'c': case 'F': case 'f': case 'H': case 'h':
            case 'Q': case 'T': case 'W': case 'p': case 'q':
                formatted = true;
                // These codes carry an argument closed by a semicolon, as in \H2.5; and lose both.
                // Without a semicolon the rest of the string is taken as the argument.
                while (i + 1 < s.size() && s[i + 1] != ';')
                    ++i;
                if (i + 1 < s.size())
                    ++i;
                break;
            case 'L': case 'l': case 'O': case 'o': case 'K': case 'k':
                // Switches without an argument, such as underline on and off: only the letter is
                // dropped.
                formatted = true;
                break;
            default:
                // An unknown escape loses its backslash and keeps its character, without setting
                // formatted.
                lines.back() += k;
            }
        } else {
            cur += static_cast<char>(c);
        }
    }
    return lines;
}

// ---- The importer ------------------------------------------------------------------------

// The entity kinds the mapping treats, found once per record instead of by a chain of string
// comparisons.
enum class EntityKind { Other, Vertex, Seqend, Polyline, Text, Attrib, Line, Point, Circle, Arc, Attdef, Mtext,
                        Insert, Lwpolyline, Ellipse, Spline, Leader, Image, Dimension };

// The match is case sensitive. A kind that is not listed gives Other, for which Entity makes
// nothing and counts a skip.
EntityKind KindOf(const std::string& kind)
{
    static const std::unordered_map<std::string, EntityKind> kKinds = {
        {"VERTEX", EntityKind::Vertex},   {"SEQEND", EntityKind::Seqend},       {"POLYLINE", EntityKind::Polyline},
        {"TEXT", EntityKind::Text},       {"ATTRIB", EntityKind::Attrib},       {"LINE", EntityKind::Line},
        {"POINT", EntityKind::Point},     {"CIRCLE", EntityKind::Circle},       {"ARC", EntityKind::Arc},
        {"ATTDEF", EntityKind::Attdef},   {"MTEXT", EntityKind::Mtext},         {"INSERT", EntityKind::Insert},
        {"LWPOLYLINE", EntityKind::Lwpolyline}, {"ELLIPSE", EntityKind::Ellipse}, {"SPLINE", EntityKind::Spline},
        {"LEADER", EntityKind::Leader},   {"IMAGE", EntityKind::Image},         {"DIMENSION", EntityKind::Dimension},
    };
    auto it = kKinds.find(kind);
    return it == kKinds.end() ? EntityKind::Other : it->second;
}

// A layer's index in m_layers plus one is its host ID. LayerId gives it to entities long before
// Finish stores the layers, so entries are only appended, never removed or reordered.
struct LayerInfo {
    std::string name;
    int color = QD_COLOR_DEFAULT;
    // Set by a negative colour number or by the DXF frozen flag; both mean that the layer is not
    // shown.
    bool off = false;
    // Becomes the host's frozen state in Finish, unless hostFrozen gives that state directly.
    bool locked = false;
    int hostFrozen = -1;  // RADEVAD extended data: 1 frozen, 0 not, -1 none
    std::string linetype;
    // Set by LayerId. In a file of our own writer it decides whether a table layer without the
    // host's extended data is kept.
    bool used = false;
    bool fromTable = false;
};

// As with layers, the index plus one is the host ID that texts carry.
struct StyleInfo {
    std::string name;
    // Already in millimetres, unlike the heights still being read from a record. 0 means that the
    // style sets none.
    double height = 0.0;
    double factor = 1.0;
    std::string font;
    bool writerStandard = false;  // the Standard style our own writer adds: no host style
};

// A deque: it grows without moving or copying what it holds, so a large drawing never needs a
// second table of its size while it is read.
typedef std::deque<std::unique_ptr<QdObject>> ObjList;

// Made at the first mention of a name, be it the definition or a reference, so an INSERT may come
// before its BLOCK. The index plus one is the host ID. m_blocks holds the entries through
// unique_ptr, so pointers to one of them or to its objs stay valid while more are added.
struct BlockInfo {
    std::string name;
    bool defined = false;
    bool skip = false;  // model or paper space: not a host definition
    QdPoint base;
    std::size_t line = 0;      // of its BLOCK, or of its first reference while undefined
    ObjList objs;
    std::vector<std::pair<int, std::size_t>> refs;  // definitions it references, with the line
};

// What every entity has.
struct Common {
    std::string layer;  // raw name
    bool hasLayer = false;
    int color = 256;
    int trueColor = -1;
    int lineweight = -1;
    std::string linetype;
    double ltscale = 1.0;
    bool invisible = false;
    bool paper = false;
    std::string handle;
    double nx = 0, ny = 0, nz = 1;
};

// In file units. The bulge shapes the segment from this vertex to the next one and is the tangent
// of a quarter of its included angle, 0 for a straight line.
struct Vertex {
    double x, y, bulge;
};

// Reads the sections in file order into its own tables and lists, and hands them to m_db only in
// Finish, after the references were checked. The scale and the code page from HEADER apply to what
// is read after it. A refusal may leave any step by exception; the unique_ptrs then free what was
// gathered.
class Importer {
public:
    Importer(int fd, const std::string& folder, CQdDataManager& db, QdDxfReport& rep)
        : m_in(fd), m_folder(folder), m_db(db), m_rep(rep)
    {
    }

    void Run();

private:
    // Sections.
    void Header(const Record& r);
    void Tables();
    void Blocks();
    void Entities();
    void Objects();
    void SkipSection();
    bool NextRecord(const char* where);

    // Entities: the record in m_rec, into list (model space when block is null).
    void Entity(ObjList& list, BlockInfo* block);
    void ReadCommon(Common& c);
    void Apply(QdObject& obj, const Common& c);
    void Add(ObjList& list, QdObject* obj, const Common& c, bool ocs);
    // The report's counters of a kind, found through a hash of the kinds seen (the report's
    // ordered maps keep their entries in place).
    struct KindSlot {
        QdDxfKindCount* counts = nullptr;
        long* model = nullptr;
    };
    // counts is set at once, but model only by CountModel, so a kind that occurs in blocks alone
    // gets no entry in the report's model-space map.
    KindSlot& Slot(const std::string& kind)
    {
        auto it = m_slots.find(kind);
        if (it != m_slots.end())
            return it->second;
        KindSlot slot;
        slot.counts = &m_rep.kinds[kind];
        return m_slots.emplace(kind, slot).first->second;
    }
    void Count(const std::string& kind, bool approximated)
    {
        QdDxfKindCount& c = *Slot(kind).counts;
        ++c.read;
        if (approximated)
            ++c.approximated;
    }
    void Skip(const std::string& kind) { ++Slot(kind).counts->skipped; }
    void CountModel(const std::string& kind)
    {
        KindSlot& slot = Slot(kind);
        if (!slot.model)
            slot.model = &m_rep.modelKinds[kind];
        ++*slot.model;
    }
    bool MirrorOcs(const Common& c, bool& mirror);

    void Text(ObjList& list, const Common& c, bool attrib);
    void MText(ObjList& list, const Common& c);
    void Insert(ObjList& list, BlockInfo* block, const Common& c);
    void Polyline(ObjList& list, const Common& c, std::vector<Vertex>& v, bool closed, bool ocs, bool mirror,
                  const std::string& kind, std::size_t line);
    void Ellipse(ObjList& list, const Common& c);
    void Spline(ObjList& list, const Common& c);
    void Leader(ObjList& list, const Common& c);
    void Image(ObjList& list, const Common& c);
    void Dimension(ObjList& list, BlockInfo* block, const Common& c);
    void Lines(ObjList& list, const Common& c, const std::vector<QdPoint>& pts);
    bool AbsorbLeaderText(ObjList& list, const Common& c, const QdPoint& at, double h, double factor, double angle,
                          int hAlign, int vAlign, const std::string& text);

    void Finish();

    // Values.
    QdPoint P(double x, double y) const { return QdPoint(x * m_scale, y * m_scale); }
    // Points and lengths are scaled once, on their way from the record to the object. Angles,
    // scale factors and bulges have no unit and are used as read.
    double L(double v) const { return v * m_scale; }
    unsigned int LayerId(const std::string& raw);
    int BlockIndex(const std::string& name, std::size_t line);
    int StyleOf(const std::string& raw) const;
    int LinetypeStyle(const Common& c);
    void Finite(const QdPoint& p, std::size_t line) const
    {
        // A number that is finite in the file can overflow when it is scaled, 1e305 in a kilometre
        // drawing for one, so this test belongs after P and not before it.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            throw Refused{line, "a coordinate too large for millimetres"};
    }

    RecordReader m_in;
    Record m_rec;
    std::string m_folder;
    CQdDataManager& m_db;
    QdDxfReport& m_rep;
    Codec m_codec;
    // Taken from the first comment of the file. It turns on the rules that undo what our writer
    // adds: its font entries, its Standard style and layers on which nothing stands.
    bool m_ours = false;  // written by our own writer
    double m_scale = 1.0;
    // Kept as raw bytes, because the code page may come after it in the header. Finish converts
    // it.
    std::string m_clayer;

    std::vector<LayerInfo> m_layers;
    std::unordered_map<std::string, unsigned int> m_layerIndex;  // folded name -> index
    // The last raw layer name and its ID, a shortcut for runs of entities on one layer.
    std::string m_lastLayerRaw;
    unsigned int m_lastLayerId = 0;
    std::vector<StyleInfo> m_styles;
    std::unordered_map<std::string, int> m_styleIndex;
    std::unordered_map<std::string, int> m_ltypes;  // folded name -> host style
    std::vector<std::unique_ptr<BlockInfo>> m_blocks;
    std::unordered_map<std::string, int> m_blockIndex;
    // Finish may empty a slot but does not erase it, because dimensions, leaders and m_byHandle
    // refer to entities by their index in the list.
    ObjList m_model;

    // Model-space references, checked at the end.
    std::vector<std::pair<int, std::size_t>> m_modelRefs;
    // Dimensions: placed at their block's base once it is known.
    struct DimRef {
        ObjList* list;
        std::size_t index;
        int block;
        BlockInfo* owner;  // the definition it stands in, or null
        std::size_t line;
    };
    std::vector<DimRef> m_dims;
    // Texts by handle (for LEADER 340) and leaders that name one.
    struct Made {
        ObjList* list;
        std::size_t begin, count;
    };
    std::unordered_map<std::string, Made> m_byHandle;
    struct LeaderNote {
        ObjList* list;
        std::size_t index;
        std::string handle;
    };
    std::vector<LeaderNote> m_leaderNotes;
    // The leader just read, whose label lines may follow as TEXT.
    struct LastLeader {
        ObjList* list = nullptr;
        std::size_t index = 0;
        std::size_t size = 0;  // list size right after it (or after its last label line)
        unsigned int layer = 0;
        bool invisible = false;
    } m_lastLeader;
    // Images and their definitions.
    struct ImageNote {
        CQdImage* img;
        std::string def;
    };
    std::vector<ImageNote> m_images;
    std::unordered_map<std::string, std::string> m_imageDefs;  // handle -> file
    std::vector<CQdImage*> m_allImages;
    // A POLYLINE whose vertices are being read.
    bool m_inPoly = false;
    long long m_arrayCells = 0;
    std::unordered_map<std::string, KindSlot> m_slots;
};

bool Importer::NextRecord(const char* where)
{
    // Inside a section the end of the file is an error, so this throws where RecordReader::Next
    // returns false, and callers need not test the result. m_rec is overwritten: views into the
    // former record no longer hold.
    if (!m_in.Next(m_rec))
        throw Refused{m_in.EndLine(), std::string("the file ends inside ") + where + " (no ENDSEC, no EOF)"};
    return true;
}

void Importer::Run()
{
    // GBK stands until a HEADER says otherwise, so a file without one is read as ANSI_936, with
    // its units taken as millimetres.
    m_codec.Set("");
    m_rep.encoding = "ANSI_936";
    bool first = true;
    for (;;) {
        if (!m_in.Next(m_rec))
            throw Refused{m_in.EndLine(), "the file ends without EOF"};
        if (first) {
            // The tokenizer passes over comments while it reads, so those ahead of the first
            // record are known only now. The tables need the answer, so it is settled before any
            // section is read.
            m_ours = m_in.FirstComment().find("RADEVAD") != std::string::npos;
            first = false;
        }
        if (m_rec.kind == "EOF")
            break;
        if (m_rec.kind != "SECTION")
            throw Refused{m_rec.line, "SECTION is expected, not \"" + Tokenizer::Shown(m_rec.kind) + "\""};
        std::string name;
        for (const Group& g : m_rec.groups)
            if (g.code == 2) {
                name = Tokenizer::Trim(m_rec.Str(g));
                break;
            }
        if (name == "HEADER") {
            // Header variables use no group 0, so the whole section arrives inside the SECTION
            // record itself and the very next record must be ENDSEC.
            Header(m_rec);
            NextRecord("HEADER");
            if (m_rec.kind != "ENDSEC")
                throw Refused{m_rec.line, "ENDSEC is expected at the end of HEADER"};
        } else if (name == "TABLES") {
            Tables();
        } else if (name == "BLOCKS") {
            Blocks();
        } else if (name == "ENTITIES") {
            Entities();
        } else if (name == "OBJECTS") {
            Objects();
        } else {
            SkipSection();
        }
    }
    // Reached only through an EOF record; a file that merely stops was refused above.
    Finish();
}

void Importer::SkipSection()
{
    for (;;) {
        NextRecord("a section");
        if (m_rec.kind == "ENDSEC")
            return;
        // Either kind means that ENDSEC is missing. Going on would swallow the next section
        // unnoticed.
        if (m_rec.kind == "EOF" || m_rec.kind == "SECTION")
            throw Refused{m_rec.line, "a section is not closed by ENDSEC"};
    }
}

// The iconv name of a DXF code page, "" for GBK as it is.
std::string CodePage(const std::string& page, bool& known)
{
    // ANSI_1252 gives CP1252, DOS850 gives CP850 and ISO8859-1 gives ISO-8859-1. An empty page
    // counts as known and means GBK. An unrecognised name clears known, and Header then refuses
    // the file; whether iconv has the encoding is tested by Codec::Set.
    std::string up = FoldKey(page);
    known = true;
    if (up.empty() || up == "ANSI_936")
        return "";
    if (up.rfind("ANSI_", 0) == 0)
        return "CP" + up.substr(5);
    if (up.rfind("DOS", 0) == 0)
        return "CP" + up.substr(3);
    if (up == "MACINTOSH" || up == "MAC-ROMAN")
        return "MACINTOSH";
    if (up.rfind("ISO8859-", 0) == 0)
        return "ISO-8859-" + up.substr(8);
    if (up == "BIG5")
        return "BIG5";
    if (up == "GB2312")
        return "";
    known = false;
    return "";
}

double UnitScale(long long units, bool& known)
{
    // The result is millimetres per drawing unit: with code 1 an x of 2 becomes 50.8. For an
    // unknown code known is false and Header refuses the file rather than import it at a guessed
    // size.
    known = true;
    switch (units) {
    case 0: return 1.0;       // unitless: taken as millimetres
    case 1: return 25.4;      // inches
    case 2: return 304.8;     // feet
    case 3: return 1609344.0; // miles
    case 4: return 1.0;
    case 5: return 10.0;
    case 6: return 1000.0;
    case 7: return 1e6;
    case 8: return 25.4e-6;   // microinches
    case 9: return 0.0254;    // mils
    case 10: return 914.4;    // yards
    case 11: return 1e-7;     // angstroms
    case 12: return 1e-6;     // nanometres
    case 13: return 1e-3;     // microns
    case 14: return 100.0;    // decimetres
    case 15: return 1e4;      // decametres
    case 16: return 1e5;      // hectometres
    case 17: return 1e12;     // gigametres
    case 18: return 1.495978707e14;  // astronomical units
    case 19: return 9.4607304725808e18;  // light years
    case 20: return 3.0856775814913673e19;  // parsecs
    case 21: return 1200.0 / 3937.0 * 1000.0;  // US survey feet
    case 22: return 1000.0 / 39.37;             // US survey inches
    case 23: return 3600.0 / 3937.0 * 1000.0;   // US survey yards
    case 24: return 1200.0 / 3937.0 * 1000.0 * 5280.0;  // US survey miles
    default: known = false; return 1.0;
    }
}

void Importer::Header(const Record& r)
{
    std::string var;
    std::string page;
    std::size_t pageLine = 0;
    for (const Group& g : r.groups) {
        // A group 9 names a variable and the groups after it hold its value, so each test below
        // asks for both the name and the group code.
        if (g.code == 9) {
            var = Tokenizer::Trim(r.Str(g));
            continue;
        }
        if (var == "$ACADVER" && g.code == 1)
            m_rep.version = Tokenizer::Trim(r.Str(g));
        else if (var == "$DWGCODEPAGE" && g.code == 3) {
            page = Tokenizer::Trim(r.Str(g));
            pageLine = g.line;
        } else if (var == "$INSUNITS" && g.code == 70) {
            // The clamp only serves the int in the report; the scale is looked up with the number
            // as the file gives it.
            m_rep.insUnits = static_cast<int>(std::clamp<long long>(r.Int(g), -1, 1000));
            bool known = false;
            m_scale = UnitScale(r.Int(g), known);
            if (!known)
                throw Refused{g.line, "$INSUNITS " + std::string(r.Str(g)) + " names no unit"};
            m_rep.unitScale = m_scale;
        } else if (var == "$CLAYER" && g.code == 8) {
            m_clayer = r.Str(g);
        }
    }
    // R2007 (AC1021) and later are UTF-8 whatever the code page says.
    const std::string& v = m_rep.version;
    // The versions are compared as text, which orders them properly because the length is fixed at
    // six: AC1015 sorts before AC1021 and AC1032 after it. The encoding must be settled before the
    // tables are read, since names are converted as they come.
    if (v.size() == 6 && v.rfind("AC", 0) == 0 && v.compare("AC1021") >= 0) {
        m_codec.Set("UTF-8");
        m_rep.encoding = "UTF-8";
        return;
    }
    bool known = false;
    const std::string from = CodePage(page, known);
    if (!known || !m_codec.Set(from))
        throw Refused{pageLine, "code page \"" + Tokenizer::Shown(page) + "\" cannot be read"};
    m_rep.encoding = page.empty() ? "ANSI_936" : FoldKey(page);
}

void Importer::Tables()
{
    std::string table;
    for (;;) {
        NextRecord("TABLES");
        const Record& r = m_rec;
        if (r.kind == "ENDSEC")
            return;
        if (r.kind == "EOF" || r.kind == "SECTION")
            throw Refused{r.line, "TABLES is not closed by ENDSEC"};
        if (r.kind == "TABLE") {
            table.clear();
            for (const Group& g : r.groups)
                if (g.code == 2)
                    table = Tokenizer::Trim(r.Str(g));
            continue;
        }
        if (r.kind == "ENDTAB") {
            table.clear();
            continue;
        }
        if (r.kind == "LAYER") {
            LayerInfo info;
            info.fromTable = true;
            int flags = 0;
            bool xdata = false;
            bool haveName = false;
            for (const Group& g : r.groups) {
                if (g.code >= 1000) {
                    // Extended data belongs to the application last named by a group 1001, so a
                    // 1070 of another application is not mistaken for the host's frozen flag.
                    if (g.code == 1001)
                        xdata = Tokenizer::Trim(r.Str(g)) == "RADEVAD";
                    else if (xdata && g.code == 1070)
                        info.hostFrozen = r.Int(g) != 0 ? 1 : 0;
                    continue;
                }
                switch (g.code) {
                case 2: info.name = m_codec.Name(r.Str(g)); haveName = true; break;
                case 62: {
                    const long long c = r.Int(g);
                    // The sign carries the off state: -3 means off with colour 3. Numbers outside
                    // 1 to 255 give the default colour. A true colour (group 420) wins in either
                    // order: read earlier, it makes the test below fail; read later, it overwrites
                    // the number.
                    info.off = c < 0;
                    const long long a = c < 0 ? -c : c;
                    if (info.color < QD_COLOR_RGB)
                        info.color = a >= 1 && a <= 255 ? static_cast<int>(a) : QD_COLOR_DEFAULT;
                    break;
                }
                case 420: info.color = QD_COLOR_RGB | static_cast<int>(r.Int(g) & 0xFFFFFF); break;
                case 70: flags = static_cast<int>(r.Int(g)); break;
                case 6: info.linetype = r.Str(g); break;
                default: break;
                }
            }
            if (!haveName || info.name.empty())
                throw Refused{r.line, "a LAYER without a name"};
            if (flags & 1)
                info.off = true;  // DXF frozen: not shown
            info.locked = (flags & 4) != 0;
            const std::string key = FoldKey(info.name);
            auto it = m_layerIndex.find(key);
            // Two entries under one key would leave open which one an entity means, so the file is
            // refused. A repeated STYLE is milder: the first is kept.
            if (it != m_layerIndex.end())
                throw Refused{r.line, "layer \"" + info.name + "\" is defined twice"};
            m_layerIndex.emplace(key, static_cast<unsigned int>(m_layers.size()));
            m_layers.push_back(std::move(info));
            ++m_rep.kinds["LAYER"].read;
        } else if (r.kind == "STYLE") {
            StyleInfo s;
            int flags = 0;
            std::string bigFont;
            for (const Group& g : r.groups) {
                switch (g.code) {
                case 2: s.name = m_codec.Name(r.Str(g)); break;
                case 3: s.font = m_codec.Name(r.Str(g)); break;
                case 4: bigFont = r.Str(g); break;
                case 40: s.height = L(r.Real(g)); break;
                case 41: s.factor = r.Real(g); break;
                case 70: flags = static_cast<int>(r.Int(g)); break;
                default: break;
                }
            }
            if (s.name.empty() || (flags & 1))
                continue;  // a shape file entry: no text style
            const std::string key = FoldKey(s.name);
            if (m_styleIndex.count(key))
                continue;
            // Our writer gives a style that names no font (and its own Standard) SimSun with the
            // big font gbcbig.shx, so that CAD programs show Chinese: that is no font of the host's.
            if (m_ours && s.font == "simsun.ttf" && bigFont == "gbcbig.shx")
                s.font.clear();
            // Finish does not store such a style, and Text and MText set no style ID for it. The
            // test asks for an empty font and so must follow the clearing above.
            s.writerStandard = m_ours && key == "STANDARD" && s.height == 0.0 && s.factor == 1.0 && s.font.empty();
            m_styleIndex.emplace(key, static_cast<int>(m_styles.size()));
            m_styles.push_back(std::move(s));
            ++m_rep.kinds["STYLE"].read;
        } else if (r.kind == "LTYPE") {
            std::string name;
            int dashes = 0, dots = 0;
            for (const Group& g : r.groups) {
                if (g.code == 2)
                    name = r.Str(g);
                else if (g.code == 49) {
                    const double e = r.Real(g);
                    if (e > 0.0)
                        ++dashes;
                    else if (e == 0.0)
                        ++dots;
                }
            }
            // The nearest host line style by pattern.
            int style = 1;
            // Group 49 is positive for a dash, zero for a dot and negative for a gap. The pattern
            // 12, -3, 0, -3 has dashes and dots and gives 3; 12, -3 gives 2; a lone 12 has no gap,
            // looks solid and gives 1.
            if (dashes > 0 && dots > 0)
                style = 3;
            else if (dots > 0)
                style = 4;
            else if (dashes > 0) {
                // a pattern of dashes alone, with gaps: dashed
                bool gaps = false;
                for (const Group& g : r.groups)
                    if (g.code == 49 && r.Real(g) < 0.0)
                        gaps = true;
                style = gaps ? 2 : 1;
            }
            // Keyed by the raw name, not the converted one. LinetypeStyle looks up raw names too,
            // and the two must stay alike.
            m_ltypes[FoldKey(name)] = style;
            ++m_rep.kinds["LTYPE"].read;
        } else if (r.kind == "BLOCK_RECORD") {
            ++m_rep.kinds["BLOCK_RECORD"].read;
        }
    }
}

bool IsSpaceBlock(const std::string& key)
{
    // Expects a folded key. The prefix test also takes the numbered paper layouts, such as
    // *PAPER_SPACE0.
    return key == "*MODEL_SPACE" || key.rfind("*PAPER_SPACE", 0) == 0 || key == "$MODEL_SPACE" ||
           key.rfind("$PAPER_SPACE", 0) == 0;
}

int Importer::BlockIndex(const std::string& raw, std::size_t line)
{
    // Finds the entry of a name or makes it. A new entry counts as undefined until Blocks meets
    // its BLOCK, which also replaces the line given here; Finish refuses the file when an INSERT
    // still points to an undefined one.
    const std::string name = m_codec.Name(raw);
    const std::string key = FoldKey(name);
    auto it = m_blockIndex.find(key);
    if (it != m_blockIndex.end())
        return it->second;
    auto info = std::make_unique<BlockInfo>();
    info->name = name;
    info->line = line;
    info->skip = IsSpaceBlock(key);
    m_blocks.push_back(std::move(info));
    const int index = static_cast<int>(m_blocks.size() - 1);
    m_blockIndex.emplace(key, index);
    return index;
}

void Importer::Blocks()
{
    BlockInfo* cur = nullptr;
    for (;;) {
        NextRecord("BLOCKS");
        const Record& r = m_rec;
        if (r.kind == "ENDSEC") {
            if (cur)
                throw Refused{r.line, "BLOCK \"" + cur->name + "\" is not closed by ENDBLK"};
            return;
        }
        if (r.kind == "EOF" || r.kind == "SECTION")
            throw Refused{r.line, "BLOCKS is not closed by ENDSEC"};
        if (r.kind == "BLOCK") {
            if (cur)
                throw Refused{r.line, "a BLOCK inside BLOCK \"" + cur->name + "\""};
            std::string name;
            double x = 0, y = 0;
            bool named = false;
            for (const Group& g : r.groups) {
                if (g.code == 2 && !named) {
                    name = r.Str(g);
                    named = true;
                } else if (g.code == 10)
                    x = r.Real(g);
                else if (g.code == 20)
                    y = r.Real(g);
            }
            if (name.empty())
                throw Refused{r.line, "a BLOCK without a name"};
            BlockInfo& b = *m_blocks[static_cast<std::size_t>(BlockIndex(name, r.line))];
            // The entry may exist already because something referred to it earlier; only a second
            // definition is an error.
            if (b.defined)
                throw Refused{r.line, "block \"" + b.name + "\" is defined twice"};
            b.defined = true;
            b.line = r.line;
            b.base = P(x, y);
            Finite(b.base, r.line);
            cur = &b;
            // Label lines must stand in the same list as their leader, so the memory of the last
            // one is cleared at each block.
            m_lastLeader = LastLeader();
            continue;
        }
        if (r.kind == "ENDBLK") {
            if (!cur)
                throw Refused{r.line, "ENDBLK without BLOCK"};
            if (m_inPoly)
                throw Refused{r.line, "a POLYLINE without SEQEND"};
            if (!cur->skip)
                ++m_rep.kinds["BLOCK"].read;
            cur = nullptr;
            continue;
        }
        if (!cur)
            throw Refused{r.line, "\"" + Tokenizer::Shown(r.kind) + "\" outside a BLOCK"};
        if (cur->skip) {
            // The contents of the space blocks are read past and not imported. Those of paper
            // space are counted as skipped, where VERTEX and SEQEND go uncounted because they are
            // parts of their POLYLINE.
            bool paper = cur->name.size() > 1 && FoldKey(cur->name).find("PAPER") != std::string::npos;
            if (r.kind != "VERTEX" && r.kind != "SEQEND" && paper)
                Skip(r.kind);
            continue;
        }
        Entity(cur->objs, cur);
    }
}

void Importer::Entities()
{
    m_lastLeader = LastLeader();
    for (;;) {
        NextRecord("ENTITIES");
        if (m_rec.kind == "ENDSEC") {
            if (m_inPoly)
                throw Refused{m_rec.line, "a POLYLINE without SEQEND"};
            return;
        }
        if (m_rec.kind == "EOF" || m_rec.kind == "SECTION")
            throw Refused{m_rec.line, "ENTITIES is not closed by ENDSEC"};
        Entity(m_model, nullptr);
    }
}

void Importer::Objects()
{
    for (;;) {
        NextRecord("OBJECTS");
        const Record& r = m_rec;
        if (r.kind == "ENDSEC")
            return;
        if (r.kind == "EOF" || r.kind == "SECTION")
            throw Refused{r.line, "OBJECTS is not closed by ENDSEC"};
        if (r.kind != "IMAGEDEF")
            continue;
        std::string handle, file;
        for (const Group& g : r.groups) {
            // Handles are folded here and where they are referenced, as hexadecimal digits may
            // differ in case. OBJECTS can follow the IMAGE entities, so file names and pictures
            // are joined only in Finish.
            if (g.code == 5)
                handle = FoldKey(std::string(Tokenizer::Trim(r.Str(g))));
            else if (g.code == 1)
                file = m_codec.Name(r.Str(g));
        }
        if (!handle.empty())
            m_imageDefs[handle] = file;
    }
}

void Importer::ReadCommon(Common& c)
{
    // Reads the groups that the kinds share; the reader of each kind then walks the same record
    // again for its own. When a group is repeated, the last one wins.
    const Record& r = m_rec;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 8: c.layer = r.Str(g); c.hasLayer = true; break;
        // Clamped before it is narrowed, so that a huge number cannot wrap into a valid colour and
        // the negation in Apply cannot overflow.
        case 62: c.color = static_cast<int>(std::clamp<long long>(r.Int(g), -1000, 1000)); break;
        case 420: c.trueColor = static_cast<int>(r.Int(g) & 0xFFFFFF); break;
        case 370: c.lineweight = static_cast<int>(std::clamp<long long>(r.Int(g), -1000, 1000)); break;
        case 6: c.linetype = r.Str(g); break;
        case 48: c.ltscale = r.Real(g); break;
        case 60: c.invisible = r.Int(g) != 0; break;
        case 67: c.paper = r.Int(g) != 0; break;
        case 5: c.handle = FoldKey(std::string(Tokenizer::Trim(r.Str(g)))); break;
        case 210: c.nx = r.Real(g); break;
        case 220: c.ny = r.Real(g); break;
        case 230: c.nz = r.Real(g); break;
        default: break;
        }
    }
}

unsigned int Importer::LayerId(const std::string& raw)
{
    // Comparing the raw bytes spares a repeated layer the conversion and the hash lookup. An ID is
    // at least 1, so 0 tells that no lookup was made yet.
    if (!m_layers.empty() && raw == m_lastLayerRaw && m_lastLayerId)
        return m_lastLayerId;
    // An entity that names no layer stands on layer 0.
    std::string name = m_codec.Name(raw.empty() ? std::string("0") : raw);
    const std::string key = FoldKey(name);
    auto it = m_layerIndex.find(key);
    unsigned int index;
    if (it == m_layerIndex.end()) {
        LayerInfo info;  // a layer the entities name and the table lacks: made as CAD does
        info.name = name;
        index = static_cast<unsigned int>(m_layers.size());
        m_layerIndex.emplace(key, index);
        m_layers.push_back(std::move(info));
    } else {
        index = it->second;
    }
    m_layers[index].used = true;
    m_lastLayerRaw = raw;
    m_lastLayerId = index + 1;
    return index + 1;
}

int Importer::StyleOf(const std::string& raw) const
{
    // Takes a name already converted to GBK, as the index was built from converted names. An empty
    // name means STANDARD. -1 says that the table has no such style, and the caller falls back on
    // its defaults.
    std::string key = FoldKey(raw.empty() ? std::string("STANDARD") : raw);
    auto it = m_styleIndex.find(key);
    if (it == m_styleIndex.end())
        return -1;
    return it->second;
}

int Importer::LinetypeStyle(const Common& c)
{
    // An entity that names no line type, or BYLAYER, takes that of its layer. When the layer names
    // none either, and for BYBLOCK or a name missing from the LTYPE table, the result is 1, as for
    // an unbroken pattern.
    std::string key = FoldKey(c.linetype);
    if (key.empty() || key == "BYLAYER") {
        const unsigned int id = LayerId(c.layer);
        key = FoldKey(m_layers[id - 1].linetype);
    }
    if (key.empty() || key == "BYBLOCK" || key == "BYLAYER" || key == "CONTINUOUS")
        return 1;
    auto it = m_ltypes.find(key);
    return it == m_ltypes.end() ? 1 : it->second;
}

// Host width (tenths of a millimetre) of a DXF lineweight (hundredths): the inverse of the
// writer's nearest standard lineweight; by layer, by block and default are the host default 0.
int HostWidth(int lineweight)
{
    if (lineweight < 0)
        return 0;
    // 25 (0.25 mm) gives lround(2.5) = 3 and 211 gives 21. An explicit 0 gives 1, because 0 would
    // mean the host's default and not a thin line.
    const long w = std::lround(lineweight / 10.0);
    return static_cast<int>(std::clamp<long>(w, 1, 21));
}

void Importer::Apply(QdObject& obj, const Common& c)
{
    obj.SetLayerID(LayerId(c.layer));
    // Only the size of the number counts here: -7 becomes 7, and 300 becomes the default. A true
    // colour overrides whatever the colour number said.
    int color = c.color;
    if (color < 0)
        color = -color;
    if (color > 256)
        color = QD_COLOR_DEFAULT;
    if (c.trueColor >= 0)
        color = QD_COLOR_RGB | c.trueColor;
    obj.SetColor(color);
    obj.SetWidth(HostWidth(c.lineweight));
    obj.SetVisual(c.invisible ? 0 : 1);
    // Style and scale of the line are set only on objects derived from QdCurve, and the cast below
    // relies on this test.
    if (obj.IsKindOf(&QdCurve::classQdCurve)) {
        QdCurve& curve = static_cast<QdCurve&>(obj);
        curve.SetStyle(LinetypeStyle(c));
        curve.SetLineScale(c.ltscale > 0.0 ? c.ltscale : 1.0);
    }
}

// False (and counted as skipped) when the extrusion is not along z: the entity is not 2-D.
bool Importer::MirrorOcs(const Common& c, bool& mirror)
{
    // The test is relative to the vector's length: (0, 0, -2) passes and sets mirror, while (0, 1,
    // 0) and a zero vector return false and leave mirror alone. Counting the entity as skipped is
    // left to the caller.
    const double len = std::sqrt(c.nx * c.nx + c.ny * c.ny + c.nz * c.nz);
    if (!(len > 0.0) || std::fabs(c.nx) > 1e-9 * len || std::fabs(c.ny) > 1e-9 * len)
        return false;
    mirror = c.nz < 0.0;
    return true;
}

void Importer::Add(ObjList& list, QdObject* obj, const Common& c, bool mirror)
{
    // The object is owned from here on, so an exception in Apply or push_back does not leak it.
    // Callers must not delete it afterwards, but may go on using the raw pointer while the list
    // holds it, as Leader and Image do.
    std::unique_ptr<QdObject> owned(obj);
    Apply(*obj, c);
    if (mirror)
        obj->Transform(QdAffine::Scale(-1.0, 1.0));  // the object coordinate system of (0, 0, -1)
    list.push_back(std::move(owned));
}

void Importer::Lines(ObjList& list, const Common& c, const std::vector<QdPoint>& pts)
{
    // n points give at most n - 1 lines; two equal neighbours would give a line of no length and
    // are passed over. The points are already in world coordinates and millimetres, so nothing is
    // mirrored here.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        if (pts[i] == pts[i + 1])
            continue;
        QdLine* l = new QdLine;
        l->m_ptStart = pts[i];
        l->m_ptEnd = pts[i + 1];
        Add(list, l, c, false);
    }
}

void Importer::Entity(ObjList& list, BlockInfo* block)
{
    // Both are copied because reading the vertices of a POLYLINE replaces m_rec, and they are
    // still needed afterwards.
    const std::string kind = m_rec.kind;
    const std::size_t line = m_rec.line;
    typedef EntityKind E;
    const E k = KindOf(kind);
    if (m_inPoly && k != E::Vertex && k != E::Seqend)
        throw Refused{line, "a POLYLINE without SEQEND before " + Tokenizer::Shown(kind)};
    if (k == E::Vertex || k == E::Seqend) {
        if (!m_inPoly && k == E::Vertex)
            throw Refused{line, "a VERTEX outside a POLYLINE"};
        return;  // a POLYLINE reads its own; a SEQEND after ATTRIBs ends nothing
    }
    Common c;
    ReadCommon(c);
    if (!block) {
        // The paper space flag is looked at only outside blocks; within a definition the entity is
        // taken whatever the flag says.
        if (c.paper) {
            Skip(kind);
            if (k == E::Polyline) {  // its vertices go with it
                m_inPoly = true;
                while (m_inPoly) {
                    NextRecord("a POLYLINE");
                    if (m_rec.kind == "SEQEND")
                        m_inPoly = false;
                    else if (m_rec.kind != "VERTEX")
                        throw Refused{m_rec.line, "a POLYLINE without SEQEND"};
                }
            }
            return;
        }
        CountModel(kind);
    }
    // Lets the last step see whether the record added anything. A TEXT taken up by a leader adds
    // nothing and gets no entry by handle.
    const std::size_t before = list.size();
    bool mirror = false;
    const bool planar = MirrorOcs(c, mirror);
    const Record& r = m_rec;
    // Another kind in between ends a leader's run of label lines, so a later TEXT is not drawn
    // into it.
    if (k != E::Text && k != E::Attrib)
        m_lastLeader = LastLeader();

    if (k == E::Line || k == E::Point || k == E::Circle || k == E::Arc) {
        // One pass over the groups serves four kinds, and each then uses what it needs. The
        // defaults make an ARC without angles a whole turn.
        double x = 0, y = 0, x2 = 0, y2 = 0, rad = 0, a0 = 0, a1 = 360;
        long long xd[3] = {0, 0, 0};
        double xr = 0.0;
        int nxd = 0;
        bool ours = false;
        for (const Group& g : r.groups) {
            if (g.code >= 1000) {
                // The host's own data of a point travels as extended data: three 1071 integers, in
                // the order type, value and flags, and one 1040 real. They count only under the
                // host's application name, and are applied only when all three integers came.
                if (g.code == 1001)
                    ours = Tokenizer::Trim(r.Str(g)) == "RADEVAD";
                else if (ours && g.code == 1071 && nxd < 3)
                    xd[nxd++] = r.Int(g);
                else if (ours && g.code == 1040)
                    xr = r.Real(g);
                continue;
            }
            switch (g.code) {
            case 10: x = r.Real(g); break;
            case 20: y = r.Real(g); break;
            case 11: x2 = r.Real(g); break;
            case 21: y2 = r.Real(g); break;
            case 40: rad = r.Real(g); break;
            case 50: a0 = r.Real(g); break;
            case 51: a1 = r.Real(g); break;
            default: break;
            }
        }
        if (k == E::Line) {
            QdLine* l = new QdLine;
            l->m_ptStart = P(x, y);
            l->m_ptEnd = P(x2, y2);
            Finite(l->m_ptStart, line);
            Finite(l->m_ptEnd, line);
            // The ends of a LINE and the place of a POINT are world coordinates in DXF, so neither
            // is mirrored or tested for planar. CIRCLE and ARC are given in object coordinates and
            // need both.
            Add(list, l, c, false);
            Count(kind, false);
        } else if (k == E::Point) {
            CQdPointE* p = new CQdPointE;
            const QdPoint at = P(x, y);
            Finite(at, line);
            p->m_x = at.x;
            p->m_y = at.y;
            if (nxd == 3) {
                p->m_nType = static_cast<int>(xd[0]);
                p->m_nValue = static_cast<int>(xd[1]);
                p->m_dValue = xr;
                p->SetFlag(static_cast<unsigned int>(xd[2]));
            }
            Add(list, p, c, false);
            Count(kind, false);
        } else {
            if (!planar) {
                Skip(kind);
                return;
            }
            if (!(rad >= 0.0))
                throw Refused{line, kind + " with a negative radius"};
            QdCircle* ci = new QdCircle;
            const QdPoint ctr = P(x, y);
            Finite(ctr, line);
            ci->SetCenter(ctr.x, ctr.y);
            ci->SetRadius(L(rad));
            if (k == E::Circle) {
                ci->SetBAngle(0.0);
                ci->SetEAngle(360.0);
                ci->SetFullCircle(1);
            } else {
                ci->SetBAngle(a0);
                ci->SetEAngle(a1);
            }
            Add(list, ci, c, mirror);
            Count(kind, false);
        }
    } else if (k == E::Attdef && block) {
        // An attribute definition inside a block is a template: a reference shows its ATTRIB
        // (which follows the INSERT) instead, so drawing it would show the tag in every copy.
        Skip(kind);
    } else if (k == E::Text || k == E::Attrib || k == E::Attdef) {
        if (!planar) {
            Skip(kind);
            return;
        }
        Text(list, c, k != E::Text);
    } else if (k == E::Mtext) {
        MText(list, c);
    } else if (k == E::Insert) {
        if (!planar) {
            Skip(kind);
            return;
        }
        Insert(list, block, c);
    } else if (k == E::Lwpolyline) {
        if (!planar) {
            Skip(kind);
            return;
        }
        std::vector<Vertex> v;
        long long announced = -1;
        std::size_t countLine = 0;
        int flags = 0;
        for (const Group& g : r.groups) {
            switch (g.code) {
            case 90: announced = r.Int(g); countLine = g.line; break;
            case 70: flags = static_cast<int>(r.Int(g)); break;
            // A group 10 opens a vertex; 20 and 42 then complete the one opened last, whose y and
            // bulge are 0 until they come.
            case 10: v.push_back({r.Real(g), 0.0, 0.0}); break;
            case 20:
                if (v.empty())
                    throw Refused{g.line, "group 20 before its vertex"};
                v.back().y = r.Real(g);
                break;
            case 42:
                if (v.empty())
                    throw Refused{g.line, "a bulge before its vertex"};
                v.back().bulge = r.Real(g);
                break;
            default: break;
            }
        }
        // The count only confirms what was read, so a damaged vertex list is noticed. Without a
        // group 90, announced stays -1 and countLine 0, and both tests pass.
        if (announced >= 0 && static_cast<std::size_t>(announced) != v.size())
            throw Refused{countLine, "LWPOLYLINE announces " + std::to_string(announced) + " vertices and has " +
                                         std::to_string(v.size())};
        if (announced < -1 || (countLine && announced < 0))
            throw Refused{countLine, "LWPOLYLINE announces a negative number of vertices"};
        Polyline(list, c, v, (flags & 1) != 0, true, mirror, kind, line);
    } else if (k == E::Polyline) {
        int flags = 0;
        for (const Group& g : r.groups)
            if (g.code == 70)
                flags = static_cast<int>(r.Int(g));
        // The bits 8, 16 and 64 mark a 3-D polyline, a polygon mesh and a polyface mesh, none of
        // which is a flat outline.
        const bool flat = (flags & (8 | 16 | 64)) == 0;
        std::vector<Vertex> v;
        m_inPoly = true;
        // The vertices are read even when the entity will be skipped, since the reader must stand
        // behind SEQEND when this returns. From here on r shows the latest record and no longer
        // the POLYLINE.
        while (m_inPoly) {
            NextRecord("a POLYLINE");
            if (m_rec.kind == "SEQEND") {
                m_inPoly = false;
                break;
            }
            if (m_rec.kind != "VERTEX")
                throw Refused{m_rec.line, "a POLYLINE without SEQEND before " + Tokenizer::Shown(m_rec.kind)};
            Vertex vx{0, 0, 0};
            int vflags = 0;
            for (const Group& g : m_rec.groups) {
                switch (g.code) {
                case 10: vx.x = m_rec.Real(g); break;
                case 20: vx.y = m_rec.Real(g); break;
                case 42: vx.bulge = m_rec.Real(g); break;
                case 70: vflags = static_cast<int>(m_rec.Int(g)); break;
                default: break;
                }
            }
            if (!(vflags & 16))  // a spline frame control point is not on the curve
                v.push_back(vx);
        }
        if (!flat || !planar) {
            Skip(kind);
            return;
        }
        Polyline(list, c, v, (flags & 1) != 0, true, mirror, kind, line);
    } else if (k == E::Ellipse) {
        Ellipse(list, c);
    } else if (k == E::Spline) {
        Spline(list, c);
    } else if (k == E::Leader) {
        Leader(list, c);
    } else if (k == E::Image) {
        Image(list, c);
    } else if (k == E::Dimension) {
        Dimension(list, block, c);
    } else {
        // HATCH, SOLID, TRACE, 3DFACE, REGION, 3DSOLID, BODY, VIEWPORT, proxies, ...: the host has
        // no kind for them.
        Skip(kind);
    }
    // One MTEXT can make several texts, so a range is remembered and not a single index. Finish
    // gives them to the LEADER that names the handle.
    if (!c.handle.empty() && list.size() > before && (k == E::Mtext || k == E::Text))
        m_byHandle[c.handle] = Made{&list, before, list.size() - before};
}

void Importer::Polyline(ObjList& list, const Common& c, std::vector<Vertex>& v, bool closed, bool ocs, bool mirror,
                        const std::string& kind, std::size_t line)
{
    // The copy of the first vertex makes the closing segment. Its shape comes from the bulge of
    // the last real vertex, so the copy needs none.
    if (closed && v.size() > 1)
        v.push_back({v.front().x, v.front().y, 0.0});
    bool any = false;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        const QdPoint a = P(v[i].x, v[i].y), b = P(v[i + 1].x, v[i + 1].y);
        Finite(a, line);
        Finite(b, line);
        if (a == b)
            continue;
        const double bulge = v[i].bulge;
        any = true;
        if (bulge == 0.0) {
            QdLine* l = new QdLine;
            l->m_ptStart = a;
            l->m_ptEnd = b;
            Add(list, l, c, mirror);
            continue;
        }
        // The arc whose included angle is 4 atan(bulge), counter-clockwise for a positive bulge.
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double chord = std::hypot(dx, dy);
        // For a = (0, 0), b = (2, 0) and bulge 0.41421, a quarter circle: off is 0.5 * (2.41421 -
        // 0.41421) = 1, the centre (1, 1) and the radius 0.5 * 2.82843 = 1.41421. With bulge 1 off
        // is 0 and the centre is the middle of the chord. A negative bulge turns the sign of off
        // and puts the centre on the other side.
        const double off = chord / 4.0 * (1.0 / bulge - bulge);  // centre from the chord's middle
        const QdPoint mid((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
        const QdPoint ctr(mid.x - dy / chord * off, mid.y + dx / chord * off);
        const double radius = chord / 4.0 * (std::fabs(1.0 / bulge) + std::fabs(bulge));
        double sa = std::atan2(a.y - ctr.y, a.x - ctr.x) * 180.0 / kPi;
        double ea = std::atan2(b.y - ctr.y, b.x - ctr.x) * 180.0 / kPi;
        // The host's arc runs counter-clockwise from the begin to the end angle. A negative bulge
        // runs clockwise from a to b, so the two angles change places.
        if (bulge < 0.0)
            std::swap(sa, ea);
        QdCircle* ci = new QdCircle;
        ci->SetCenter(ctr.x, ctr.y);
        ci->SetRadius(radius);
        ci->SetBAngle(QdNorm360(sa));
        ci->SetEAngle(QdNorm360(ea));
        Finite(ctr, line);
        if (!std::isfinite(radius))
            throw Refused{line, "a bulge too large"};
        Add(list, ci, c, mirror);
    }
    (void)ocs;
    (void)any;
    Count(kind, false);
}

bool Importer::AbsorbLeaderText(ObjList& list, const Common& c, const QdPoint& at, double h, double factor,
                                double angle, int hAlign, int vAlign, const std::string& text)
{
    // Our writer puts a leader's label lines right after it, as TEXT at the label's place:
    // line i at end - (0, 1.5 i h), width factor 1.4, angle 0, in the leader's text height.
    LastLeader& ll = m_lastLeader;
    // The label must follow directly: same list, and nothing added since the leader or its last
    // label line. Text keeps size up to date for the next line.
    if (ll.list != &list || ll.size != list.size() || ll.index >= list.size())
        return false;
    // The cast holds because only Leader fills in the index.
    QdLeader* ld = static_cast<QdLeader*>(list[ll.index].get());
    // The comparisons are exact, so a TEXT that merely stands near the leader is not taken for its
    // label. What fails one of them is stored as a text of its own.
    if (hAlign != 0 || vAlign != 0 || angle != 0.0 || factor != 2.0 * QdSymbl::kCharWidthFactor ||
        h != ld->m_dTextHeight || at.x != ld->m_ptEnd.x || text.empty() || c.invisible != ll.invisible ||
        LayerId(c.layer) != ll.layer)
        return false;
    const double step = QdSymbl::kLineSpacing * h;
    if (!(step > 0.0))
        return false;
    // With a spacing of 1.5 and h = 2.5 the step is 3.75: for an end at y = 100 and a text at
    // 92.5, k is 2, the third label line. The place must come out exactly when it is computed
    // back, and the upper bound keeps a distant text from growing the array.
    const double k = (ld->m_ptEnd.y - at.y) / step;
    const long i = std::lround(k);
    if (i < 0 || i > 4096 || ld->m_ptEnd.y - i * step != at.y)
        return false;
    // A line that is filled already means a second text at the same place, which stays separate.
    if (i < ld->m_arrText.GetSize() && !ld->m_arrText.GetAt(static_cast<int>(i)).IsEmpty())
        return false;
    // A gap before line i is filled with empty strings, so a label whose second line is blank
    // keeps its third line in place.
    while (ld->m_arrText.GetSize() <= i)
        ld->m_arrText.Add(CString());
    ld->m_arrText.SetAt(static_cast<int>(i), CString(text));
    // m_strText repeats the first label line; Finish sets both in the same way.
    if (i == 0)
        ld->m_strText = CString(text);
    int color = c.color < 0 ? -c.color : c.color;
    if (c.trueColor >= 0)
        color = QD_COLOR_RGB | c.trueColor;
    ld->m_nColor2 = color;
    return true;
}

void Importer::Text(ObjList& list, const Common& c, bool attrib)
{
    const Record& r = m_rec;
    double x = 0, y = 0, x2 = 0, y2 = 0, h = 0, factor = 1.0, angle = 0.0;
    bool hasH = false, hasSecond = false;
    int hAlign = 0, vAlign = 0, flags = 0, generation = 0;
    std::string raw, style, tag;
    for (const Group& g : r.groups) {
        if (g.code == 101)
            break;  // an embedded MTEXT of an attribute: its own groups follow
        switch (g.code) {
        case 10: x = r.Real(g); break;
        case 20: y = r.Real(g); break;
        case 11: x2 = r.Real(g); hasSecond = true; break;
        case 21: y2 = r.Real(g); break;
        case 40: h = r.Real(g); hasH = true; break;
        case 41: factor = r.Real(g); break;
        case 50: angle = r.Real(g); break;
        case 1: raw = r.Str(g); break;
        case 2: tag = r.Str(g); break;
        case 7: style = r.Str(g); break;
        case 72: hAlign = static_cast<int>(r.Int(g)); break;
        // TEXT has its vertical alignment in group 73, ATTRIB and ATTDEF in 74. For the latter
        // two, group 70 holds flags, of which 1 means invisible.
        case 73: if (!attrib) vAlign = static_cast<int>(r.Int(g)); break;
        case 74: if (attrib) vAlign = static_cast<int>(r.Int(g)); break;
        case 70: if (attrib) flags = static_cast<int>(r.Int(g)); break;
        case 71: generation = static_cast<int>(r.Int(g)); break;
        default: break;
        }
    }
    const std::string kind = r.kind;
    // An attribute definition without a default value is shown by its tag.
    if (kind == "ATTDEF" && raw.empty())
        raw = tag;
    const int si = StyleOf(m_codec.Name(style));
    // The style's height is in millimetres already, so it is divided by the scale to match h,
    // which L then scales once. In an inch drawing a style height of 5.08 gives 0.2 here and 5.08
    // again below. Without any height, 2.5 file units are taken.
    if (!hasH || !(h > 0.0))
        h = si >= 0 && m_styles[static_cast<std::size_t>(si)].height > 0.0 ? m_styles[static_cast<std::size_t>(si)].height / m_scale : 2.5;
    h = L(h);
    if (!(factor > 0.0))
        factor = 1.0;
    std::string text = m_codec.Text(raw);
    QdPoint ins = P(x, y), second = hasSecond ? P(x2, y2) : ins;
    Finite(ins, r.line);
    Finite(second, r.line);
    if (!std::isfinite(h))
        throw Refused{r.line, "a text height too large"};
    // Only a plain TEXT is offered to the leader, with its own insertion point and before any
    // alignment is worked out. When it is taken up, it counts as read but makes no object.
    if (kind == "TEXT" && AbsorbLeaderText(list, c, ins, h, factor, angle, hAlign, vAlign, text)) {
        m_lastLeader.size = list.size();
        Count(kind, false);
        return;
    }
    // A text that was not taken up ends the run of label lines.
    m_lastLeader = LastLeader();
    // At factor 1 the host's character width is half the height, 2.5 for a height of 5. The
    // advance is the length of the whole text at that width, needed to turn a centred or right
    // alignment into a base point at the left.
    double cw = factor * h / 2.0;
    double adv = QdTextAdvance(CString(text), cw);
    double cs, sn;
    QdCosSinDeg(angle, cs, sn);
    QdPoint base = ins;
    // For 2 (middle) and 3 (top) the given point lies half a height or a whole height above the
    // base line; 0 and 1 are both taken as lying on it.
    double yoff = vAlign == 2 ? h / 2.0 : vAlign == 3 ? h : 0.0;
    if ((hAlign == 3 || hAlign == 5) && hasSecond && second != ins) {
        // aligned (3) and fit (5): the text fills the base line from the first to the second point
        const double len = std::hypot(second.x - ins.x, second.y - ins.y);
        angle = std::atan2(second.y - ins.y, second.x - ins.x) * 180.0 / kPi;
        QdCosSinDeg(angle, cs, sn);
        if (adv > 0.0) {
            // With a base line of 20 and an advance of 10 the width doubles. Aligned text doubles
            // its height as well and keeps its proportions; fit text keeps its height.
            if (hAlign == 3)
                h *= len / adv;
            cw *= len / adv;
        }
        yoff = 0.0;
    } else if (hAlign != 0 || vAlign != 0) {
        double xoff = 0.0;
        if (hAlign == 1 || hAlign == 4)
            xoff = adv / 2.0;
        else if (hAlign == 2)
            xoff = adv;
        if (hAlign == 4)
            yoff = h / 2.0;
        // Steps back from the alignment point by (xoff, yoff) turned by the angle. At angle 0,
        // aligned right and top with adv 30 and h 5, the base point lies 30 to the left and 5
        // below.
        base = QdPoint(second.x - cs * xoff + sn * yoff, second.y - sn * xoff - cs * yoff);
    }
    QdSText* t = new QdSText;
    t->SetHeight(h);
    t->SetWidth(cw);
    t->SetAngle(angle);
    t->SetText(CString(text));
    t->SetBasePoint(base);
    // The style ID is the index plus one, the number under which Finish stores the style.
    if (si >= 0 && !m_styles[static_cast<std::size_t>(si)].writerStandard)
        t->SetWSID(si + 1);
    Common cc = c;
    if (attrib && (flags & 1))
        cc.invisible = true;
    bool mirror = false;
    MirrorOcs(c, mirror);
    Add(list, t, cc, mirror);
    // Backward or upside-down generation is not carried over to the host's text, so such a text
    // counts as approximated.
    Count(kind, generation != 0 || mirror);
}

void Importer::MText(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    double x = 0, y = 0, h = 2.5, width = 0, rot = 0, dx = 0, dy = 0, spacing = 1.0;
    bool hasDir = false;
    int attach = 1;
    std::string raw, tail, style;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 10: x = r.Real(g); break;
        case 20: y = r.Real(g); break;
        case 40: h = r.Real(g); break;
        case 41: width = r.Real(g); break;
        case 44: spacing = r.Real(g); break;
        case 50: rot = r.Real(g); break;
        case 11: dx = r.Real(g); hasDir = true; break;
        case 21: dy = r.Real(g); break;
        case 71: attach = static_cast<int>(r.Int(g)); break;
        // Long contents come in chunks of group 3 and a last part in group 1. The last part is
        // kept apart, so that it ends up behind the chunks.
        case 3: raw += r.Str(g); break;
        case 1: tail = r.Str(g); break;
        case 7: style = r.Str(g); break;
        default: break;
        }
    }
    raw += tail;
    // The attachment points run from 1 to 9, row by row from the top left. Another number is taken
    // as top left.
    if (attach < 1 || attach > 9)
        attach = 1;
    if (!(h > 0.0))
        h = 2.5;
    if (!(spacing > 0.0))
        spacing = 1.0;
    h = L(h);
    width = L(width);
    const QdPoint ins = P(x, y);
    Finite(ins, r.line);
    if (!std::isfinite(h))
        throw Refused{r.line, "a text height too large"};
    double angle = rot * 180.0 / kPi;  // group 50 of MTEXT is in radians
    // A direction vector overrides the rotation group, whichever comes first; a zero vector gives
    // no direction and is ignored.
    if (hasDir && (dx != 0.0 || dy != 0.0))
        angle = std::atan2(dy, dx) * 180.0 / kPi;
    const int si = StyleOf(m_codec.Name(style));
    // The character width comes from the style here, because group 41 of an MTEXT is the width of
    // its frame, not a factor.
    const double factor = si >= 0 && m_styles[static_cast<std::size_t>(si)].factor > 0.0 ? m_styles[static_cast<std::size_t>(si)].factor : 1.0;
    bool formatted = false;
    // The order matters: Codec::Text first decodes carets and \U+ escapes and leaves the other
    // backslash codes alone, and PlainMText then strips those and splits the lines.
    const std::vector<std::string> lines = PlainMText(m_codec.Text(raw), formatted);
    const double cw = factor * h / 2.0;
    const double step = h * 5.0 / 3.0 * spacing;
    const double n = static_cast<double>(lines.size());
    const double total = h + (n - 1.0) * step;
    double cs, sn;
    QdCosSinDeg(angle, cs, sn);
    bool approx = formatted;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An empty line makes no object but keeps its index, so the lines below it stay in place.
        if (lines[i].empty())
            continue;
        const double adv = QdTextAdvance(CString(lines[i]), cw);
        if (width > 0.0 && adv > width)
            approx = true;  // the host does not wrap
        // Attachment 5 gives column 1 and row 1, centred both ways. Two lines of height 3 with
        // step 5 then get base lines at 8 / 2 - 3 = 1 and at -4, so the text reaches from 4 to -4
        // about the point. The top row gives -3 and -8, the bottom row 5 and 0.
        const int col = (attach - 1) % 3, row = (attach - 1) / 3;
        const double bx = col == 0 ? 0.0 : col == 1 ? -adv / 2.0 : -adv;
        double by;
        if (row == 0)
            by = -h - static_cast<double>(i) * step;
        else if (row == 1)
            by = total / 2.0 - h - static_cast<double>(i) * step;
        else
            by = (n - 1.0 - static_cast<double>(i)) * step;
        QdSText* t = new QdSText;
        t->SetHeight(h);
        t->SetWidth(cw);
        t->SetAngle(angle);
        t->SetText(CString(lines[i]));
        t->SetBasePoint(QdPoint(ins.x + cs * bx - sn * by, ins.y + sn * bx + cs * by));
        if (si >= 0 && !m_styles[static_cast<std::size_t>(si)].writerStandard)
            t->SetWSID(si + 1);
        Add(list, t, c, false);
    }
    Count("MTEXT", approx);
}

void Importer::Insert(ObjList& list, BlockInfo* block, const Common& c)
{
    const Record& r = m_rec;
    std::string name;
    double x = 0, y = 0, sx = 1, sy = 1, rot = 0, csp = 0, rsp = 0;
    long long cols = 1, rows = 1;
    std::size_t colLine = r.line, rowLine = r.line;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 2: name = r.Str(g); break;
        case 10: x = r.Real(g); break;
        case 20: y = r.Real(g); break;
        case 41: sx = r.Real(g); break;
        case 42: sy = r.Real(g); break;
        case 50: rot = r.Real(g); break;
        case 70: cols = r.Int(g); colLine = g.line; break;
        case 71: rows = r.Int(g); rowLine = g.line; break;
        case 44: csp = r.Real(g); break;
        case 45: rsp = r.Real(g); break;
        default: break;
        }
    }
    if (name.empty())
        throw Refused{r.line, "an INSERT without a block name"};
    if (cols < 1 || cols > kMaxArray)
        throw Refused{colLine, "INSERT with " + std::to_string(cols) + " columns"};
    if (rows < 1 || rows > kMaxArray || cols * rows > kMaxArray)
        throw Refused{rowLine, "INSERT with " + std::to_string(cols) + " columns and " + std::to_string(rows) +
                                   " rows (at most 65536 references)"};
    // The cells beyond the first come from no data of the file: all arrays together may add at
    // most kMaxArrayCells references, so that a small file cannot ask for unbounded memory.
    m_arrayCells += cols * rows - 1;
    if (m_arrayCells > kMaxArrayCells)
        throw Refused{rowLine, "INSERT arrays that expand to more than 1048576 references in all"};
    const int bi = BlockIndex(name, r.line);
    if (m_blocks[static_cast<std::size_t>(bi)]->skip)
        throw Refused{r.line, "an INSERT of a model or paper space block"};
    // Kept for Finish with the line of the reference. Those made inside a block feed the search
    // for cycles and depth, those of the model space only the test that the block is defined.
    if (block)
        block->refs.push_back({bi, r.line});
    else
        m_modelRefs.push_back({bi, r.line});
    const QdPoint ins = P(x, y);
    Finite(ins, r.line);
    double cs, sn;
    QdCosSinDeg(rot, cs, sn);
    bool mirror = false;
    MirrorOcs(c, mirror);
    for (long long row = 0; row < rows; ++row)
        for (long long col = 0; col < cols; ++col) {
            // The offset of a cell is turned with the reference but not scaled by its factors: at
            // 90 degrees and a column spacing of 10, the second column lies at (0, 10) from the
            // first.
            const double ox = L(csp) * static_cast<double>(col), oy = L(rsp) * static_cast<double>(row);
            QdBlockRef* ref = new QdBlockRef;
            ref->m_ptInsert = QdPoint(ins.x + cs * ox - sn * oy, ins.y + sn * ox + cs * oy);
            Finite(ref->m_ptInsert, r.line);
            ref->m_nBlockDefID = static_cast<unsigned long>(bi + 1);
            ref->m_dScaleX = sx;
            ref->m_dScaleY = sy;
            ref->m_dRotation = rot;
            Add(list, ref, c, mirror);
        }
    // Each cell became a reference of its own, but the record counts once.
    Count("INSERT", false);
}

void Importer::Dimension(ObjList& list, BlockInfo* block, const Common& c)
{
    std::string name;
    for (const Group& g : m_rec.groups)
        if (g.code == 2)
            name = m_rec.Str(g);
    // The measure is not worked out anew: a DIMENSION names a block that holds its drawn lines and
    // text, and a reference to that block stands for it. Without a name there is nothing to show.
    if (name.empty()) {
        Skip("DIMENSION");
        return;
    }
    const int bi = BlockIndex(name, m_rec.line);
    if (m_blocks[static_cast<std::size_t>(bi)]->skip) {
        Skip("DIMENSION");
        return;
    }
    QdBlockRef* ref = new QdBlockRef;
    ref->m_nBlockDefID = static_cast<unsigned long>(bi + 1);
    Add(list, ref, c, false);
    // The base of the block may not be read yet, so Finish sets the insertion point and finds the
    // object by list and index. No entry is made in refs here, because a missing block is no error
    // for a dimension.
    m_dims.push_back({&list, list.size() - 1, bi, block, m_rec.line});
    Count("DIMENSION", false);
}

void Importer::Ellipse(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    double cx = 0, cy = 0, mx = 0, my = 0, ratio = 1, t0 = 0, t1 = 2 * kPi;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 10: cx = r.Real(g); break;
        case 20: cy = r.Real(g); break;
        case 11: mx = r.Real(g); break;
        case 21: my = r.Real(g); break;
        case 40: ratio = r.Real(g); break;
        case 41: t0 = r.Real(g); break;
        case 42: t1 = r.Real(g); break;
        default: break;
        }
    }
    bool mirror = false;
    // Groups 11 and 21 give the end of the major axis relative to the centre, so this is the major
    // radius. A ratio above 1 is skipped, except for a hair that rounding may add.
    const double a = std::hypot(mx, my);
    if (!MirrorOcs(c, mirror) || !(a > 0.0) || !(ratio > 0.0) || ratio > 1.0 + 1e-9) {
        Skip("ELLIPSE");
        return;
    }
    const double s = mirror ? -1.0 : 1.0;
    // The major axis turned by a quarter and scaled: (4, 0) with ratio 0.5 gives (0, 2), or (0,
    // -2) for an extrusion along -z, which reverses the sense of the parameter. The centre and the
    // axis are world coordinates, so no mirroring follows.
    const double nx = -my * ratio * s, ny = mx * ratio * s;  // the minor axis: N x major, scaled
    // The sweep from the start to the end parameter, counter-clockwise; equal parameters, or a
    // whole turn, are the whole ellipse.
    double sweep = std::fmod(t1 - t0, 2 * kPi);
    // A start of 3 pi / 2 and an end of pi / 2 differ by -pi, which becomes a sweep of pi.
    if (sweep <= 1e-12)
        sweep += 2 * kPi;
    // Parameter steps whose chord stays within 1e-3 of the major radius, plus the parameters of
    // the four extreme points, so that the extents are exact.
    const double step = 2.0 * std::acos(1.0 - 1e-3);
    // The step is about 0.0894, so a whole ellipse gets 71 pieces; a short arc gets at least 4.
    const int n = std::max(4, static_cast<int>(std::ceil(sweep / step)));
    std::vector<double> ts;
    for (int i = 0; i <= n; ++i)
        ts.push_back(t0 + sweep * i / n);
    // x follows mx cos t + nx sin t, which is extreme at atan2(nx, mx) and half a turn further on;
    // y does the same with my and ny. Only those of the four that lie within the sweep are added.
    const double ex = std::atan2(nx, mx), ey = std::atan2(ny, my);
    for (double base : {ex, ex + kPi, ey, ey + kPi}) {
        double t = base;
        while (t < t0)
            t += 2 * kPi;
        while (t > t0 + 2 * kPi)
            t -= 2 * kPi;
        if (t > t0 && t < t0 + sweep)
            ts.push_back(t);
    }
    // The extreme parameters were appended at the end, but Lines joins neighbours, so the
    // parameters must be in order.
    std::sort(ts.begin(), ts.end());
    std::vector<QdPoint> pts;
    for (double t : ts) {
        const double ct = std::cos(t), st = std::sin(t);
        const QdPoint p = P(cx + mx * ct + nx * st, cy + my * ct + ny * st);
        Finite(p, r.line);
        pts.push_back(p);
    }
    Lines(list, c, pts);
    Count("ELLIPSE", true);
}

// A point of the B-spline of degree p (knots u, control points ctrl, weights w or none) at t in
// span k (u[k] <= t <= u[k+1]), by de Boor's algorithm in homogeneous coordinates.
QdPoint DeBoor(int p, const std::vector<double>& u, const std::vector<QdPoint>& ctrl, const std::vector<double>& w,
               std::size_t k, double t)
{
    // Room for degree + 1 points: Spline refuses a degree above 15 before it calls this.
    double dx[16], dy[16], dw[16];
    for (int j = 0; j <= p; ++j) {
        // In span k the p + 1 control points from k - p to k have influence: for a cubic in span 3
        // these are 0 to 3.
        const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
        const double wi = w.empty() ? 1.0 : w[i];
        dx[j] = ctrl[i].x * wi;
        dy[j] = ctrl[i].y * wi;
        dw[j] = wi;
    }
    for (int rr = 1; rr <= p; ++rr)
        for (int j = p; j >= rr; --j) {
            // j runs downwards, so entry j - 1 still holds the value of the previous round when
            // entry j is computed from it, and one array is enough for each coordinate.
            const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
            const double den = u[i + static_cast<std::size_t>(p) + 1 - static_cast<std::size_t>(rr)] - u[i];
            // Repeated knots can make the denominator 0; an alpha of 0 then takes the place of the
            // division.
            const double alpha = den != 0.0 ? (t - u[i]) / den : 0.0;
            dx[j] = (1 - alpha) * dx[j - 1] + alpha * dx[j];
            dy[j] = (1 - alpha) * dy[j - 1] + alpha * dy[j];
            dw[j] = (1 - alpha) * dw[j - 1] + alpha * dw[j];
        }
    return dw[p] != 0.0 ? QdPoint(dx[p] / dw[p], dy[p] / dw[p]) : QdPoint(dx[p], dy[p]);
}

void Importer::Spline(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    int degree = 3;
    long long nKnots = -1, nCtrl = -1, nFit = -1;
    std::size_t lKnots = 0, lCtrl = 0, lFit = 0;
    std::vector<double> knots, weights;
    std::vector<QdPoint> ctrl, fit;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 71: degree = static_cast<int>(std::clamp<long long>(r.Int(g), -1, 1000)); break;
        case 72: nKnots = r.Int(g); lKnots = g.line; break;
        case 73: nCtrl = r.Int(g); lCtrl = g.line; break;
        case 74: nFit = r.Int(g); lFit = g.line; break;
        case 40: knots.push_back(r.Real(g)); break;
        case 41: weights.push_back(r.Real(g)); break;
        case 10: ctrl.push_back(QdPoint(r.Real(g), 0.0)); break;
        case 20:
            if (ctrl.empty())
                throw Refused{g.line, "group 20 before its control point"};
            ctrl.back().y = r.Real(g);
            break;
        case 11: fit.push_back(QdPoint(r.Real(g), 0.0)); break;
        case 21:
            if (fit.empty())
                throw Refused{g.line, "group 21 before its fit point"};
            fit.back().y = r.Real(g);
            break;
        default: break;
        }
    }
    auto check = [&](long long announced, std::size_t have, std::size_t at, const char* what) {
        // at is 0 when the count group is absent, and then there is nothing to compare.
        if (at && (announced < 0 || static_cast<unsigned long long>(announced) != have))
            throw Refused{at, "SPLINE announces " + std::to_string(announced) + " " + what + " and has " +
                                  std::to_string(have)};
    };
    check(nKnots, knots.size(), lKnots, "knots");
    check(nCtrl, ctrl.size(), lCtrl, "control points");
    check(nFit, fit.size(), lFit, "fit points");
    for (QdPoint& q : ctrl) {
        q = P(q.x, q.y);
        Finite(q, r.line);
    }
    for (QdPoint& q : fit) {
        q = P(q.x, q.y);
        Finite(q, r.line);
    }
    // Fit points are used only when there are no control points; otherwise the control points
    // alone define the curve.
    if (ctrl.empty()) {
        if (fit.size() < 2) {
            Skip("SPLINE");
            return;
        }
        Lines(list, c, fit);  // only fit points: the lines through them
        Count("SPLINE", true);
        return;
    }
    if (degree < 1 || degree > 15)
        throw Refused{r.line, "SPLINE of degree " + std::to_string(degree)};
    const std::size_t p = static_cast<std::size_t>(degree);
    // n control points of degree p need n + p + 1 knots: a cubic with 4 points needs 8. DeBoor
    // indexes the arrays on the strength of these tests, so they must come before the first
    // evaluation.
    if (ctrl.size() < p + 1 || knots.size() != ctrl.size() + p + 1)
        throw Refused{r.line, "SPLINE with " + std::to_string(ctrl.size()) + " control points and " +
                                  std::to_string(knots.size()) + " knots at degree " + std::to_string(degree)};
    if (!weights.empty() && weights.size() != ctrl.size())
        throw Refused{r.line, "SPLINE with " + std::to_string(weights.size()) + " weights for " +
                                  std::to_string(ctrl.size()) + " control points"};
    // Equal knots are allowed: they make empty spans, which the loop below passes over.
    for (std::size_t i = 1; i < knots.size(); ++i)
        if (knots[i] < knots[i - 1])
            throw Refused{r.line, "SPLINE knots that decrease"};
    // With positive weights the denominator in DeBoor, a mean of them within a span, stays
    // positive too.
    for (double w : weights)
        if (!(w > 0.0))
            throw Refused{r.line, "SPLINE weight that is not positive"};
    QdRect box(ctrl[0], ctrl[0]);
    for (const QdPoint& q : ctrl)
        box.Include(q);
    // A thousandth of the diagonal of the box around the control points, so the tolerance follows
    // the size of the curve and is the same in each span.
    const double tol = 1e-3 * std::hypot(box.Width(), box.Height());
    std::vector<QdPoint> pts;
    const std::size_t n = ctrl.size();
    struct Piece {
        double ta, tb;
        QdPoint a, b;
        int depth;
    };
    // Subdivisions are bounded by the data: at most 64 a span on average, plus some, for the
    // whole spline; past that the pieces are taken as they are.
    long budget = 64L * static_cast<long>(n - p) + 1024;
    // The curve is defined between the knots p and n. Each span k in that range is one smooth
    // piece and is divided on its own, so pieces do not reach across a knot, where the curve may
    // bend sharply.
    for (std::size_t k = p; k < n; ++k) {
        if (!(knots[k + 1] > knots[k]))
            continue;
        const double ta = knots[k], tb = knots[k + 1];
        const QdPoint a = DeBoor(degree, knots, ctrl, weights, k, ta);
        // Only the first span adds its start point. Each piece appends its end, which is the start
        // of the next one.
        if (pts.empty())
            pts.push_back(a);
        std::vector<Piece> stack{{ta, tb, a, DeBoor(degree, knots, ctrl, weights, k, tb), 0}};
        // Pieces come off the stack in the order of the parameter, so their end points can be
        // appended as they are found.
        while (!stack.empty()) {
            Piece pc = stack.back();
            stack.pop_back();
            bool flat = pc.depth >= kMaxSplineDepth || budget <= 0;
            // A span is cut into quarters before flatness is asked at all, as long as the budget
            // lasts, so a wave that crosses the chord near the samples is less easily missed. A
            // piece is flat when its points at a quarter, half and three quarters lie within tol
            // of the chord; when its ends coincide, the distance to that point is used.
            if (!flat && pc.depth >= 2) {
                flat = true;
                const double ddx = pc.b.x - pc.a.x, ddy = pc.b.y - pc.a.y, len = std::hypot(ddx, ddy);
                for (double f : {0.25, 0.5, 0.75}) {
                    const QdPoint q = DeBoor(degree, knots, ctrl, weights, k, pc.ta + (pc.tb - pc.ta) * f);
                    const double dist = len > 0.0 ? std::fabs((q.x - pc.a.x) * ddy - (q.y - pc.a.y) * ddx) / len
                                                  : std::hypot(q.x - pc.a.x, q.y - pc.a.y);
                    if (dist > tol)
                        flat = false;
                }
            }
            if (flat) {
                pts.push_back(pc.b);
                continue;
            }
            --budget;
            const double tm = (pc.ta + pc.tb) / 2.0;
            const QdPoint m = DeBoor(degree, knots, ctrl, weights, k, tm);
            stack.push_back({tm, pc.tb, m, pc.b, pc.depth + 1});  // second half after the first
            stack.push_back({pc.ta, tm, pc.a, m, pc.depth + 1});
        }
    }
    for (const QdPoint& q : pts)
        Finite(q, r.line);
    Lines(list, c, pts);
    Count("SPLINE", true);
}

void Importer::Leader(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    std::vector<QdPoint> v;
    long long announced = -1;
    std::size_t countLine = 0;
    double h = 2.5;
    std::string note;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 10: v.push_back(QdPoint(r.Real(g), 0.0)); break;
        case 20:
            if (v.empty())
                throw Refused{g.line, "group 20 before its vertex"};
            v.back().y = r.Real(g);
            break;
        case 76: announced = r.Int(g); countLine = g.line; break;
        case 40: h = r.Real(g); break;
        case 340: note = FoldKey(std::string(Tokenizer::Trim(r.Str(g)))); break;
        default: break;
        }
    }
    if (countLine && (announced < 0 || static_cast<unsigned long long>(announced) != v.size()))
        throw Refused{countLine, "LEADER announces " + std::to_string(announced) + " vertices and has " +
                                     std::to_string(v.size())};
    if (v.size() < 2) {
        Skip("LEADER");
        return;
    }
    for (QdPoint& q : v) {
        q = P(q.x, q.y);
        Finite(q, r.line);
    }
    bool approx = false;
    std::size_t first = 0;
    if (v.size() > 5) {  // the host's leader has five points at most: the rest as lines
        first = v.size() - 5;
        // With seven vertices first is 2: lines join the vertices 0 to 2 and the leader takes 2 to
        // 6. Both use vertex 2, so the path has no gap.
        Lines(list, c, std::vector<QdPoint>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(first) + 1));
        approx = true;
    }
    QdLeader* ld = new QdLeader;
    const std::size_t m = v.size() - first;
    ld->m_ptFirst = v[first];
    ld->m_ptSecond = v[first + 1];
    // Five vertices give a first, a second, two extra points and the end. With two vertices the
    // second point and the end coincide.
    ld->m_nExtraPts = m > 3 ? static_cast<int>(m - 3) : 0;
    for (int i = 0; i < ld->m_nExtraPts; ++i)
        ld->m_ptExtra[i] = v[first + 2 + static_cast<std::size_t>(i)];
    ld->m_ptEnd = v.back();
    ld->m_dTextHeight = h > 0.0 ? L(h) : 2.5;
    Add(list, ld, c, false);
    if (!note.empty()) {
        // The text named by the handle may come later in the file, so it is fetched in Finish.
        m_leaderNotes.push_back({&list, list.size() - 1, note});
        approx = true;
    }
    // Filled in after Add, when the leader has its place in the list and its layer ID. A TEXT that
    // comes next can then be compared with it.
    m_lastLeader.list = &list;
    m_lastLeader.index = list.size() - 1;
    m_lastLeader.size = list.size();
    m_lastLeader.layer = ld->GetLayerID();
    m_lastLeader.invisible = c.invisible;
    Count("LEADER", approx);
}

void Importer::Image(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    double x = 0, y = 0, ux = 1, uy = 0, vx = 0, vy = 1, w = 1, h = 1;
    std::string def;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 10: x = r.Real(g); break;
        case 20: y = r.Real(g); break;
        case 11: ux = r.Real(g); break;
        case 21: uy = r.Real(g); break;
        case 12: vx = r.Real(g); break;
        case 22: vy = r.Real(g); break;
        case 13: w = r.Real(g); break;
        case 23: h = r.Real(g); break;
        case 340: def = FoldKey(std::string(Tokenizer::Trim(r.Str(g)))); break;
        default: break;
        }
    }
    if (!(w > 0.0) || !(h > 0.0)) {
        Skip("IMAGE");
        return;
    }
    const QdPoint origin = P(x, y);
    // The vector of one pixel times the number of pixels gives a whole edge of the picture: 0.1
    // times 640 is an edge of 64 units. U is the bottom edge and V the left one.
    const QdPoint U = P(ux * w, uy * w), V = P(vx * h, vy * h);
    Finite(origin, r.line);
    Finite(U, r.line);
    Finite(V, r.line);
    const double W = std::hypot(U.x, U.y), H = std::hypot(V.x, V.y);
    // Positive when V lies counter-clockwise from U, as in a picture shown normally; negative when
    // it is reflected; zero when the edges are parallel and enclose no area.
    const double cross = U.x * V.y - U.y * V.x;
    if (!(W > 0.0) || !(H > 0.0) || cross == 0.0) {
        Skip("IMAGE");
        return;
    }
    CQdImage* img = new CQdImage;
    QdPoint corner = origin;
    QdPoint side = U;
    if (cross < 0.0) {  // shown reflected: the frame starts at the far end of the bottom edge
        // With the origin at (0, 0), U = (-4, 0) and V = (0, 3) the cross product is -12: the
        // corner moves to (-4, 0) and side becomes (4, 0), so the angle is 0 and only the flag
        // tells of the reflection.
        img->m_bMirrored = 1;
        corner = origin + U;
        side = U * -1.0;
    }
    img->m_dAngle = QdNorm360(std::atan2(side.y, side.x) * 180.0 / kPi);
    // The rectangle has the size of the unturned picture, measured from the corner; the turn is
    // held by m_dAngle alone.
    img->m_rcPlace = QdRect(corner.x, corner.y, corner.x + W, corner.y + H);
    // The host's frame has right angles, so a skewed picture counts as approximated. The dot
    // product is compared with W * H, which makes the test independent of the size.
    const bool skew = std::fabs(U.x * V.x + U.y * V.y) > 1e-9 * W * H;
    Add(list, img, c, false);
    // The list owns the image. The bare pointer holds until Finish sets the file name, as images
    // are not dropped before that.
    m_images.push_back({img, def});
    Count("IMAGE", skew);
}

void Importer::Finish()
{
    // Every referenced block must be defined.
    auto undefined = [&](int bi, std::size_t line) {
        const BlockInfo& b = *m_blocks[static_cast<std::size_t>(bi)];
        if (!b.defined)
            throw Refused{line, "block \"" + b.name + "\" is referenced and not defined"};
    };
    // The order of the steps counts. Blocks must be known to exist before the dimensions are
    // settled, the references of dimensions must join refs before the search for cycles, and
    // nothing goes to m_db until these tests have passed.
    for (const auto& ref : m_modelRefs)
        undefined(ref.first, ref.second);
    for (const auto& b : m_blocks)
        for (const auto& ref : b->refs)
            undefined(ref.first, ref.second);

    // A dimension whose block is missing shows nothing: left out. The others reference their
    // block like an INSERT.
    for (const DimRef& d : m_dims) {
        if (!m_blocks[static_cast<std::size_t>(d.block)]->defined) {
            (*d.list)[d.index].reset();
            // The slot was emptied and not erased, so that other indexes into the list still hold.
            // Dimension had already counted the entity as read, so the count moves to skipped.
            --m_rep.kinds["DIMENSION"].read;
            ++m_rep.kinds["DIMENSION"].skipped;
        } else if (d.owner) {
            // From here on it counts for cycles and depth like an INSERT in the block that holds
            // it. A dimension in the model space has no owner and cannot close a cycle.
            d.owner->refs.push_back({d.block, d.line});
        }
    }

    // No cycle, no nesting deeper than the host's limit: depth-first, heights remembered.
    std::vector<int> height(m_blocks.size(), -1), state(m_blocks.size(), 0);  // 0 new, 1 on path, 2 done
    for (std::size_t root = 0; root < m_blocks.size(); ++root) {
        if (state[root] != 0)
            continue;
        struct Frame {
            std::size_t block, next;
        };
        // Each frame remembers which reference comes next, so the search needs no recursion. A
        // block met again while on the path closes a cycle; one that is done is not searched
        // again, only its height is used.
        std::vector<Frame> stack{{root, 0}};
        state[root] = 1;
        while (!stack.empty()) {
            Frame& f = stack.back();
            BlockInfo& b = *m_blocks[f.block];
            if (f.next < b.refs.size()) {
                // f is not used again after the push_back below, which may move the frames; that
                // is why next is advanced already here.
                const auto& ref = b.refs[f.next++];
                const std::size_t child = static_cast<std::size_t>(ref.first);
                if (state[child] == 1)
                    throw Refused{ref.second, "block \"" + m_blocks[child]->name + "\" references itself (a cycle)"};
                if (state[child] == 0) {
                    if (stack.size() >= static_cast<std::size_t>(kMaxNesting))
                        throw Refused{ref.second, "blocks nested deeper than 64"};
                    state[child] = 1;
                    stack.push_back({child, 0});
                } else if (height[child] + static_cast<int>(stack.size()) > kMaxNesting) {
                    // The path so far plus the height of the finished child: 40 blocks on the path
                    // and a child of height 25 make 65.
                    throw Refused{ref.second, "blocks nested deeper than 64"};
                }
                continue;
            }
            // A block without references has height 1. The children are done by now, so their
            // heights are known.
            int hgt = 1;
            for (const auto& ref : b.refs)
                hgt = std::max(hgt, height[static_cast<std::size_t>(ref.first)] + 1);
            height[f.block] = hgt;
            if (hgt > kMaxNesting)
                throw Refused{b.line, "blocks nested deeper than 64"};
            state[f.block] = 2;
            stack.pop_back();
        }
    }

    // Dimensions show their block where it was drawn.
    for (const DimRef& d : m_dims)
        if (QdObject* o = (*d.list)[d.index].get())
            static_cast<QdBlockRef*>(o)->m_ptInsert = m_blocks[static_cast<std::size_t>(d.block)]->base;

    // Leaders take the texts they name.
    for (const LeaderNote& note : m_leaderNotes) {
        // An unknown handle leaves the leader as it was read, and so does one whose texts an
        // earlier leader has taken.
        auto it = m_byHandle.find(note.handle);
        if (it == m_byHandle.end())
            continue;
        QdLeader* ld = static_cast<QdLeader*>((*note.list)[note.index].get());
        if (!ld)
            continue;
        Made& made = it->second;
        std::vector<std::string> lines;
        double h = 0.0;
        int color = QD_COLOR_DEFAULT;
        for (std::size_t i = made.begin; i < made.begin + made.count && i < made.list->size(); ++i) {
            QdObject* o = (*made.list)[i].get();
            if (!o || o->GetKind() != QdKind::Text)
                continue;
            const QdSText* t = static_cast<const QdSText*>(o);
            // The first line gives height and colour to the whole label.
            if (lines.empty()) {
                h = t->GetHeight();
                color = t->GetColor();
            }
            lines.push_back(t->GetText().str());
            (*made.list)[i].reset();
        }
        if (lines.empty())
            continue;
        ld->m_arrText.RemoveAll();
        for (const std::string& s : lines)
            ld->m_arrText.Add(CString(s));
        ld->m_strText = CString(lines[0]);
        if (h > 0.0)
            ld->m_dTextHeight = h;
        ld->m_nColor2 = color;
        // The texts now live in this leader; the empty range keeps a second leader with the same
        // handle from taking anything.
        made.count = 0;
    }

    // Images: their files, relative to the DXF's folder.
    for (const ImageNote& in : m_images) {
        auto it = m_imageDefs.find(in.def);
        if (it != m_imageDefs.end())
            in.img->m_strFileName = CString(it->second);
    }

    // The tables. Layers that our own writer adds (layer 0, layers for missing IDs) carry no
    // extended data: they are made only when an entity stands on them.
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        const LayerInfo& info = m_layers[i];
        if (m_ours && info.fromTable && info.hostFrozen < 0 && !info.used)
            continue;
        QdLayer layer;
        layer.SetName(CString(info.name));
        layer.SetColor(info.color);
        layer.Off(info.off ? 1 : 0);
        // The host's own flag wins when the file has it, otherwise a locked layer becomes a frozen
        // one. The frozen state of DXF is already part of off.
        layer.Frozen(info.hostFrozen >= 0 ? info.hostFrozen : info.locked ? 1 : 0);
        // A layer left out above leaves a gap in the IDs. The entities carry index + 1 already, so
        // the numbers must not close up.
        if (!m_db.RestoreLayer(layer, static_cast<unsigned int>(i + 1)))
            throw Refused{0, "layer \"" + info.name + "\" cannot be stored"};
        ++m_rep.layers;
    }
    for (std::size_t i = 0; i < m_styles.size(); ++i) {
        const StyleInfo& s = m_styles[i];
        if (s.writerStandard)
            continue;
        CWordStyle ws;
        ws.SetName(CString(s.name));
        ws.SetHeight(s.height);
        ws.SetWFactor(s.factor);
        ws.SetFont(CString(s.font));
        if (!m_db.RestoreWordStyle(ws, static_cast<unsigned int>(i + 1)))
            throw Refused{0, "text style \"" + s.name + "\" cannot be stored"};
    }
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        BlockInfo& b = *m_blocks[i];
        if (b.skip || !b.defined)
            continue;
        std::unique_ptr<QdBlockDef> def(new QdBlockDef);
        def->SetName(CString(b.name));
        def->SetBasePt(b.base);
        for (auto& o : b.objs) {
            if (!o)
                continue;
            // The unique_ptr lets go only after the definition has accepted the object, so the
            // object has one owner even when this throws. The definition itself and the entities
            // of the model space are handed over in the same way.
            if (!def->AddObject(o.get(), 0))
                throw Refused{b.line, "an entity of block \"" + b.name + "\" cannot be stored"};
            o.release();
        }
        b.objs.clear();
        if (!m_db.RestoreBlockDef(def.get(), static_cast<std::uint32_t>(i + 1)))
            throw Refused{b.line, "block \"" + b.name + "\" cannot be stored"};
        def.release();
        ++m_rep.blocks;
    }
    QDOBJECTID id = 1;
    for (auto& o : m_model) {
        if (!o)
            continue;
        // Noted before the release below, after which o is empty.
        if (o->GetKind() == QdKind::Image)
            m_allImages.push_back(static_cast<CQdImage*>(o.get()));
        // Emptied slots take no ID, so the entities of the model space are numbered from 1 without
        // gaps, in the order of the list.
        if (!m_db.RestoreObject(o.get(), id))
            throw Refused{0, "an entity cannot be stored"};
        o.release();
        ++id;
        ++m_rep.entities;
    }
    m_model.clear();
    // The block lists of the importer are empty by now, so images inside blocks are gathered from
    // the stored definitions.
    for (int i = 0; i < m_db.GetBlockDefCount(); ++i) {
        QdBlockDef* def = m_db.GetBlockDefAt(i);
        for (int k = 0; k < def->GetObjectCount(); ++k)
            if (QdObject* o = def->GetObjectAt(k); o && o->GetKind() == QdKind::Image)
                m_allImages.push_back(static_cast<CQdImage*>(o));
    }

    // The current layer: $CLAYER, else the first layer.
    int current = 0;
    if (!m_clayer.empty()) {
        // Converted with the code page the header settled on. The layer must also be found in
        // m_db, since one that only our writer added may have been left out above.
        auto it = m_layerIndex.find(FoldKey(m_codec.Name(m_clayer)));
        if (it != m_layerIndex.end() && m_db.FindLayer(it->second + 1))
            current = static_cast<int>(it->second + 1);
    }
    if (!current && m_db.GetLayerCount() > 0)
        current = static_cast<int>(m_db.GetLayerAt(0)->GetID());
    if (current)
        m_db.SetCurrentLayer(current);

    // Pictures: a relative name is looked for beside the DXF file first, then from the working
    // folder; a picture that is missing keeps its name and frame.
    qdhost_detail::LoadPicturesOf(m_allImages, m_folder);
    m_rep.replacedChars = m_codec.replaced;
}

}  // namespace

bool QdImportDxf(CQdDataManager& db, const char* path, QdDxfReport* report)
{
    QdDxfReport local;
    // All writing goes through rep, so the code below needs no test for a null report. It is reset
    // first, and nothing of an earlier import remains in it.
    QdDxfReport& rep = report ? *report : local;
    rep = QdDxfReport();
    const char* shown = path ? path : "";
    int fd = -1;
    try {
        if (!path || !*path)
            throw Refused{0, "no file name"};
        std::string why;
        fd = QdOpenInputFile(path, kQdDxfMaxBytes, &why);
        if (fd < 0)
            throw Refused{0, why};
        const char* slash = std::strrchr(path, '/');
        // The slash stays in, so a relative name can be appended directly. A path without a slash
        // gives an empty folder.
        const std::string folder = slash ? std::string(path, static_cast<std::size_t>(slash - path + 1)) : std::string();
        std::unique_ptr<CQdDataManager> fresh(new CQdDataManager);
        fresh->Clear();
        {
            // The tokenizer holds its 64 KiB buffer by value, and on the heap it takes no stack.
            // The braces end the importer's life before the file is closed and the content handed
            // over.
            std::unique_ptr<Importer> importer(new Importer(fd, folder, *fresh, rep));
            importer->Run();
        }
        ::close(fd);
        fd = -1;
        // The only statement that changes db: a refusal at any earlier point leaves the caller's
        // drawing as it was.
        db.TakeContentOf(*fresh);
        return true;
    } catch (const Refused& r) {
        // What the report gathered before the refusal, such as version and counts, stays in it
        // beside the reason.
        rep.refusedLine = r.line;
        rep.reason = r.why;
    } catch (const std::bad_alloc&) {
        // No line is set here or for other exceptions, so the message below leaves it out. This
        // handler must stand before that of std::exception, the base class, which would otherwise
        // catch it.
        rep.reason = "out of memory";
    } catch (const std::exception& e) {
        rep.reason = e.what();
    }
    // Still open only when the import failed after the file was opened; after success fd is -1 and
    // the function has returned.
    if (fd >= 0)
        ::close(fd);
    if (rep.refusedLine)
        QdSetLastError("DXF: %s: line %zu: %s", shown, rep.refusedLine, rep.reason.c_str());
    else
        QdSetLastError("DXF: %s: %s", shown, rep.reason.c_str());
    if (g_DebugMode >= 1)
        QdTrace("QdImportDxf: %s\n", QdGetLastError());
    return false;
}
