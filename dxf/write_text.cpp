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
            // A \U+XXXX escape (a pair of them beyond U+FFFF) of a character GBK lacks: that
            // character in UTF-8; in GBK the escape stays, for the reader to decode.
            utf8.clear();
            const std::size_t len = c == '\\' ? QdUnicodeEscapeToUtf8(host.data() + i, host.size() - i, utf8) : 0;
            if (len == 0) {
                putAscii(c);  // no escape (or one of no character): the backslash as it is
            } else {
                if (!m_utf8)
                    put(host.data() + i, len);
                else if (utf8.size() == 1)
                    putAscii(static_cast<unsigned char>(utf8[0]));
                else
                    put(utf8.data(), utf8.size());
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
