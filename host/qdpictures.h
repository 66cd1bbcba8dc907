// Loading the pictures of images read from a file (a drawing file, a DXF file): one helper for
// every reader. Internal to the host; not installed.
#ifndef RADEVAD_HOST_QDPICTURES_H
#define RADEVAD_HOST_QDPICTURES_H

#include <string>
#include <vector>

class CQdImage;

namespace qdhost_detail {

// Loads the pictures of images: a relative file name is looked for in folder (the file's own
// folder, ending in '/', or "") first, then as given from the working folder. A picture that is
// missing or does not load leaves its image without pixels, its name and frame kept. A file used
// by several images is loaded once and shared.
void LoadPicturesOf(const std::vector<CQdImage*>& images, const std::string& folder);

}  // namespace qdhost_detail

#endif
