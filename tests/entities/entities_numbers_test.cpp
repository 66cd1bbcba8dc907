// Every export that takes a number, over one table: with each of its numbers NaN, +inf and -inf in
// turn, the call gives its failure value, the last error names the call and the argument, nothing
// is traced, and nothing is created or changed: the database (every attribute of every table and
// entity, as its drawing file shows it), the named points, the drawing context's origin, an open
// block capture and the next ID are as they were. The same calls with finite numbers succeed,
// so the table calls what it says.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "id_probe.h"
#include "picture_files.h"
#include "radevad/radevad.h"
#include "reliability/drawing_check.h"
#include "support/fixture.h"

namespace {

// What a call gave: its success value, its failure value, or nothing (an export without a
// result).
enum class Result { Succeeded, Failed, None };

Result Of(bool succeeded) { return succeeded ? Result::Succeeded : Result::Failed; }

struct State {
    std::int32_t line = 0;  // a line of the drawing
    std::int32_t ref = 0;   // a reference to block "B"
};

struct NumberCall {
    const char* call;
    std::vector<const char*> names;  // the numbers, in the order of the declaration
    // Makes the call with the numbers a (as many as names), one of them maybe spoiled.
    std::function<Result(const double* a, const State& s)> run;
    bool inCapture = false;  // made while a block definition (mode 1) is captured
};

const std::string& Picture()
{
    static const std::string path = pictures::WriteBmp(pictures::TempFolder() + "/numbers.bmp", 2, 2);
    return path;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// clang-format off
const std::vector<NumberCall> kCalls = {
    {"StartDraw", {"x", "y"}, [](const double* a, const State&) { StartDraw(a[0], a[1], nullptr); return Result::None; }},
    {"AddOrdPt", {"x", "y"}, [](const double* a, const State&) { AddOrdPt(a[0], a[1], "NEW"); return Result::None; }},
    {"AddOrdPt", {"dx", "dy"}, [](const double* a, const State&) { return Of(AddOrdPt(a[0], a[1], "NEW", "P") == 1); }},
    {"ChangeOrdPt", {"x", "y"}, [](const double* a, const State&) { return Of(ChangeOrdPt(a[0], a[1], "P") == 1); }},
    {"DrawLine", {"x1", "y1", "x2", "y2"},
     [](const double* a, const State&) { return Of(DrawLine(a[0], a[1], a[2], a[3], -1, -1, false) != 0); }},
    {"DrawFrozenLine", {"x1", "y1", "x2", "y2"},
     [](const double* a, const State&) { return Of(DrawFrozenLine(a[0], a[1], a[2], a[3], -1, -1, "F") != 0); }},
    {"DrawPointE", {"x", "y", "dValue"},
     [](const double* a, const State&) { return Of(DrawPointE(a[0], a[1], 7, a[2], -1, -1, false) != 0); }},
    {"DrawTempPt", {"x", "y"}, [](const double* a, const State&) { return Of(DrawTempPt(a[0], a[1], -1, -1, false) != 0); }},
    {"DrawCircle", {"cx", "cy", "radius", "startAngle", "endAngle"},
     [](const double* a, const State&) { return Of(DrawCircle(a[0], a[1], a[2], a[3], a[4], -1, -1, false) != 0); }},
    {"DrawTextA", {"x", "y", "height", "angle"},
     [](const double* a, const State&) { return Of(DrawTextA(a[0], a[1], "T", a[2], a[3], -1) != 0); }},
    {"DrawTextA", {"x", "y", "height", "angle", "x2", "y2"},
     [](const double* a, const State&) { return Of(DrawTextA(a[0], a[1], "T", a[2], a[3], -1, 5, 0, a[4], a[5]) != 0); }},
    {"DrawMText", {"x", "y", "height", "width", "angle"},
     [](const double* a, const State&) { return Of(DrawMText(a[0], a[1], "M\\Pt", a[2], a[3], 1, a[4], -1, false) != 0); }},
    {"SetWStyleSize", {"height", "widthFactor"}, [](const double* a, const State&) { return Of(SetWStyleSize(a[0], a[1])); }},
    {"DrawLeader", {"x1", "y1", "x2", "y2"},
     [](const double* a, const State&) {
         return Of(DrawLeader(a[0], a[1], a[2], a[3], 0, -1, 0, 0, 0, -1, 0, "", 0, 0, "L", false) != 0);
     }},
    {"DrawImage", {"x", "y"}, [](const double* a, const State&) { return Of(DrawImage(a[0], a[1], Picture().c_str()) != 0); }},
    {"EndDrawBlock", {"x", "y"}, [](const double* a, const State&) { return Of(EndDrawBlock(a[0], a[1], "NEWBLOCK") == 1); }, true},
    {"InsertBlockRef", {"x", "y"},
     [](const double* a, const State&) {
         std::int32_t id = 5;
         const int r = InsertBlockRef(a[0], a[1], "B", id);
         return Of(r == 1 && id != 0);
     }},
    {"MoveTo", {"x", "y"}, [](const double* a, const State& s) { return Of(MoveTo(a[0], a[1], s.line) == 1); }},
    {"Rotate", {"angle", "x", "y"}, [](const double* a, const State& s) { return Of(Rotate(a[0], a[1], a[2], s.line) == 1); }},
    {"Rotate", {"angle"}, [](const double* a, const State& s) { return Of(Rotate(a[0], "P", s.line) == 1); }},
    {"Mirror", {"angle", "x", "y"}, [](const double* a, const State& s) { return Of(Mirror(a[0], a[1], a[2], s.line) == 1); }},
    {"Mirror", {"angle"}, [](const double* a, const State& s) { return Of(Mirror(a[0], "P", s.line) == 1); }},
    {"Zoom", {"factor", "x", "y"}, [](const double* a, const State& s) { return Of(Zoom(a[0], a[1], a[2], s.line) == 1); }},
    {"Zoom", {"factor"}, [](const double* a, const State& s) { return Of(Zoom(a[0], "P", s.line) == 1); }},
    {"Scale", {"sx", "sy", "x", "y"}, [](const double* a, const State& s) { return Of(Scale(a[0], a[1], a[2], a[3], s.ref) == 1); }},
    {"Scale", {"sx", "sy"}, [](const double* a, const State& s) { return Of(Scale(a[0], a[1], "P", s.ref) == 1); }},
    // Its failure value is P itself, unchanged.
    {"CalcTransPt", {"p.x", "p.y", "width", "height", "a.x", "a.y", "b.x", "b.y", "c.x", "c.y", "d.x", "d.y"},
     [](const double* a, const State&) {
         const QdPoint p(a[0], a[1]);
         const QdPoint t = CalcTransPt(p, QdPoint(), a[2], a[3], QdPoint(a[4], a[5]), QdPoint(a[6], a[7]),
                                       QdPoint(a[8], a[9]), QdPoint(a[10], a[11]));
         return Of(!SameBits(t.x, p.x) || !SameBits(t.y, p.y));
     }},
    {"HLElecObj", {"x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "px", "py", "width", "height"},
     [](const double* a, const State&) {
         return Of(HLElecObj(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]) != 0);
     }},
};
// clang-format on

// Finite numbers every call takes: a quadrilateral 0,0 4,0 4,4 0,4 for the twelve-number calls
// (p at 1, 1 of a 2 by 2 rectangle: mapped to 2, 2), and small distinct values elsewhere.
std::vector<double> GoodNumbers(const NumberCall& c)
{
    if (c.names.size() == 12)
        return {1, 1, 2, 2, 0, 0, 4, 0, 4, 4, 0, 4};
    std::vector<double> v;
    for (std::size_t i = 0; i < c.names.size(); ++i)
        v.push_back(1.5 + static_cast<double>(i));
    return v;
}

class ExportNumbers : public DrawingTest {
protected:
    // A drawing with a frozen layer "F", a current word style, a line, a block "B" and a
    // reference to it, a named point "P" and the origin (5, 5); for a call in a capture, a
    // mode-1 capture holding one line. db is attached.
    State Prepare(CQdDataManager& db, bool inCapture)
    {
        EndDraw();
        ClearAllOrdPt();
        AttachDrawManager(&db);
        State s;
        EXPECT_NE(CreateFrozenLayer("F"), 0u);
        CWordStyle ws;
        ws.SetName("S");
        ws.SetHeight(3);
        ws.SetWFactor(0.7);
        db.SetCurWSID(db.AddWordStyle(&ws));
        AddOrdPt(10, 20, "P");
        tagAttrSet attr;
        StartDraw(5.0, 5.0, &attr);
        s.line = DrawLine(0, 0, 10, 0, -1, -1, false);
        StartDrawBlock(0);
        DrawLine(0, 0, 1, 1, -1, -1, false);
        EXPECT_EQ(EndDrawBlock(0.0, 0.0, "B"), 1);
        EXPECT_EQ(InsertBlockRef(0, 0, "B", s.ref), 1);
        if (inCapture) {
            StartDrawBlock(1);
            DrawLine(0, 0, 2, 2, -1, -1, false);
        }
        return s;
    }

    // The drawing as its file shows it, and the named points the calls may touch.
    std::string Look(const CQdDataManager& db)
    {
        std::string look = reliability::Snapshot(db, pictures::TempFolder() + "/numbers.3xqdg");
        EXPECT_FALSE(look.empty());
        for (const char* name : {"P", "NEW"}) {
            double x = 0, y = 0;
            look += std::string("\n") + name + ": " +
                    (GetOrdPt(x, y, name) ? std::to_string(x) + "," + std::to_string(y) : "none");
        }
        return look;
    }
};

TEST_F(ExportNumbers, NaNAndInfinitiesAreRefusedByEveryExportThatTakesANumber)
{
    ASSERT_EQ(kCalls.size(), 28u);  // the overloads of the header that take a number
    const double kBad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
    const char* const kSpelled[] = {"nan", "inf", "-inf"};
    for (const NumberCall& c : kCalls) {
        SCOPED_TRACE(c.call + std::string("(") + c.names[0] + ", ...)");
        {
            CQdDataManager db;
            const State s = Prepare(db, c.inCapture);
            const std::vector<double> good = GoodNumbers(c);
            EXPECT_NE(c.run(good.data(), s), Result::Failed) << GetLastErrorText();
            if (c.inCapture)
                EndDrawBlock(0.0, 0.0, "LEFT");
        }
        for (std::size_t arg = 0; arg < c.names.size(); ++arg) {
            for (int b = 0; b < 3; ++b) {
                SCOPED_TRACE(std::string(c.names[arg]) + " = " + kSpelled[b]);
                CQdDataManager db;
                const State s = Prepare(db, c.inCapture);
                std::vector<double> numbers = GoodNumbers(c);
                numbers[arg] = kBad[b];
                const std::int32_t lastId = c.inCapture ? 0 : ProbeId(&db);
                const std::string before = Look(db);
                ClearTrace();
                QdClearLastError();

                EXPECT_NE(c.run(numbers.data(), s), Result::Succeeded);
                EXPECT_EQ(std::string(GetLastErrorText()),
                          std::string(c.call) + ": " + c.names[arg] + " is " + kSpelled[b] + ", not a finite number");
                EXPECT_TRUE(TraceLines().empty());
                EXPECT_EQ(Look(db), before);
                // The origin is still (5, 5) and no ID was used: the next point is there, with
                // the next ID.
                const std::int32_t next = DrawTempPt(0, 0, -1, -1, false);
                double x = 0, y = 0;
                EXPECT_EQ(FetchPointE(next, x, y), 1);
                EXPECT_EQ(x, 5.0);
                EXPECT_EQ(y, 5.0);
                if (!c.inCapture) {
                    EXPECT_EQ(next, lastId + 1);
                } else {
                    // The capture is still open and holds its line and the point.
                    EXPECT_EQ(EndDrawBlock(0.0, 0.0, "KEPT"), 1);
                    const QdBlockDef* kept = db.GetBlockDefAt(db.GetBlockDefCount() - 1);
                    EXPECT_EQ(kept->GetName().str(), "KEPT");
                    EXPECT_EQ(kept->GetObjectCount(), 2);
                }
                DetachDrawManager();
            }
        }
    }
}

}  // namespace
