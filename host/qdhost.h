// Everything a caller of the host drawing database needs.
#ifndef RADEVAD_HOST_QDHOST_H
#define RADEVAD_HOST_QDHOST_H

#include "platform/afx.h"
#include "platform/fault.h"
#include "platform/wintypes.h"
#include "host/qdgeom.h"
#include "host/qdobject.h"
#include "host/qdentities.h"
#include "host/qdtables.h"
#include "host/qddatabase.h"
#include "host/qdshow.h"
#include "host/qdsysvar.h"
#include "host/qdtrace.h"
#include "host/qderror.h"

#endif
