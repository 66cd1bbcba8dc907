// MFC and run-time stand-ins shared by the host and the library (strings, collections, files).
#ifndef RADEVAD_PLATFORM_AFX_H
#define RADEVAD_PLATFORM_AFX_H

#include "platform/wintypes.h"
#include "platform/afxstr.h"   // CString, _mbscmp, _mbsicmp
#include "platform/afxcoll.h"  // CList, CArray, CStringArray
#include "platform/afxfile.h"  // CFile, CStdioFile, durable file replacement

#endif
