// The code page of the exports' texts (SetTextCodePage) and the conversion of text arguments.
#include "core/textarg.h"

#include <cstdint>
#include <cstring>

#include "core/state.h"
#include "host/qderror.h"
#include "platform/textcodec.h"

namespace radevad_detail {
int g_nTextCodePage = kCodePageGbk;
}  // namespace radevad_detail

using radevad_detail::g_nTextCodePage;
using radevad_detail::kCodePageGbk;
using radevad_detail::kCodePageUtf8;

namespace {

// Where n bytes of text stop being well-formed UTF-8 (n when they all are). Well-formed: the
// shortest form, no surrogates, nothing above U+10FFFF.
std::size_t Utf8ValidPrefix(const unsigned char* s, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        if (n - i < len || s[i + 1] < lo || s[i + 1] > hi)
            return i;
        for (std::size_t k = 2; k < len; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return i;
        i += len;
    }
    return n;
}

// The code point of the well-formed UTF-8 character at s.
std::uint32_t CodePointAt(const unsigned char* s)
{
    if (s[0] < 0x80)
        return s[0];
    if (s[0] < 0xE0)
        return (std::uint32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    if (s[0] < 0xF0)
        return (std::uint32_t(s[0] & 0x0F) << 12) | (std::uint32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    return (std::uint32_t(s[0] & 0x07) << 18) | (std::uint32_t(s[1] & 0x3F) << 12) |
           (std::uint32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
}

std::size_t Utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Names the first character of the well-formed UTF-8 text s that GBK lacks (its offset and code
// point) in the last error.
void ReportMissingCharacter(const char* what, const unsigned char* s, std::size_t n)
{
    std::string gbk;
    for (std::size_t i = 0; i < n;) {
        const std::size_t len = Utf8Length(s[i]);
        if (!QdUtf8ToGbk(reinterpret_cast<const char*>(s + i), len, gbk)) {
            QdSetLastError("%s holds U+%04X at byte %zu, a character that GBK (code page 936) "
                           "lacks; nothing was done",
                           what, static_cast<unsigned>(CodePointAt(s + i)), i);
            return;
        }
        i += len;
    }
    QdSetLastError("%s cannot be converted to GBK (code page 936); nothing was done", what);
}

}  // namespace

void TextArg::Convert(const char* text, std::size_t n, const char* what)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < n && s[i] < 0x80)
        ++i;
    if (i == n) {
        m_p = text;  // ASCII is the same in both code pages
        m_n = n;
        return;
    }
    const std::size_t valid = Utf8ValidPrefix(s, n);
    if (valid != n) {
        QdSetLastError("%s is not valid UTF-8 (byte %zu of %zu, 0x%02X); nothing was done", what,
                       valid, n, static_cast<unsigned>(s[valid]));
        m_ok = false;
        return;
    }
    if (!QdUtf8ToGbk(text, n, m_gbk)) {
        ReportMissingCharacter(what, s, n);
        m_gbk.clear();
        m_ok = false;
        return;
    }
    m_p = m_gbk.c_str();
    m_n = m_gbk.size();
}

std::size_t TextArg::Length() const
{
    if (!m_ok || !m_p)
        return 0;
    return m_n != static_cast<std::size_t>(-1) ? m_n : std::strlen(m_p);
}

bool RadTextOut(const CString& gbk, CString& out, const char* what)
{
    if (!RadTextIsUtf8()) {
        out = gbk;
        return true;
    }
    std::string utf8;
    if (!QdGbkToUtf8(static_cast<const char*>(gbk), static_cast<std::size_t>(gbk.GetLength()), utf8)) {
        QdSetLastError("%s is not valid GBK and cannot be given as UTF-8", what);
        return false;
    }
    out = CString(utf8.data(), static_cast<int>(utf8.size()));
    return true;
}

// Sets the code page of every text that crosses the exports; the previous one, or 0 (nothing
// changed) for a code page other than 936 and 65001.
int SetTextCodePage(int codePage)
{
    if (codePage != kCodePageGbk && codePage != kCodePageUtf8) {
        QdSetLastError("SetTextCodePage: code page %d is neither 936 (GBK) nor 65001 (UTF-8); "
                       "the code page stays %d",
                       codePage, g_nTextCodePage);
        return 0;
    }
    const int previous = g_nTextCodePage;
    g_nTextCodePage = codePage;
    return previous;
}
