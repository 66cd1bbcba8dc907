// CString, the byte string of GBK text, and the run-time's GBK-aware multibyte comparisons.
#ifndef RADEVAD_PLATFORM_AFXSTR_H
#define RADEVAD_PLATFORM_AFXSTR_H

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "wintypes.h"

// Marks what libqdhost.so exports, so that code built with hidden visibility (the library) links
// against the host's single copy of these classes and functions.
#ifndef QD_PLATFORM_API
#define QD_PLATFORM_API __attribute__((visibility("default")))
#endif

// ---- Multibyte characters (GBK, code page 936) ----
//
// A byte 0x81..0xFE is a lead byte: it and the byte after it form one double-byte character. A
// lead byte that ends the string (or is followed by a zero byte) is a character by itself. Every
// other byte is a single-byte character. The functions below, and every CString member that
// searches or changes case, step through text by these characters, so a trail byte that happens
// to equal an ASCII letter or a searched byte is never taken for one.

// Non-zero when c is a GBK lead byte (0x81..0xFE).
inline int _ismbblead(unsigned int c) { return c >= 0x81 && c <= 0xFE; }

// Compares two zero-terminated GBK strings character by character, case-sensitive. A
// double-byte character counts as the number lead * 256 + trail, a single-byte character as its
// byte, and the end of a string as lower than any character. Returns <0, 0 or >0. A null pointer
// is taken as the empty string.
QD_PLATFORM_API int _mbscmp(const unsigned char* a, const unsigned char* b);
QD_PLATFORM_API int _mbscmp(const char* a, const char* b);

// Like _mbscmp, but single-byte ASCII letters compare without regard to case (both sides are
// folded to lower case before comparing). Double-byte characters are compared as they are, so
// 0xB0 0x41 and 0xB0 0x61 are different characters.
QD_PLATFORM_API int _mbsicmp(const unsigned char* a, const unsigned char* b);
QD_PLATFORM_API int _mbsicmp(const char* a, const char* b);

// ---- CString ----
//
// A byte string holding GBK text, built on std::string. Lengths and indexes count bytes. The
// string may hold zero bytes; the conversion to const char* then shows the text up to the first
// of them. Out-of-range indexes of GetAt, operator[] and SetAt throw std::out_of_range.
class QD_PLATFORM_API CString {
public:
    CString() = default;
    // From a zero-terminated string; null gives the empty string.
    CString(const char* psz) : m_s(psz ? psz : "") {}
    // From the first nLength bytes at pch (zero bytes included); null or nLength <= 0 gives "".
    CString(const char* pch, int nLength) : m_s(pch && nLength > 0 ? std::string(pch, nLength) : std::string()) {}
    // nRepeat copies of ch; nRepeat <= 0 gives "".
    explicit CString(char ch, int nRepeat = 1) : m_s(nRepeat > 0 ? std::string(nRepeat, ch) : std::string()) {}
    CString(const std::string& s) : m_s(s) {}
    CString(std::string&& s) : m_s(std::move(s)) {}
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* psz) { m_s.assign(psz ? psz : ""); return *this; }
    CString& operator=(char ch) { m_s.assign(1, ch); return *this; }

    // Length in bytes.
    int GetLength() const { return static_cast<int>(m_s.size()); }
    BOOL IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }

    // The text, zero-terminated; never null. Valid until the string is next changed.
    operator const char*() const { return m_s.c_str(); }
    const char* GetString() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }

    // The byte at nIndex (0 <= nIndex < GetLength()).
    char GetAt(int nIndex) const;
    char operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, char ch);

    CString& operator+=(const CString& s) { m_s += s.m_s; return *this; }
    CString& operator+=(const char* psz) { if (psz) m_s += psz; return *this; }
    CString& operator+=(char ch) { m_s += ch; return *this; }

    // Byte-wise comparison (as unsigned bytes, like strcmp): <0, 0 or >0. Null is "".
    int Compare(const char* psz) const { return m_s.compare(psz ? psz : ""); }
    // Comparison ignoring the case of ASCII letters, GBK-aware (_mbsicmp).
    int CompareNoCase(const char* psz) const;

    // The first nCount bytes; nCount < 0 gives "", nCount beyond the end the whole string.
    CString Left(int nCount) const;
    // From byte nFirst to the end; nFirst < 0 counts as 0, beyond the end gives "".
    CString Mid(int nFirst) const;
    // nCount bytes from nFirst, both clamped into the string as MFC does.
    CString Mid(int nFirst, int nCount) const;
    // The last nCount bytes, clamped like Left.
    CString Right(int nCount) const;

    // Removes nCount bytes from nIndex (clamped into the string); returns the new length.
    int Delete(int nIndex, int nCount = 1);

    // Index of the first character ch at or after nStart, or -1. Only single-byte characters
    // (and a lone lead byte at the end) match, never the halves of a double-byte character.
    int Find(char ch, int nStart = 0) const;
    // Index of the first occurrence of psz at or after nStart that starts and ends on character
    // boundaries, or -1. An empty or null psz gives -1.
    int Find(const char* psz, int nStart = 0) const;
    // Index of the last character ch, or -1 (character boundaries as for Find).
    int ReverseFind(char ch) const;

    // Change the case of single-byte ASCII letters; double-byte characters stay as they are.
    void MakeUpper();
    void MakeLower();
    // Remove leading / trailing white space (space, tab, CR, LF, VT, FF single-byte characters).
    void TrimLeft();
    void TrimRight();

    // Replaces every occurrence of pszOld (found left to right, not overlapping, on character
    // boundaries) by pszNew; returns the number of replacements. Empty or null pszOld: 0.
    int Replace(const char* pszOld, const char* pszNew);

    // printf-style formatting into this string, of any length. A CString argument must be passed
    // as (const char*)s or s.GetString().
    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* pszFormat, va_list args);

    // A writable buffer of at least nMinBufLength bytes (plus a terminating zero) holding the
    // current text. Until ReleaseBuffer, no other member may be called.
    char* GetBuffer(int nMinBufLength);
    // Ends GetBuffer: the length becomes nNewLength, or with -1 the length of the zero-terminated
    // text in the buffer.
    void ReleaseBuffer(int nNewLength = -1);

private:
    std::string m_s;
};

inline CString operator+(const CString& a, const CString& b) { return CString(a.str() + b.str()); }
inline CString operator+(const CString& a, const char* b) { CString r(a); r += b; return r; }
inline CString operator+(const char* a, const CString& b) { CString r(a); r += b; return r; }
inline CString operator+(const CString& a, char b) { CString r(a); r += b; return r; }
inline CString operator+(char a, const CString& b) { CString r(a); r += b; return r; }

// Byte-wise comparisons (unsigned bytes); a null const char* counts as "".
inline bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
inline bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CString& b) { return !(a == b); }
inline bool operator<(const CString& a, const CString& b) { return a.str().compare(b.str()) < 0; }
inline bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
inline bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
inline bool operator>(const CString& a, const CString& b) { return b < a; }
inline bool operator>(const CString& a, const char* b) { return a.Compare(b) > 0; }
inline bool operator>(const char* a, const CString& b) { return b.Compare(a) < 0; }
inline bool operator<=(const CString& a, const CString& b) { return !(b < a); }
inline bool operator<=(const CString& a, const char* b) { return a.Compare(b) <= 0; }
inline bool operator<=(const char* a, const CString& b) { return b.Compare(a) >= 0; }
inline bool operator>=(const CString& a, const CString& b) { return !(a < b); }
inline bool operator>=(const CString& a, const char* b) { return a.Compare(b) >= 0; }
inline bool operator>=(const char* a, const CString& b) { return b.Compare(a) <= 0; }

namespace std {
template <>
struct hash<CString> {
    size_t operator()(const CString& s) const noexcept { return hash<string>()(s.str()); }
};
}  // namespace std

#endif
