// qdconvert: reads a drawing file and writes it as DXF, SVG, PDF, PNG or the text drawing format.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <strings.h>
#include <unistd.h>

#include "dxf/read.h"
#include "export/qdexport.h"
#include "host/qdhost.h"
#include "host/qdkind.h"
#include "platform/inputfile.h"

#ifndef RADEVAD_VERSION
// The fallback for a build that defines no version itself; a definition given on the compiler's
// command line wins because of the #ifndef.
#define RADEVAD_VERSION "0.1.0"
#endif

namespace {

// The process's exit status. The same numbers are spelled out under "Exit status" in kHelp, and
// scripts may test them, so a change here has to be made there too. kOk must stay 0: Info and
// Convert treat a non-zero result of CheckInput as the code to leave with.
enum ExitCode {
    kOk = 0,
    kInternal = 1,
    kUsage = 2,
    kNoInput = 3,
    kBadInput = 4,
    kUnknownFormat = 5,
    kCannotWrite = 6,
};

// Shared by Usage, which prints it to stderr after an error, and --help, which prints it to stdout
// ahead of kHelp.
const char kUsageLine[] = "Usage: qdconvert [--help] [--version] [PICTURE OPTIONS] [DXF OPTIONS] [--] INPUT OUTPUT\n"
                          "       qdconvert --info FILE\n";

// Adjacent literals joined into one string and written with fputs, so a percent sign in it needs
// no doubling. The limits and names in it are typed by hand: the largest width, for instance, is
// checked in main against kPngMaxSide, so the text must be kept in step with the code.
const char kHelp[] =
    "Reads the drawing file INPUT (the text drawing format, .3xqdg) and writes it to OUTPUT in\n"
    "the format that OUTPUT's extension names (not case-sensitive):\n"
    "  .dxf    DXF (R2007, UTF-8, unless --dxf-version says another), the whole drawing with\n"
    "          its layers, blocks, texts and pictures (each written beside it as a PNG file)\n"
    "  .svg    SVG picture of what the drawing shows\n"
    "  .pdf    PDF page of what the drawing shows\n"
    "  .png    PNG picture of what the drawing shows\n"
    "  .3xqdg  the text drawing format\n"
    "INPUT may also be a DXF file (.dxf, ASCII, R12 to R2018), which is imported first.\n"
    "OUTPUT is written to a temporary file beside it and renamed into place: after a failure\n"
    "OUTPUT is as it was (absent when it was absent). OUTPUT that exists must be a regular file\n"
    "or a symbolic link to one (that file is written, the link stays); a folder, a pipe, a\n"
    "device or a link to one of them is refused.\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "  --info     read FILE (.3xqdg or .dxf) and print what it holds, one 'key value' line each:\n"
    "             entities, layers, blocks, extents (mm), 'kind NAME N' per entity kind, and for\n"
    "             a DXF file its version, encoding (and 'encoding-from header' or 'bytes': a\n"
    "             file that names no code page is read by what its bytes are), units, the\n"
    "             characters replaced and kept as escapes, and 'dxf KIND read N approximated N\n"
    "             skipped N' per DXF kind\n"
    "  --         end of the options (for file names that begin with '-')\n"
    "\n"
    "Picture options (SVG, PDF and PNG):\n"
    "  --page SIZE        draw on a sheet: A4, A3, A2, A1 or A0, landscape when the drawing\n"
    "                     is wider than tall; A3-portrait or A3-landscape to choose\n"
    "  --scale N          the scale 1:N (one drawing unit a millimetre); on a sheet without\n"
    "                     it, the first of 1, 2, 5, 10, 20, ... at which the drawing fits on\n"
    "                     the sheet (a drawing the size of its sheet: 1:1). A drawing that does\n"
    "                     not fit the sheet at 1:N is refused with the size it needs, unless:\n"
    "  --fit              it is drawn at the first scale from 1:N on (1:N, then the next of\n"
    "                     1, 2, 5, 10, ...) at which it fits\n"
    "  --clip             it is drawn at 1:N all the same, cut off at the sheet's edges\n"
    "  --width PIXELS     width of a PNG, 1 to 16384\n"
    "  --side SIDE        front, back or both: the panel side shown (layer 图层 or 背面),\n"
    "                     the other side's layer off; both shows both (DXF too)\n"
    "\n"
    "DXF options:\n"
    "  --dxf-version V    R2000 (texts in GBK, for CAD programs before 2007), R2007 (the\n"
    "                     default), R2010, R2013 or R2018 (UTF-8)\n"
    "  --hidden H         keep (the default): the whole drawing, what is hidden marked so;\n"
    "                     omit: only what the drawing shows, as in a picture: no hidden entity,\n"
    "                     no layer that is off (with --side, the other side) and nothing on it\n"
    "\n"
    "Exit status:\n"
    "  0  the drawing was converted\n"
    "  1  an unexpected internal error (for example, out of memory)\n"
    "  2  wrong usage: an unknown option, or not exactly two file names\n"
    "  3  INPUT is missing or cannot be read\n"
    "  4  INPUT is not a valid drawing file\n"
    "  5  OUTPUT's extension names no known format, or INPUT's no kind qdconvert reads\n"
    "  6  OUTPUT cannot be written (also: the drawing does not fit the sheet asked for)\n";

// The reason the host kept for its last failure (the reader's or the writer's), when it is about
// path: what follows the quoted path, e.g. "line 3 refused: ..." or "refused: ...". Empty when the
// reason names another file.
std::string Reason(const std::string& path)
{
    // Taken into a string of its own, since the cutting below needs text it can search and
    // shorten.
    const std::string text = QdGetLastError();
    // The quotes are part of what is searched for, so a reason about "ba.dxf" is not mistaken for
    // one about "a.dxf".
    const std::string quoted = "\"" + path + "\"";
    // The last occurrence counts: what follows it is the reason proper, even when the path was
    // quoted earlier in the text as well.
    const std::string::size_type at = text.rfind(quoted);
    if (at == std::string::npos)
        return std::string();
    std::string rest = text.substr(at + quoted.size());
    // Line ends are cut because callers put the result in parentheses inside a one-line message.
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
        rest.pop_back();
    while (!rest.empty() && (rest.front() == ':' || rest.front() == ' '))
        rest.erase(0, 1);
    return rest;
}

// Hands code back so that a caller can report and leave in one statement, as in return
// Fail(kBadInput, ...).
int Fail(int code, const std::string& message)
{
    std::fprintf(stderr, "qdconvert: %s\n", message.c_str());
    return code;
}

// Reads the text drawing file at input into db; false with the reader's reason (may be empty).
bool LoadDrawing(CQdDataManager& db, const std::string& input, std::string& why)
{
    // LoadFile needs a variable here; its value after the call is not looked at, and success is
    // judged by the return value alone.
    int flags = 0;
    if (db.LoadFile(input.c_str(), flags, 0, 0))
        return true;
    why = Reason(input);
    return false;
}

// Imports the DXF file at input into db; false with the importer's reason. report, when given,
// receives what the importer counted.
bool LoadDxf(CQdDataManager& db, const std::string& input, std::string& why, QdDxfReport* report)
{
    // Stands in when the caller wants no report, so the importer has one to fill in either case
    // and the refusal can be read from it below.
    QdDxfReport local;
    QdDxfReport& rep = report ? *report : local;
    if (QdImportDxf(db, input.c_str(), &rep))
        return true;
    why = rep.refusedLine ? "line " + std::to_string(rep.refusedLine) + " refused: " + rep.reason : rep.reason;
    return false;
}

// Gives LoadDxf the three-parameter signature that InputKind::load asks for, at the price of the
// report. Info recognises a DXF input by this function's address.
bool LoadDxfFile(CQdDataManager& db, const std::string& input, std::string& why)
{
    return LoadDxf(db, input, why, nullptr);
}

// The kinds of input qdconvert reads, told by the input's extension (not case-sensitive): each
// with its size limit (the opening policy refuses a larger file before it is read) and its
// reader. A new kind of input is one more line here (and its name in kHelp).
struct InputKind {
    // With its leading dot; InputKindOf compares it with the end of the file name.
    const char* extension;
    // In bytes; CheckInput passes it to QdOpenInputFile as the limit.
    std::uint64_t maxBytes;
    // Returns false on failure with the reason in why, which may be empty; callers then leave out
    // the parentheses.
    bool (*load)(CQdDataManager& db, const std::string& input, std::string& why);
};
// InputKindOf takes the first row that matches. No extension here is the ending of another, so the
// order affects just the list that InputKindList puts into messages.
const InputKind kInputKinds[] = {
    {".3xqdg", kQdMaxDrawingFileBytes, &LoadDrawing},
    {".dxf", kQdMaxDrawingFileBytes, &LoadDxfFile},
};

// The kind of input that path's extension names, or null.
const InputKind* InputKindOf(const std::string& path)
{
    // The folders are cut off first, so a dot in one of them does not count: "old.dxf/plan" is
    // judged as "plan" and has no kind.
    const std::string::size_type slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const InputKind& kind : kInputKinds) {
        const std::size_t n = std::strlen(kind.extension);
        // The name must be longer than the extension, so a file called just ".dxf" has no kind.
        // For "Plan.DXF", n is 4 and the last four characters ".DXF" match ".dxf". The pointer
        // returned leads into the static table and stays valid for the whole run.
        if (name.size() > n && ::strcasecmp(name.c_str() + name.size() - n, kind.extension) == 0)
            return &kind;
    }
    return nullptr;
}

// The extensions of kInputKinds, for messages: ".3xqdg" (", " between several).
std::string InputKindList()
{
    // With the present table the result is ".3xqdg, .dxf"; the separator is added before each
    // entry but the first.
    std::string list;
    for (const InputKind& kind : kInputKinds)
        list += (list.empty() ? "" : ", ") + std::string(kind.extension);
    return list;
}

// For errors in the command line itself: message, usage lines and a pointer to --help go to
// stderr, and the result is kUsage for main to return.
int Usage(const std::string& message)
{
    // kUsageLine ends with a line break of its own, so "Try" starts a new line without one in the
    // format.
    std::fprintf(stderr, "qdconvert: %s\n%sTry 'qdconvert --help' for more information.\n", message.c_str(), kUsageLine);
    return kUsage;
}

// What the picture and DXF options ask for.
struct PictureOptions {
    // Starts with the defaults of QdExportOptions; main overwrites a field when its option is
    // given.
    QdExportOptions opt;
    // Empty when --side was not given, and then ShowSide leaves the layers as the file has them.
    // That differs from "both", which switches both layers on.
    std::string side;  // "", "front", "back" or "both"
};

// Parses "A3", "A3-portrait", "A3-landscape" (case-insensitive); false when it is none.
bool ParsePage(std::string text, QdExportOptions& opt)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Reset on each call so that a repeated --page starts afresh: after "A3-portrait", a later
    // "A4" gives A4 with the orientation chosen automatically.
    opt.eOrientation = QdPaperOrientation::Auto;
    // Cuts an orientation ending off the text before the size is compared. "a3-landscape" has 12
    // characters and the suffix 10, so "a3" is left and the orientation becomes Landscape.
    for (const auto& o : {std::make_pair("-portrait", QdPaperOrientation::Portrait),
                          std::make_pair("-landscape", QdPaperOrientation::Landscape)}) {
        const std::string suffix = o.first;
        // The length test comes first because the subtraction is unsigned and would wrap around
        // for a text shorter than the suffix.
        if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
            text.erase(text.size() - suffix.size());
            opt.eOrientation = o.second;
        }
    }
    const std::pair<const char*, QdPaperSize> sizes[] = {{"a4", QdPaperSize::A4}, {"a3", QdPaperSize::A3},
                                                         {"a2", QdPaperSize::A2}, {"a1", QdPaperSize::A1},
                                                         {"a0", QdPaperSize::A0}};
    for (const auto& p : sizes)
        if (text == p.first) {
            // The paper is set on an exact match alone. The orientation may already have changed
            // when false is returned, which does no harm here, as main then stops with a usage
            // error.
            opt.ePaper = p.second;
            return true;
        }
    return false;
}

// A whole number or a decimal of the form strtod reads, nothing after it.
bool ParseNumber(const std::string& text, double& value)
{
    // Needed because strtod on an empty text stops at its terminating zero, and the test for a
    // complete read below would accept it as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would be taken for a failure.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // "12mm" fails because end stops at the "m", "1e999" because errno is ERANGE, and "inf" and
    // "nan" because they are not finite although strtod reads them.
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

// Shows one side of a panel drawing: the front layer, the back layer or both, the other off.
void ShowSide(CQdDataManager& db, const std::string& side)
{
    if (side.empty())
        return;
    // The names are written as byte escapes so that the lookup does not depend on the encoding of
    // this source file. A drawing may lack either layer; the null tests below then skip it.
    QdLayer* front = db.GetLayer("\xCD\xBC\xB2\xE3" /* 图层 */);
    QdLayer* back = db.GetLayer("\xB1\xB3\xC3\xE6" /* 背面 */);
    // Off(1) hides a layer and Off(0) shows it. For "front" the front layer gets 0 and the back
    // layer 1; for "both" each gets 0, so a layer stored as off is switched on.
    if (front)
        front->Off(side == "back" ? 1 : 0);
    if (back)
        back->Off(side == "front" ? 1 : 0);
}

// A missing or unreadable input is told apart from a malformed one before the reader runs,
// under the opening policy for outside files: a pipe, a device or a folder is refused at once,
// and so is a file over the kind's size limit. kOk when input can be read.
int CheckInput(const std::string& input, const InputKind& kind)
{
    std::string refused;
    // The descriptor serves as a test and is closed again; the loader is given the path and not
    // this descriptor.
    const int fd = QdOpenInputFile(input.c_str(), kind.maxBytes, &refused);
    if (fd < 0) {
        // The reason names the path first ("path: why"); the message names it once.
        const std::string prefix = input + ": ";
        if (refused.compare(0, prefix.size(), prefix) == 0)
            refused.erase(0, prefix.size());
        return Fail(kNoInput, input + ": cannot read: " + refused);
    }
    ::close(fd);
    return kOk;
}

// qdconvert --info FILE: one "key value" line each of what the file holds.
int Info(const std::string& input)
{
    const InputKind* kind = InputKindOf(input);
    if (!kind)
        return Fail(kUnknownFormat, input + ": not a kind of file qdconvert reads (it reads " + InputKindList() + ")");
    // kOk is 0, so the branch is taken for a failure, which CheckInput has already reported.
    if (const int code = CheckInput(input, *kind))
        return code;
    // Told by the loader and not by the extension's text. A kind with another loader is printed as
    // "3xqdg" below.
    const bool dxf = kind->load == &LoadDxfFile;
    CQdDataManager db;
    QdDxfReport rep;
    std::string why;
    // A DXF file goes through LoadDxf directly, since the table's LoadDxfFile would discard the
    // counts that are printed from rep further down.
    if (!(dxf ? LoadDxf(db, input, why, &rep) : kind->load(db, input, why)))
        return Fail(kBadInput, input + ": not a valid drawing file" + (why.empty() ? std::string() : " (" + why + ")"));
    std::printf("format %s\n", dxf ? "dxf" : "3xqdg");
    std::printf("entities %zu\n", db.GetEntityCount());
    std::printf("layers %d\n", db.GetLayerCount());
    std::printf("blocks %d\n", db.GetBlockDefCount());
    // Indexed by the entity's kind, so GetKind must lie between 0 and kQdKindCount - 1.
    long counts[kQdKindCount] = {};
    bool any = false;
    QdRect ext;
    db.ForEachEntity([&](QdObject* obj) {
        ++counts[static_cast<int>(obj->GetKind())];
        QdRect r = obj->GetRect();
        // The first rectangle is taken over whole instead of being merged with ext's initial
        // value, which would otherwise take part in the extents of a drawing that lies elsewhere.
        if (!any)
            ext = r;
        else
            ext.Include(r);
        any = true;
    });
    // 17 significant digits are enough for a double to be read back as the same value.
    if (any)
        std::printf("extents %.17g %.17g %.17g %.17g\n", ext.x1, ext.y1, ext.x2, ext.y2);
    else
        std::printf("extents none\n");
    for (int k = 0; k < kQdKindCount; ++k)
        if (counts[k])
            std::printf("kind %s %ld\n", QdKindName(static_cast<QdKind>(k)), counts[k]);
    if (dxf) {
        std::printf("version %s\n", rep.version.empty() ? "none" : rep.version.c_str());
        std::printf("encoding %s\n", rep.encoding.c_str());
        std::printf("encoding-from %s\n", rep.encodingDetected ? "bytes" : "header");
        std::printf("units %d\n", rep.insUnits);
        std::printf("mm-per-unit %.17g\n", rep.unitScale);
        std::printf("replaced %ld\n", rep.replacedChars);
        std::printf("escaped %ld\n", rep.escapedChars);
        for (const auto& kv : rep.kinds)
            std::printf("dxf %s read %ld approximated %ld skipped %ld\n", kv.first.c_str(), kv.second.read,
                        kv.second.approximated, kv.second.skipped);
    }
    // Output is buffered, so a write error such as a full disk may not show before the flush; it
    // then becomes a failing exit status.
    return std::fflush(stdout) == 0 ? kOk : kInternal;
}

int Convert(const std::string& input, const std::string& output, const PictureOptions& pictureOpt)
{
    // The tests that need just the two names come first, so an unknown output extension gives
    // status 5 even when the input is missing.
    if (!QdExportKnownFormat(output.c_str()))
        return Fail(kUnknownFormat, output + ": unknown output format (use .dxf, .svg, .pdf, .png or .3xqdg)");

    const InputKind* kind = InputKindOf(input);
    if (!kind)
        return Fail(kUnknownFormat, input + ": not a kind of file qdconvert reads (it reads " + InputKindList() + ")");
    // What the writers would refuse is refused before the input is read.
    const std::string refusal = QdReplaceRefusal(output.c_str());
    // An empty refusal means that the output may be written.
    if (!refusal.empty())
        return Fail(kCannotWrite, output + ": cannot write: " + refusal);
    if (const int code = CheckInput(input, *kind))
        return code;

    CQdDataManager db;
    {
        std::string why;
        if (!kind->load(db, input, why))
            return Fail(kBadInput, input + ": not a valid drawing file" + (why.empty() ? std::string() : " (" + why + ")"));
    }

    // Changes the layers in memory, not in the input file, and has to come before the export,
    // which works from the same db.
    ShowSide(db, pictureOpt.side);
    // The host's last error may be left over from something earlier. Comparing the count before
    // and after the export shows whether a new one was recorded.
    const unsigned long long reasons = QdLastErrorCount();
    if (!QdExportByExtension(db, output.c_str(), pictureOpt.opt)) {
        std::string message = QdExportLastError();
        // The host's own reason, when the writer's failure gave one (the text drawing format).
        std::string why = QdLastErrorCount() != reasons ? Reason(output) : std::string();
        if (message.empty())
            message = output + ": cannot write";
        // The reason is added when the message does not contain it already, so that it is not
        // printed twice.
        if (!why.empty() && message.find(why) == std::string::npos)
            message += " (" + why + ")";
        return Fail(kCannotWrite, message);
    }
    return kOk;
}

}  // namespace

// Reads the arguments from left to right, then runs either Info or Convert. Options and file names
// may be mixed, and a repeated valued option takes its last value. --help and --version act as
// soon as they are reached, so a wrong option before them is reported instead.
int main(int argc, char** argv)
{
    std::vector<std::string> files;
    PictureOptions pictureOpt;
    // Turned off by "--"; from then on each argument is a file name, whatever it begins with.
    bool options = true;
    bool info = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // These options take the next argument as their value even when it looks like an option:
        // "--page --fit" is refused as the unknown page '--fit'.
        const bool valued = options && (arg == "--page" || arg == "--scale" || arg == "--width" || arg == "--side" ||
                                        arg == "--dxf-version" || arg == "--hidden");
        if (valued) {
            if (i + 1 >= argc)
                return Usage("option '" + arg + "' needs a value");
            // The increment steps over the value, so the loop does not see it again as a file
            // name.
            const std::string value = argv[++i];
            double number = 0;
            if (arg == "--page" && !ParsePage(value, pictureOpt.opt))
                return Usage("unknown page '" + value + "' (use A4, A3, A2, A1 or A0, optionally -portrait or -landscape)");
            if (arg == "--scale") {
                if (!ParseNumber(value, number) || !(number > 0))
                    return Usage("the scale must be a number above 0, not '" + value + "'");
                pictureOpt.opt.dScale = number;
            }
            if (arg == "--width") {
                // "1e3" passes as 1000 and "100.5" fails the floor test. The range is checked
                // before the cast below, because converting a double that does not fit an int is
                // undefined.
                if (!ParseNumber(value, number) || number != std::floor(number) || number < 1 || number > kPngMaxSide)
                    return Usage("the width must be a whole number of pixels from 1 to " + std::to_string(kPngMaxSide) +
                                 ", not '" + value + "'");
                pictureOpt.opt.nPngWidth = static_cast<int>(number);
            }
            if (arg == "--side") {
                if (value != "front" && value != "back" && value != "both")
                    return Usage("the side must be front, back or both, not '" + value + "'");
                pictureOpt.side = value;
            }
            if (arg == "--dxf-version" && !QdDxfVersionFromName(value.c_str(), pictureOpt.opt.eDxfVersion))
                return Usage("the DXF version must be R2000, R2007, R2010, R2013 or R2018, not '" + value + "'");
            if (arg == "--hidden") {
                if (value != "keep" && value != "omit")
                    return Usage("hidden entities are to be kept or omitted ('keep' or 'omit'), not '" + value + "'");
                pictureOpt.opt.bDxfOmitHidden = value == "omit";
            }
        } else if (options && (arg == "--fit" || arg == "--clip")) {
            const QdSheetOverflow rule = arg == "--fit" ? QdSheetOverflow::Fit : QdSheetOverflow::Clip;
            // Refuse stands for neither option given so far. Repeating the same option is
            // accepted; the other one after it is an error.
            if (pictureOpt.opt.eOverflow != QdSheetOverflow::Refuse && pictureOpt.opt.eOverflow != rule)
                return Usage("--fit and --clip exclude each other");
            pictureOpt.opt.eOverflow = rule;
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--help") {
            std::fputs(kUsageLine, stdout);
            std::fputs(kHelp, stdout);
            return std::fflush(stdout) == 0 ? kOk : kInternal;
        } else if (options && arg == "--version") {
            std::printf("qdconvert (RADEVAD) %s\n", RADEVAD_VERSION);
            return std::fflush(stdout) == 0 ? kOk : kInternal;
        } else if (options && arg == "--info") {
            info = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // The length test lets a lone "-" through to the file names, where it is an ordinary
            // name.
            return Usage("unknown option '" + arg + "'");
        } else {
            files.push_back(arg);
        }
    }
    if (info) {
        // Checked ahead of the rule for two names, since --info has no output. Picture and DXF
        // options given with it are parsed but not passed to Info.
        if (files.size() != 1 || files[0].empty())
            return Usage("--info takes one file name");
        try {
            return Info(files[0]);
        } catch (const std::bad_alloc&) {
            return Fail(kInternal, "out of memory");
        }
    }
    if (files.size() != 2)
        return Usage(files.size() < 2 ? "an input and an output file are needed" : "too many file names");
    if (files[0].empty() || files[1].empty())
        return Usage("a file name is empty");
    // Turns exceptions into a message and status 1 instead of ending the process abnormally.
    // bad_alloc derives from std::exception, so its handler must stay first to be reached.
    try {
        return Convert(files[0], files[1], pictureOpt);
    } catch (const std::bad_alloc&) {
        return Fail(kInternal, "out of memory");
    } catch (const std::exception& e) {
        return Fail(kInternal, std::string("unexpected error: ") + e.what());
    } catch (...) {
        return Fail(kInternal, "unexpected error");
    }
}
