// CString members that search, change case, format or slice the text.
#include "platform/afxstr.h"
#include "platform/afxcoll.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Length in bytes (1 or 2) of the character that starts at s[i]. A lead byte that ends the
// string or is followed by a zero byte is a character by itself.
std::size_t CharLen(const std::string& s, std::size_t i)
{
    // The i + 1 test comes before s[i + 1] is read, so a lead byte in the last position counts as
    // one byte.
    return _ismbblead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() && s[i + 1] != '\0' ? 2 : 1;
}

// boundary[i] is true when a character starts at byte i (and at s.size()).
std::vector<bool> Boundaries(const std::string& s)
{
    // The extra slot for s.size() lets a caller test the end of a match that reaches the end of
    // the text. The bytes B0 41 42 give true, false, true, true: 41 is a trail byte, so no
    // character starts there.
    std::vector<bool> boundary(s.size() + 1, false);
    for (std::size_t i = 0; i < s.size(); i += CharLen(s, i))
        boundary[i] = true;
    boundary[s.size()] = true;
    return boundary;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

char CString::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetLength())
        throw std::out_of_range("CString::GetAt: index out of range");
    return m_s[static_cast<std::size_t>(nIndex)];
}

void CString::SetAt(int nIndex, char ch)
{
    if (nIndex < 0 || nIndex >= GetLength())
        throw std::out_of_range("CString::SetAt: index out of range");
    m_s[static_cast<std::size_t>(nIndex)] = ch;
}

// Only the text up to the first zero byte takes part, because _mbsicmp reads zero-terminated
// strings; Compare uses the whole length.
int CString::CompareNoCase(const char* psz) const { return _mbsicmp(m_s.c_str(), psz ? psz : ""); }

CString CString::Left(int nCount) const
{
    if (nCount <= 0)
        return CString();
    return CString(m_s.substr(0, static_cast<std::size_t>(nCount)));
}

// The full length is always enough as a count; the two-argument form cuts it down to what remains
// after nFirst.
CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const
{
    // Computed in 64 bits so that first + count cannot overflow an int: Mid(5, INT_MAX) on 8 bytes
    // becomes 3 bytes from index 5.
    long long first = nFirst < 0 ? 0 : nFirst;
    long long count = nCount < 0 ? 0 : nCount;
    long long len = GetLength();
    // substr throws for a start past the end, so that case leaves here; first == len goes on and
    // gives "".
    if (first > len)
        return CString();
    if (first + count > len)
        count = len - first;
    return CString(m_s.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::Right(int nCount) const
{
    if (nCount <= 0)
        return CString();
    // Without this the unsigned subtraction below would wrap for a count larger than the string.
    if (nCount >= GetLength())
        return *this;
    return CString(m_s.substr(m_s.size() - static_cast<std::size_t>(nCount)));
}

int CString::Delete(int nIndex, int nCount)
{
    if (nIndex < 0)
        nIndex = 0;
    int len = GetLength();
    if (nCount > 0 && nIndex < len) {
        // Compared by subtraction because nIndex + nCount could overflow for a large nCount.
        if (nCount > len - nIndex)
            nCount = len - nIndex;
        m_s.erase(static_cast<std::size_t>(nIndex), static_cast<std::size_t>(nCount));
    }
    return GetLength();
}

int CString::Find(char ch, int nStart) const
{
    std::size_t start = nStart < 0 ? 0 : static_cast<std::size_t>(nStart);
    // The walk starts at byte 0 even when nStart is larger, since only the bytes before a position
    // tell whether it is a trail byte; start merely filters the matches. In B0 41 41, Find('A')
    // gives 2.
    for (std::size_t i = 0; i < m_s.size();) {
        std::size_t n = CharLen(m_s, i);
        if (n == 1 && i >= start && m_s[i] == ch)
            return static_cast<int>(i);
        i += n;
    }
    return -1;
}

int CString::Find(const char* psz, int nStart) const
{
    if (!psz || !*psz)
        return -1;
    std::size_t n = std::strlen(psz);
    std::size_t start = nStart < 0 ? 0 : static_cast<std::size_t>(nStart);
    if (n > m_s.size())
        return -1;
    std::vector<bool> boundary = Boundaries(m_s);
    // Both ends must be boundaries: searching B0 41 for the single byte B0 fails because index 1
    // is inside a character. The loop condition keeps i + n within the boundary vector.
    for (std::size_t i = start; i + n <= m_s.size(); ++i)
        if (boundary[i] && boundary[i + n] && m_s.compare(i, n, psz) == 0)
            return static_cast<int>(i);
    return -1;
}

int CString::ReverseFind(char ch) const
{
    int found = -1;
    // Walks forward and remembers the latest match, because a backward scan could not tell a trail
    // byte from a single-byte character.
    for (std::size_t i = 0; i < m_s.size();) {
        std::size_t n = CharLen(m_s, i);
        if (n == 1 && m_s[i] == ch)
            found = static_cast<int>(i);
        i += n;
    }
    return found;
}

void CString::MakeUpper()
{
    for (std::size_t i = 0; i < m_s.size();) {
        std::size_t n = CharLen(m_s, i);
        // The n == 1 test protects trail bytes: turning B0 61 into B0 41 would make it a different
        // character.
        if (n == 1 && m_s[i] >= 'a' && m_s[i] <= 'z')
            m_s[i] = static_cast<char>(m_s[i] - 'a' + 'A');
        i += n;
    }
}

void CString::MakeLower()
{
    for (std::size_t i = 0; i < m_s.size();) {
        std::size_t n = CharLen(m_s, i);
        if (n == 1 && m_s[i] >= 'A' && m_s[i] <= 'Z')
            m_s[i] = static_cast<char>(m_s[i] - 'A' + 'a');
        i += n;
    }
}

void CString::TrimLeft()
{
    std::size_t i = 0;
    while (i < m_s.size() && IsSpace(m_s[i]))  // white space is never a lead byte
        ++i;
    m_s.erase(0, i);
}

void CString::TrimRight()
{
    std::size_t keep = 0;  // end of the last character that is not white space
    for (std::size_t i = 0; i < m_s.size();) {
        std::size_t n = CharLen(m_s, i);
        // A double-byte character is kept whole even if its trail byte equals a space: B0 20 20 is
        // cut to B0 20. Text of white space only leaves keep at 0.
        if (n == 2 || !IsSpace(m_s[i]))
            keep = i + n;
        i += n;
    }
    m_s.resize(keep);
}

int CString::Replace(const char* pszOld, const char* pszNew)
{
    if (!pszOld || !*pszOld)
        return 0;
    std::size_t n = std::strlen(pszOld);
    const char* repl = pszNew ? pszNew : "";
    std::vector<bool> boundary = Boundaries(m_s);
    std::string out;
    int count = 0;
    for (std::size_t i = 0; i < m_s.size();) {
        // i always stands on a character start here, so only the end of the match needs the
        // boundary test. Replacing "aa" by "b" in "aaa" gives "ba" and 1, and inserted text is not
        // searched again.
        if (i + n <= m_s.size() && boundary[i + n] && m_s.compare(i, n, pszOld) == 0) {
            out += repl;
            i += n;
            ++count;
        } else {
            std::size_t len = CharLen(m_s, i);
            out.append(m_s, i, len);
            i += len;
        }
    }
    // m_s stays unchanged until this point, so pszOld and pszNew may point into this string's own
    // text.
    if (count)
        m_s.swap(out);
    return count;
}

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::FormatV(const char* pszFormat, va_list args)
{
    if (!pszFormat) {
        m_s.clear();
        return;
    }
    char small[512];
    va_list copy;
    // vsnprintf uses up the list it is given, so the first pass works on a copy and args stays
    // fresh for a second pass.
    va_copy(copy, args);
    int needed = std::vsnprintf(small, sizeof small, pszFormat, copy);
    va_end(copy);
    if (needed < 0)
        throw std::runtime_error("CString::Format: invalid format");
    // needed excludes the terminating zero: 511 bytes still fit in small, 512 take the second
    // pass.
    if (static_cast<std::size_t>(needed) < sizeof small) {
        m_s.assign(small, static_cast<std::size_t>(needed));
        return;
    }
    std::string out(static_cast<std::size_t>(needed), '\0');
    std::vsnprintf(&out[0], out.size() + 1, pszFormat, args);
    m_s.swap(out);
}

char* CString::GetBuffer(int nMinBufLength)
{
    // Only grows, never shrinks. The added bytes are zero, so ReleaseBuffer(-1) still finds the
    // end of the old text if nothing was written.
    if (nMinBufLength > GetLength())
        m_s.resize(static_cast<std::size_t>(nMinBufLength));
    return &m_s[0];
}

void CString::ReleaseBuffer(int nNewLength)
{
    // The search is bounded by the buffer size, so a buffer filled without a terminating zero
    // keeps its full length.
    if (nNewLength < 0)
        m_s.resize(strnlen(m_s.data(), m_s.size()));
    else if (static_cast<std::size_t>(nNewLength) <= m_s.size())
        m_s.resize(static_cast<std::size_t>(nNewLength));
    else
        throw std::out_of_range("CString::ReleaseBuffer: length beyond the buffer");
}

template class std::vector<CString>;  // declared extern in afxcoll.h
