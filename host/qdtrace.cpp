// The host's trace: printf-style lines handed as GBK bytes to a replaceable sink; the default
// sink writes them to standard error in UTF-8.
#include "host/qdtrace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/qdformat.h"
#include "platform/textcodec.h"

int g_DebugMode = 0;

namespace {

void DefaultSink(void*, const char* gbkText)
{
    const std::string in(gbkText ? gbkText : "");
    std::string utf8;
    const std::string& out = QdGbkToUtf8(in, utf8) ? utf8 : in;
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

QdTraceSink g_sink = DefaultSink;
void* g_sinkContext = nullptr;

}  // namespace

void QdTrace(const char* format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    std::string text;
    const bool ok = QdFormatV(text, format, args);
    va_end(args);
    if (!ok)
        return;
    g_sink(g_sinkContext, text.c_str());
}

void QdSetTraceSink(QdTraceSink fn, void* context)
{
    if (fn) {
        g_sink = fn;
        g_sinkContext = context;
    } else {
        g_sink = DefaultSink;
        g_sinkContext = nullptr;
    }
}
