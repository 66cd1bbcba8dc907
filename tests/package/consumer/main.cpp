// A user's program built against the installed package: draws two lines and reads them back.
#include <radevad/radevad.h>

#include <cstdio>

int main()
{
    CQdDataManager db;
    AttachDrawManager(&db);
    tagAttrSet attr;
    StartDraw(10.0, 20.0, &attr);
    int a = DrawLine(0, 0, 5, 5, -1, -1, false);
    int b = DrawLine(1, 1, 2, 2, -1, -1, false);
    EndDraw();
    double minY = 0, maxY = 0, minX = 0, maxX = 0;
    if (!GetObjRect(minY, maxY, minX, maxX, a) || minX != 10.0 || maxY != 25.0)
        return 1;
    DetachDrawManager();
    std::printf("consumer ok %d %d\n", a, b);
    return 0;
}
