// DXF import: an ASCII DXF file (R12 to R2018) read into a host database, all or nothing.
// docs/dxf-import.md has the mapping of every DXF kind.
#ifndef RADEVAD_DXF_READ_H
#define RADEVAD_DXF_READ_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "../host/qdgeom.h"

class CQdDataManager;

// What one DXF kind gave.
struct QdDxfKindCount {
    long read = 0;          // entities of the kind taken into the drawing (model space and blocks)
    long approximated = 0;  // of those, the ones the host holds only approximately
    long skipped = 0;       // entities the host cannot hold, or paper-space entities, left out
};

// What an import read, for the caller and for qdconvert --info.
struct QdDxfReport {
    std::map<std::string, QdDxfKindCount> kinds;  // by DXF kind ("LINE", "LWPOLYLINE", ...)
    std::map<std::string, long> modelKinds;       // model-space entities by DXF kind, as ezdxf
                                                  // counts them (an INSERT's ATTRIBs are its own)
    std::string version;         // $ACADVER, "" when the header has none
    std::string encoding;        // the text encoding read: "ANSI_936", "UTF-8", "ANSI_1252", ...
    bool encodingDetected = false;  // no $DWGCODEPAGE before R2007: encoding chosen by the bytes
    long replacedChars = 0;      // bytes that are no character of the encoding, and NUL bytes: '?'
    long escapedChars = 0;       // characters that GBK lacks, kept as their \U+XXXX escape
    int insUnits = 0;            // $INSUNITS (0 when absent)
    double unitScale = 1.0;      // millimetres per drawing unit
    QdPoint insBase;             // $INSBASE, in millimetres (the origin when absent)
    long layers = 0;             // layers created
    long blocks = 0;             // block definitions created
    long entities = 0;           // host entities created in model space
    std::size_t refusedLine = 0; // the line refused (0: none, or the refusal names no line)
    std::string reason;          // why the file was refused ("" when it was read)
};

// Reads the ASCII DXF file at path into db in place of db's whole content: the file is read
// into a fresh database, which is exchanged with db only when the whole file was good
// (CQdDataManager::TakeContentOf); on any refusal db is left exactly as it was. The file is
// opened through QdOpenInputFile (a regular file of at most kQdDxfMaxBytes) and read through
// a fixed buffer. Never trusts a count of the file for an allocation. On failure returns false,
// sets QdSetLastError ("DXF: <path>: line <n>: <reason>") and, when report is given, fills its
// refusedLine and reason. report may be null.
bool QdImportDxf(CQdDataManager& db, const char* path, QdDxfReport* report);

constexpr std::uint64_t kQdDxfMaxBytes = std::uint64_t(2) << 30;  // 2 GiB

#endif
