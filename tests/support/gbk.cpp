// UTF-8 <-> GBK conversion through iconv for the tests.
#include "gbk.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>

namespace {

// Converts the whole text in one iconv call; a converter that cannot be opened or text that cannot
// be converted aborts the program, so callers never see partial output.
std::string convert(const std::string& in, const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) {
        std::perror("iconv_open");
        std::abort();
    }
    // Four bytes per input byte is ample: the 4 GBK bytes of 图层 get 20, fill 6 as UTF-8, and the
    // final resize drops the 14 left.
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = &out[0];
    size_t dstLeft = out.size();
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == (size_t)-1) {
        std::fprintf(stderr, "iconv %s->%s failed on \"%s\"\n", from, to, in.c_str());
        std::abort();
    }
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

}  // namespace

std::string Gbk(const std::string& utf8) { return convert(utf8, "GBK", "UTF-8"); }

std::string Utf8FromGbk(const std::string& gbk) { return convert(gbk, "UTF-8", "GBK"); }
