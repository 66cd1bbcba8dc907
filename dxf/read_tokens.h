// DXF import, internal: the group reader (tokenizer, records), the text codec and the shared helpers.
#ifndef RADEVAD_DXF_READ_TOKENS_H
#define RADEVAD_DXF_READ_TOKENS_H

#include <iconv.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "dxf/shared.h"
#include "platform/openhash.h"

namespace qddxfin {

struct Refused {
    std::size_t line;
    std::string why;
};

// ---- Tokenizer ---------------------------------------------------------------------------

// Group-code/value line pairs read from a file into one buffer, which the values are views of.
// Lines end in LF or CR LF; a code line may carry blanks around its number; groups 999
// (comments) are passed over, the first one kept.
//
// The buffer holds what has been read from the mark on (the start of the record being read):
// when a line runs past its end, the bytes from the mark are moved to its front, and the buffer
// doubles only when they fill it, so it grows with the largest record the file holds, never
// with a count the file announces. Offsets count from the mark and stay valid when it moves.
class Tokenizer {
public:
    explicit Tokenizer(int fd);

    // One group: its code, the offset (from the mark) of its code line, and its value as an
    // offset and a length (from the mark), and the line number of its value.
    struct Item {
        int code;
        std::size_t start;
        std::size_t off;
        std::size_t len;
        std::size_t line;
    };
    // Reads the next group: false at the end of the file before a code line.
    bool Next(Item& item)
    {
        // The usual group, both its lines whole in the buffer and its code in its usual form,
        // is read here; NextSlowly reads any other (the first line, a line that runs past what
        // was read, a comment, a line too long, another form of code) and refuses what is wrong.
        const char* b = m_buf.get();
        const char* end = b + m_len;
        const char* start = b + m_pos;
        const char* p = start;
        while (*p != '\n')
            ++p;
        if (p == end || m_line == 0 || static_cast<std::size_t>(p - start) > kMaxLine)
            return NextSlowly(item);
        const int v = FastCode(start, static_cast<std::size_t>(p - start));
        if (v < 0 || v == 999)
            return NextSlowly(item);
        const char* value = p + 1;
        const char* q = value;
        while (*q != '\n')
            ++q;
        if (q == end || static_cast<std::size_t>(q - value) > kMaxLine)
            return NextSlowly(item);
        std::size_t len = static_cast<std::size_t>(q - value);
        if (len > 0 && q[-1] == '\r')
            --len;
        item.code = v;
        item.start = m_pos - m_mark;
        item.off = static_cast<std::size_t>(value - b) - m_mark;
        item.len = len;
        m_line += 2;
        item.line = m_line;
        m_pos = static_cast<std::size_t>(q + 1 - b);
        return true;
    }
    // Moves the mark forward by offset bytes (offsets given before count from the old mark).
    void Advance(std::size_t offset) { m_mark += offset; }
    // The bytes from the mark on: valid until the next call of Next.
    const char* Marked() const { return m_buf.get() + m_mark; }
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
    static std::string Shown(std::string_view s)
    {
        std::string out;
        for (char ch : s.substr(0, 40))
            out += (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F) ? '?' : ch;
        return out;
    }

    static constexpr std::size_t kMaxLine = 1 << 16;  // longest line read (DXF strings are far shorter)

private:
    // The code of a code line in its usual form (blanks, one to four digits, blanks), or -1 for
    // any other form, which SlowCode reads.
    static int FastCode(const char* s, std::size_t n)
    {
        std::size_t i = 0;
        while (i < n && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        const std::size_t first = i;
        int v = 0;
        while (i < n && i - first < 5 && s[i] >= '0' && s[i] <= '9')
            v = v * 10 + (s[i++] - '0');
        const std::size_t digits = i - first;
        while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r'))
            ++i;
        return i == n && digits >= 1 && digits <= 4 && v <= 1071 ? v : -1;
    }
    bool NextSlowly(Item& item);
    // Reads more of the file into the buffer, moving or growing it first; false at its end.
    bool Fill();
    // The next line, as its offset from the buffer's start and its length without its line end;
    // false at the end of the file with nothing read.
    bool ReadLine(std::size_t& at, std::size_t& len);
    int SlowCode(std::string_view c, std::size_t line);

    int m_fd;
    std::unique_ptr<char[]> m_buf;  // m_cap bytes and one more, a '\n' after what was read
    std::size_t m_cap = 0;
    std::size_t m_mark = 0, m_pos = 0, m_len = 0;
    bool m_eof = false;
    std::size_t m_line = 0;
    std::string m_comment;
};

// ---- Numbers -----------------------------------------------------------------------------

// A real in the plain form (an optional '-', at most 15 digits with one optional point among
// them, at least one digit, at most 22 after the point) into v: exactly the double nearest to
// it, as std::from_chars gives it (the digits are an integer below 2^53 and the power of ten is
// exact, so the one division rounds correctly). False, leaving v, for any other form.
inline bool PlainReal(std::string_view s, double& v)
{
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative)
        ++i;
    std::uint64_t digits = 0;
    int count = 0, after = -1;  // after: digits after the point, -1 before it
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (++count > 15)
                return false;
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (after >= 0)
                ++after;
        } else if (c == '.' && after < 0) {
            after = 0;
        } else {
            return false;
        }
    }
    if (count == 0)
        return false;
    const double m = static_cast<double>(digits);
    const double r = after > 0 ? m / kPow10[after] : m;
    v = negative ? -r : r;
    return true;
}

// ---- Records -----------------------------------------------------------------------------

struct Group {
    std::int32_t code;
    std::uint32_t off;
    std::uint32_t len;
    std::uint32_t line;
};

// One group 0 (its value the kind) and the groups after it, up to the next group 0. Its values
// are views of the reader's buffer: valid until the next record is read.
struct Record {
    std::string kind;
    std::size_t line = 0;
    std::vector<Group> groups;
    const char* base = nullptr;  // where the offsets of the groups count from

    std::string_view Str(const Group& g) const { return std::string_view(base + g.off, g.len); }

    double Real(const Group& g) const
    {
        std::string_view s = Tokenizer::Trim(Str(g));
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        double v = 0.0;
        if (PlainReal(s, v))
            return v;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
            throw Refused{g.line, "group " + std::to_string(g.code) + ": \"" + Tokenizer::Shown(s) + "\" is not a finite number"};
        return v;
    }
    long long Int(const Group& g) const
    {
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

class RecordReader {
public:
    explicit RecordReader(int fd) : m_tok(fd) {}

    // Reads the next record into r; false at the end of the file.
    bool Next(Record& r);
    const std::string& FirstComment() const { return m_tok.FirstComment(); }
    // The line after the last one read (where a truncated file ends).
    std::size_t EndLine() const { return m_tok.Line() + 1; }

private:
    Tokenizer m_tok;
    Tokenizer::Item m_pending{};  // the group 0 that ended the last record
    bool m_havePending = false;
};

// ---- Handles -----------------------------------------------------------------------------

// A handle (groups 5, 105, 330, 340, ...): a hexadecimal number of 1 to 16 digits, blanks
// around it, either case. kNoHandle when the value is none.
constexpr std::uint64_t kNoHandle = ~std::uint64_t(0);
std::uint64_t HandleOf(std::string_view value);

// Keys of the tables by handle (QdOpenHash).
struct HandleKey {
    static std::uint64_t Empty() { return kNoHandle; }
    static std::size_t Hash(std::uint64_t k) { return static_cast<std::size_t>(QdMix64(k)); }
    static bool Equal(std::uint64_t a, std::uint64_t b) { return a == b; }
};

// ---- Text --------------------------------------------------------------------------------

// The text of the file converted to GBK: as it is for ANSI_936, through UTF-8 (iconv) from
// UTF-8 or another code page. A character GBK lacks becomes its \U+XXXX escape
// (QdAppendUnicodeEscape) and is counted in escaped; bytes that are no character of the file's
// encoding, and NUL bytes, become '?' and are counted in replaced.
class Codec {
public:
    ~Codec();
    // from: "" for GBK as it is, else an iconv name ("UTF-8", "CP1252", ...). False when iconv
    // does not know it.
    bool Set(const std::string& from);

    // A name or a plain string: converted, \U+XXXX escapes decoded. A name is counted (in
    // replaced and escaped) the first time it is read, however often the file names it.
    std::string Name(std::string_view raw);
    // A text value: converted, then the caret forms (^J for a line feed, "^ " for a caret) and
    // \U+XXXX escapes decoded.
    std::string Text(std::string_view raw) { return Decode(raw, true); }
    long replaced = 0;
    long escaped = 0;

private:
    std::string Decode(std::string_view raw, bool carets);
    std::string Convert(std::string_view raw);

    iconv_t m_cd = reinterpret_cast<iconv_t>(-1);
    bool m_utf8 = false;
    std::unordered_set<std::string> m_counted;  // names counted already
};

using qddxf::FoldKey;

// The encoding of a file that names no code page, by what its bytes are: "UTF-8" when they are
// valid UTF-8 and not all ASCII; else "ANSI_936" when they are valid GBK and most of their
// double-byte characters lie in GB2312's area (both bytes 0xA1 to 0xFE, as Chinese text does,
// while Western text in code page 1252 gives pairs of an accented letter and an ASCII one);
// else "ANSI_1252", the DXF default. Reads the file through pread from its start, leaving the
// file offset alone.
std::string EncodingOfBytes(int fd);

// The iconv name of a DXF code page, "" for GBK as it is.
std::string CodePage(const std::string& page, bool& known);

double UnitScale(long long units, bool& known);

}  // namespace qddxfin

#endif
