// libqdexport's own part: the choice of writer by file extension.
#include <cctype>
#include <cstring>
#include <exception>
#include <string>

#include "export/common.h"
#include "host/qderror.h"

namespace {

// Cuts at the last slash before looking for the dot, so a dot in a folder name doesn't count:
// "out.d/plate.PNG" gives "png", "out.d/plate" gives an empty string. The dot itself is not part
// of the result.
std::string LowerExtension(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    // A name that only begins with a dot, such as ".dxf", counts as having no extension.
    if (!dot || dot == name)
        return std::string();
    std::string ext(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

int QdExportKnownFormat(const char* path)
{
    if (!path)
        return 0;
    std::string ext = LowerExtension(path);
    return ext == "dxf" || ext == "svg" || ext == "pdf" || ext == "png" || ext == "3xqdg";
}

int QdExportByExtension(const CQdDataManager& db, const char* path, const QdExportOptions& opt)
{
    // Drops the message of an earlier call on this thread, so that it can't be taken for this
    // one's.
    QdExportClearError();
    if (!path || !*path) {
        QdExportSetError("no output file name");
        return 0;
    }
    std::string ext = LowerExtension(path);
    if (ext == "dxf")
        return QdExportDxf(db, path, opt);
    if (ext == "svg")
        return QdExportSvg(db, path, opt);
    if (ext == "pdf")
        return QdExportPdf(db, path, opt);
    if (ext == "png")
        return QdExportPng(db, path, opt);
    if (ext == "3xqdg") {
        // The host's own writer replaces files the same way (QdReplaceFile); its reason follows
        // "not written: " in the host's last error.
        std::string why = "cannot write the file";
        // An exception from the host's writer ends here as a return of 0 with a message, like any
        // other failure.
        try {
            if (db.WriteFile(path, 0, 0, 0))
                return 1;
            const std::string host = QdGetLastError();
            const std::string mark = "\"" + std::string(path) + "\" not written: ";
            // The host's text is used only when it names this very path; otherwise the general
            // reason set above stays.
            const std::string::size_type at = host.find(mark);
            if (at != std::string::npos)
                why = host.substr(at + mark.size());
        } catch (const std::exception& e) {
            why += std::string(" (") + e.what() + ")";
        } catch (...) {
        }
        QdExportSetError(std::string("drawing file: ") + path + ": " + why);
        return 0;
    }
    QdExportSetError(std::string(path) + ": unknown output format" +
                     (ext.empty() ? std::string(" (no extension)") : " \"." + ext + "\"") +
                     "; known: .dxf, .svg, .pdf, .png, .3xqdg");
    return 0;
}
