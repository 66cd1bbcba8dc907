// The Python module's way into the library: one process-wide lock held around every call of the
// library or the host, and for each database the drawing context and the IDs that are its own.
//
// The library has one drawing context and one registry per process, and the host's tables are
// process-wide and unlocked (docs/api.md, Threads). So every call from Python takes the module's
// lock, and a call made on a database first makes that database the library's own: attached,
// with its drawing context swapped in (SwapDrawContext) and the context of the database used
// before swapped out, into an instance kept for it. Attaching and drawing are one step under the
// lock, and one database's origin, attributes, named points or open block never reach another.
//
// The GIL: calls hold it throughout and never release it, and no Python code runs while the lock
// is held (arguments are converted before it is taken, results after it is let go). So a thread
// holding the lock always holds the GIL too and no other thread can wait for the lock while
// holding the GIL; should the lock ever be contended all the same, the waiting thread lets go of
// the GIL while it waits, so the two can never deadlock.
#ifndef RADEVAD_PYTHON_SESSION_H
#define RADEVAD_PYTHON_SESSION_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <radevad/radevad.h>

namespace radevad_py {

// The IDs issued to one database: ascending, disjoint ranges. IDs are issued in
// increasing order, so adding one extends or appends the last range in nearly every case; a
// lookup is a binary search over the ranges (one range while a database is drawn alone).
class IdRanges {
public:
    void Add(std::int32_t id);
    bool Contains(std::int32_t id) const;

private:
    std::vector<std::pair<std::int32_t, std::int32_t>> m_ranges;  // first, last
};

// A host drawing database owned by Python, with what the module keeps for it: the drawing
// context while another database is the library's (while this one is, the instance holds the
// context the library had before any database was used), and the IDs issued while it was
// attached. Built and destroyed under the lock.
struct Database {
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Lets go of the library (Deactivate), drops the drawing context (an open capture ends and
    // what it collected in mode 0 is freed) and destroys the database. Later calls on it throw.
    void Close();
    // The database; throws when it is closed.
    CQdDataManager& Db() const;

    std::unique_ptr<CQdDataManager> db;
    std::unique_ptr<RadEvadData> aside;  // made when the database is first used
    IdRanges ids;
};

// The module's lock, held for the life of the object. Throws std::logic_error when the thread
// holds it already (a call of the library that re-entered the module), except in a destructor,
// which goes ahead under the lock its thread holds.
class Lock {
public:
    enum Mode { kCall, kDestructor };
    explicit Lock(Mode mode = kCall);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    bool m_owned = false;
};

// With the lock held: d becomes the library's database, attached, with its drawing context.
void Activate(Database& d);
// With the lock held: when d is the library's database its context goes aside and it is
// detached; nothing otherwise.
void Deactivate(Database& d);
// With the lock held: the raw layer attached d (null: detached); the drawing context stays.
void NoteAttached(Database* d);
// The database the library is attached to, as far as the module attached it; or null.
Database* Attached();
// With the lock held: the mode of the block d's drawing context captures, or -1 when none is
// open (what the drawing calls' 0 means: no ID in a mode-0 capture, else a failure).
int CaptureMode(Database& d);
// With the lock held: every ID registered for an entity of d's database is d's (after
// AdoptObjects and ImportDxf, which issue IDs for many entities at once).
void AdoptRegisteredIds(Database& d);

// The reason a call on a database was refused by the module itself (an ID that is not the
// database's), kept per thread; cleared at the start of every call on a database.
void ClearRefusal();
void RefuseId(const char* call, std::int32_t id);
// The reason of this thread's last failure: the module's refusal, else the library's.
std::string LastError();

}  // namespace radevad_py

#endif
