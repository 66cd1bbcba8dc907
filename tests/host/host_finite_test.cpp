// Drawings hold finite numbers only: LoadFile refuses a file with a NaN or an infinity in any real
// field of any record (all or nothing), WriteFile refuses a drawing that holds one and names where
// it is, and QdDrawingIsFinite finds it in every place a drawing keeps reals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/qdfinite.h"
#include "host/qdhost.h"
#include "platform/file_helpers.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

class HostFinite : public TempDirTest {
protected:
    // db as its drawing file, "" when it cannot be written.
    std::string FileOf(const CQdDataManager& db)
    {
        const std::string path = Path("look.3xqdg");
        if (!db.WriteFile(path.c_str(), 1, 0, 1))
            return std::string();
        return ReadBytes(path);
    }
};

// One entity of every kind (a symbol in a definition, since only a definition holds one), a word
// style and a definition with a base point: every place a drawing keeps reals, all finite.
void BuildEveryPlace(CQdDataManager& db)
{
    CWordStyle ws;
    ws.SetName("WS");
    ws.SetHeight(3.5);
    ws.SetWFactor(0.7);
    db.AddWordStyle(&ws);
    QdLine line;
    line.m_ptStart = QdPoint(1, 2);
    line.m_ptEnd = QdPoint(3, 4);
    db.AddToDatabase(&line, 1);
    QdCircle circle;
    circle.SetCenter(5, 6);
    circle.SetRadius(7);
    circle.SetBAngle(10);
    circle.SetEAngle(80);
    db.AddToDatabase(&circle, 1);
    QdSText text;
    text.SetText("T");
    text.SetHeight(2.5);
    text.SetWidth(1.0);
    text.SetAngle(30);
    text.SetBasePoint(QdPoint(8, 9));
    db.AddToDatabase(&text, 1);
    CQdPointE point;
    point.m_x = 10;
    point.m_y = 11;
    point.m_dValue = 0.5;
    db.AddToDatabase(&point, 1);
    QdLeader leader;
    leader.m_ptFirst = leader.m_ptSecond = QdPoint(12, 13);
    leader.m_ptEnd = QdPoint(14, 15);
    leader.m_nExtraPts = 2;
    leader.m_ptExtra[0] = QdPoint(1, 1);
    leader.m_ptExtra[1] = QdPoint(2, 2);
    db.AddToDatabase(&leader, 1);
    CQdImage image;  // its picture file is missing: it keeps its frame
    image.m_strFileName = "missing.png";
    image.m_rcPlace = QdRect(0, 0, 3, 2);
    image.m_dAngle = 15;
    db.AddToDatabase(&image, 1);
    QdBlockDef def;
    def.SetName("D");
    def.SetBasePt(QdPoint(0.25, 0.75));
    QdSymbl symbol;
    symbol.m_ptEnd = QdPoint(1, 2);
    def.AddObject(&symbol, 1);
    const std::uint32_t defId = db.AddBlockDef(&def, 1);
    QdBlockRef ref;
    ref.SetBlockDefID(defId);
    ref.SetInsertPoint(QdPoint(16, 17));
    ref.SetScale_x(2);
    ref.SetScale_y(3);
    ref.SetRotation(45);
    db.AddToDatabase(&ref, 1);
}

// The written reals of a drawing file: every field in the form the writer gives a finite real
// ("0x1.8p+1"; no other field is written so), as its line and field index.
struct RealField {
    std::size_t line;  // 0-based
    std::size_t field;
};

std::vector<std::string> Split(const std::string& s, const std::string& sep)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + sep.size())
        out.push_back(s.substr(from, at - from));
    out.push_back(s.substr(from));
    return out;
}

std::string Join(const std::vector<std::string>& parts, const std::string& sep)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? sep : "") + parts[i];
    return out;
}

TEST_F(HostFinite, AFileWithANaNOrAnInfinityInAnyRealFieldIsRefusedAtItsLine)
{
    CQdDataManager source;
    BuildEveryPlace(source);
    const std::string file = FileOf(source);
    ASSERT_FALSE(file.empty());
    std::vector<std::string> lines = Split(file, "\r\n");
    const std::size_t header = 16;
    std::vector<RealField> reals;
    for (std::size_t l = header; l < lines.size(); ++l) {
        const std::vector<std::string> fields = Split(lines[l], ",");
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const std::string& v = fields[f];
            const std::size_t sign = v.size() && v[0] == '-' ? 1 : 0;
            if (v.compare(sign, 2, "0x") == 0 && v.find('p') != std::string::npos)
                reals.push_back({l, f});
        }
    }
    // Word style 2, definition base 2, symbol 11, line 5, circle 6, text 5, point 3, leader 11,
    // image 5 (rectangle, angle), reference 5.
    ASSERT_EQ(reals.size(), 55u) << file;

    CQdDataManager db;
    QdLine own;
    own.m_ptEnd = QdPoint(1, 1);
    db.AddToDatabase(&own, 1);
    const std::string before = FileOf(db);
    const char* const kSpellings[] = {"nan", "-nan", "inf", "-inf", "Infinity", "nan(0x7ff0000000000123)"};
    for (const RealField& r : reals) {
        for (const char* bad : kSpellings) {
            SCOPED_TRACE("line " + std::to_string(r.line + 1) + " field " + std::to_string(r.field + 1) + ": " +
                         bad + " in " + lines[r.line]);
            std::vector<std::string> spoiled = lines;
            std::vector<std::string> fields = Split(spoiled[r.line], ",");
            fields[r.field] = bad;
            spoiled[r.line] = Join(fields, ",");
            WriteBytes(Path("in.3xqdg"), Join(spoiled, "\r\n"));
            int flags = 1;
            QdClearLastError();
            EXPECT_EQ(db.LoadFile(Path("in.3xqdg").c_str(), flags, 0, 0), 0);
            const std::string reason = QdGetLastError();
            EXPECT_NE(reason.find("line " + std::to_string(r.line + 1)), std::string::npos) << reason;
            EXPECT_NE(reason.find("field " + std::to_string(r.field + 1) + ": not a finite number"),
                      std::string::npos)
                << reason;
            EXPECT_EQ(FileOf(db), before);
        }
    }
    // The file itself, unspoiled, reads.
    WriteBytes(Path("in.3xqdg"), file);
    int flags = 1;
    EXPECT_EQ(db.LoadFile(Path("in.3xqdg").c_str(), flags, 0, 0), 1) << QdGetLastError();
}

// Where a drawing keeps a real, spoiled, and how the writer names the place.
struct Place {
    const char* what;
    std::function<void(CQdDataManager&, double)> spoil;
    const char* named;  // the start of the reason's place
};

const std::vector<Place>& Places()
{
    static const std::vector<Place> places = {
        {"word style height", [](CQdDataManager& db, double v) { db.GetWordStyleAt(0)->SetHeight(v); },
         "the word style \"WS\""},
        {"definition base point",
         [](CQdDataManager& db, double v) { db.GetBlockDefAt(0)->SetBasePt(QdPoint(0, v)); },
         "the base point of the block definition \"D\""},
        {"symbol in a definition",
         [](CQdDataManager& db, double v) { static_cast<QdSymbl*>(db.GetBlockDefAt(0)->GetObjectAt(0))->m_dTextHeight = v; },
         "entity 1 (a QdSymbl) of the block definition \"D\""},
    };
    return places;
}

// The entity of db of class cls.
QdObject* EntityOf(CQdDataManager& db, const QdRuntimeClass* cls)
{
    QdObject* found = nullptr;
    db.ForEachEntity([&](QdObject* e) {
        if (!found && e->GetRuntimeClass() == cls)
            found = e;
    });
    return found;
}

TEST_F(HostFinite, ADrawingHoldingANaNOrAnInfinityIsNotWrittenAndThePlaceIsNamed)
{
    // Every kind of the drawing, through one of its reals; and the places outside the entities.
    struct KindCase {
        const QdRuntimeClass* cls;
        std::function<void(QdObject&, double)> spoil;
    };
    const KindCase kinds[] = {
        {&QdLine::classQdLine, [](QdObject& e, double v) { static_cast<QdLine&>(e).m_ptEnd.y = v; }},
        {&QdCircle::classQdCircle, [](QdObject& e, double v) { static_cast<QdCircle&>(e).SetRadius(v); }},
        {&QdSText::classQdSText, [](QdObject& e, double v) { static_cast<QdSText&>(e).SetAngle(v); }},
        {&CQdPointE::classCQdPointE, [](QdObject& e, double v) { static_cast<CQdPointE&>(e).m_dValue = v; }},
        {&QdLeader::classQdLeader, [](QdObject& e, double v) { static_cast<QdLeader&>(e).m_ptExtra[1].x = v; }},
        {&CQdImage::classCQdImage, [](QdObject& e, double v) { static_cast<CQdImage&>(e).m_rcPlace.x2 = v; }},
        {&QdBlockRef::classQdBlockRef, [](QdObject& e, double v) { static_cast<QdBlockRef&>(e).SetScale_y(v); }},
    };
    const std::string target = Path("d.3xqdg");
    {
        CQdDataManager db;
        BuildEveryPlace(db);
        std::string where;
        EXPECT_TRUE(QdDrawingIsFinite(db, where)) << where;
        ASSERT_EQ(db.WriteFile(target.c_str(), 1, 0, 1), 1);
    }
    const std::string old = ReadBytes(target);
    const struct {
        double v;
        const char* spelled;
    } bad[] = {{kNaN, "nan"}, {kInf, "inf"}, {-kInf, "-inf"}};

    auto expectRefused = [&](CQdDataManager& db, const std::string& place, const char* spelled) {
        const std::string reason = place + " holds " + spelled + ", not a finite number";
        std::string where;
        EXPECT_FALSE(QdDrawingIsFinite(db, where));
        EXPECT_EQ(where, reason);
        EXPECT_EQ(db.WriteFile(target.c_str(), 1, 0, 1), 0);
        EXPECT_NE(std::string(QdGetLastError()).find(reason), std::string::npos) << QdGetLastError();
        EXPECT_EQ(ReadBytes(target), old);
        EXPECT_EQ(Entries(), std::vector<std::string>{"d.3xqdg"});  // no temporary file beside it
    };
    for (const auto& b : bad) {
        for (const KindCase& k : kinds) {
            SCOPED_TRACE(std::string(k.cls->m_lpszClassName) + " " + b.spelled);
            CQdDataManager db;
            BuildEveryPlace(db);
            QdObject* e = EntityOf(db, k.cls);
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(QdEntityIsFinite(*e));
            k.spoil(*e, b.v);
            EXPECT_FALSE(QdEntityIsFinite(*e));
            expectRefused(db, "the " + std::string(k.cls->m_lpszClassName) + " with object ID " +
                                  std::to_string(e->GetObjectID()),
                          b.spelled);
        }
        for (const Place& p : Places()) {
            SCOPED_TRACE(std::string(p.what) + " " + b.spelled);
            CQdDataManager db;
            BuildEveryPlace(db);
            p.spoil(db, b.v);
            expectRefused(db, p.named, b.spelled);
        }
    }
}

}  // namespace
