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

constexpr std::size_t kMaxLine = 1 << 16;     // longest line read (DXF strings are far shorter)

}  // namespace

// ---- Tokenizer ---------------------------------------------------------------------------

bool Tokenizer::Next(int& code, std::string& value, std::size_t& line)
{
    for (;;) {
        if (!ReadLine(m_code))
            return false;
        line = m_line;
        std::string_view c = Trim(m_code);
        if (line == 1 && c.size() >= 3 && c.substr(0, 3) == "\xEF\xBB\xBF")
            c = Trim(c.substr(3));
        if (line == 1 && m_code.rfind("AutoCAD Binary DXF", 0) == 0)
            throw Refused{1, "a binary DXF file (only ASCII DXF is read)"};
        long v = 0;
        const auto r = std::from_chars(c.data(), c.data() + c.size(), v);
        if (c.empty() || r.ec != std::errc() || r.ptr != c.data() + c.size())
            throw Refused{line, "a group code is expected, not \"" + Shown(c) + "\""};
        if (v < 0 || v > 1071)
            throw Refused{line, "group code " + std::to_string(v) + " is out of range"};
        if (!ReadLine(value))
            throw Refused{line, "the file ends after group code " + std::to_string(v)};
        line = m_line;  // a group is named by its value's line
        if (v == 999) {
            if (m_comment.empty())
                m_comment = value;
            continue;
        }
        code = static_cast<int>(v);
        return true;
    }
}

bool Tokenizer::Fill()
{
    if (m_eof)
        return false;
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buf, sizeof m_buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Refused{m_line + 1, std::string("read error: ") + std::strerror(errno)};
        m_pos = 0;
        m_len = static_cast<std::size_t>(n);
        if (n == 0)
            m_eof = true;
        return n > 0;
    }
}

bool Tokenizer::ReadLine(std::string& out)
{
    out.clear();
    bool any = false;
    for (;;) {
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
    if (!out.empty() && out.back() == '\r')
        out.pop_back();
    return true;
}

// ---- Records -----------------------------------------------------------------------------

bool RecordReader::Next(Record& r)
{
    if (!m_havePending) {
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
        if (!m_tok.Next(m_code, m_value, m_line))
            break;
        if (m_code == 0) {
            m_havePending = true;
            break;
        }
        if (r.text.size() + m_value.size() > 0xFFFFFFF0u)
            throw Refused{m_line, "a record larger than 4 GiB"};
        r.groups.push_back({m_code, static_cast<std::uint32_t>(r.text.size()),
                            static_cast<std::uint32_t>(m_value.size()), static_cast<std::uint32_t>(m_line)});
        r.text += m_value;
    }
    return true;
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
