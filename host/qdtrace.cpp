// The host's trace: printf-style lines handed as GBK bytes to a replaceable sink; the default
// sink writes them to standard error in UTF-8.
#include "host/qdtrace.h"

#include "host/qdformat.h"

#include <iconv.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

int g_DebugMode = 0;

namespace {

// Converts GBK to UTF-8; false when the text is not valid GBK or iconv cannot help.
bool GbkToUtf8(const std::string& in, std::string& out)
{
    static iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    out.clear();
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG)
            return false;
    }
    return true;
}

void DefaultSink(void*, const char* gbkText)
{
    const std::string in(gbkText ? gbkText : "");
    std::string utf8;
    const std::string& out = GbkToUtf8(in, utf8) ? utf8 : in;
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
