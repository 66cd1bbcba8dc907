// Helpers of the transform tests.
#ifndef RADEVAD_TESTS_TRANSFORMS_TRANSFORMS_HELPERS_H
#define RADEVAD_TESTS_TRANSFORMS_TRANSFORMS_HELPERS_H

#include "radevad/radevad.h"
#include "support/fixture.h"

// The common fixture, with the database as a reference.
class TransformsTest : public DrawingTest {
protected:
    CQdDataManager& Db() const { return *db(); }
};

#endif
