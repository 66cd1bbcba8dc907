// The last failure's reason, one per thread.
#include "host/qderror.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
// Formats a failure's reason into a string of the calling thread and counts every attempt, so
// threads need no lock.
thread_local std::string t_lastError;
thread_local unsigned long long t_errorCount = 0;
}

void QdSetLastError(const char* format, ...)
{
    ++t_errorCount;
    if (!format) {
        t_lastError.clear();
        return;
    }
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    // n leaves out the ending zero: 511 bytes still fit, 512 take the second pass.
    if (static_cast<std::size_t>(n) < sizeof small) {
        t_lastError.assign(small, static_cast<std::size_t>(n));
    } else {
        std::string text(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(&text[0], text.size(), format, copy);
        text.resize(static_cast<std::size_t>(n));
        t_lastError.swap(text);
    }
    va_end(copy);
}

// The pointer holds only until this thread next sets or clears the reason.
const char* QdGetLastError() { return t_lastError.c_str(); }

void QdClearLastError() { t_lastError.clear(); }

unsigned long long QdLastErrorCount() { return t_errorCount; }
