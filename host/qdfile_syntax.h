// The syntax of the fields of the text drawing format: keywords without regard to case, unsigned
// decimal integers, and reals written exactly (C99 hexadecimal floating constants) and read in
// every spelling docs/file-format.md allows. Inline, since the reader and the writer spend most
// of their time here.
#ifndef RADEVAD_HOST_QDFILE_SYNTAX_H
#define RADEVAD_HOST_QDFILE_SYNTAX_H

#include <charconv>
#include <cstdint>
#include <cstring>

namespace qdfile {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// True when [b, e) is word, ASCII letters compared without case.
inline bool EqualsNoCase(const char* b, const char* e, const char* word)
{
    const std::size_t n = std::strlen(word);
    if (static_cast<std::size_t>(e - b) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (Lower(b[i]) != Lower(word[i]))
            return false;
    return true;
}

// True when [b, e) starts with word, ASCII letters compared without case.
inline bool StartsNoCase(const char* b, const char* e, const char* word)
{
    const std::size_t n = std::strlen(word);
    return static_cast<std::size_t>(e - b) >= n && EqualsNoCase(b, b + n, word);
}

// The value of a hexadecimal digit (either case), or -1.
inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Writes 64-bit x as exactly `digits` hexadecimal digits (lower case).
inline char* PutHex(char* p, std::uint64_t x, int digits)
{
    static const char kHex[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i)
        *p++ = kHex[(x >> (4 * i)) & 0xF];
    return p;
}

// Writes v exactly: finite values as C99 hexadecimal floating constants in the form printf's %a
// gives ("0x1.8p+1", "-0x0p+0", "0x0.0000000000001p-1022"), infinities as "inf" and "-inf", the
// default quiet NaN as "nan" and every other NaN as "nan(0x" and its sixteen-digit bit pattern
// ")". Writes at most 26 bytes at p; returns the end.
inline char* PutDouble(char* p, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool neg = (bits >> 63) != 0;
    const int exp = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t man = bits & ((std::uint64_t(1) << 52) - 1);
    if (exp == 0x7FF) {
        if (man == 0) {
            if (neg)
                *p++ = '-';
            std::memcpy(p, "inf", 3);
            return p + 3;
        }
        if (bits == 0x7FF8000000000000ull) {
            std::memcpy(p, "nan", 3);
            return p + 3;
        }
        std::memcpy(p, "nan(0x", 6);
        p = PutHex(p + 6, bits, 16);
        *p++ = ')';
        return p;
    }
    if (neg)
        *p++ = '-';
    *p++ = '0';
    *p++ = 'x';
    int e;
    if (exp == 0) {
        *p++ = '0';
        e = man == 0 ? 0 : -1022;
    } else {
        *p++ = '1';
        e = exp - 1023;
    }
    if (man != 0) {
        int digits = 13;
        while ((man & 0xF) == 0) {
            man >>= 4;
            --digits;
        }
        *p++ = '.';
        p = PutHex(p, man, digits);
    }
    *p++ = 'p';
    *p++ = e < 0 ? '-' : '+';
    return std::to_chars(p, p + 5, e < 0 ? -e : e).ptr;
}

// Unsigned decimal digits, nothing else; false when empty, not digits or above max.
inline bool ParseUnsigned(const char* b, const char* e, std::uint64_t max, std::uint64_t& out)
{
    if (b == e)
        return false;
    std::uint64_t v = 0;
    for (const char* p = b; p < e; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        const unsigned d = static_cast<unsigned>(*p - '0');
        if (v > (max - d) / 10)
            return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

// The form the writer gives every finite real, without its sign: "0x1" or "0x1." with up to 13
// hexadecimal digits (a normal number) or "0x0." with up to 13 digits and the exponent -1022 (a
// subnormal), or "0x0" (zero), then "p", a sign and a decimal exponent. Builds the double's bits
// straight from the digits, exactly as the C library would; false (nothing written) for any
// other text, which ParseReal then reads the general way.
inline bool ParseWrittenHex(const char* b, const char* e, double& out)
{
    if (e - b < 6 || b[0] != '0' || (b[1] != 'x' && b[1] != 'X') || (b[2] != '0' && b[2] != '1'))
        return false;
    const bool normal = b[2] == '1';
    const char* p = b + 3;
    std::uint64_t frac = 0;
    int digits = 0;
    if (p < e && *p == '.') {
        for (++p; p < e && digits < 14; ++p, ++digits) {
            const int h = HexValue(*p);
            if (h < 0)
                break;
            frac = (frac << 4) | static_cast<unsigned>(h);
        }
        if (digits == 0 || digits > 13)
            return false;
    }
    if (p + 2 >= e || (*p != 'p' && *p != 'P') || (p[1] != '+' && p[1] != '-'))
        return false;
    const bool negExp = p[1] == '-';
    p += 2;
    int exp = 0;
    for (const char* q = p; q < e; ++q) {
        if (*q < '0' || *q > '9' || q - p >= 5)
            return false;
        exp = exp * 10 + (*q - '0');
    }
    if (negExp)
        exp = -exp;
    const std::uint64_t mantissa = frac << (52 - 4 * digits);
    std::uint64_t bits;
    if (normal) {
        if (exp < -1022 || exp > 1023)
            return false;
        bits = (static_cast<std::uint64_t>(exp + 1023) << 52) | mantissa;
    } else if (mantissa == 0) {
        bits = 0;  // zero, whatever its exponent
    } else {
        if (exp != -1022)
            return false;
        bits = mantissa;
    }
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

// A real: a decimal or hexadecimal ("0x...p...") number with an optional sign, "inf",
// "infinity", "nan" (any case, with an optional sign), or "nan(0x" sixteen hexadecimal digits
// at most ")", the bit pattern of a NaN. Out-of-range values are refused, not rounded.
inline bool ParseReal(const char* b, const char* e, double& out)
{
    bool neg = false;
    if (b < e && (*b == '-' || *b == '+')) {
        neg = *b == '-';
        ++b;
    }
    if (b == e)
        return false;
    double fast;
    if (ParseWrittenHex(b, e, fast)) {  // nearly every real of a file
        out = neg ? -fast : fast;
        return true;
    }
    const double sign = neg ? -1.0 : 1.0;
    if (EqualsNoCase(b, e, "inf") || EqualsNoCase(b, e, "infinity")) {
        out = sign * __builtin_inf();
        return true;
    }
    if (EqualsNoCase(b, e, "nan")) {
        std::uint64_t bits = 0x7FF8000000000000ull | (neg ? 0x8000000000000000ull : 0);
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    if (StartsNoCase(b, e, "nan(0x")) {
        if (neg || e[-1] != ')')
            return false;
        const char* p = b + 6;
        const char* q = e - 1;
        if (q == p || q - p > 16)
            return false;
        std::uint64_t bits = 0;
        for (; p < q; ++p) {
            const int h = HexValue(*p);
            if (h < 0)
                return false;
            bits = (bits << 4) | static_cast<unsigned>(h);
        }
        if (((bits >> 52) & 0x7FF) != 0x7FF || (bits & ((std::uint64_t(1) << 52) - 1)) == 0)
            return false;  // not a NaN
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    std::chars_format fmt = std::chars_format::general;
    if (e - b >= 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) {
        b += 2;
        fmt = std::chars_format::hex;
        if (b == e || !(HexValue(*b) >= 0 || *b == '.'))
            return false;
    } else if (!((*b >= '0' && *b <= '9') || *b == '.')) {
        return false;
    }
    double v = 0;
    const auto r = std::from_chars(b, e, v, fmt);
    if (r.ec != std::errc() || r.ptr != e)
        return false;
    out = neg ? -v : v;
    return true;
}

}  // namespace qdfile

#endif
