// Helpers of the DXF writer's and qdconvert's tests: a temporary folder, a PNG fixture, running
// a command, ezdxf's check of a file, and a drawing built in code with every entity kind.
#ifndef RADEVAD_TESTS_EXPORT_DXF_TEST_SUPPORT_H
#define RADEVAD_TESTS_EXPORT_DXF_TEST_SUPPORT_H

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture_files.h"

#include "host/qdhost.h"
#include "support/gbk.h"
#include "support/hatches.h"

namespace dxftest {

// A new folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "radevad-export-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& path() const { return m_path; }
    // Names of the files in the folder, sorted.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path m_path;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Writes a w x h RGB PNG (a colour gradient: red along x, green along y, blue 128).
inline void WritePng(const std::string& path, unsigned width, unsigned height)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            unsigned char* px = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            px[0] = static_cast<unsigned char>(255 * x / (width > 1 ? width - 1 : 1));
            px[1] = static_cast<unsigned char>(255 * y / (height > 1 ? height - 1 : 1));
            px[2] = 128;
        }
    }
    pictures::WriteRgbPng(path, width, height, rgb);
}

struct CommandResult {
    int exitCode = -1;  // -1 when the command did not exit normally
    std::string output;  // standard output and standard error together
};

// Runs a shell command line, capturing what it prints (stderr merged into stdout).
inline CommandResult RunCommand(const std::string& command)
{
    CommandResult r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int status = pclose(p);
    if (status != -1 && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    return r;
}

// A file name as one shell word.
inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A number for JSON, with every digit it needs to read back the same.
inline std::string Num(double v)
{
    char s[40];
    std::snprintf(s, sizeof s, "%.17g", v);
    return s;
}

// Text as a JSON string (the text is UTF-8).
inline std::string Js(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// GBK text as a JSON string.
inline std::string U(const std::string& gbk) { return Js(Utf8FromGbk(gbk)); }

// Runs check_dxf.py (ezdxf, with Debian's interpreter) on the file with the expectations (JSON,
// written to expect.json in dir); the test fails with its report.
inline void ExpectDxf(const TempDir& dir, const std::string& dxf, const std::string& json)
{
    const std::string expect = dir / "expect.json";
    WriteAll(expect, json);
    CommandResult r = RunCommand("/usr/bin/python3 " + Quote(RADEVAD_SOURCE_DIR "/tests/export/check_dxf.py") + " " +
                                 Quote(dxf) + " " + Quote(expect));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("OK"), std::string::npos) << r.output;
}

// A circle at (x, y) of radius r, drawn from start to end (degrees); full sets the full-circle
// flag.
inline QdCircle MakeCircle(double x, double y, double r, double start, double end, bool full = false)
{
    QdCircle c;
    c.SetCenter(x, y);
    c.SetRadius(r);
    c.SetBAngle(start);
    c.SetEAngle(end);
    c.SetFullCircle(full ? 1 : 0);
    return c;
}

// The drawing of the writer tests: every entity kind, a frozen and an off layer, a hidden
// entity, word styles, GBK texts, a block with a nested reference, inserted scaled and rotated,
// and pictures loaded from a PNG.
struct Drawing {
    CQdDataManager db;
    unsigned int layerLines = 0, layerFrozen = 0, layerOff = 0;
    unsigned int styleHac = 0, styleFs = 0;
    std::uint32_t blockHandle = 0, blockDoor = 0;
    std::string pngPath;

    // GBK texts (each written into the drawing as GBK, compared as UTF-8).
    std::string textCn = Gbk(u8"中文字样");
    std::string mtext = "\\H3.5;" + Gbk(u8"注意") + "\\P{\\C1;red} and plain words";
    std::string textBackslash = "\xD5\xFD\x81\x5C";  // 正 and a character whose trail byte is '\'
    std::string textFs = Gbk(u8"仿宋体文字");
    std::string textDoor = Gbk(u8"门牌");
    std::string leaderLine0 = Gbk(u8"标注一");

    explicit Drawing(const std::string& png) : pngPath(png)
    {
        WritePng(pngPath, 4, 3);

        QdLayer lines;
        lines.SetName("Lines");
        lines.SetColor(3);
        layerLines = db.AddLayer(&lines);
        QdLayer frozen;
        frozen.SetName(Gbk(u8"冻结层").c_str());
        frozen.Frozen(1);
        layerFrozen = db.AddLayer(&frozen);
        QdLayer off;
        off.SetName(Gbk(u8"关闭层").c_str());
        off.Off(1);
        off.SetColor(5);
        layerOff = db.AddLayer(&off);

        CWordStyle hac;
        hac.SetName("WS_HAC");
        hac.SetFont("simsun.ttf");
        hac.SetWFactor(0.8);
        styleHac = db.AddWordStyle(&hac);
        CWordStyle fs;
        fs.SetName(Gbk(u8"仿宋").c_str());
        fs.SetFont("fs.shx");
        fs.SetHeight(3.5);
        styleFs = db.AddWordStyle(&fs);

        // Lines: one per line style, colours by index, true colour and by layer, widths.
        AddLine(QdPoint(0, 0), QdPoint(100, 0), 1, 1.0, QD_COLOR_DEFAULT, 0, 1, 1);
        AddLine(QdPoint(0, 10), QdPoint(100, 10), 2, 2.5, 1, 3, layerLines, 1);
        AddLine(QdPoint(0, 20), QdPoint(100, 20), 3, 1.0, QD_COLOR_RGB | 0x123456, 5, 1, 1);
        AddLine(QdPoint(0, 30), QdPoint(100, 30), 4, 0.5, 2, 0, layerFrozen, 0);  // hidden
        AddLine(QdPoint(0, 40), QdPoint(100, 40), 1, 1.0, 256, 0, layerOff, 1);

        QdCircle full = MakeCircle(50, 50, 10, 0, 360, true);
        db.AddToDatabase(&full, 1);
        QdCircle arc = MakeCircle(80, 50, 5, 350, 10);
        db.AddToDatabase(&arc, 1);
        QdCircle turn = MakeCircle(110, 50, 4, 30, 390);  // a sweep of 360 without the flag: whole
        db.AddToDatabase(&turn, 1);

        AddText(QdPoint(0, 60), textCn, 5, 2, 30, static_cast<int>(styleHac));
        AddText(QdPoint(0, 70), "Plain text", 2.5, 1, 0, 0);
        AddText(QdPoint(0, 80), textBackslash, 4, 1.6, 0, 0);
        AddText(QdPoint(0, 90), textFs, 3.5, 1.4, 90, static_cast<int>(styleFs));
        {
            QdMText m;  // a multi-line text: two paragraphs, wrapped, a height and a colour inline
            m.m_ptInsert = QdPoint(0, 100);
            m.m_dHeight = 2.5;
            m.m_dWidth = 30;
            m.m_nAttach = 4;
            m.m_dAngle = 10;
            m.m_dLineSpacing = 1.25;
            m.m_strText = mtext.c_str();
            db.AddToDatabase(&m, 1);
        }

        CQdPointE pt;
        pt.m_x = 3;
        pt.m_y = 4;
        pt.m_nType = 2;
        pt.m_nValue = 7;
        pt.m_dValue = 1.25;
        pt.SetFlag(QD_FLAG_TEMPORARY);
        db.AddToDatabase(&pt, 1);

        QdLeader leader;
        leader.m_ptFirst = QdPoint(0, 100);
        leader.m_ptSecond = QdPoint(10, 110);
        leader.m_ptExtra[0] = QdPoint(15, 110);
        leader.m_nExtraPts = 1;
        leader.m_ptEnd = QdPoint(20, 110);
        leader.m_dTextHeight = 2;
        leader.m_arrText.SetAt(0, leaderLine0.c_str());
        leader.m_arrText.Add("");
        leader.m_arrText.Add("second line");
        leader.m_strText = leaderLine0.c_str();
        leader.SetColor(2);
        leader.m_nColor2 = 3;
        db.AddToDatabase(&leader, 1);

        AddImage(QdRect(200, 0, 240, 30), 30, 0);
        AddImage(QdRect(300, 0, 340, 30), 0, 1);

        // Hatches: solid with an island, and patterned on a layer of its own colour.
        QdHatch solid = SampleHatch(true, 400, 0);
        solid.SetColor(1);
        db.AddToDatabase(&solid, 1);
        QdHatch patterned = SampleHatch(false, 400, 150);
        patterned.SetLayerID(layerLines);
        patterned.SetColor(256);
        db.AddToDatabase(&patterned, 1);
        // A dimension of the first line, 10 below it: "100.00 mm" in a style of its own.
        QdDimStyle mm;
        mm.m_strName = "MM";
        mm.m_strSuffix = " mm";
        db.GetDimStyles().Set(mm);
        QdDimension dim;
        dim.m_pt1 = QdPoint(0, 0);
        dim.m_pt2 = QdPoint(100, 0);
        dim.m_ptLine = QdPoint(0, -10);
        dim.m_style = mm;
        db.AddToDatabase(&dim, 1);
        // Curves: every form of each (see kPolylines, kEllipses, kSplines).
        for (QdPolyline& p : Polylines())
            db.AddToDatabase(&p, 1);
        for (QdEllipse& e : Ellipses())
            db.AddToDatabase(&e, 1);
        for (QdSpline& sp : Splines())
            db.AddToDatabase(&sp, 1);

        // Blocks: a handle (circle, point) and a door holding every kind and the handle.
        QdBlockDef handle;
        handle.SetName(Gbk(u8"把手").c_str());
        QdCircle knob = MakeCircle(0, 0, 1, 0, 360, true);
        knob.SetColor(0);  // by block
        handle.AddObject(&knob, 1);
        CQdPointE centre;
        handle.AddObject(&centre, 1);
        blockHandle = db.AddBlockDef(&handle, 1);

        QdBlockDef door;
        door.SetName(Gbk(u8"门").c_str());
        door.SetBasePt(QdPoint(1, 1));
        QdLine edge;
        edge.m_ptStart = QdPoint(0, 0);
        edge.m_ptEnd = QdPoint(0, 20);
        door.AddObject(&edge, 1);
        edge.m_ptEnd = QdPoint(10, 0);
        edge.SetVisual(0);  // hidden inside the block
        door.AddObject(&edge, 1);
        QdCircle swing = MakeCircle(0, 0, 10, 0, 90);
        door.AddObject(&swing, 1);
        QdSText plate;
        plate.SetText(textDoor.c_str());
        plate.SetBasePoint(QdPoint(2, 15));
        plate.SetHeight(2);
        plate.SetWidth(0.8);
        door.AddObject(&plate, 1);
        door.AddObject(&pt, 1);
        door.AddObject(&leader, 1);
        CQdImage pic;
        pic.LoadImageByFile(pngPath.c_str());
        pic.m_strFileName = pngPath.c_str();
        pic.m_rcPlace = QdRect(0, 0, 4, 3);
        door.AddObject(&pic, 1);
        QdHatch panel = SampleHatch(false, 0, 0);
        QdPoint corner(0, 0);
        panel.Zoom(0.1, corner);
        door.AddObject(&panel, 1);
        QdPolyline frame = Polylines()[0];
        door.AddObject(&frame, 1);
        QdBlockRef nested;
        nested.SetBlockDefID(blockHandle);
        nested.SetInsertPoint(QdPoint(8, 10));
        nested.SetScale_x(0.5);
        nested.SetScale_y(0.5);
        nested.SetRotation(45);
        door.AddObject(&nested, 1);
        blockDoor = db.AddBlockDef(&door, 1);

        QdBlockRef ref;
        ref.SetBlockDefID(blockDoor);
        ref.SetInsertPoint(QdPoint(200, 100));
        ref.SetScale_x(2);
        ref.SetScale_y(3);
        ref.SetRotation(30);
        ref.SetColor(4);
        db.AddToDatabase(&ref, 1);
    }

    // The polylines: a closed outline with bulges (a rounded rectangle), an open one with a
    // constant width, one with per-vertex widths (an arrow) and a dashed one with a clockwise arc.
    static std::vector<QdPolyline> Polylines()
    {
        const double b = std::tan(M_PI / 8);  // a quarter circle
        std::vector<QdPolyline> v(4);
        v[0].m_vertices = {{410, 0, 0}, {490, 0, b}, {500, 10, 0}, {500, 50, b}, {490, 60, 0},
                           {410, 60, b}, {400, 50, 0}, {400, 10, b}};
        v[0].m_bClosed = 1;
        v[1].m_vertices = {{400, 80, 0}, {450, 80, 0.5}, {450, 120, 0}};
        v[1].m_dConstWidth = 2.5;
        v[1].SetColor(1);
        v[2].m_vertices = {{400, 140, 0}, {440, 140, 0}, {460, 140, 0}};
        v[2].SetWidths({{1, 1}, {6, 0}, {0, 0}});
        v[3].m_vertices = {{400, 160, -1}, {420, 160, 0}, {430, 170, 0}};
        v[3].SetStyle(2);
        return v;
    }
    // The ellipses: a whole one, an arc, and one whose parameters run across 0.
    static std::vector<QdEllipse> Ellipses()
    {
        std::vector<QdEllipse> v(3);
        v[0].m_ptCenter = QdPoint(560, 30);
        v[0].m_ptMajor = QdPoint(30, 10);
        v[0].m_dRatio = 0.5;
        v[1].m_ptCenter = QdPoint(560, 100);
        v[1].m_ptMajor = QdPoint(0, 20);
        v[1].m_dRatio = 0.25;
        v[1].m_dStartParam = 0.5;
        v[1].m_dEndParam = 3.0;
        v[2].m_ptCenter = QdPoint(560, 150);
        v[2].m_ptMajor = QdPoint(-15, 0);
        v[2].m_dRatio = 1.0;
        v[2].m_dStartParam = 5.5;
        v[2].m_dEndParam = 1.0;
        v[2].SetColor(5);
        return v;
    }
    // The splines: a rational quadratic one (a quarter circle), a cubic one with knots of its
    // own, and one made through fit points.
    static std::vector<QdSpline> Splines()
    {
        std::vector<QdSpline> v(3);
        v[0].m_nDegree = 2;
        v[0].m_ctrl = {QdPoint(620, 0), QdPoint(620, 40), QdPoint(660, 40)};
        v[0].m_weights = {1, M_SQRT1_2, 1};
        v[0].m_knots = {0, 0, 0, 1, 1, 1};
        v[1].m_nDegree = 3;
        v[1].m_ctrl = {QdPoint(620, 60), QdPoint(630, 90), QdPoint(650, 50), QdPoint(670, 90), QdPoint(680, 60)};
        v[1].m_knots = {0, 0, 0, 0, 0.3, 1, 1, 1, 1};
        v[2].m_fit = {QdPoint(620, 120), QdPoint(640, 140), QdPoint(660, 115), QdPoint(690, 135)};
        QdNurbsThroughPoints(v[2].m_fit.data(), v[2].m_fit.size(), 3, v[2].m_knots, v[2].m_ctrl);
        return v;
    }

    void AddLine(QdPoint a, QdPoint b, int style, double scale, int color, int width, unsigned int layer, int visual)
    {
        QdLine l;
        l.m_ptStart = a;
        l.m_ptEnd = b;
        l.SetStyle(style);
        l.SetLineScale(scale);
        l.SetColor(color);
        l.SetWidth(width);
        l.SetLayerID(layer);
        l.SetVisual(visual);
        db.AddToDatabase(&l, 1);
    }

    void AddText(QdPoint at, const std::string& text, double height, double charWidth, double angle, int style)
    {
        QdSText t;
        t.SetBasePoint(at);
        t.SetText(text.c_str());
        t.SetHeight(height);
        t.SetWidth(charWidth);
        t.SetAngle(angle);
        t.SetWSID(style);
        db.AddToDatabase(&t, 1);
    }

    void AddImage(const QdRect& place, double angle, int mirrored)
    {
        CQdImage img;
        if (!img.LoadImageByFile(pngPath.c_str()))
            throw std::runtime_error("the test picture does not load");
        img.m_strFileName = pngPath.c_str();
        img.m_rcPlace = place;
        img.m_dAngle = angle;
        img.m_bMirrored = mirrored;
        db.AddToDatabase(&img, 1);
    }
};

}  // namespace dxftest

#endif
