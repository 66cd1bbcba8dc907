// The DXF writer against the kind table: an entity of each kind is written as DXF entities that
// the kind's row names, and as at least one.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_test_support.h"
#include "export/qdexport.h"
#include "host/qdkind.h"

using namespace dxftest;

namespace {

// The types of the entities of a DXF file: those of the ENTITIES section, or those inside the
// block definitions of the BLOCKS section.
std::vector<std::string> EntityTypes(const std::string& dxf, bool inBlocks)
{
    std::vector<std::string> lines;
    std::istringstream in(dxf);
    for (std::string line; std::getline(in, line);)
        lines.push_back(!line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line);
    std::vector<std::string> types;
    std::string section;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::string code = lines[i].substr(lines[i].find_first_not_of(' '));
        const std::string& value = lines[i + 1];
        if (code == "2" && i >= 2 && lines[i - 1] == "SECTION")
            section = value;
        if (code != "0" || value == "SECTION" || value == "ENDSEC")
            continue;
        const bool wanted = inBlocks ? section == "BLOCKS" && value != "BLOCK" && value != "ENDBLK"
                                     : section == "ENTITIES";
        if (wanted)
            types.push_back(value);
    }
    return types;
}

// A new polyline or spline holds no points and shows nothing: it gets the fewest that show.
void GiveShape(QdObject& e)
{
    if (auto* p = dynamic_cast<QdPolyline*>(&e))
        p->m_vertices = {{0, 0, 0}, {1, 0, 0}};
    if (auto* s = dynamic_cast<QdSpline*>(&e)) {
        s->m_nDegree = 1;
        s->m_ctrl = {QdPoint(0, 0), QdPoint(1, 0)};
        s->m_knots = QdNurbsUniformKnots(2, 1);
    }
}

TEST(DxfKinds, EachKindIsWrittenAsTheEntitiesItsRowNames)
{
    TempDir dir;
    for (int k = 0; k < kQdKindCount; ++k) {
        const QdKind kind = static_cast<QdKind>(k);
        SCOPED_TRACE(QdKindName(kind));
        // A new entity of the kind, in the drawing, or in a block definition for a kind that
        // exists only there.
        CQdDataManager db;
        const std::unique_ptr<QdObject> e = QdNewEntity(kind);
        ASSERT_NE(e, nullptr);
        GiveShape(*e);
        if (QdKindIsStored(kind)) {
            ASSERT_NE(db.AddToDatabase(e.get(), 1), 0u);
        } else {
            QdBlockDef def;
            def.SetName("HOLDER");
            def.AddObject(e.get(), 1);
            ASSERT_NE(db.AddBlockDef(&def, 1), 0u);
        }
        const std::string path = dir / (std::string(QdKindName(kind)) + ".dxf");
        ASSERT_EQ(QdExportDxf(db, path.c_str()), 1) << QdExportLastError();

        std::size_t n = 0;
        const char* const* names = QdKindDxfNames(kind, n);
        const std::vector<std::string> named(names, names + n);
        const std::vector<std::string> written = EntityTypes(ReadAll(path), !QdKindIsStored(kind));
        EXPECT_FALSE(written.empty());
        for (const std::string& type : written)
            EXPECT_NE(std::find(named.begin(), named.end(), type), named.end()) << type << " is not in the row";
    }
}

}  // namespace
