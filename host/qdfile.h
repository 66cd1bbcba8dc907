// The text drawing file's version header, which the host's writer and the library's repair share.
#ifndef RADEVAD_HOST_QDFILE_H
#define RADEVAD_HOST_QDFILE_H

// The sixteen lines that open every text drawing file (".3xqdg"), without line ends: the
// version ("6.94"), fourteen lines of display settings that this host keeps none of, and
// "End Of File". CQdDataManager::WriteFile writes them; the library's repair puts them in front
// of a file that starts with its images section. docs/file-format.md lists them.
constexpr int kQdFileHeaderLines = 16;
extern const char* const kQdFileHeader[kQdFileHeaderLines];

#endif
