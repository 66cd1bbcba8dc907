// The one opening policy for files that come from outside (drawing files, the header repair,
// pictures, DXF, qdconvert's input): open without blocking, look at what was opened, refuse what
// is not a regular file or is over its size limit, and only then read.
#ifndef RADEVAD_PLATFORM_INPUTFILE_H
#define RADEVAD_PLATFORM_INPUTFILE_H

#include <cstdint>
#include <string>

// Opens path for reading. The open itself never blocks (a named pipe with no writer, a device);
// what was opened is then checked with fstat, so a symbolic link is judged by what it names.
// Refused: a path that cannot be opened, anything that is not a regular file (pipes, devices,
// sockets, folders), and a file larger than maxBytes. On success returns a descriptor in
// blocking mode, close-on-exec, positioned at the start, and stores the file's size in *size when
// size is not null. On refusal returns -1 and, when why is not null, stores the reason in *why
// (ASCII, naming the path).
int QdOpenInputFile(const char* path, std::uint64_t maxBytes, std::string* why,
                    std::uint64_t* size = nullptr);

#endif
