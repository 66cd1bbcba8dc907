// DXF import, internal: the group reader (tokenizer, records), the text codec and the shared helpers.
#ifndef RADEVAD_DXF_READ_TOKENS_H
#define RADEVAD_DXF_READ_TOKENS_H

#include <iconv.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "dxf/shared.h"

namespace qddxfin {

struct Refused {
    std::size_t line;
    std::string why;
};

// ---- Tokenizer ---------------------------------------------------------------------------

// Group-code/value line pairs read through a fixed buffer. Lines end in LF or CR LF; a code line
// may carry blanks around its number; groups 999 (comments) are passed over, the first one kept.
class Tokenizer {
public:
    explicit Tokenizer(int fd) : m_fd(fd) {}

    // Reads the next group: false at the end of the file before a code line.
    bool Next(int& code, std::string& value, std::size_t& line);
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

private:
    bool Fill();
    // The next line without its line end; false at the end of the file with nothing read.
    bool ReadLine(std::string& out);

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

    std::string_view Str(const Group& g) const { return std::string_view(text.data() + g.off, g.len); }

    double Real(const Group& g) const
    {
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
    int m_code = 0;
    std::string m_value;
    std::size_t m_line = 0;
    bool m_havePending = false;
};

// ---- Text --------------------------------------------------------------------------------

// The text of the file converted to GBK: as it is for ANSI_936, through iconv from UTF-8 or
// another code page. A character GBK lacks becomes '?' and is counted.
class Codec {
public:
    ~Codec();
    // from: "" for GBK as it is, else an iconv name ("UTF-8", "CP1252", ...). False when iconv
    // does not know it.
    bool Set(const std::string& from);

    // A name or a plain string: converted, NUL bytes as '?'.
    std::string Name(std::string_view raw);
    // A text value: converted, then the caret forms (^J for a line feed, "^ " for a caret) and
    // \U+XXXX escapes decoded.
    std::string Text(std::string_view raw);
    long replaced = 0;

private:
    static int Hex4(const std::string& s, std::size_t at);
    void AppendCodePoint(unsigned cp, std::string& out);
    std::string Convert(std::string_view raw);

    iconv_t m_cd = reinterpret_cast<iconv_t>(-1);
    bool m_utf8 = false;
};

using qddxf::FoldKey;

// MTEXT's inline formatting removed; paragraphs (\P, line feeds) split into lines. Sets
// formatted when anything was removed.
std::vector<std::string> PlainMText(const std::string& s, bool& formatted);

// The iconv name of a DXF code page, "" for GBK as it is.
std::string CodePage(const std::string& page, bool& known);

double UnitScale(long long units, bool& known);

}  // namespace qddxfin

#endif
