// qdconvert with DXF input: every output format, and --info for .dxf and .3xqdg alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "export/qdexport.h"
#include "host/qddatabase.h"

namespace {

// Builds a drawing in memory, writes it as DXF, and runs the built qdconvert program on it as a
// child process. InfoOf runs qdconvert with --info through RunCommand and splits the printed lines
// into a map, which the test compares with what it put in the drawing. The DXF is then converted
// to several formats, and the --info of the .3xqdg result is held against that of the DXF. Two
// small handwritten files at the end cover text without a named code page and a refused import.
const std::string kConvert = RADEVAD_BINARY_DIR "/qdconvert";

std::string TempPath(const std::string& name)
{
    // The process ID in the name keeps test processes running at the same time from overwriting
    // each other's files.
    return std::string(::testing::TempDir()) + "dxfconv_" + std::to_string(::getpid()) + "_" + name;
}

// Runs a command; its standard output, and its exit status in status.
std::string RunCommand(const std::string& cmd, int& status)
{
    std::string out;
    // popen passes the command through a shell, so callers quote their paths. Standard error is
    // dropped to keep messages out of the parsed output.
    FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = ::pclose(p);
    // A child ended by a signal has no exit status. It gives -1, which no check for 0 accepts.
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::map<std::string, std::string> InfoOf(const std::string& path)
{
    int status = 0;
    const std::string out = RunCommand(kConvert + " --info '" + path + "'", status);
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot return from a function that has a
    // result.
    EXPECT_EQ(status, 0) << path;
    std::map<std::string, std::string> info;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t sp = line.find(' ');
        // Without a space sp is npos, so the whole line becomes the key and the value stays empty.
        std::string key = line.substr(0, sp);
        std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
        // "dxf LINE read 5 approximated 0 skipped 0" gets the key "dxf LINE" and the value "read 5
        // approximated 0 skipped 0". With the first word alone as key, later kinds would overwrite
        // earlier ones.
        if (key == "kind" || key == "dxf") {  // keyed by the kind
            const std::size_t sp2 = value.find(' ');
            key += " " + value.substr(0, sp2);
            value = value.substr(sp2 + 1);
        }
        info[key] = value;
    }
    return info;
}

TEST(DxfImportQdconvert, DxfInputConvertsAndTellsWhatItHolds)
{
    CQdDataManager db;
    for (int i = 0; i < 4; ++i) {
        QdLine l;
        // The fourth line starts at (3, -3), which sets the lower edge of the extents checked
        // below.
        l.m_ptStart = QdPoint(i, -i);
        l.m_ptEnd = QdPoint(10 + i, 20);
        db.AddToDatabase(&l, 1);
    }
    QdCircle c;
    // Centre -5 less radius 2 gives the left edge, -7.
    c.SetCenter(-5, 0);
    c.SetRadius(2);
    c.SetFullCircle(1);
    db.AddToDatabase(&c, 1);
    // The curves, inside the extents of the rest.
    QdPolyline pl;
    pl.m_vertices = {{0, 0, 0.5}, {5, 5, 0}, {10, 0, 0}};
    db.AddToDatabase(&pl, 1);
    QdEllipse el;
    el.m_ptCenter = QdPoint(20, 10);
    el.m_ptMajor = QdPoint(3, 1);
    el.m_dRatio = 0.5;
    db.AddToDatabase(&el, 1);
    QdSpline sp;
    sp.m_nDegree = 2;
    sp.m_ctrl = {QdPoint(30, 0), QdPoint(35, 10), QdPoint(40, 0)};
    sp.m_knots = QdNurbsUniformKnots(3, 2);
    db.AddToDatabase(&sp, 1);
    QdBlockDef def;
    def.SetName("B");
    QdLine* bl = new QdLine;
    bl->m_ptEnd = QdPoint(100, 0);
    def.AddObject(bl, 0);
    QdBlockRef ref;
    // The definition has to be in the database first, since the reference is tied to it by the
    // returned ID.
    ref.SetBlockDefID(db.AddBlockDef(&def, 1));
    ref.SetInsertPoint(QdPoint(0, 30));
    db.AddToDatabase(&ref, 1);
    const std::string dxf = TempPath("in.dxf"), qdg = TempPath("out.3xqdg");
    ASSERT_EQ(QdExportDxf(db, dxf.c_str()), 1);

    std::map<std::string, std::string> info = InfoOf(dxf);
    EXPECT_EQ(info["entities"], "9");  // the reference counts one
    EXPECT_EQ(info["blocks"], "1");
    EXPECT_EQ(info["layers"], "1");
    EXPECT_EQ(info["kind QdLine"], "4");
    EXPECT_EQ(info["kind QdCircle"], "1");
    EXPECT_EQ(info["kind QdBlockRef"], "1");
    EXPECT_EQ(info["kind QdPolyline"], "1");
    EXPECT_EQ(info["kind QdEllipse"], "1");
    EXPECT_EQ(info["kind QdSpline"], "1");
    EXPECT_EQ(info["dxf LWPOLYLINE"], "read 1 approximated 0 skipped 0");
    EXPECT_EQ(info["dxf ELLIPSE"], "read 1 approximated 0 skipped 0");
    EXPECT_EQ(info["dxf SPLINE"], "read 1 approximated 0 skipped 0");
    EXPECT_EQ(info["extents"], "-7 -3 100 30");  // the reference's line reaches x = 100
    EXPECT_EQ(info["encoding"], "UTF-8");  // R2007, the writer's default
    EXPECT_EQ(info["encoding-from"], "header");
    EXPECT_EQ(info["escaped"], "0");
    // Four lines of the drawing and the one inside block B, while "kind QdLine" above counts the
    // drawing's four.
    EXPECT_EQ(info["dxf LINE"], "read 5 approximated 0 skipped 0");

    // These conversions are judged by exit status alone; the written files are removed unread.
    for (const char* ext : {".3xqdg", ".svg", ".dxf", ".png", ".pdf"}) {
        const std::string out = TempPath(std::string("out") + ext);
        int status = 0;
        RunCommand(kConvert + " '" + dxf + "' '" + out + "'", status);
        EXPECT_EQ(status, 0) << ext;
        std::remove(out.c_str());
    }
    int status = 0;
    RunCommand(kConvert + " '" + dxf + "' '" + qdg + "'", status);
    ASSERT_EQ(status, 0);
    std::map<std::string, std::string> again = InfoOf(qdg);
    for (const char* key : {"entities", "blocks", "layers", "extents", "kind QdLine", "kind QdBlockRef",
                            "kind QdPolyline", "kind QdEllipse", "kind QdSpline"})
        EXPECT_EQ(again[key], info[key]) << key;

    // A file that names no code page: read by its bytes (Latin-1 here), and --info says so.
    const std::string latin = TempPath("latin.dxf");
    {
        FILE* f = std::fopen(latin.c_str(), "wb");
        // The literal is broken after \xDF and \xD8 because a hex escape takes in the hex digits
        // after it, here "e" and "20".
        std::fputs("0\nSECTION\n2\nENTITIES\n0\nTEXT\n10\n0\n20\n0\n40\n1\n1\nMa\xDF" "e \xD8" "20 caf\xE9\n"
                   "0\nENDSEC\n0\nEOF\n",
                   f);
        std::fclose(f);
    }
    std::map<std::string, std::string> bytes = InfoOf(latin);
    EXPECT_EQ(bytes["encoding"], "ANSI_1252");
    EXPECT_EQ(bytes["encoding-from"], "bytes");
    EXPECT_EQ(bytes["escaped"], "2");  // the sharp s and the O with a stroke
    EXPECT_EQ(bytes["replaced"], "0");
    std::remove(latin.c_str());

    // A broken DXF: exit status 4, the line named.
    const std::string bad = TempPath("bad.dxf");
    {
        FILE* f = std::fopen(bad.c_str(), "w");
        std::fputs("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnan\n", f);
        std::fclose(f);
    }
    // RunCommand drops standard error, and the message is wanted here, so this call merges it into
    // the output.
    FILE* p = ::popen((kConvert + " '" + bad + "' '" + qdg + "' 2>&1").c_str(), "r");
    char buf[1024] = {};
    // One byte is held back for the terminator written next.
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    buf[n] = 0;
    const int rc = ::pclose(p);
    EXPECT_EQ(WEXITSTATUS(rc), 4);
    EXPECT_NE(std::string(buf).find("line 8"), std::string::npos) << buf;
    for (const std::string& f : {dxf, qdg, bad})
        std::remove(f.c_str());
}

}  // namespace
