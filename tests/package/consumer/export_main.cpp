// A user's program built against the installed package that writes a drawing in the formats
// named on its command line (default DXF and SVG): the SVG, PDF and PNG writers are loaded from
// the installed tree, beside libqdexport.
#include <radevad/export/qdexport.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    CQdDataManager db;
    QdLine line;
    line.m_ptStart = QdPoint(0, 0);
    line.m_ptEnd = QdPoint(10, 5);
    if (!db.AddToDatabase(&line, 1))
        return 1;
    const std::string folder = argv[1];
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i)
        names.push_back(std::string("out.") + argv[i]);
    if (names.empty())
        names = {"out.dxf", "out.svg"};
    for (const std::string& name : names) {
        if (!QdExportByExtension(db, (folder + "/" + name).c_str())) {
            std::printf("%s: %s\n", name.c_str(), QdExportLastError());
            return 1;
        }
    }
    std::printf("export ok\n");
    return 0;
}
