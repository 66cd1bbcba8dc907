// The one opening policy for files that come from outside (drawing files, the header repair,
// pictures, DXF, qdconvert's input): open without blocking, look at what was opened, refuse what
// is not a regular file or is over its size limit, and only then read.
#ifndef RADEVAD_PLATFORM_INPUTFILE_H
#define RADEVAD_PLATFORM_INPUTFILE_H

#include <cstdint>
#include <string>

// ---- Size limits, one per kind of outside file ----
//
// A file over its kind's limit is refused before a byte of it is read. Each limit is far above
// what a real file of its kind holds and low enough that reading one whole file cannot exhaust
// the memory of an ordinary machine.

// Text drawing files (.3xqdg), read by CQdDataManager::LoadFile, repaired by ReadFile's header
// repair and read by qdconvert: 2 GiB. A drawing of ten million entities takes about 1 GiB.
constexpr std::uint64_t kQdMaxDrawingFileBytes = std::uint64_t(2) << 30;
// Pictures (PNG, JPEG, BMP), read whole by CQdImage::LoadImageByFile: 1 GiB, well above the
// largest picture its pixel limit lets through (an uncompressed 32-bit BMP of 64 Mi pixels takes
// 256 MiB).
constexpr std::uint64_t kQdMaxPictureFileBytes = std::uint64_t(1) << 30;

// ---- Opening ----

// Why a file was refused.
enum class QdInputRefusal {
    kNone,         // not refused
    kCannotOpen,   // no file name, or the system refused to open or stat it (missing, no access)
    kNotRegular,   // a folder, pipe, socket or device
    kTooLarge,     // a regular file over the size limit
};

// How the file is opened: for reading only, or for reading and writing (a file that is to be
// changed in place, or one whose writability decides what is done with it; never created).
enum class QdInputAccess { kRead, kReadWrite };

// Opens path. The open itself never blocks (a named pipe with no writer, a device); what was
// opened is then checked with fstat, so a symbolic link is judged by what it names.
// Refused: a path that cannot be opened, anything that is not a regular file (pipes, devices,
// sockets, folders), and a file larger than maxBytes. On success returns a descriptor in
// blocking mode, close-on-exec, positioned at the start, and stores the file's size in *size when
// size is not null (*refusal, when given, becomes kNone). On refusal returns -1; when why is not
// null it stores the reason there: the path, ": ", then why in words (ASCII, e.g.
// "in.3xqdg: it is a pipe, not a regular file"; "no file name" alone for an empty path); when
// refusal is not null it stores the kind of refusal there.
int QdOpenInputFile(const char* path, std::uint64_t maxBytes, std::string* why,
                    std::uint64_t* size = nullptr, QdInputRefusal* refusal = nullptr,
                    QdInputAccess access = QdInputAccess::kRead);

// What a file of this mode (st_mode) is, in the words of a refusal, when it is not a regular
// file: "it is a folder, not a file", "it is a pipe, not a regular file", "it is a socket, not a
// regular file", "it is a device, not a regular file" (the writers refuse the same things).
const char* QdNotRegularReason(unsigned int mode);

#endif
