// What the DXF reader and writer share: the lineweight table both ways and the key folding.
#include "dxf/shared.h"

#include <algorithm>
#include <cmath>

#include "export/common.h"
#include "platform/afxstr.h"

namespace qddxf {

namespace {

// DXF's standard lineweights, hundredths of a millimetre.
constexpr int kLineweights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

}  // namespace

int LineweightOfWidth(int width)
{
    if (width <= 0)
        return -3;  // the default lineweight
    const double hundredths = QdLineWidthMm(width) * 100.0;
    int best = kLineweights[0];
    for (int w : kLineweights)
        if (std::fabs(w - hundredths) < std::fabs(best - hundredths))
            best = w;
    return best;
}

int WidthOfLineweight(int lineweight)
{
    if (lineweight < 0)
        return 0;
    const long w = std::lround(lineweight / 10.0);
    return static_cast<int>(std::clamp<long>(w, 1, 21));
}

std::string FoldKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (_ismbblead(c) && i + 1 < name.size()) {
            key += name[i];
            key += name[++i];
        } else {
            key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
    }
    return key;
}

}  // namespace qddxf
