// qdconvert: reads a drawing file and writes it as DXF, SVG, PDF, PNG or the text drawing format.
#include <sys/stat.h>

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

#include "export/qdexport.h"
#include "host/qdhost.h"

#ifndef RADEVAD_VERSION
#define RADEVAD_VERSION "0.1.0"
#endif

namespace {

enum ExitCode {
    kOk = 0,
    kInternal = 1,
    kUsage = 2,
    kNoInput = 3,
    kBadInput = 4,
    kUnknownFormat = 5,
    kCannotWrite = 6,
};

const char kUsageLine[] = "Usage: qdconvert [--help] [--version] [PICTURE OPTIONS] [--] INPUT OUTPUT\n";

const char kHelp[] =
    "Reads the drawing file INPUT (the text drawing format, .3xqdg) and writes it to OUTPUT in\n"
    "the format that OUTPUT's extension names (not case-sensitive):\n"
    "  .dxf    DXF 2000, the whole drawing with its layers, blocks, texts (GBK) and pictures\n"
    "  .svg    SVG picture of what the drawing shows\n"
    "  .pdf    PDF page of what the drawing shows\n"
    "  .png    PNG picture of what the drawing shows\n"
    "  .3xqdg  the text drawing format\n"
    "OUTPUT is written to a temporary file beside it and renamed into place: after a failure\n"
    "OUTPUT is as it was (absent when it was absent).\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "  --         end of the options (for file names that begin with '-')\n"
    "\n"
    "Picture options (SVG, PDF and PNG):\n"
    "  --page SIZE        draw on a sheet: A4, A3, A2, A1 or A0, landscape when the drawing\n"
    "                     is wider than tall; A3-portrait or A3-landscape to choose\n"
    "  --scale N          the scale 1:N (one drawing unit a millimetre); on a sheet without\n"
    "                     it, the first of 1, 2, 5, 10, 20, ... at which the drawing fits\n"
    "  --width PIXELS     width of a PNG, 1 to 16384\n"
    "  --side SIDE        front, back or both: the panel side shown (layer 图层 or 背面),\n"
    "                     the other side's layer off; both shows both\n"
    "\n"
    "Exit status:\n"
    "  0  the drawing was converted\n"
    "  1  an unexpected internal error (for example, out of memory)\n"
    "  2  wrong usage: an unknown option, or not exactly two file names\n"
    "  3  INPUT is missing or cannot be read\n"
    "  4  INPUT is not a valid drawing file\n"
    "  5  OUTPUT's extension names no known format\n"
    "  6  OUTPUT cannot be written\n";

// Collects the host's trace lines (the reasons the reader and the writer give) while a file
// is read or written.
struct TraceCapture {
    std::vector<std::string> lines;
    int savedDebug = 0;

    TraceCapture()
    {
        savedDebug = g_DebugMode;
        g_DebugMode = 1;
        QdSetTraceSink(&TraceCapture::Sink, this);
    }
    ~TraceCapture()
    {
        QdSetTraceSink(nullptr, nullptr);
        g_DebugMode = savedDebug;
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    static void Sink(void* self, const char* text) { static_cast<TraceCapture*>(self)->lines.push_back(text ? text : ""); }

    // The reason of the last line that names path: what follows the quoted path, e.g.
    // "line 3 refused: ..." or "refused: ...". Empty when there is none.
    std::string Reason(const std::string& path) const
    {
        std::string quoted = "\"" + path + "\"";
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            std::string::size_type at = it->find(quoted);
            if (at == std::string::npos)
                continue;
            std::string rest = it->substr(at + quoted.size());
            while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
                rest.pop_back();
            while (!rest.empty() && (rest.front() == ':' || rest.front() == ' '))
                rest.erase(0, 1);
            return rest;
        }
        return std::string();
    }
};

int Fail(int code, const std::string& message)
{
    std::fprintf(stderr, "qdconvert: %s\n", message.c_str());
    return code;
}

int Usage(const std::string& message)
{
    std::fprintf(stderr, "qdconvert: %s\n%sTry 'qdconvert --help' for more information.\n", message.c_str(), kUsageLine);
    return kUsage;
}

// What the picture options ask for.
struct PictureOptions {
    QdExportOptions opt;
    std::string side;  // "", "front", "back" or "both"
};

// Parses "A3", "A3-portrait", "A3-landscape" (case-insensitive); false when it is none.
bool ParsePage(std::string text, QdExportOptions& opt)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    opt.eOrientation = QdPaperOrientation::Auto;
    for (const auto& o : {std::make_pair("-portrait", QdPaperOrientation::Portrait),
                          std::make_pair("-landscape", QdPaperOrientation::Landscape)}) {
        const std::string suffix = o.first;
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
            opt.ePaper = p.second;
            return true;
        }
    return false;
}

// A whole number or a decimal of the form strtod reads, nothing after it.
bool ParseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

// Shows one side of a panel drawing: the front layer, the back layer or both, the other off.
void ShowSide(CQdDataManager& db, const std::string& side)
{
    if (side.empty())
        return;
    QdLayer* front = db.GetLayer("\xCD\xBC\xB2\xE3" /* 图层 */);
    QdLayer* back = db.GetLayer("\xB1\xB3\xC3\xE6" /* 背面 */);
    if (front)
        front->Off(side == "back" ? 1 : 0);
    if (back)
        back->Off(side == "front" ? 1 : 0);
}

int Convert(const std::string& input, const std::string& output, const PictureOptions& pictureOpt)
{
    if (!QdExportKnownFormat(output.c_str()))
        return Fail(kUnknownFormat, output + ": unknown output format (use .dxf, .svg, .pdf, .png or .3xqdg)");

    // A missing or unreadable input is told apart from a malformed one before the reader runs.
    struct stat st;
    if (::stat(input.c_str(), &st) != 0)
        return Fail(kNoInput, input + ": cannot read: " + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return Fail(kNoInput, input + ": cannot read: it is a folder");
    std::FILE* f = std::fopen(input.c_str(), "rb");
    if (!f)
        return Fail(kNoInput, input + ": cannot read: " + std::strerror(errno));
    std::fclose(f);

    CQdDataManager db;
    {
        TraceCapture trace;
        int flags = 0;
        if (!db.LoadFile(input.c_str(), flags, 0, 0)) {
            std::string why = trace.Reason(input);
            return Fail(kBadInput, input + ": not a valid drawing file" + (why.empty() ? std::string() : " (" + why + ")"));
        }
    }

    ShowSide(db, pictureOpt.side);
    TraceCapture trace;
    if (!QdExportByExtension(db, output.c_str(), pictureOpt.opt)) {
        std::string message = QdExportLastError();
        std::string why = trace.Reason(output);
        if (message.empty())
            message = output + ": cannot write";
        if (!why.empty())
            message += " (" + why + ")";
        return Fail(kCannotWrite, message);
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    PictureOptions pictureOpt;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const bool valued = options && (arg == "--page" || arg == "--scale" || arg == "--width" || arg == "--side");
        if (valued) {
            if (i + 1 >= argc)
                return Usage("option '" + arg + "' needs a value");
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
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--help") {
            std::fputs(kUsageLine, stdout);
            std::fputs(kHelp, stdout);
            return std::fflush(stdout) == 0 ? kOk : kInternal;
        } else if (options && arg == "--version") {
            std::printf("qdconvert (RADEVAD) %s\n", RADEVAD_VERSION);
            return std::fflush(stdout) == 0 ? kOk : kInternal;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option '" + arg + "'");
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2)
        return Usage(files.size() < 2 ? "an input and an output file are needed" : "too many file names");
    if (files[0].empty() || files[1].empty())
        return Usage("a file name is empty");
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
