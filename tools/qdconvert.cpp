// qdconvert: reads a drawing file and writes it as DXF, SVG, PDF, PNG or the text drawing format.
#include <sys/stat.h>

#include <cerrno>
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

const char kUsageLine[] = "Usage: qdconvert [--help] [--version] [--] INPUT OUTPUT\n";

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
    "Exit status:\n"
    "  0  the drawing was converted\n"
    "  1  an unexpected internal error (for example, out of memory)\n"
    "  2  wrong usage: an unknown option, or not exactly two file names\n"
    "  3  INPUT is missing or cannot be read\n"
    "  4  INPUT is not a valid drawing file\n"
    "  5  OUTPUT's extension names no known format\n"
    "  6  OUTPUT cannot be written\n";

// The reason the host kept for its last failure (the reader's or the writer's), when it is about
// path: what follows the quoted path, e.g. "line 3 refused: ..." or "refused: ...". Empty when the
// reason names another file.
std::string Reason(const std::string& path)
{
    const std::string text = QdGetLastError();
    const std::string quoted = "\"" + path + "\"";
    const std::string::size_type at = text.rfind(quoted);
    if (at == std::string::npos)
        return std::string();
    std::string rest = text.substr(at + quoted.size());
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
        rest.pop_back();
    while (!rest.empty() && (rest.front() == ':' || rest.front() == ' '))
        rest.erase(0, 1);
    return rest;
}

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

int Convert(const std::string& input, const std::string& output)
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
    int flags = 0;
    if (!db.LoadFile(input.c_str(), flags, 0, 0)) {
        std::string why = Reason(input);
        return Fail(kBadInput, input + ": not a valid drawing file" + (why.empty() ? std::string() : " (" + why + ")"));
    }

    const unsigned long long reasons = QdLastErrorCount();
    if (!QdExportByExtension(db, output.c_str())) {
        std::string message = QdExportLastError();
        // The host's own reason, when the writer's failure gave one (the text drawing format).
        std::string why = QdLastErrorCount() != reasons ? Reason(output) : std::string();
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
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options && arg == "--") {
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
        return Convert(files[0], files[1]);
    } catch (const std::bad_alloc&) {
        return Fail(kInternal, "out of memory");
    } catch (const std::exception& e) {
        return Fail(kInternal, std::string("unexpected error: ") + e.what());
    } catch (...) {
        return Fail(kInternal, "unexpected error");
    }
}
