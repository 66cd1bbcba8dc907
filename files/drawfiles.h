// Drawing files: the repair of a text drawing file that begins with its images section.
#ifndef RADEVAD_FILES_DRAWFILES_H
#define RADEVAD_FILES_DRAWFILES_H

namespace radevad_files {

// When the first line of the file at path is "BEGIN:IMAGES" (case ignored, nothing else on the
// line), puts the sixteen-line version header in front of it. Every byte of the old content is
// kept; line ends become CR LF. The repaired file is written beside the original and renamed
// into place, so a failure leaves the original as it was. A symbolic link is followed: the file
// it names is repaired and the link stays. A file that is not repaired (missing, not both
// readable and writable by the caller, any other first line) is not written to at all. Reports
// nothing.
void PrependFileHeader(const char* path);

}  // namespace radevad_files

#endif
