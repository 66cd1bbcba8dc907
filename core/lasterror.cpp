// GetLastErrorText, and the helpers with which the exports keep the reason of a failure.
#include "core/lasterror.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "core/messages.h"
#include "core/numarg.h"
#include "core/state.h"
#include "platform/textcodec.h"

namespace {

// The text handed out by GetLastErrorText, one per thread like the reason itself.
thread_local std::string t_errorText;

// GBK to UTF-8; a byte that is not part of a valid GBK character (a name passed in broken) is
// written as \xNN, so the rest of the reason is still readable.
void ToUtf8(const char* gbk, std::string& out)
{
    const std::string in(gbk);
    if (QdGbkToUtf8(in, out))
        return;
    out.clear();
    static const char kHex[] = "0123456789ABCDEF";
    std::string piece;
    for (std::size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (i + 1 < in.size() && QdGbkToUtf8(in.data() + i, 2, piece)) {
            out += piece;
            i += 2;
            continue;
        }
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
        ++i;
    }
}

// Keeps a reason; a reason that cannot be kept (memory) is not worth a second failure.
#define RAD_KEEP_REASON(...)             \
    do {                                 \
        try {                            \
            QdSetLastError(__VA_ARGS__); \
        } catch (...) {                  \
        }                                \
    } while (0)

}  // namespace

const char* GetLastErrorText()
{
    try {
        ToUtf8(QdGetLastError(), t_errorText);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
    return t_errorText.c_str();
}

namespace radevad_detail {

void FailNoDb(const char* call)
{
    RAD_KEEP_REASON("%s: no database is attached (AttachDrawManager)", call);
}

CQdDataManager* AttachedDbOrFail(const char* call)
{
    CQdDataManager* db = RadDb();
    if (!db) {
        RadTrace(radevad_msg::kMsgNoDb);
        FailNoDb(call);
    }
    return db;
}

void FailUnknownId(const char* call, std::int32_t id)
{
    RAD_KEEP_REASON("%s: no entity has ID %d", call, static_cast<int>(id));
}

void FailUnknownPoint(const char* call, const char* name)
{
    if (name)
        RAD_KEEP_REASON("%s: no named point \"%s\"", call, name);
    else
        RAD_KEEP_REASON("%s: no named point (the name is null)", call);
}

void FailUnknownBlock(const char* call, const char* name)
{
    if (name)
        RAD_KEEP_REASON("%s: no block definition named \"%s\"", call, name);
    else
        RAD_KEEP_REASON("%s: no block definition (the name is null)", call);
}

void FailNotFinite(const char* call, const NumArg& arg)
{
    const char* value = std::isnan(arg.value) ? "nan" : arg.value > 0 ? "inf" : "-inf";
    RAD_KEEP_REASON("%s: %s is %s, not a finite number", call, arg.name, value);
}

void FailFromException(const char* call)
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        RAD_KEEP_REASON("%s: out of memory", call);
    } catch (const std::exception& e) {
        RAD_KEEP_REASON("%s: the host raised an error: %s", call, e.what());
    } catch (...) {
        RAD_KEEP_REASON("%s: the host raised an error", call);
    }
}

void Fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);  // a longer reason is cut at 1023 bytes
    va_end(args);
    RAD_KEEP_REASON("%s", text);
}

}  // namespace radevad_detail
