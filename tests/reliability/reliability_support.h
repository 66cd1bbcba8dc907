// Helpers of the reliability tests: scratch folders, file bytes, pausing fault injection while a
// test looks at the state, the fault points of the host and platform, and the last ID the
// library issued.
#ifndef RADEVAD_TESTS_RELIABILITY_RELIABILITY_SUPPORT_H
#define RADEVAD_TESTS_RELIABILITY_RELIABILITY_SUPPORT_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "radevad/radevad.h"
#include "platform/fault.h"
#include "support/repair_header.h"

namespace reliability {

// A new empty folder (memory-backed when the system has /dev/shm, since every save syncs its
// file and folder), removed with its files when the process ends. No trailing separator.
std::string FreshFolder();

// The whole content of a file; false when it cannot be read.
bool ReadBytes(const std::string& path, std::string& out);
// Writes bytes to path (replacing it); aborts the test program when it cannot.
void WriteBytes(const std::string& path, const std::string& bytes);
// The names in folder, sorted ("." and ".." left out).
std::vector<std::string> ListFolder(const std::string& folder);

// While one exists, no fault point counts or fires: a test can look at the state (walk the
// databases, write snapshots) in the middle of an armed run without moving the call positions.
class FaultsPaused {
public:
    FaultsPaused() : m_was(g_qdFaultActive) { g_qdFaultActive = false; }
    ~FaultsPaused() { g_qdFaultActive = m_was; }
    FaultsPaused(const FaultsPaused&) = delete;
    FaultsPaused& operator=(const FaultsPaused&) = delete;

private:
    bool m_was;
};

// The names of the fault points of the host and platform (the list of platform/faultpoints.h,
// which every fault point of the sources must come from), sorted.
std::vector<std::string> FaultPoints();
// The fault points whose injected failure is always raised as an error (QdHostError), whatever
// kind was armed: the setters, the database's construction and the file reads, writes and flushes.
bool AlwaysThrows(const std::string& op);

// Draws, through the library, a drawing with every entity kind (an image of the picture pic.png
// beside it), layers (a frozen one, a hidden one), a word style and both kinds of block, into db
// (attached while drawing, detached afterwards; named points are cleared). Faults paused.
void DrawEveryKind(CQdDataManager& db, const std::string& folder);

// The last ID the library issued (a point drawn into a scratch database gets the next one; the
// attached database is detached afterwards). Runs with faults paused.
std::int32_t LastIssued();

}  // namespace reliability

#endif
