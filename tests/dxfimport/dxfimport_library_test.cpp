// ImportDxf: the imported entities replace the attached database's content and get IDs that
// every operation by ID takes at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "export/qdexport.h"
#include "host/qderror.h"
#include "support/fixture.h"

namespace {

std::string TempPath(const std::string& name)
{
    return std::string(::testing::TempDir()) + "dxflib_" + std::to_string(::getpid()) + "_" + name;
}

class ImportDxfTest : public DrawingTest {};

TEST_F(ImportDxfTest, ImportedEntitiesAreEditableByID)
{
    // A drawing made elsewhere and written as DXF.
    CQdDataManager other;
    for (int i = 0; i < 3; ++i) {
        QdLine l;
        l.m_ptStart = QdPoint(i, 0);
        l.m_ptEnd = QdPoint(i, 10);
        other.AddToDatabase(&l, 1);
    }
    QdCircle c;
    c.SetCenter(5, 5);
    c.SetRadius(2);
    c.SetFullCircle(1);
    other.AddToDatabase(&c, 1);
    const std::string path = TempPath("lib.dxf");
    ASSERT_EQ(QdExportDxf(other, path.c_str()), 1);

    // The attached database had its own line, registered: it goes.
    const std::int32_t old = DrawLine(0, 0, 1, 1, 1, 1, false);
    ASSERT_GT(old, 0);
    ASSERT_EQ(ImportDxf(path.c_str()), 4);
    EXPECT_EQ(db()->GetEntityCount(), 4u);
    EXPECT_EQ(Entity(old), nullptr);
    EXPECT_EQ(DeleteObject(old), 0);

    // IDs follow the database's order: the three lines, then the circle.
    std::int32_t first = old + 1;
    QdLine* l0 = EntityAs<QdLine>(first);
    ASSERT_NE(l0, nullptr);
    EXPECT_EQ(l0->m_ptStart, QdPoint(0, 0));
    EXPECT_EQ(MoveTo(100, 100, first), 1);
    EXPECT_EQ(l0->m_ptStart, QdPoint(100, 100));
    EXPECT_EQ(SetColor(first + 1, 3), 1);
    EXPECT_EQ(EntityAs<QdLine>(first + 1)->GetColor(), 3);
    ASSERT_NE(EntityAs<QdCircle>(first + 3), nullptr);
    EXPECT_EQ(DeleteObject(first + 3), 1);
    EXPECT_EQ(db()->GetEntityCount(), 3u);
    std::remove(path.c_str());
}

TEST_F(ImportDxfTest, AFailedImportLeavesTheDrawingAndItsIDs)
{
    const std::int32_t id = DrawLine(0, 0, 1, 1, 1, 1, false);
    ASSERT_GT(id, 0);
    const std::string path = TempPath("broken.dxf");
    std::ofstream(path) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nx\n";
    EXPECT_EQ(ImportDxf(path.c_str()), 0);
    EXPECT_NE(std::string(QdGetLastError()).find("line 8"), std::string::npos) << QdGetLastError();
    EXPECT_EQ(db()->GetEntityCount(), 1u);
    EXPECT_NE(Entity(id), nullptr);
    EXPECT_EQ(MoveTo(5, 5, id), 1);
    std::remove(path.c_str());

    DetachDrawManager();
    EXPECT_EQ(ImportDxf(path.c_str()), 0);
    EXPECT_NE(std::string(QdGetLastError()), "");
}

}  // namespace
