// GBK and UTF-8 conversions through iconv. GBK here is code page 936 as iconv names it (CP936,
// which adds the euro sign at 0x80 to GBK), with plain GBK where the C library lacks CP936.
#include "platform/textcodec.h"

#include "platform/afxstr.h"

#include <iconv.h>

#include <cerrno>

namespace {

// One iconv conversion handle, opened at its first use and kept (per thread) for every later
// conversion in the same direction: opening one costs more than converting a short text.
class CachedHandle {
public:
    CachedHandle(const char* to, const char* altTo, const char* from, const char* altFrom)
        : m_to(to), m_altTo(altTo), m_from(from), m_altFrom(altFrom)
    {
    }
    ~CachedHandle()
    {
        if (m_cd != kNone)
            iconv_close(m_cd);
    }
    CachedHandle(const CachedHandle&) = delete;
    CachedHandle& operator=(const CachedHandle&) = delete;

    // The handle in its initial shift state, or kNone when iconv knows neither pair of names.
    iconv_t Get()
    {
        if (m_cd == kNone) {
            m_cd = iconv_open(m_to, m_from);
            if (m_cd == kNone)
                m_cd = iconv_open(m_altTo, m_altFrom);
        } else {
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // forget what a failed text left
        }
        return m_cd;
    }

    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

private:
    const char* m_to;
    const char* m_altTo;
    const char* m_from;
    const char* m_altFrom;
    iconv_t m_cd = kNone;
};

// One strict conversion: every input byte converted, nothing dropped or replaced.
bool Convert(CachedHandle& handle, const char* data, std::size_t n, std::string& out)
{
    iconv_t cd = handle.Get();
    if (cd == CachedHandle::kNone)
        return false;
    out.clear();
    char* src = const_cast<char*>(data);
    std::size_t left = n;
    char buf[1024];
    bool ok = true;
    while (left > 0) {
        char* dst = buf;
        std::size_t room = sizeof buf;
        const std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    if (ok) {
        char* dst = buf;
        std::size_t room = sizeof buf;
        if (iconv(cd, nullptr, nullptr, &dst, &room) == static_cast<std::size_t>(-1))
            ok = false;
        out.append(buf, static_cast<std::size_t>(dst - buf));
    }
    return ok;
}

}  // namespace

bool QdGbkToUtf8(const char* data, std::size_t n, std::string& out)
{
    thread_local CachedHandle handle("UTF-8", "UTF-8", "CP936", "GBK");
    return Convert(handle, data, n, out);
}

bool QdUtf8ToGbk(const char* data, std::size_t n, std::string& out)
{
    thread_local CachedHandle handle("CP936", "GBK", "UTF-8", "UTF-8");
    return Convert(handle, data, n, out);
}

// ---- Escapes of the characters GBK lacks ----------------------------------------------------

namespace {

int HexDigit(char h)
{
    return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
}

constexpr std::size_t kEscapeBytes = 7;  // "\U+XXXX"

// The UTF-16 code unit of the escape at s (n bytes there), or -1 when s holds none.
long EscapeUnit(const char* s, std::size_t n)
{
    if (n < kEscapeBytes || s[0] != '\\' || (s[1] != 'U' && s[1] != 'u') || s[2] != '+')
        return -1;
    long v = 0;
    for (std::size_t k = 3; k < kEscapeBytes; ++k) {
        const int d = HexDigit(s[k]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// The code point of the UTF-8 character at p (n bytes there) in cp: its length, 0 when the bytes
// there are no valid UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::size_t DecodeUtf8(const unsigned char* p, std::size_t n, char32_t& cp)
{
    const unsigned char c = p[0];
    std::size_t len;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

void QdAppendUtf8(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void QdAppendUnicodeEscape(char32_t cp, std::string& out)
{
    static const char kHex[] = "0123456789ABCDEF";
    auto unit = [&out](char32_t u) {
        out += "\\U+";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(u >> shift) & 0xF];
    };
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        unit(0xD800 + (cp >> 10));
        unit(0xDC00 + (cp & 0x3FF));
    } else {
        unit(cp);
    }
}

std::size_t QdUnicodeEscapeToUtf8(const char* s, std::size_t n, std::string& out)
{
    const long unit = EscapeUnit(s, n);
    if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || (unit >= 0xDC00 && unit <= 0xDFFF))
        return 0;  // a control character, or a surrogate without its partner: no character
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        const long low = EscapeUnit(s + kEscapeBytes, n - kEscapeBytes);
        if (low < 0xDC00 || low > 0xDFFF)
            return 0;
        QdAppendUtf8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00), out);
        return 2 * kEscapeBytes;
    }
    QdAppendUtf8(static_cast<char32_t>(unit), out);
    return kEscapeBytes;
}

bool QdUtf8ToGbkEscaped(const char* data, std::size_t n, std::string& out, long* escaped)
{
    if (QdUtf8ToGbk(data, n, out))
        return true;  // every character is in GBK (the usual case)
    out.clear();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    std::string one;
    for (std::size_t i = 0; i < n;) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(p + i, n - i, cp);
        if (len == 0)
            return false;
        if (cp < 0x80) {
            out += data[i];
        } else if (QdUtf8ToGbk(data + i, len, one)) {
            out += one;
        } else {
            QdAppendUnicodeEscape(cp, out);
            if (escaped)
                ++*escaped;
        }
        i += len;
    }
    return true;
}

bool QdGbkToUtf8Unescaped(const char* data, std::size_t n, std::string& out)
{
    out.clear();
    std::string piece;
    std::size_t run = 0;  // the first byte not converted yet
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (_ismbblead(c) && i + 1 < n) {
            ++i;  // a trail byte may be a backslash: it starts no escape
            continue;
        }
        std::string ch;
        const std::size_t len = c == '\\' ? QdUnicodeEscapeToUtf8(data + i, n - i, ch) : 0;
        if (len == 0)
            continue;
        if (!QdGbkToUtf8(data + run, i - run, piece))
            return false;
        out += piece;
        out += ch;
        i += len - 1;
        run = i + 1;
    }
    if (!QdGbkToUtf8(data + run, n - run, piece))
        return false;
    out += piece;
    return true;
}
