// The sample drawing that the reliability tests work on and the fuzz seeds start from: every
// entity kind, layers, a word style and both kinds of block, drawn through the library.
#ifndef RADEVAD_TESTS_RELIABILITY_SAMPLE_DRAWING_H
#define RADEVAD_TESTS_RELIABILITY_SAMPLE_DRAWING_H

#include "radevad/radevad.h"

namespace sample {

// Draws the sample drawing into db, through the library: db is attached while drawing and
// detached afterwards, named points are cleared. picture names the picture file of the image
// (as DrawImage takes it: absolute, or relative to the working folder); it must exist.
void DrawEveryKind(CQdDataManager& db, const char* picture);

}  // namespace sample

#endif
