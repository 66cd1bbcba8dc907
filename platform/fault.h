// Fault injection: make a named host or platform operation fail, or throw, on its n-th call.
// A header of the build tree only, for the host's own sources and the tests; never installed.
//
// Every operation that can fail calls QdFaultHit with its point (QdFaultPoint::CQdDataManager_
// AddToDatabase, QdFaultPoint::CStdioFile_Write, ...), declared once in platform/faultpoints.h.
// While nothing is armed the check is one load of a global flag. Tests arm a fault with
// QdFaultArm, run the code under test, and read back how often each operation was reached
// (QdFaultCalls), which is how a test sweeps every call position of an operation. Tests may name a
// point by its name ("CQdDataManager::AddToDatabase"); a name that is not on the list is refused
// with std::invalid_argument, so a misspelt name fails the test instead of arming nothing.
#ifndef RADEVAD_PLATFORM_FAULT_H
#define RADEVAD_PLATFORM_FAULT_H

#include "hosterror.h"
#include "faultpoints.h"

// The fault points, one per operation that can be made to fail.
enum class QdFaultPoint : int {
#define QD_FAULT_POINT_ENUM(id, name) id,
    QD_FAULT_POINTS(QD_FAULT_POINT_ENUM)
#undef QD_FAULT_POINT_ENUM
};
#define QD_FAULT_POINT_ONE(id, name) +1
constexpr int kQdFaultPointCount = 0 QD_FAULT_POINTS(QD_FAULT_POINT_ONE);
#undef QD_FAULT_POINT_ONE

// The point's name ("CQdDataManager::AddToDatabase").
const char* QdFaultName(QdFaultPoint point);
// The point of that name; false when no point has it.
bool QdFaultPointNamed(const char* name, QdFaultPoint& point);

enum class QdFaultKind {
    Fail,   // the operation reports failure (its documented failure result)
    Throw,  // the operation throws QdHostError
};

// Arms a fault: the nth call (counting from 1, from the moment of arming) of the operation at
// point fails in the given way. With sticky true every later call fails too. Arming a second fault
// on the same point replaces the first; faults on different points are independent. Arming resets
// the call counters of every operation. The form with a name throws std::invalid_argument for a
// name that is not on the list.
void QdFaultArm(QdFaultPoint point, int nth, QdFaultKind kind = QdFaultKind::Fail, bool sticky = false);
void QdFaultArm(const char* op, int nth, QdFaultKind kind = QdFaultKind::Fail, bool sticky = false);

// Disarms every fault and resets every counter; counting stops until the next arm or
// QdFaultStartCounting.
void QdFaultReset();

// Starts counting calls of every operation without arming any fault (for a sweep's first pass).
void QdFaultStartCounting();

// How many times the operation has been reached since the last arm or QdFaultStartCounting. The
// form with a name throws std::invalid_argument for a name that is not on the list.
int QdFaultCalls(QdFaultPoint point);
int QdFaultCalls(const char* op);

// How many armed faults have fired since the last arm.
int QdFaultFired();

// Called by an operation on entry. Returns true when the operation must fail now; throws
// QdHostError when it must throw. Returns false at once while no fault is armed and nothing counts.
bool QdFaultHitSlow(QdFaultPoint point);
extern bool g_qdFaultActive;
inline bool QdFaultHit(QdFaultPoint point) { return g_qdFaultActive && QdFaultHitSlow(point); }

#endif
