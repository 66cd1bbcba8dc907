// Helpers of the tests of loaded drawings: a drawing of every kind, files named after the test,
// and the entities' IDs.
#ifndef RADEVAD_TESTS_LOADED_LOADED_HELPERS_H
#define RADEVAD_TESTS_LOADED_LOADED_HELPERS_H

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "radevad/radevad.h"
#include "support/fixture.h"

// A file name of this test's own (tests of one folder may run at once in the same folder).
inline std::string TestFileName(const char* suffix = "")
{
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("loaded_") + t->test_suite_name() + "_" + t->name() + suffix;
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

// Removes the files this test made (every file of the working folder whose name starts with
// TestFileName()).
inline void RemoveTestFiles()
{
    const std::string prefix = TestFileName();
    if (DIR* dir = ::opendir(".")) {
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir))
            if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0)
                names.push_back(e->d_name);
        ::closedir(dir);
        for (const std::string& n : names)
            std::remove(n.c_str());
    }
}

// The common fixture, removing the test's files at the end.
class LoadedFixture : public DrawingTest {
protected:
    void TearDown() override
    {
        DrawingTest::TearDown();
        RemoveTestFiles();
    }
};

inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Saves the attached database as name.3xqdg and reads it back into it; true when both worked.
inline bool SaveAndReload(const std::string& name)
{
    return SaveFile("", name.c_str()) == 1 && ReadFile("", (name + ".3xqdg").c_str()) == 1;
}

// Adds a layer named name (GBK) to db; its ID.
inline unsigned int AddNamedLayer(CQdDataManager& db, const char* name)
{
    QdLayer layer;
    layer.SetName(CString(name));
    return db.AddLayer(&layer);
}

// Stores an image without pixels at the corners (x1, y1), (x2, y2) on layer, straight in db (the
// library draws images only from picture files).
inline QDOBJECTID AddImage(CQdDataManager& db, double x1, double y1, double x2, double y2,
                           unsigned int layer)
{
    CQdImage image;
    image.m_strFileName = "missing.png";
    image.m_rcPlace = QdRect(x1, y1, x2, y2);
    image.SetLayerID(layer);
    return db.AddToDatabase(&image, 1);
}

// The attached database gets one entity of every kind the library draws, and an image: a line,
// a frozen line, a circle, an arc, a text, a point entity, a temporary point, a leader, a block
// reference (of the block "B", three lines) and an image. The IDs the library gave (the image
// has none).
inline std::vector<std::int32_t> DrawEveryKind(CQdDataManager& db)
{
    std::vector<std::int32_t> ids;
    EXPECT_EQ(StartDrawBlock(0), 1);
    DrawLine(0, 0, 1, 0, -1, -1, false);
    DrawLine(1, 0, 1, 1, -1, -1, false);
    DrawLine(1, 1, 0, 0, -1, -1, false);
    EXPECT_EQ(EndDrawBlock(0.0, 0.0, "B"), 1);
    EXPECT_NE(CreateFrozenLayer("FROZEN"), 0u);
    ids.push_back(DrawLine(0, 0, 10, 5, 3, 2, false));
    ids.push_back(DrawFrozenLine(2, 2, 8, 8, -1, -1, "FROZEN"));
    ids.push_back(DrawCircle(20, 20, 5, 0, 360, -1, -1, false));
    ids.push_back(DrawCircle(30, 20, 4, 30, 120, 2, -1, false));
    ids.push_back(DrawTextA(40, 40, "TEXT", 2.5, 0, -1));
    ids.push_back(DrawMText(40, 45, "M\\PTEXT", 2.5, 0, 1, 0, -1, false));
    ids.push_back(DrawPointE(50, 50, 7, 0.5, -1, -1, false));
    ids.push_back(DrawTempPt(55, 55, -1, -1, false));
    ids.push_back(DrawLeader(60, 60, 70, 70, 0, -1, 0, 0, 0, 4, 0, "", 0, 0, "LEAD", false));
    ids.push_back(DrawDimLinear(0, 100, 40, 100, 0, 90, 0, nullptr, -1, -1, false));
    std::int32_t ref = 0;
    EXPECT_EQ(InsertBlockRef(80.0, 80.0, "B", ref), 1);
    ids.push_back(ref);
    const double square[] = {100, 100, 110, 100, 110, 110, 100, 110};
    const int four = 4;
    ids.push_back(DrawHatch(square, &four, 1, "ANSI31", 1, 0, 5, false));
    const double xy[] = {100, 100, 110, 100, 110, 105};
    const double bulges[] = {0.5, 0, 0};
    ids.push_back(DrawPolyline(3, xy, bulges, true, 0.5, nullptr, -1, -1, false));
    ids.push_back(DrawEllipse(120, 100, 6, 2, 0.5, 0, 360, -1, -1, false));
    ids.push_back(DrawSpline(2, 3, xy, nullptr, nullptr, 0, 0, nullptr, -1, -1, false));
    for (std::int32_t id : ids)
        EXPECT_GT(id, 0);
    EXPECT_NE(AddImage(db, 90, 90, 95, 94, 1), 0u);
    return ids;
}

// SeekObject of every entity of db, in the database's order.
inline std::vector<std::int32_t> IdsOf(const CQdDataManager& db)
{
    std::vector<std::int32_t> ids;
    db.ForEachEntity([&ids](QdObject* o) { ids.push_back(SeekObject(o)); });
    return ids;
}

#endif
