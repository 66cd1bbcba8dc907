// FindBlockDefByName: the first definition of a name in table order, through an index that
// follows additions, deletions, renames, assignment, restoring and the exchange of contents.
#include <cstdint>

#include <gtest/gtest.h>

#include "host/qddatabase.h"

namespace {

std::uint32_t Add(CQdDataManager& db, const char* name)
{
    QdBlockDef def;
    def.SetName(name);
    return db.AddBlockDef(&def, 1);
}

std::uint32_t Found(const CQdDataManager& db, const char* name)
{
    const QdBlockDef* def = db.FindBlockDefByName(name);
    return def ? def->GetID() : 0;
}

TEST(HostBlockDefNames, TheIndexFollowsEveryChangeOfTheTable)
{
    CQdDataManager db;
    EXPECT_EQ(Found(db, "a"), 0u);  // builds the (empty) index
    const std::uint32_t a1 = Add(db, "a");
    const std::uint32_t a2 = Add(db, "a");
    const std::uint32_t b = Add(db, "b");
    EXPECT_EQ(Found(db, "a"), a1);  // the first of the name
    EXPECT_EQ(Found(db, "b"), b);
    EXPECT_EQ(Found(db, nullptr), 0u);

    ASSERT_EQ(db.DeleteBlockDef(a1), 1);
    EXPECT_EQ(Found(db, "a"), a2);

    db.FindBlockDef(b)->SetName("c");  // a stored definition renamed in place
    EXPECT_EQ(Found(db, "b"), 0u);
    EXPECT_EQ(Found(db, "c"), b);
    CTabEnt& entry = *db.FindBlockDef(a2);  // through its base class as well
    entry.SetName("d");
    EXPECT_EQ(Found(db, "a"), 0u);
    EXPECT_EQ(Found(db, "d"), a2);

    QdBlockDef named;
    named.SetName("e");
    QdBlockDef* stored = db.FindBlockDef(b);
    *stored = named;  // assignment takes the other's name (and its ID field)
    EXPECT_EQ(Found(db, "c"), 0u);
    EXPECT_EQ(db.FindBlockDefByName("e"), stored);

    QdBlockDef* restored = new QdBlockDef;
    restored->SetName("r");
    ASSERT_EQ(db.RestoreBlockDef(restored, 100), 100u);
    EXPECT_EQ(Found(db, "r"), 100u);

    CQdDataManager other;
    const std::uint32_t o = Add(other, "o");
    db.TakeContentOf(other);
    EXPECT_EQ(Found(db, "o"), o);
    EXPECT_EQ(Found(db, "r"), 0u);
    EXPECT_EQ(Found(other, "r"), 100u);
    db.Clear();
    EXPECT_EQ(Found(db, "o"), 0u);
}

}  // namespace
