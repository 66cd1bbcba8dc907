// Fault injection: make a named host or platform operation fail, or throw, on its n-th call.
// A header of the build tree only, for the host's own sources and the tests; never installed.
//
// Every operation that can fail calls QdFaultHit with its name ("CQdDataManager::AddToDatabase",
// "CStdioFile::Write", ...). While nothing is armed the check is one load of a global flag. Tests
// arm a fault with QdFaultArm, run the code under test, and read back how often each operation was
// reached (QdFaultCalls), which is how a test sweeps every call position of an operation.
#ifndef RADEVAD_PLATFORM_FAULT_H
#define RADEVAD_PLATFORM_FAULT_H

#include "hosterror.h"

enum class QdFaultKind {
    Fail,   // the operation reports failure (its documented failure result)
    Throw,  // the operation throws QdHostError
};

// Arms a fault: the nth call (counting from 1, from the moment of arming) of the operation named
// op fails in the given way. With sticky true every later call fails too. Arming a second fault
// on the same name replaces the first; faults on different names are independent. Arming resets
// the call counters of every operation.
void QdFaultArm(const char* op, int nth, QdFaultKind kind = QdFaultKind::Fail, bool sticky = false);

// Disarms every fault and resets every counter; counting stops until the next arm or
// QdFaultStartCounting.
void QdFaultReset();

// Starts counting calls of every operation without arming any fault (for a sweep's first pass).
void QdFaultStartCounting();

// How many times op has been reached since the last arm or QdFaultStartCounting.
int QdFaultCalls(const char* op);

// How many armed faults have fired since the last arm.
int QdFaultFired();

// Called by an operation on entry. Returns true when the operation must fail now; throws
// QdHostError when it must throw. Returns false at once while no fault is armed and nothing counts.
bool QdFaultHitSlow(const char* op);
extern bool g_qdFaultActive;
inline bool QdFaultHit(const char* op) { return g_qdFaultActive && QdFaultHitSlow(op); }

#endif
