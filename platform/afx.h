// MFC and run-time stand-ins shared by the host and the library (strings, collections, files).
#ifndef RADEVAD_PLATFORM_AFX_H
#define RADEVAD_PLATFORM_AFX_H

#include "wintypes.h"
#include "afxstr.h"   // CString, _mbscmp, _mbsicmp
#include "afxcoll.h"  // CList, CArray, CStringArray
#include "afxfile.h"  // CFile, CStdioFile, durable file replacement

#endif
