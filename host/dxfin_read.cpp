// DXF import: the group reader, the text codec, and the name, MTEXT and header value helpers.
#include "host/dxfin_read.h"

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

namespace qddxfin {

namespace {

constexpr std::size_t kMaxLine = 1 << 16;     // longest line read (DXF strings are far shorter)

// The lead byte range of a GBK pair. The trail byte may be an ASCII value such as 0x5C
// (backslash), 0x5E (caret) or 0x7B (brace), so the scanners below copy a pair as a unit before
// they look for special characters.
bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

}  // namespace

// ---- Tokenizer ---------------------------------------------------------------------------

bool Tokenizer::Next(int& code, std::string& value, std::size_t& line)
{
    // Goes round again only after a comment group; any other group returns or throws.
    for (;;) {
        // The end of the file is a normal end only here, before a group code. Once a code has been
        // read, a missing value is refused.
        if (!ReadLine(m_code))
            return false;
        line = m_line;
        std::string_view c = Trim(m_code);
        if (line == 1 && c.size() >= 3 && c.substr(0, 3) == "\xEF\xBB\xBF")
            c = Trim(c.substr(3));
        // Tested before the number is parsed, so that a binary file gets this message and not the
        // one about a missing group code.
        if (line == 1 && m_code.rfind("AutoCAD Binary DXF", 0) == 0)
            throw Refused{1, "a binary DXF file (only ASCII DXF is read)"};
        long v = 0;
        const auto r = std::from_chars(c.data(), c.data() + c.size(), v);
        // from_chars stops at the first character that is no digit, so the pointer test is what
        // refuses "10x". A blank line where a code belongs is refused too.
        if (c.empty() || r.ec != std::errc() || r.ptr != c.data() + c.size())
            throw Refused{line, "a group code is expected, not \"" + Shown(c) + "\""};
        if (v < 0 || v > 1071)
            throw Refused{line, "group code " + std::to_string(v) + " is out of range"};
        if (!ReadLine(value))
            throw Refused{line, "the file ends after group code " + std::to_string(v)};
        line = m_line;  // a group is named by its value's line
        // Comment groups are swallowed here and do not reach a record. The first one that is not
        // empty is kept in m_comment.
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
    // Once the end has been seen, later calls return without reading again.
    if (m_eof)
        return false;
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buf, sizeof m_buf);
        if (n < 0 && errno == EINTR)
            continue;
        // m_line counts finished lines, so the line being read is m_line + 1.
        if (n < 0)
            throw Refused{m_line + 1, std::string("read error: ") + std::strerror(errno)};
        // ReadLine calls this only when the buffer is used up, so nothing unread is overwritten.
        // At the end of the file both m_pos and m_len become 0, which still reads as an empty
        // buffer.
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
    // Tells an empty line from the end of the file: both leave out empty, but only the line has
    // taken something from the buffer. A last line without a line feed therefore still counts.
    bool any = false;
    for (;;) {
        if (m_pos == m_len && !Fill())
            break;
        any = true;
        const char* start = m_buf + m_pos;
        // A line may straddle two fills. Without a line feed the whole rest of the buffer is
        // appended and the loop refills.
        const void* nl = std::memchr(start, '\n', m_len - m_pos);
        const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : m_len - m_pos;
        // Checked before the append, so out never grows past the limit however long the line is. A
        // carriage return still counts here, the line feed does not.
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
    // A record ends only where the next group 0 is read, so that group waits in m_code, m_value
    // and m_line for the following call. Without one waiting, as on the first call, it is read
    // here and must be a group 0.
    if (!m_havePending) {
        if (!m_tok.Next(m_code, m_value, m_line))
            return false;
        if (m_code != 0)
            throw Refused{m_line, "group 0 is expected, not group " + std::to_string(m_code)};
    }
    // Taken before the loop below, which overwrites m_value and m_line.
    r.kind = Tokenizer::Trim(m_value);
    r.line = m_line;
    r.groups.clear();
    r.text.clear();
    m_havePending = false;
    for (;;) {
        // The end of the file closes the last record, which is still returned; the call after it
        // returns false.
        if (!m_tok.Next(m_code, m_value, m_line))
            break;
        if (m_code == 0) {
            m_havePending = true;
            break;
        }
        // Offsets and lengths in the groups are 32 bits wide, so the joined text must stay below
        // that.
        if (r.text.size() + m_value.size() > 0xFFFFFFF0u)
            throw Refused{m_line, "a record larger than 4 GiB"};
        // The values stand end to end in r.text, and each group keeps its offset and length. Group
        // 8 "WALL" followed by group 62 "3" gives the text "WALL3" with offsets 0 and 4 and
        // lengths 4 and 1.
        r.groups.push_back({m_code, static_cast<std::uint32_t>(r.text.size()),
                            static_cast<std::uint32_t>(m_value.size()), static_cast<std::uint32_t>(m_line)});
        r.text += m_value;
    }
    return true;
}

// ---- Text --------------------------------------------------------------------------------

Codec::~Codec()
{
    // The value iconv_open returns on failure also means "no converter", and it must not be passed
    // to iconv_close.
    if (m_cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(m_cd);
}

bool Codec::Set(const std::string& from)
{
    if (m_cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(m_cd);
    // Cleared at once, so that an empty name or a failed open leaves no closed descriptor behind.
    // Convert then passes bytes through unchanged.
    m_cd = reinterpret_cast<iconv_t>(-1);
    // Only this exact spelling makes Convert skip broken input by whole sequences rather than byte
    // by byte.
    m_utf8 = from == "UTF-8";
    if (from.empty())
        return true;
    m_cd = iconv_open("UTF-8", from.c_str());
    return m_cd != reinterpret_cast<iconv_t>(-1);
}

std::string Codec::Name(std::string_view raw)
{
    // A name recurs on many records but should count once. When decoding raised a counter and the
    // raw name was already noted in m_counted, both counters go back: a layer name with one bad
    // byte, met 500 times, adds 1 to replaced.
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
            // The number of input bytes the escape takes up, or 0 when this backslash starts none.
            utf8.clear();
            escape = QdUnicodeEscapeToUtf8(s.data() + i, s.size() - i, utf8);
        }
        // First, because the trail byte may equal a caret or a backslash. A lead byte before a NUL
        // is not taken as a pair, so the NUL is still replaced on the next turn.
        if (IsLead(c) && i + 1 < s.size() && s[i + 1] != '\0') {
            out += s[i];
            out += s[++i];
        } else if (c == 0 || (carets && c == '^' && i + 1 < s.size() && s[i + 1] == '@')) {
            out += '?';  // a NUL byte, which no host text can hold
            ++replaced;
            // A raw NUL is one byte, "^@" is two, and the loop itself steps over one.
            i += c == 0 ? 0 : 1;
        } else if (carets && c == '^' && i + 1 < s.size() && s[i + 1] > '@' && s[i + 1] <= '_') {
            // Caret notation for control characters: "^I" gives 0x49 - 0x40 = 9, a tab, and "^J"
            // gives 10, a line feed.
            out += static_cast<char>(s[++i] - '@');
        } else if (carets && c == '^' && i + 1 < s.size() && s[i + 1] == ' ') {
            // A caret followed by a space stands for the caret itself.
            out += '^';
            ++i;
        } else if (escape) {
            // The character as GBK holds it, or (GBK lacking it) its escape in the one spelling
            // the host keeps.
            QdUtf8ToGbkEscaped(utf8.data(), utf8.size(), gbk, &escaped);
            out += gbk;
            // One less than the escape's length, since the loop adds the last step.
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
    // ASCII bytes are the same in GBK, and without a converter the text is taken as GBK already,
    // so neither case needs iconv.
    if (ascii || m_cd == reinterpret_cast<iconv_t>(-1))
        return std::string(raw);
    // First to UTF-8, every byte that is no character of the file's encoding as one '?'; then
    // to GBK, with an escape for every character GBK lacks.
    std::string utf8;
    // Puts the converter back in its initial state, so that nothing carries over from the previous
    // string.
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(raw.data());
    std::size_t left = raw.size();
    char buf[512];
    while (left > 0) {
        char* dst = buf;
        std::size_t room = sizeof buf;
        const std::size_t r = iconv(m_cd, &src, &left, &dst, &room);
        utf8.append(buf, static_cast<std::size_t>(dst - buf));
        // Either all input is used, which ends the loop, or buf was full and the rest goes round
        // again. What remains below is an invalid or cut-off sequence at src.
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        std::size_t skip = 1;
        if (m_utf8) {  // a broken UTF-8 sequence counts one
            const unsigned char lead = static_cast<unsigned char>(*src);
            // The lead byte gives the expected length, and the loop shortens it at the first byte
            // that is no continuation. For E4 BD 41 it goes from 3 to 2, so the result is one '?'
            // and the 'A' survives.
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
    // A null input asks iconv for whatever it still holds back, which a stateful encoding may need
    // at the end.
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

// The key DXF compares names by: ASCII letters folded, GBK characters as they are.
std::string FoldKey(const std::string& name)
{
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A trail byte can lie in the range of 'a' to 'z'. Folding it would turn the character
        // into another one and let two different names share a key.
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
    // Starts with one line, so an empty string gives one empty line and lines.back() is valid
    // throughout.
    std::vector<std::string> lines(1);
    std::string scratch;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Fetched anew for each character, because emplace_back may move the strings. For the same
        // reason the cases below that follow a backslash use lines.back().
        std::string& cur = lines.back();
        if (IsLead(c) && i + 1 < s.size()) {
            cur += s[i];
            cur += s[++i];
        } else if (c == '\n') {
            lines.emplace_back();
        } else if (c == '\t') {
            cur += ' ';
        } else if (c == '{' || c == '}') {
            formatted = true;
        } else if (std::size_t escape = c == '\\' ? QdUnicodeEscapeToUtf8(s.data() + i, s.size() - i, scratch) : 0) {
            // Handled ahead of the backslash codes, whose default case would drop the backslash
            // and break the escape.
            cur.append(s, i, escape);  // a character GBK lacks, as the host keeps it
            i += escape - 1;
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
                // Stops on the semicolon, which the outer loop then steps over. "\S+0.1^-0.1;"
                // becomes "+0.1/-0.1".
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
                // These codes carry an argument up to a semicolon, and both are dropped:
                // "\H2.5x;Room" leaves "Room". With no semicolon the rest of the string goes too.
                while (i + 1 < s.size() && s[i + 1] != ';')
                    ++i;
                if (i + 1 < s.size())
                    ++i;
                break;
            case 'L': case 'l': case 'O': case 'o': case 'K': case 'k':
                // Switches without an argument, so only the letter is dropped.
                formatted = true;
                break;
            default:
                // For an unknown code the letter stays and only the backslash goes; formatted is
                // not set.
                lines.back() += k;
            }
        } else {
            // A backslash that ends the string also arrives here and is kept.
            cur += static_cast<char>(c);
        }
    }
    return lines;
}

namespace {

// Whether a byte stream is valid UTF-8, fed one byte at a time.
struct Utf8Check {
    // Once false it stays false. The state lives in the struct because a sequence may straddle two
    // reads; one cut off at the end of the stream shows only as need above 0, which the caller
    // must test.
    bool valid = true;
    bool any = false;  // a byte of 0x80 or above seen
    int need = 0;      // continuation bytes still to come
    // The range allowed for the next continuation byte. Some lead bytes narrow it for the byte
    // right after them, and it widens again once that byte is read.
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
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms. The narrowed
        // ranges below refuse overlong forms after E0 and F0, surrogates after ED, and values
        // above U+10FFFF after F4.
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
    // The lead byte waiting for its trail byte, or -1 when none is.
    int lead = -1;
    long pairs = 0, gb2312 = 0;

    void Feed(unsigned char b)
    {
        if (lead >= 0) {
            if (b < 0x40 || b == 0x7F || b == 0xFF)
                valid = false;
            ++pairs;
            // Counts pairs with both bytes at 0xA1 or above, the area EncodingOfBytes weighs
            // against all pairs.
            if (lead >= 0xA1 && b >= 0xA1)
                ++gb2312;
            lead = -1;
        } else if (b >= 0x81 && b <= 0xFE) {
            lead = b;
        } else if (b >= 0x80) {
            // Only 0x80 and 0xFF get here, and neither can start a pair.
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
        // pread works from its own offset, so the descriptor's position does not move; the
        // descriptor must be seekable.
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
        // With both encodings ruled out the rest of the file cannot change the answer.
        if (!utf8.valid && !gbk.valid)
            break;
    }
    // Tested before GBK, since UTF-8 bytes can also form valid GBK pairs. Pure ASCII fails both
    // tests and falls to the last return. This result is an iconv name, while the other two are
    // DXF page names for CodePage.
    if (utf8.valid && utf8.need == 0 && utf8.any)
        return "UTF-8";
    // More than half of the pairs must lie in GB2312's area: 3 of 5 pass, 5 of 10 do not. Western
    // text can form valid pairs by chance, such as 0xE9 followed by 't', but that one lies outside
    // the area.
    if (gbk.valid && gbk.lead < 0 && gbk.pairs > 0 && 2 * gbk.gb2312 > gbk.pairs)
        return "ANSI_936";
    return "ANSI_1252";
}

// The iconv name of a DXF code page, "" for GBK as it is.
std::string CodePage(const std::string& page, bool& known)
{
    // Folded so that "ansi_1252" is recognised and gives "CP1252".
    std::string up = FoldKey(page);
    known = true;
    if (up.empty() || up == "ANSI_936")
        return "";
    // The number is passed on unchecked; whether iconv has such a page shows only in the result of
    // Codec::Set.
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
    // GB2312 text is valid GBK as it stands, so it needs no conversion.
    if (up == "GB2312")
        return "";
    // The empty result is the same as for GBK, so the caller must look at known to tell them
    // apart.
    known = false;
    return "";
}

double UnitScale(long long units, bool& known)
{
    // The result is millimetres per drawing unit: with code 6 a length of 2.5 becomes 2500.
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
    // The survey foot is 1200/3937 of a metre, about 304.8006 mm against 304.8 for the ordinary
    // foot. Yards and miles below build on the same fraction.
    case 21: return 1200.0 / 3937.0 * 1000.0;  // US survey feet
    case 22: return 1000.0 / 39.37;             // US survey inches
    case 23: return 3600.0 / 3937.0 * 1000.0;   // US survey yards
    case 24: return 1200.0 / 3937.0 * 1000.0 * 5280.0;  // US survey miles
    // The same factor as unitless, with known cleared so that the caller can tell the two apart.
    default: known = false; return 1.0;
    }
}
}  // namespace qddxfin
