// The DXF group writer: groups streamed to a file through a fixed buffer, reals in their
// shortest round-trip fixed form.
#ifndef RADEVAD_DXF_WRITE_STREAM_H
#define RADEVAD_DXF_WRITE_STREAM_H

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// Writes DXF groups (the group code right-aligned in three columns on one line, the value on
// the next) to a file. The text passes through a buffer of kBufferSize bytes that is written out
// whenever it fills, so memory does not grow with the file. A failed write is kept: later
// groups are dropped and Close reports it with the reason.
//
// Values:
// - reals: the fewest digits that read back as the same double, in fixed notation (no
//   exponent, which some readers refuse), with ".0" when there is no fraction; a value that is
//   not finite, or zero of either sign, as 0.0;
// - strings: bytes as they are, control characters in DXF's caret form (^J for a line feed), so
//   that every value stays on its line;
// - handles: upper-case hexadecimal.
class DxfStream {
public:
    static constexpr std::size_t kBufferSize = std::size_t(1) << 16;

    DxfStream() = default;
    ~DxfStream();
    DxfStream(const DxfStream&) = delete;
    DxfStream& operator=(const DxfStream&) = delete;

    // Creates or truncates path; false with the reason in error when it cannot.
    bool Open(const char* path, std::string& error);
    // Writes what is buffered, fills the placeholder, closes the file; true when every byte
    // reached the file, else false with the reason in error. The file is closed either way.
    bool Close(std::string& error);

    void Str(int code, const char* s, std::size_t n)
    {
        Code(code);
        if (n + 1 <= Room() && Plain(s, n)) {
            std::memcpy(m_pos, s, n);
            m_pos += n;
            *m_pos++ = '\n';
        } else {
            LongStr(s, n);
        }
    }
    void Str(int code, const std::string& s) { Str(code, s.data(), s.size()); }
    void Str(int code, const char* s) { Str(code, s, std::strlen(s)); }
    void Str(int code, std::string_view s) { Str(code, s.data(), s.size()); }

    void Int(int code, long value)
    {
        Code(code);
        m_pos = std::to_chars(m_pos, m_pos + 24, value).ptr;
        *m_pos++ = '\n';
    }

    void Real(int code, double value)
    {
        Code(code);
        if (!std::isfinite(value) || value == 0.0) {
            std::memcpy(m_pos, "0.0\n", 4);
            m_pos += 4;
            return;
        }
        char* end;
        // The shortest fixed form has a point exactly when the value has a fraction; a whole
        // number (every double of 2^53 or more is one) gets ".0". Below 2^53 a whole number's
        // shortest form is its integer digits, which the integer writer gives faster; drawings
        // are full of them.
        const bool big = std::fabs(value) >= 9007199254740992.0;
        if (!big && static_cast<double>(static_cast<long long>(value)) == value) {
            end = std::to_chars(m_pos, m_pos + kMaxReal, static_cast<long long>(value)).ptr;
            *end++ = '.';
            *end++ = '0';
        } else {
            end = std::to_chars(m_pos, m_pos + kMaxReal, value, std::chars_format::fixed).ptr;
            if (big) {
                *end++ = '.';
                *end++ = '0';
            }
        }
        *end++ = '\n';
        m_pos = end;
    }

    // A point: code, code + 10 and code + 20 (z = 0).
    void Point(int code, double x, double y)
    {
        Real(code, x);
        Real(code + 10, y);
        Code(code + 20);
        std::memcpy(m_pos, "0.0\n", 4);
        m_pos += 4;
    }

    void Hex(int code, unsigned long value)
    {
        Code(code);
        char* start = m_pos;
        char* end = std::to_chars(start, start + 24, value, 16).ptr;
        for (char* c = start; c < end; ++c)
            if (*c >= 'a')
                *c = static_cast<char>(*c - 'a' + 'A');
        *end++ = '\n';
        m_pos = end;
    }

    // A handle of kPlaceholderDigits hexadecimal digits whose value is given later (SetPlaceholder)
    // and written into the file at Close: the header's handle seed, known only at the end.
    // One per file.
    void HexPlaceholder(int code);
    void SetPlaceholder(unsigned long value) { m_placeholderValue = value; }
    static constexpr int kPlaceholderDigits = 8;

    // Handles: a sequence starting at first.
    void StartHandles(unsigned long first) { m_nextHandle = first; }
    unsigned long NewHandle() { return m_nextHandle++; }
    unsigned long NextHandle() const { return m_nextHandle; }

    // Bytes given so far (written or buffered).
    unsigned long long Size() const { return m_flushed + static_cast<unsigned long long>(m_pos - m_buf); }

private:
    // The longest real in fixed notation: 309 integer digits, or 324 fractional ones, a sign,
    // a point and ".0".
    static constexpr std::size_t kMaxReal = 340;
    // Every group but a string's value fits in this (code line and value line).
    static constexpr std::size_t kMaxGroup = kMaxReal + 16;

    std::size_t Room() const { return static_cast<std::size_t>(m_buf + kBufferSize - m_pos); }

    // The code line. It makes room for a whole group of any kind but a long string first, so the
    // value writers need no check of their own.
    void Code(int code)
    {
        if (Room() < kMaxGroup)
            Flush();
        char* p = m_pos;
        if (code < 10) {
            p[0] = ' ';
            p[1] = ' ';
            p[2] = static_cast<char>('0' + code);
            p += 3;
        } else if (code < 100) {
            p[0] = ' ';
            p[1] = static_cast<char>('0' + code / 10);
            p[2] = static_cast<char>('0' + code % 10);
            p += 3;
        } else {
            p = std::to_chars(p, p + 8, code).ptr;
        }
        *p++ = '\n';
        m_pos = p;
    }

    static bool Plain(const char* s, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(s[i]) < 0x20)
                return false;
        return true;
    }

    void LongStr(const char* s, std::size_t n);
    void Flush();
    void WriteOut(const char* data, std::size_t size);

    char m_buf[kBufferSize];
    char* m_pos = m_buf;
    int m_fd = -1;
    int m_errno = 0;
    bool m_failed = false;
    unsigned long long m_flushed = 0;
    static constexpr unsigned long long kWritebackStep = 1ull << 20;
    unsigned long long m_writebackFrom = 0;  // bytes before it were handed to writeback
    long long m_placeholderAt = -1;  // file offset of the placeholder's digits
    unsigned long m_placeholderValue = 0;
    unsigned long m_nextHandle = 1;
};

#endif
