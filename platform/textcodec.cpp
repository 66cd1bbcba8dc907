// GBK and UTF-8 conversions through iconv. GBK here is code page 936 as iconv names it (CP936,
// which adds the euro sign at 0x80 to GBK), with plain GBK where the C library lacks CP936.
#include "platform/textcodec.h"

#include <iconv.h>

#include <cerrno>

namespace {

// One iconv conversion handle, opened at its first use and kept (per thread) for every later
// conversion in the same direction: opening one costs more than converting a short text.
class CachedHandle {
public:
    CachedHandle(const char* to, const char* altTo, const char* from, const char* altFrom)
        : m_to(to), m_altTo(altTo), m_from(from), m_altFrom(altFrom)
    {
    }
    ~CachedHandle()
    {
        if (m_cd != kNone)
            iconv_close(m_cd);
    }
    CachedHandle(const CachedHandle&) = delete;
    CachedHandle& operator=(const CachedHandle&) = delete;

    // The handle in its initial shift state, or kNone when iconv knows neither pair of names.
    iconv_t Get()
    {
        if (m_cd == kNone) {
            m_cd = iconv_open(m_to, m_from);
            if (m_cd == kNone)
                m_cd = iconv_open(m_altTo, m_altFrom);
        } else {
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // forget what a failed text left
        }
        return m_cd;
    }

    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

private:
    const char* m_to;
    const char* m_altTo;
    const char* m_from;
    const char* m_altFrom;
    iconv_t m_cd = kNone;
};

// One strict conversion: every input byte converted, nothing dropped or replaced.
bool Convert(CachedHandle& handle, const char* data, std::size_t n, std::string& out)
{
    iconv_t cd = handle.Get();
    if (cd == CachedHandle::kNone)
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
    return ok;
}

}  // namespace

bool QdGbkToUtf8(const char* data, std::size_t n, std::string& out)
{
    thread_local CachedHandle handle("UTF-8", "UTF-8", "CP936", "GBK");
    return Convert(handle, data, n, out);
}

bool QdUtf8ToGbk(const char* data, std::size_t n, std::string& out)
{
    thread_local CachedHandle handle("CP936", "GBK", "UTF-8", "UTF-8");
    return Convert(handle, data, n, out);
}
