// printf-style formatting into a std::string, for the host's trace and last error.
#ifndef RADEVAD_HOST_QDFORMAT_H
#define RADEVAD_HOST_QDFORMAT_H

#include <cstdarg>
#include <cstdio>
#include <string>

// Formats format with args into out (replacing it); false, out unchanged, when the format
// cannot be formatted. args is consumed as by vsnprintf.
// Internal to each source (static): not part of the host's exported surface.
static inline bool QdFormatV(std::string& out, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        va_end(copy);
        return false;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(n));
    } else {
        std::string text(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(&text[0], text.size(), format, copy);
        text.resize(static_cast<std::size_t>(n));
        out.swap(text);
    }
    va_end(copy);
    return true;
}

#endif
