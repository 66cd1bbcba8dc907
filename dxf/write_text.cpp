// The DXF writer's strings: host strings (GBK) in the file's encoding, with DXF's escapes.
#include "dxf/write.h"

#include <cstring>

#include "platform/textcodec.h"

namespace qddxf {

const GbkChecker::Known& GbkChecker::Find(unsigned char lead, unsigned char trail)
{
    Known& known = m_known[(lead << 8) | trail];
    if (known.size == 0xFF) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        std::string utf8;
        // A GBK character is a character of the Basic Multilingual Plane: three bytes at most.
        known.size = QdGbkCharToUtf8(pair, 2, utf8) && utf8.size() <= 3 ? static_cast<unsigned char>(utf8.size()) : 0;
        std::memcpy(known.utf8, utf8.data(), known.size);
    }
    return known;
}

namespace {

bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

int HexDigit(char h)
{
    return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
}

// The value of the \U+XXXX escape at s[i], or -1 when there is none.
long EscapeAt(const std::string& s, std::size_t i)
{
    if (i + 7 > s.size() || s[i] != '\\' || (s[i + 1] != 'U' && s[i + 1] != 'u') || s[i + 2] != '+')
        return -1;
    long v = 0;
    for (std::size_t k = i + 3; k < i + 7; ++k) {
        const int d = HexDigit(s[k]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

void AppendUtf8(unsigned long cp, std::string& out)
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

bool RefusedInName(unsigned char c) { return c < 0x20 || std::strchr("<>/\\\":;?*|=,`", c); }

}  // namespace

std::size_t DxfTextCodec::Encode(const std::string& host, DxfString kind, std::string& out,
                                 std::vector<std::size_t>* starts)
{
    std::size_t chars = 0;
    // One character of the value; bytes is what it is written as.
    auto put = [&](const char* bytes, std::size_t n) {
        if (starts)
            starts->push_back(out.size());
        out.append(bytes, n);
        // A multibyte character counts one, an escape of n ASCII characters n.
        chars += static_cast<unsigned char>(bytes[0]) >= 0x80 ? 1 : n;
    };
    // A single-byte character with the escapes of the kind.
    auto putAscii = [&](unsigned char c) {
        char e[2] = {'^', static_cast<char>(c)};
        if (kind == DxfString::Name && RefusedInName(c)) {
            put("_", 1);
        } else if (kind == DxfString::Text || kind == DxfString::MText) {
            if (c < 0x20) {
                e[1] = static_cast<char>(c + 0x40);
                put(e, 2);
            } else if (c == '^') {
                e[1] = ' ';
                put(e, 2);
            } else if (kind == DxfString::MText && (c == '\\' || c == '{' || c == '}')) {
                e[0] = '\\';
                put(e, 2);
            } else {
                put(e + 1, 1);
            }
        } else {
            put(e + 1, 1);
        }
    };
    std::string utf8;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(host[i]);
        if (c < 0x80) {
            long cp = c == '\\' ? EscapeAt(host, i) : -1;
            std::size_t len = 7;
            if (cp >= 0xD800 && cp <= 0xDBFF) {  // a pair of escapes for a character beyond U+FFFF
                const long low = EscapeAt(host, i + 7);
                cp = low >= 0xDC00 && low <= 0xDFFF ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00) : -1;
                len = 14;
            }
            if (cp <= 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
                putAscii(c);  // no escape (or one of no character): the backslash as it is
            } else if (!m_utf8) {
                put(host.data() + i, len);  // the escape stays, for the reader to decode
                i += len - 1;
            } else {
                if (cp < 0x80) {
                    putAscii(static_cast<unsigned char>(cp));
                } else {
                    utf8.clear();
                    AppendUtf8(static_cast<unsigned long>(cp), utf8);
                    put(utf8.data(), utf8.size());
                }
                i += len - 1;
            }
        } else if (_ismbblead(c) && i + 1 < host.size() && IsTrail(static_cast<unsigned char>(host[i + 1])) &&
                   m_gbk.IsCharacter(c, static_cast<unsigned char>(host[i + 1]))) {
            if (m_utf8) {
                utf8.clear();
                m_gbk.AppendUtf8(c, static_cast<unsigned char>(host[i + 1]), utf8);
                put(utf8.data(), utf8.size());
            } else {
                put(host.data() + i, 2);
            }
            ++i;
        } else {
            put(kind == DxfString::Name ? "_" : "?", 1);  // no GBK character
        }
    }
    return chars;
}

std::string FoldKey(const std::string& name, bool utf8)
{
    std::string key;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A GBK trail byte may be an ASCII letter, and stays as it is; UTF-8 has none.
        if (!utf8 && _ismbblead(c) && i + 1 < name.size()) {
            key += name[i];
            key += name[i + 1];
            ++i;
        } else {
            key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
    }
    return key;
}

std::string NameTable::Take(const std::string& wanted)
{
    std::string name = wanted;
    for (int n = 2; m_used.count(FoldKey(name, m_utf8)); ++n)
        name = wanted + "_" + std::to_string(n);
    m_used.insert(FoldKey(name, m_utf8));
    return name;
}

}  // namespace qddxf
