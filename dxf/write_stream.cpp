// The DXF group writer's file side: buffered writing, strings of any length, the placeholder.
#include "dxf/write_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

DxfStream::~DxfStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DxfStream::Open(const char* path, std::string& error)
{
    m_fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        error = std::string("cannot create the file (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

void DxfStream::WriteOut(const char* data, std::size_t size)
{
    while (size > 0 && !m_failed) {
        ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_failed = true;
            m_errno = n < 0 ? errno : ENOSPC;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        m_flushed += static_cast<unsigned long long>(n);
    }
}

void DxfStream::Flush()
{
    if (m_fd < 0 || m_failed) {
        m_pos = m_buf;  // nothing more reaches the file; keep the buffer usable
        return;
    }
    WriteOut(m_buf, static_cast<std::size_t>(m_pos - m_buf));
    m_pos = m_buf;
    // The file is synced once it is whole (the durable writer's fsync); asking the system to
    // start writing each written mebibyte out now lets that sync find most of it on the disk
    // already. Only a hint: a failure here changes nothing, and the sync reports any error.
    if (!m_failed && m_flushed - m_writebackFrom >= kWritebackStep) {
        ::sync_file_range(m_fd, static_cast<off_t>(m_writebackFrom), static_cast<off_t>(m_flushed - m_writebackFrom),
                          SYNC_FILE_RANGE_WRITE);
        m_writebackFrom = m_flushed;
    }
}

void DxfStream::LongStr(const char* s, std::size_t n)
{
    // A string that does not fit the buffer, or holds control characters: byte by byte, with
    // room made for the caret form of each.
    for (std::size_t i = 0; i < n; ++i) {
        if (Room() < 3)
            Flush();
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20) {
            *m_pos++ = '^';
            *m_pos++ = static_cast<char>(c + 0x40);
        } else {
            *m_pos++ = static_cast<char>(c);
        }
    }
    if (Room() < 1)
        Flush();
    *m_pos++ = '\n';
}

void DxfStream::HexPlaceholder(int code)
{
    Code(code);
    m_placeholderAt = static_cast<long long>(Size());
    std::memset(m_pos, '0', kPlaceholderDigits);
    m_pos += kPlaceholderDigits;
    *m_pos++ = '\n';
}

bool DxfStream::Close(std::string& error)
{
    Flush();
    if (!m_failed && m_placeholderAt >= 0) {
        char digits[kPlaceholderDigits];
        unsigned long v = m_placeholderValue;
        for (int i = kPlaceholderDigits - 1; i >= 0; --i, v >>= 4)
            digits[i] = "0123456789ABCDEF"[v & 0xF];
        if (v != 0) {
            m_failed = true;
            m_errno = EOVERFLOW;
        } else {
            ssize_t n;
            do
                n = ::pwrite(m_fd, digits, sizeof digits, static_cast<off_t>(m_placeholderAt));
            while (n < 0 && errno == EINTR);
            if (n != static_cast<ssize_t>(sizeof digits)) {
                m_failed = true;
                m_errno = n < 0 ? errno : EIO;
            }
        }
    }
    if (m_fd >= 0) {
        if (::close(m_fd) != 0 && !m_failed) {
            m_failed = true;
            m_errno = errno;
        }
        m_fd = -1;
    }
    if (m_failed) {
        error = std::string("write failed (") + std::strerror(m_errno ? m_errno : EIO) + ")";
        return false;
    }
    return true;
}
