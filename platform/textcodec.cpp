// GBK and UTF-8 conversions through iconv. GBK here is code page 936 as iconv names it (CP936,
// which adds the euro sign at 0x80 to GBK), with plain GBK where the C library lacks CP936.
#include "platform/textcodec.h"

#include <iconv.h>

#include <cerrno>

namespace {

// One strict conversion: every input byte converted, nothing dropped or replaced.
bool Convert(const char* to, const char* altTo, const char* from, const char* altFrom,
             const char* data, std::size_t n, std::string& out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        cd = iconv_open(altTo, altFrom);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    char* src = const_cast<char*>(data);
    std::size_t left = n;
    char buf[1024];
    bool ok = true;
    while (left > 0) {
        char* dst = buf;
        std::size_t room = sizeof buf;
        const std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    if (ok) {
        char* dst = buf;
        std::size_t room = sizeof buf;
        if (iconv(cd, nullptr, nullptr, &dst, &room) == static_cast<std::size_t>(-1))
            ok = false;
        out.append(buf, static_cast<std::size_t>(dst - buf));
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

bool QdGbkToUtf8(const char* data, std::size_t n, std::string& out)
{
    return Convert("UTF-8", "UTF-8", "CP936", "GBK", data, n, out);
}

bool QdUtf8ToGbk(const char* data, std::size_t n, std::string& out)
{
    return Convert("CP936", "GBK", "UTF-8", "UTF-8", data, n, out);
}
