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
#include "host/dxfin.h"
#include "host/qdhost.h"
#include "host/qdkind.h"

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

const char kUsageLine[] = "Usage: qdconvert [--help] [--version] [--] INPUT OUTPUT\n"
                          "       qdconvert --info FILE\n";

const char kHelp[] =
    "Reads the drawing file INPUT (the text drawing format, .3xqdg) and writes it to OUTPUT in\n"
    "the format that OUTPUT's extension names (not case-sensitive):\n"
    "  .dxf    DXF 2000, the whole drawing with its layers, blocks, texts (GBK) and pictures\n"
    "  .svg    SVG picture of what the drawing shows\n"
    "  .pdf    PDF page of what the drawing shows\n"
    "  .png    PNG picture of what the drawing shows\n"
    "  .3xqdg  the text drawing format\n"
    "INPUT may also be a DXF file (.dxf, ASCII, R12 to R2018), which is imported first.\n"
    "OUTPUT is written to a temporary file beside it and renamed into place: after a failure\n"
    "OUTPUT is as it was (absent when it was absent).\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "  --info     read FILE (.3xqdg or .dxf) and print what it holds, one 'key value' line each:\n"
    "             entities, layers, blocks, extents (mm), 'kind NAME N' per entity kind, and for\n"
    "             a DXF file its version, encoding, units and 'dxf KIND read N approximated N\n"
    "             skipped N' per DXF kind\n"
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

// True when path ends in ".dxf" (any case).
bool IsDxfPath(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".dxf";
}

// Reads input into db: a DXF file through the importer, anything else as a drawing file. On
// failure why gets the reader's reason.
bool ReadInput(CQdDataManager& db, const std::string& input, std::string& why, QdDxfReport* report)
{
    if (IsDxfPath(input)) {
        QdDxfReport local;
        QdDxfReport& rep = report ? *report : local;
        if (QdImportDxf(db, input.c_str(), &rep))
            return true;
        why = rep.refusedLine ? "line " + std::to_string(rep.refusedLine) + " refused: " + rep.reason : rep.reason;
        return false;
    }
    TraceCapture trace;
    int flags = 0;
    if (db.LoadFile(input.c_str(), flags, 0, 0))
        return true;
    why = trace.Reason(input);
    return false;
}

// qdconvert --info FILE.
int Info(const std::string& input)
{
    struct stat st;
    if (::stat(input.c_str(), &st) != 0)
        return Fail(kNoInput, input + ": cannot read: " + std::strerror(errno));
    CQdDataManager db;
    QdDxfReport rep;
    std::string why;
    if (!ReadInput(db, input, why, &rep))
        return Fail(kBadInput, input + ": not a valid drawing file" + (why.empty() ? std::string() : " (" + why + ")"));
    std::printf("format %s\n", IsDxfPath(input) ? "dxf" : "3xqdg");
    std::printf("entities %zu\n", db.GetEntityCount());
    std::printf("layers %d\n", db.GetLayerCount());
    std::printf("blocks %d\n", db.GetBlockDefCount());
    long counts[kQdKindCount] = {};
    bool any = false;
    QdRect ext;
    db.ForEachEntity([&](QdObject* obj) {
        ++counts[static_cast<int>(obj->GetKind())];
        QdRect r = obj->GetRect();
        if (!any)
            ext = r;
        else
            ext.Include(r);
        any = true;
    });
    if (any)
        std::printf("extents %.17g %.17g %.17g %.17g\n", ext.x1, ext.y1, ext.x2, ext.y2);
    else
        std::printf("extents none\n");
    for (int k = 0; k < kQdKindCount; ++k)
        if (counts[k])
            std::printf("kind %s %ld\n", QdKindName(static_cast<QdKind>(k)), counts[k]);
    if (IsDxfPath(input)) {
        std::printf("version %s\n", rep.version.empty() ? "none" : rep.version.c_str());
        std::printf("encoding %s\n", rep.encoding.c_str());
        std::printf("units %d\n", rep.insUnits);
        std::printf("mm-per-unit %.17g\n", rep.unitScale);
        std::printf("replaced %ld\n", rep.replacedChars);
        for (const auto& kv : rep.kinds)
            std::printf("dxf %s read %ld approximated %ld skipped %ld\n", kv.first.c_str(), kv.second.read,
                        kv.second.approximated, kv.second.skipped);
    }
    return std::fflush(stdout) == 0 ? kOk : kInternal;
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
    {
        std::string why;
        if (!ReadInput(db, input, why, nullptr))
            return Fail(kBadInput, input + ": not a valid drawing file" + (why.empty() ? std::string() : " (" + why + ")"));
    }

    TraceCapture trace;
    if (!QdExportByExtension(db, output.c_str())) {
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
    bool options = true;
    bool info = false;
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
        } else if (options && arg == "--info") {
            info = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option '" + arg + "'");
        } else {
            files.push_back(arg);
        }
    }
    if (info) {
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
