// The names DXF can hold: layer and block names the library is given are checked here.
#include "core/dxfname.h"

#include <cstring>

#include "core/lasterror.h"

// Control characters are the bytes below 0x20 and 0x7F; a GBK lead byte and its trail byte are
// one character, so a trail byte that equals a refused ASCII byte is allowed.
bool RadCheckDxfName(const char* call, const char* what, const char* name)
{
    if (!*name) {
        radevad_detail::Fail("%s: an empty %s name", call, what);
        return false;
    }
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (*p >= 0x81 && *p <= 0xFE && p[1]) {
            ++p;  // a GBK double-byte character
            continue;
        }
        if (*p < 0x20 || *p == 0x7F) {
            radevad_detail::Fail("%s: the %s name \"%s\" holds control character 0x%02X, which DXF cannot hold",
                                 call, what, name, *p);
            return false;
        }
        if (std::strchr("<>/\\\":;?*|=,`", *p)) {
            radevad_detail::Fail("%s: the %s name \"%s\" holds '%c', which DXF cannot hold", call, what, name, *p);
            return false;
        }
    }
    return true;
}

