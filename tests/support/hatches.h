// Hatches for the tests: one of every form a hatch takes (polyline loops with and without
// bulges, an edge path of a line, an arc and an elliptic arc, an island), solid or patterned.
#ifndef RADEVAD_TESTS_SUPPORT_HATCHES_H
#define RADEVAD_TESTS_SUPPORT_HATCHES_H

#include <vector>

#include "host/qdhost.h"

// The loops of the sample hatch, placed at (x, y): an outer polyline loop (a 100 x 80
// rectangle whose top edge bulges out by a quarter turn's arc), an island that is an edge path
// (a line, a counter-clockwise half circle, a line and a clockwise half ellipse), and inside the
// island a bulged polyline loop filled again, and a hole near the top left corner bounded by a
// spline and a line.
std::vector<QdHatchLoop> SampleHatchLoops(double x = 0, double y = 0);

// A hatch of those loops: solid, or patterned ANSI31 at scale 2 and angle 15.
QdHatch SampleHatch(bool solid, double x = 0, double y = 0);

#endif
