// Everything a caller of the host drawing database needs.
#ifndef RADEVAD_HOST_QDHOST_H
#define RADEVAD_HOST_QDHOST_H

#include "../platform/afx.h"
#include "../platform/wintypes.h"
#include "qdgeom.h"
#include "qdobject.h"
#include "qdentities.h"
#include "qdtables.h"
#include "qddatabase.h"
#include "qdshow.h"
#include "qdsysvar.h"
#include "qdtrace.h"
#include "qderror.h"

#endif
