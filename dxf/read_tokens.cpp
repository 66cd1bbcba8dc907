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
    m_cd = iconv_open("UTF-8", from.c_str());
    return m_cd != reinterpret_cast<iconv_t>(-1);
}

std::string Codec::Name(std::string_view raw)
{
    const long replacedBefore = replaced, escapedBefore = escaped;
    std::string name = Decode(raw, false);
    if ((replaced != replacedBefore || escaped != escapedBefore) && !m_counted.emplace(raw).second) {
        replaced = replacedBefore;
        escaped = escapedBefore;
    }
    return name;
}

std::string Codec::Decode(std::string_view raw, bool carets)
{
    std::string s = Convert(raw);
    std::string out;
    out.reserve(s.size());
    std::string utf8, gbk;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t escape = 0;
        if (c == '\\') {
            utf8.clear();
            escape = QdUnicodeEscapeToUtf8(s.data() + i, s.size() - i, utf8);
        }
        if (_ismbblead(c) && i + 1 < s.size() && s[i + 1] != '\0') {
            out += s[i];
            out += s[++i];
        } else if (c == 0 || (carets && c == '^' && i + 1 < s.size() && s[i + 1] == '@')) {
            out += '?';  // a NUL byte, which no host text can hold
            ++replaced;
            i += c == 0 ? 0 : 1;
        } else if (carets && c == '^' && i + 1 < s.size() && s[i + 1] > '@' && s[i + 1] <= '_') {
            out += static_cast<char>(s[++i] - '@');
        } else if (carets && c == '^' && i + 1 < s.size() && s[i + 1] == ' ') {
            out += '^';
            ++i;
        } else if (escape) {
            // The character as GBK holds it, or (GBK lacking it) its escape in the one spelling
            // the host keeps.
            QdUtf8ToGbkEscaped(utf8.data(), utf8.size(), gbk, &escaped);
            out += gbk;
            i += escape - 1;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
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
    // First to UTF-8, every byte that is no character of the file's encoding as one '?'; then
    // to GBK, with an escape for every character GBK lacks.
    std::string utf8;
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(raw.data());
    std::size_t left = raw.size();
    char buf[512];
    while (left > 0) {
        char* dst = buf;
        std::size_t room = sizeof buf;
        const std::size_t r = iconv(m_cd, &src, &left, &dst, &room);
        utf8.append(buf, static_cast<std::size_t>(dst - buf));
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        std::size_t skip = 1;
        if (m_utf8) {  // a broken UTF-8 sequence counts one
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
        utf8 += '?';
        ++replaced;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buf;
    std::size_t room = sizeof buf;
    iconv(m_cd, nullptr, nullptr, &dst, &room);
    utf8.append(buf, static_cast<std::size_t>(dst - buf));
    // The escapes made here are counted where Decode reads them back.
    std::string out;
    if (!QdUtf8ToGbkEscaped(utf8.data(), utf8.size(), out, nullptr))
        out.clear();  // not reached: iconv gave UTF-8
    return out;
}

namespace {

// Whether a byte stream is valid UTF-8, fed one byte at a time.
struct Utf8Check {
    bool valid = true;
    bool any = false;  // a byte of 0x80 or above seen
    int need = 0;      // continuation bytes still to come
    unsigned char lo = 0x80, hi = 0xBF;

    void Feed(unsigned char b)
    {
        if (need > 0) {
            if (b < lo || b > hi)
                valid = false;
            --need;
            lo = 0x80;
            hi = 0xBF;
            return;
        }
        if (b < 0x80)
            return;
        any = true;
        if (b >= 0xC2 && b <= 0xDF)
            need = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            need = 2, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4)
            need = 3, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        else
            valid = false;
    }
};

// Whether a byte stream is valid GBK (a lead byte 0x81 to 0xFE, a trail byte 0x40 to 0xFE but
// 0x7F), and how many of its pairs lie in GB2312's area.
struct GbkCheck {
    bool valid = true;
    int lead = -1;
    long pairs = 0, gb2312 = 0;

    void Feed(unsigned char b)
    {
        if (lead >= 0) {
            if (b < 0x40 || b == 0x7F || b == 0xFF)
                valid = false;
            ++pairs;
            if (lead >= 0xA1 && b >= 0xA1)
                ++gb2312;
            lead = -1;
        } else if (_ismbblead(b)) {
            lead = b;
        } else if (b >= 0x80) {
            valid = false;
        }
    }
};

}  // namespace

std::string EncodingOfBytes(int fd)
{
    Utf8Check utf8;
    GbkCheck gbk;
    std::vector<unsigned char> buf(1 << 16);
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Refused{0, std::string("read error: ") + std::strerror(errno)};
        if (n == 0)
            break;
        at += n;
        for (ssize_t i = 0; i < n; ++i) {
            utf8.Feed(buf[static_cast<std::size_t>(i)]);
            gbk.Feed(buf[static_cast<std::size_t>(i)]);
        }
        if (!utf8.valid && !gbk.valid)
            break;
    }
    if (utf8.valid && utf8.need == 0 && utf8.any)
        return "UTF-8";
    if (gbk.valid && gbk.lead < 0 && gbk.pairs > 0 && 2 * gbk.gb2312 > gbk.pairs)
        return "ANSI_936";
    return "ANSI_1252";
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
