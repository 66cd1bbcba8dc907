// Values every writer carries or refuses: no writer leaves an entity out and reports success. A
// drawing holding a number that is not finite, or a text of no height or a negative one, is
// refused by the DXF, SVG, PDF and PNG writers alike, naming the entity; a circle of negative
// radius, which the host keeps as given, is drawn as the circle it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "export/qdexport.h"
#include "picture_check.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Writer {
    const char* name;  // as the writer's message starts
    const char* ext;
    int (*write)(const CQdDataManager&, const char*, const QdExportOptions&);
};
const Writer kWriters[] = {
    {"DXF", "dxf", &QdExportDxf},
    {"SVG", "svg", &QdExportSvg},
    {"PDF", "pdf", &QdExportPdf},
    {"PNG", "png", &QdExportPng},
};

// An entity a writer cannot write as it is, added to a drawing that can be written; the reason
// names it by the object ID the database gives it (id) or by its place in a definition.
struct Unwritable {
    const char* what;
    std::function<QDOBJECTID(CQdDataManager&)> add;
    std::function<std::string(QDOBJECTID id)> reason;
};

std::string Holds(const std::string& kind, QDOBJECTID id, const char* value)
{
    return "the " + kind + " with object ID " + std::to_string(id) + " holds " + value + ", not a finite number";
}
std::string Height(const std::string& kind, QDOBJECTID id, const char* value)
{
    return "the " + kind + " with object ID " + std::to_string(id) + " has a text height of " + value +
           ": a text is written only with a height above 0";
}

template <class T>
QDOBJECTID Add(CQdDataManager& db, T entity)
{
    return db.AddToDatabase(&entity, 1);
}

QdLeader Labelled(double height)
{
    QdLeader leader;
    leader.m_ptEnd = QdPoint(5, 5);
    leader.m_arrText.SetAt(0, CString("L"));
    leader.m_dTextHeight = height;
    return leader;
}

// clang-format off
const std::vector<Unwritable> kUnwritable = {
    {"a line ending at nan", [](CQdDataManager& db) { return Add(db, MakeLine(0, 0, kNaN, 1, 1)); },
     [](QDOBJECTID id) { return Holds("QdLine", id, "nan"); }},
    {"a hidden line ending at inf",
     [](CQdDataManager& db) { QdLine l = MakeLine(0, 0, 1, kInf, 1); l.SetVisual(0); return Add(db, l); },
     [](QDOBJECTID id) { return Holds("QdLine", id, "inf"); }},
    {"a circle of radius inf", [](CQdDataManager& db) { return Add(db, MakeArc(0, 0, kInf, 0, 360, 1)); },
     [](QDOBJECTID id) { return Holds("QdCircle", id, "inf"); }},
    {"a text at angle -inf", [](CQdDataManager& db) { return Add(db, MakeText(0, 0, "T", 3, -kInf, 1)); },
     [](QDOBJECTID id) { return Holds("QdSText", id, "-inf"); }},
    {"a point entity whose value is nan",
     [](CQdDataManager& db) { CQdPointE p; p.m_dValue = kNaN; return Add(db, p); },
     [](QDOBJECTID id) { return Holds("CQdPointE", id, "nan"); }},
    {"a leader ending at nan",
     [](CQdDataManager& db) { QdLeader l = Labelled(2.5); l.m_ptEnd.x = kNaN; return Add(db, l); },
     [](QDOBJECTID id) { return Holds("QdLeader", id, "nan"); }},
    {"a picture placed at inf",
     [](CQdDataManager& db) { CQdImage im = MakePicture(0, 0, 1, 1, {0, 0, 0, 255}); im.m_rcPlace.x2 = kInf; return Add(db, im); },
     [](QDOBJECTID id) { return Holds("CQdImage", id, "inf"); }},
    {"a block reference scaled by nan",
     [](CQdDataManager& db) {
         QdLine inside = MakeLine(0, 0, 1, 1, 1);
         return Add(db, MakeRef(AddTestBlock(db, "B", QdPoint(), {&inside}), 0, 0, kNaN, 1));
     },
     [](QDOBJECTID id) { return Holds("QdBlockRef", id, "nan"); }},
    {"a line of a block definition at nan",
     [](CQdDataManager& db) {
         QdLine inside = MakeLine(kNaN, 0, 1, 1, 1);
         AddTestBlock(db, "B", QdPoint(), {&inside});
         return QDOBJECTID(0);
     },
     [](QDOBJECTID) { return std::string("entity 1 (a QdLine) of the block definition \"B\" holds nan, not a finite number"); }},
    {"a text of height 0", [](CQdDataManager& db) { return Add(db, MakeText(0, 0, "T", 0, 0, 1)); },
     [](QDOBJECTID id) { return Height("QdSText", id, "0"); }},
    {"a text of height -3.5", [](CQdDataManager& db) { return Add(db, MakeText(0, 0, "T", -3.5, 0, 1)); },
     [](QDOBJECTID id) { return Height("QdSText", id, "-3.5"); }},
    {"a leader's label of height 0", [](CQdDataManager& db) { return Add(db, Labelled(0)); },
     [](QDOBJECTID id) { return Height("QdLeader", id, "0"); }},
};
// clang-format on

// A drawing every writer writes: a line, a circle, a text and a leader without a label of height 0
// (a label that is empty draws no text, whatever its height).
void BuildWritable(CQdDataManager& db)
{
    Add(db, MakeLine(0, 0, 50, 20, 1, 3));
    Add(db, MakeArc(20, 10, 5, 0, 360, 3));
    Add(db, MakeText(5, 5, "ok", 2.5, 0, 5));
    QdLeader unlabelled = Labelled(0);
    unlabelled.m_arrText.SetAt(0, CString());
    Add(db, unlabelled);
}

TEST(WriterValues, NoWriterLeavesAnEntityOutItFailsNamingIt)
{
    ScratchFolder folder;
    {
        CQdDataManager db;
        BuildWritable(db);
        for (const Writer& w : kWriters) {
            const std::string path = folder.File(std::string("good.") + w.ext);
            EXPECT_EQ(w.write(db, path.c_str(), QdExportOptions()), 1) << w.name << ": " << QdExportLastError();
            std::remove(path.c_str());
        }
    }
    for (const Unwritable& u : kUnwritable) {
        CQdDataManager db;
        BuildWritable(db);
        const QDOBJECTID id = u.add(db);
        const std::string reason = u.reason(id);
        for (const Writer& w : kWriters) {
            SCOPED_TRACE(std::string(w.name) + ", " + u.what);
            const std::string path = folder.File(std::string("bad.") + w.ext);
            EXPECT_EQ(w.write(db, path.c_str(), QdExportOptions()), 0);
            EXPECT_EQ(std::string(QdExportLastError()), std::string(w.name) + ": " + path + ": " + reason);
            EXPECT_TRUE(folder.Names().empty());
            // By extension too, and an existing file stays as it was.
            {
                std::FILE* f = std::fopen(path.c_str(), "wb");
                ASSERT_NE(f, nullptr);
                std::fputs("old", f);
                std::fclose(f);
            }
            EXPECT_EQ(QdExportByExtension(db, path.c_str(), QdExportOptions()), 0);
            EXPECT_EQ(ReadWholeFile(path), "old");
            EXPECT_EQ(folder.Names(), std::vector<std::string>{std::string("bad.") + w.ext});
            std::remove(path.c_str());
        }
    }
}

// A circle of radius -5 is, as the host holds it, the circle of radius 5; an arc of radius -5
// from 10 to 80 degrees is the arc of radius 5 from 190 to 260. Each picture writer draws them
// so (not as a dot at the centre): the pictures are those of the positive radii.
TEST(WriterValues, ANegativeRadiusIsDrawnAsTheCircleItIs)
{
    CQdDataManager negative, positive;
    Add(negative, MakeArc(0, 0, -5, 0, 360, 1, 5));
    Add(negative, MakeArc(20, 0, -5, 10, 80, 3, 5));
    Add(positive, MakeArc(0, 0, 5, 0, 360, 1, 5));
    Add(positive, MakeArc(20, 0, 5, 190, 260, 3, 5));
    QdExportOptions opt;
    opt.dMargin = 2;
    opt.dPixelsPerUnit = 20;
    QdRect extents;
    bool first = true;
    positive.ForEachEntity([&](QdObject* e) {
        if (first)
            extents = e->GetRect();
        else
            extents.Include(e->GetRect());
        first = false;
    });
    for (PictureWriter w : {PictureWriter::Png, PictureWriter::Svg, PictureWriter::Pdf}) {
        SCOPED_TRACE(WriterName(w));
        ScratchFolder a, b;
        RgbaPicture pa, pb;
        PixelMap ma, mb;
        std::string error;
        ASSERT_TRUE(DrawToPixels(w, negative, opt, extents, a.Path(), pa, ma, error)) << error;
        ASSERT_TRUE(DrawToPixels(w, positive, opt, extents, b.Path(), pb, mb, error)) << error;
        ASSERT_EQ(pa.width, pb.width);
        ASSERT_EQ(pa.height, pb.height);
        // The circle's rim, left and right of its centre, and the arc's middle at 225 degrees.
        EXPECT_TRUE(ColorNear(pa, ma, -5, 0, 0xFF0000));
        EXPECT_TRUE(ColorNear(pa, ma, 5, 0, 0xFF0000));
        EXPECT_TRUE(ColorNear(pa, ma, 20 - 3.5355, -3.5355, 0x00FF00));
        EXPECT_FALSE(ColorNear(pa, ma, 0, 0, 0xFF0000, 1));  // no dot at the centre
        int differing = 0;
        for (int y = 0; y < pa.height; ++y)
            for (int x = 0; x < pa.width; ++x)
                differing += NearColor(pa.Rgb(x, y), pb.Rgb(x, y), 40) ? 0 : 1;
        EXPECT_LE(differing, pa.width * pa.height / 1000) << "pixels that differ";
    }
}

}  // namespace
