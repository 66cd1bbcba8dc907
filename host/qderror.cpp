// The last failure's reason, one per thread.
#include "host/qderror.h"

#include <cstdarg>
#include <string>

#include "host/qdformat.h"

namespace {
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
    QdFormatV(t_lastError, format, args);
    va_end(args);
}

const char* QdGetLastError() { return t_lastError.c_str(); }

void QdClearLastError() { t_lastError.clear(); }

unsigned long long QdLastErrorCount() { return t_errorCount; }
