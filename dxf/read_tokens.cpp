// DXF import: the group reader, the text codec, and the name, MTEXT and header value helpers.
#include "dxf/read_tokens.h"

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
#include "platform/afxstr.h"
#include "platform/inputfile.h"
#include "platform/textcodec.h"

namespace qddxfin {

namespace {

constexpr std::size_t kFirstBuffer = 1 << 18;   // the buffer at first; it grows with the largest record
constexpr std::size_t kMinRead = 1 << 16;       // a read asks for at least this much
constexpr std::size_t kMaxRecord = 0xFFFFFFF0u; // offsets within a record are 32 bits

}  // namespace

// ---- Tokenizer ---------------------------------------------------------------------------

Tokenizer::Tokenizer(int fd) : m_fd(fd), m_buf(new char[kFirstBuffer + 1]), m_cap(kFirstBuffer)
{
    m_buf[0] = '\n';
}

int Tokenizer::SlowCode(std::string_view raw, std::size_t line)
{
    std::string_view c = Trim(raw);
    if (line == 1 && c.size() >= 3 && c.substr(0, 3) == "\xEF\xBB\xBF")
        c = Trim(c.substr(3));
    if (line == 1 && raw.substr(0, 18) == "AutoCAD Binary DXF")
        throw Refused{1, "a binary DXF file (only ASCII DXF is read)"};
    long v = 0;
    const auto r = std::from_chars(c.data(), c.data() + c.size(), v);
    if (c.empty() || r.ec != std::errc() || r.ptr != c.data() + c.size())
        throw Refused{line, "a group code is expected, not \"" + Shown(c) + "\""};
    if (v < 0 || v > 1071)
        throw Refused{line, "group code " + std::to_string(v) + " is out of range"};
    return static_cast<int>(v);
}

bool Tokenizer::NextSlowly(Item& item)
{
    for (;;) {
        std::size_t at = 0, len = 0;
        if (!ReadLine(at, len))
            return false;
        const std::size_t line = m_line;
        const char* s = m_buf.get() + at;
        int v = line == 1 ? -1 : FastCode(s, len);
        if (v < 0)
            v = SlowCode(std::string_view(s, len), line);
        item.start = at - m_mark;  // from the mark, which a later read may move
        if (!ReadLine(at, len))
            throw Refused{line, "the file ends after group code " + std::to_string(v)};
        if (v == 999) {
            if (m_comment.empty())
                m_comment.assign(m_buf.get() + at, len);
            continue;
        }
        item.code = v;
        item.off = at - m_mark;
        item.len = len;
        item.line = m_line;  // a group is named by its value's line
        return true;
    }
}

bool Tokenizer::Fill()
{
    if (m_eof)
        return false;
    if (m_cap - m_len < kMinRead && m_mark > 0) {
        // What lies before the mark is done with: the rest moves to the front.
        std::memmove(m_buf.get(), m_buf.get() + m_mark, m_len - m_mark);
        m_pos -= m_mark;
        m_len -= m_mark;
        m_mark = 0;
    }
    if (m_cap - m_len < kMinRead) {
        // The record fills the buffer: twice the room.
        if (m_cap >= kMaxRecord / 2)
            throw Refused{m_line + 1, "a record larger than 4 GiB"};
        std::unique_ptr<char[]> grown(new char[2 * m_cap + 1]);
        std::memcpy(grown.get(), m_buf.get(), m_len);
        m_buf = std::move(grown);
        m_cap *= 2;
    }
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buf.get() + m_len, m_cap - m_len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Refused{m_line + 1, std::string("read error: ") + std::strerror(errno)};
        if (n == 0) {
            m_eof = true;
            return false;
        }
        m_len += static_cast<std::size_t>(n);
        m_buf[m_len] = '\n';  // ends the search for a line end
        return true;
    }
}

bool Tokenizer::ReadLine(std::size_t& at, std::size_t& len)
{
    for (;;) {
        const char* start = m_buf.get() + m_pos;
        const char* end = m_buf.get() + m_len;  // *end is '\n'
        // Most lines are short: looked through byte by byte first, then by memchr.
        const char* p = start;
        const char* quick = end - start > 32 ? start + 32 : end;
        while (p < quick && *p != '\n')
            ++p;
        if (p == quick && p < end) {
            p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!p)
                p = end;
        }
        const std::size_t n = static_cast<std::size_t>(p - start);
        if (n > kMaxLine)
            throw Refused{m_line + 1, "a line longer than 64 KiB"};
        if (p < end || !Fill()) {
            if (p == end && m_pos == m_len)
                return false;  // the end of the file, nothing read
            at = m_pos;
            len = n;
            m_pos += p < end ? n + 1 : n;
            ++m_line;
            if (len > 0 && m_buf[at + len - 1] == '\r')
                --len;
            return true;
        }
    }
}

// ---- Records -----------------------------------------------------------------------------

bool RecordReader::Next(Record& r)
{
    if (!m_havePending) {
        if (!m_tok.Next(m_pending))
            return false;
        if (m_pending.code != 0)
            throw Refused{m_pending.line, "group 0 is expected, not group " + std::to_string(m_pending.code)};
    }
    // The record starts at its group 0: the mark moves there.
    m_tok.Advance(m_pending.start);
    const std::size_t kindOff = m_pending.off - m_pending.start;
    r.kind.assign(Tokenizer::Trim(std::string_view(m_tok.Marked() + kindOff, m_pending.len)));
    r.line = m_pending.line;
    r.groups.clear();
    m_havePending = false;
    Tokenizer::Item item;
    while (m_tok.Next(item)) {
        if (item.code == 0) {
            m_pending = item;
            m_havePending = true;
            break;
        }
        if (item.off + item.len > kMaxRecord)
            throw Refused{item.line, "a record larger than 4 GiB"};
        r.groups.push_back({item.code, static_cast<std::uint32_t>(item.off), static_cast<std::uint32_t>(item.len),
                            static_cast<std::uint32_t>(item.line)});
    }
    r.base = m_tok.Marked();
    return true;
}

// ---- Handles -----------------------------------------------------------------------------

std::uint64_t HandleOf(std::string_view value)
{
    const std::string_view s = Tokenizer::Trim(value);
    if (s.empty() || s.size() > 16)
        return kNoHandle;
    std::uint64_t v = 0;
    for (char c : s) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return kNoHandle;
        v = v << 4 | static_cast<std::uint64_t>(d);
    }
    return v;
}

// ---- Text --------------------------------------------------------------------------------

Codec::~Codec()
{
    if (m_cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(m_cd);
}

bool Codec::Set(const std::string& from)
{
    if (m_cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(m_cd);
    m_cd = reinterpret_cast<iconv_t>(-1);
    m_utf8 = from == "UTF-8";
    if (from.empty())
        return true;
    m_cd = iconv_open("CP936", from.c_str());
    if (m_cd == reinterpret_cast<iconv_t>(-1))
        m_cd = iconv_open("GBK", from.c_str());
    return m_cd != reinterpret_cast<iconv_t>(-1);
}

std::string Codec::Name(std::string_view raw)
{
    std::string s = Convert(raw);
    for (char& c : s)
        if (c == '\0')
            c = '?';
    return s;
}

std::string Codec::Text(std::string_view raw)
{
    std::string s = Convert(raw);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (_ismbblead(c) && i + 1 < s.size()) {
            out += s[i];
            out += s[++i];
        } else if (c == '^' && i + 1 < s.size() && s[i + 1] >= '@' && s[i + 1] <= '_') {
            out += static_cast<char>(s[++i] - '@');
        } else if (c == '^' && i + 1 < s.size() && s[i + 1] == ' ') {
            out += '^';
            ++i;
        } else if (c == '\\' && i + 6 < s.size() + 0 && (s[i + 1] == 'U' || s[i + 1] == 'u') && s[i + 2] == '+' &&
                   Hex4(s, i + 3) >= 0) {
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

int Codec::Hex4(const std::string& s, std::size_t at)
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

void Codec::AppendCodePoint(unsigned cp, std::string& out)
{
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
    if (cp != 0 && QdUtf8ToGbk(u8, gbk)) {
        out += gbk;
    } else {
        out += '?';
        ++replaced;
    }
}

std::string Codec::Convert(std::string_view raw)
{
    bool ascii = true;
    for (char c : raw)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii || m_cd == reinterpret_cast<iconv_t>(-1))
        return std::string(raw);
    std::string out;
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(raw.data());
    std::size_t left = raw.size();
    char buf[512];
    while (left > 0) {
        char* dst = buf;
        std::size_t room = sizeof buf;
        const std::size_t r = iconv(m_cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // A character that cannot be converted (or is not valid in the source): one '?'.
        std::size_t skip = 1;
        if (m_utf8) {
            const unsigned char lead = static_cast<unsigned char>(*src);
            skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            for (std::size_t k = 1; k < skip; ++k)
                if (k >= left || (static_cast<unsigned char>(src[k]) & 0xC0) != 0x80) {
                    skip = k;
                    break;
                }
        }
        skip = std::min(skip, left);
        src += skip;
        left -= skip;
        out += '?';
        ++replaced;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buf;
    std::size_t room = sizeof buf;
    iconv(m_cd, nullptr, nullptr, &dst, &room);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    return out;
}

// MTEXT's inline formatting removed; paragraphs (\P, line feeds) split into lines. Sets
// formatted when anything was removed.
std::vector<std::string> PlainMText(const std::string& s, bool& formatted)
{
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::string& cur = lines.back();
        if (_ismbblead(c) && i + 1 < s.size()) {
            cur += s[i];
            cur += s[++i];
        } else if (c == '\n') {
            lines.emplace_back();
        } else if (c == '\t') {
            cur += ' ';
        } else if (c == '{' || c == '}') {
            formatted = true;
        } else if (c == '\\' && i + 1 < s.size()) {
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
                for (++i; i < s.size() && s[i] != ';'; ++i) {
                    const unsigned char d = static_cast<unsigned char>(s[i]);
                    if (_ismbblead(d) && i + 1 < s.size()) {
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
                while (i + 1 < s.size() && s[i + 1] != ';')
                    ++i;
                if (i + 1 < s.size())
                    ++i;
                break;
            case 'L': case 'l': case 'O': case 'o': case 'K': case 'k':
                formatted = true;
                break;
            default:
                lines.back() += k;
            }
        } else {
            cur += static_cast<char>(c);
        }
    }
    return lines;
}

// The iconv name of a DXF code page, "" for GBK as it is.
std::string CodePage(const std::string& page, bool& known)
{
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
}  // namespace qddxfin
