// The names DXF can hold as the names of layers and blocks.
#ifndef RADEVAD_CORE_DXFNAME_H
#define RADEVAD_CORE_DXFNAME_H

// True when name is not empty and holds none of < > / \ " : ; ? * | = , ` and no control
// character (GBK double-byte characters are allowed whole). Else false, with the reason in the
// last error: "<call>: the <what> name ... holds ...".
bool RadCheckDxfName(const char* call, const char* what, const char* name);

#endif
