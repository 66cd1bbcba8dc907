// The tests' drawings "of every kind" check that they are: the kinds of the kind table that a
// drawing holds no entity of, so that a kind added to the table is added to them too.
#ifndef RADEVAD_TESTS_SUPPORT_KINDS_H
#define RADEVAD_TESTS_SUPPORT_KINDS_H

#include <initializer_list>
#include <string>
#include <vector>

#include "host/qdhost.h"

// The names of the kinds of which db holds no entity, neither in the drawing nor in a block
// definition, but for those in except (a drawing says which kinds it leaves out, and why).
std::vector<std::string> KindsMissingFrom(const CQdDataManager& db, std::initializer_list<QdKind> except = {});

#endif
