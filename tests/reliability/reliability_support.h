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

namespace reliability {

// The version header a repair puts in front of a drawing file, with CR LF line ends, written out
// here as the tests expect it.
inline constexpr char kRepairHeader[] =
    "6.94\r\n0,0,0,0,0,0,0,0,0,0,0\r\n0,3,n,0.0,0.0,1.0,1\r\nn,n,n,n,n\r\n"
    "0.0,0.0,100000.0,100000.0,100000.0\r\nv,ffffff81,a,0,0.0,0.0,0.0,0.0,-10000.0,-1\r\n"
    "I,n,0\r\n;\r\nD1,2f,10,1\r\nZ1,\xB7\xC2\xCB\xCE" "GB_2312\r\n" /* Z1,仿宋GB_2312 */
    "p2,13,70,13\r\nd4;0,0;0,0;0,0;3,0\r\nu4,140,190,70,150\r\nt7\r\n0,64,66,79,74,72,79\r\n"
    "End Of File\r\n";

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
