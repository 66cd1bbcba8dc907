// GBK-aware multibyte string comparisons (_mbscmp, _mbsicmp).
#include "platform/afxstr.h"

namespace {

// Reads the character at p (advancing p past it) as one number: lead * 256 + trail for a
// double-byte character, the byte for a single-byte one, 0 at the end of the string.
unsigned int NextChar(const unsigned char*& p)
{
    unsigned int c = *p;
    if (c == 0)
        return 0;
    ++p;
    if (_ismbblead(c) && *p != 0)
        c = (c << 8) | *p++;
    return c;
}

unsigned int FoldAscii(unsigned int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

int Compare(const unsigned char* a, const unsigned char* b, bool bFoldCase)
{
    static const unsigned char kEmpty[1] = {0};
    if (!a)
        a = kEmpty;
    if (!b)
        b = kEmpty;
    for (;;) {
        unsigned int ca = NextChar(a);
        unsigned int cb = NextChar(b);
        if (bFoldCase) {
            ca = FoldAscii(ca);  // a double-byte character is > 0xFF and never folds
            cb = FoldAscii(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

}  // namespace

int _mbscmp(const unsigned char* a, const unsigned char* b) { return Compare(a, b, false); }

int _mbscmp(const char* a, const char* b)
{
    return Compare(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b), false);
}

int _mbsicmp(const unsigned char* a, const unsigned char* b) { return Compare(a, b, true); }

int _mbsicmp(const char* a, const char* b)
{
    return Compare(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b), true);
}
