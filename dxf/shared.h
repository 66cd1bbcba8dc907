// What the DXF reader and the DXF writer share: the name our files carry, the layouts of our
// extended data, the lineweights both ways, the linetype names, and the key DXF compares names
// by. Both directions take them from here, so that what one writes the other reads.
#ifndef RADEVAD_DXF_SHARED_H
#define RADEVAD_DXF_SHARED_H

#include <string>
#include <string_view>

namespace qddxf {

// ---- Our files --------------------------------------------------------------------------

// The application name of our extended data (group 1001) and of its APPID table record.
constexpr std::string_view kAppName = "RADEVAD";
// The comment (group 999) our writer puts first in a file; a reader takes a file whose first
// comment holds kAppName for one of ours.
constexpr std::string_view kWriterComment = "RADEVAD qdexport";

// ---- Extended data ----------------------------------------------------------------------
//
// What the host holds and DXF has no group for travels as extended data of application
// kAppName, a group 1001 with that name followed by these groups, in this order:
// - LAYER: 1070 the host's frozen flag (1 frozen, 0 not): the layer is shown and closed to
//   drawing, which DXF's flags cannot say (its frozen layer is hidden).
// - POINT of a host point entity: 1071 its type, 1071 its value, 1040 its real, 1071 its flag
//   word.
// - TEXT that is a label line of the LEADER just before it (the leader's lines that are not
//   empty follow it in order): 1070 the index of the line among the leader's lines.
// - MTEXT that is a single-line text too long for a TEXT: 1070 1 (kSingleLine), so that it comes
//   back as the single-line text it is.
// - DIMENSION whose text the caller gave: 1000 that text as given, "<>" standing for the value
//   (group 1 holds the text as shown).
constexpr int kXdataApp = 1001;
constexpr int kDimTextOverride = 1000;
constexpr int kLayerFrozen = 1070;
constexpr int kPointInt = 1071;      // type, value and flag word
constexpr int kPointReal = 1040;
constexpr int kPointInts = 3;
constexpr int kLabelLine = 1070;
constexpr int kSingleLine = 1070;

// True when the value of an extended-data group 1001 (blanks trimmed) names our application.
inline bool IsOurApp(std::string_view value) { return value == kAppName; }

// ---- Lineweights ------------------------------------------------------------------------

// Group 370 of an entity of host width w: -3 (the default) for w <= 0, else the standard DXF
// lineweight (hundredths of a millimetre) nearest to the pen width w stands for (w tenths of a
// millimetre, at most 2.11 mm).
int LineweightOfWidth(int width);
// The host width of a group 370: by layer, by block and the default (negative values) are the
// host default 0; a lineweight is the nearest host width, 1 to 21.
int WidthOfLineweight(int lineweight);

// ---- Linetypes --------------------------------------------------------------------------

// The pseudo linetypes and the solid one; the dashed patterns are the host line styles'
// (QdLinePattern in export/common.h), written by name and read back by pattern.
constexpr const char* kByLayer = "BYLAYER";
constexpr const char* kByBlock = "BYBLOCK";
constexpr const char* kContinuous = "CONTINUOUS";

// ---- Names ------------------------------------------------------------------------------

// The key DXF compares symbol-table names by: ASCII letters folded to upper case, the bytes of
// a GBK character (a lead byte and the byte after it) as they are.
std::string FoldKey(std::string_view name);

}  // namespace qddxf

#endif
