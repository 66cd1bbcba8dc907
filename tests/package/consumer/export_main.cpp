// A user's program built against the installed package that writes a drawing as DXF and as
// SVG: the SVG writer is loaded from the installed tree, beside libqdexport.
#include <export/qdexport.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    CQdDataManager db;
    QdLine line;
    line.m_ptStart = QdPoint(0, 0);
    line.m_ptEnd = QdPoint(10, 5);
    if (!db.AddToDatabase(&line, 1))
        return 1;
    const std::string folder = argv[1];
    for (const char* name : {"/out.dxf", "/out.svg"}) {
        if (!QdExportByExtension(db, (folder + name).c_str())) {
            std::printf("%s: %s\n", name + 1, QdExportLastError());
            return 1;
        }
    }
    std::printf("export ok\n");
    return 0;
}
