// Drawing files: the repair of a text drawing file that begins with its images section.
#ifndef RADEVAD_FILES_DRAWFILES_H
#define RADEVAD_FILES_DRAWFILES_H

#include <string>

namespace radevad_files {

// When the first line of the file at path is "BEGIN:IMAGES" (case ignored, nothing else on the
// line), puts the sixteen-line version header in front of it. Every byte of the old content is
// kept; line ends become CR LF. The repaired file is written beside the original and renamed
// into place (QdReplaceFile), so a failure leaves the original as it was. A symbolic link is
// followed: the file it names is repaired and the link stays. A file that is not repaired
// (missing, not both readable and writable by the caller, any other first line) is not written
// to at all. Returns false when the file needed the header and it could not be written (a file
// or file system that is read-only, a full disk, a folder where no file can be made): *why, when
// given, then holds the reason ("ReadFile: \"path\" cannot be repaired: ..."). True otherwise.
bool PrependFileHeader(const char* path, std::string* why = nullptr);

}  // namespace radevad_files

#endif
