// DXF import: the mapping of each entity record (TEXT, MTEXT, INSERT, LEADER, ...) onto host kinds;
// the curves the host holds as lines (ELLIPSE, SPLINE) are in read_curves.cpp.
#include "dxf/read_importer.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/qddatabase.h"
#include "host/qderror.h"
#include "host/qdkind.h"
#include "host/qdpictures.h"
#include "host/qdtrace.h"
#include "platform/inputfile.h"
#include "platform/textcodec.h"

namespace qddxfin {

namespace {

constexpr long kMaxArray = 1L << 16;           // references one INSERT array may expand to
constexpr long long kMaxArrayCells = 1LL << 20; // references all arrays may add together

}  // namespace

// Gives obj what all entities share: layer, colour, line width and visibility, and for curves also
// the line type and its scale. Add calls it for each new object before any mirroring.
void Importer::Apply(QdObject& obj, const Common& c)
{
    obj.SetLayerID(LayerId(c.layer));
    int color = c.color;
    // The colour is settled in steps: the sign of an index is dropped, an index above 256 falls
    // back to the default, and a true colour, negative when absent, overrides whatever the index
    // gave.
    if (color < 0)
        color = -color;
    if (color > 256)
        color = QD_COLOR_DEFAULT;
    if (c.trueColor >= 0)
        color = QD_COLOR_RGB | c.trueColor;
    obj.SetColor(color);
    obj.SetWidth(qddxf::WidthOfLineweight(c.lineweight));
    obj.SetVisual(c.invisible ? 0 : 1);
    if (obj.IsKindOf(&QdCurve::classQdCurve)) {
        QdCurve& curve = static_cast<QdCurve&>(obj);
        curve.SetStyle(LinetypeStyle(c));
        curve.SetLineScale(c.ltscale > 0.0 ? c.ltscale : 1.0);
    }
}

// False (and counted as skipped) when the extrusion is not along z: the entity is not 2-D.
bool Importer::MirrorOcs(const Common& c, bool& mirror)
{
    // The tolerance is relative to the vector's length, so (0, 0, 0.001) counts as along z while
    // (0.001, 0, 1) does not. A zero vector or a NaN gives false. On false, mirror keeps the
    // caller's value, and the counting is left to the caller.
    const double len = std::sqrt(c.nx * c.nx + c.ny * c.ny + c.nz * c.nz);
    if (!(len > 0.0) || std::fabs(c.nx) > 1e-9 * len || std::fabs(c.ny) > 1e-9 * len)
        return false;
    mirror = c.nz < 0.0;
    return true;
}

// Takes ownership of obj at once, so that it is freed if a later step throws, and appends it to
// list; Leader and Dimension rely on finding it at list.size() - 1. Pass mirror as true only for
// coordinates that still depend on the extrusion: a point at (3, 2) then lands at (-3, 2). Kinds
// in world coordinates pass false.
void Importer::Add(ObjList& list, QdObject* obj, const Common& c, bool mirror)
{
    std::unique_ptr<QdObject> owned(obj);
    Apply(*obj, c);
    if (mirror)
        obj->Transform(QdAffine::Scale(-1.0, 1.0));  // the object coordinate system of (0, 0, -1)
    list.push_back(std::move(owned));
}

// Joins consecutive points with lines, leaving out those of no length. Nothing is counted here:
// the caller counts the whole as one entity.
void Importer::Lines(ObjList& list, const Common& c, const std::vector<QdPoint>& pts)
{
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        if (pts[i] == pts[i + 1])
            continue;
        QdLine* l = new QdLine;
        l->m_ptStart = pts[i];
        l->m_ptEnd = pts[i + 1];
        Add(list, l, c, false);
    }
}

// LINE, POINT, CIRCLE and ARC: one reading of their groups.
void Importer::Basic(ObjList& list, const Common& c, BasicKind which)
{
    const std::string& kind = m_rec.kind;
    const std::size_t line = m_rec.line;
    const Record& r = m_rec;
    double x = 0, y = 0, x2 = 0, y2 = 0, rad = 0, a0 = 0, a1 = 360;
    long long xd[qddxf::kPointInts] = {0, 0, 0};
    double xr = 0.0;
    int nxd = 0;
    bool ours = false;
    // Extended data belongs to the application named last, so ours is set anew at each application
    // group and the values of others are passed over. The bound on nxd keeps a longer list from
    // running past xd.
    for (const Group& g : r.groups) {
        if (g.code >= 1000) {
            if (g.code == qddxf::kXdataApp)
                ours = qddxf::IsOurApp(Tokenizer::Trim(r.Str(g)));
            else if (ours && g.code == qddxf::kPointInt && nxd < qddxf::kPointInts)
                xd[nxd++] = r.Int(g);
            else if (ours && g.code == qddxf::kPointReal)
                xr = r.Real(g);
            continue;
        }
        switch (g.code) {
        case 10: x = r.Real(g); break;
        case 20: y = r.Real(g); break;
        case 11: x2 = r.Real(g); break;
        case 21: y2 = r.Real(g); break;
        case 40: rad = r.Real(g); break;
        case 50: a0 = r.Real(g); break;
        case 51: a1 = r.Real(g); break;
        default: break;
        }
    }
    // Every value is checked before an entity is made: a refusal leaves nothing behind.
    if (which == kLine) {
        const QdPoint a = P(x, y), b = P(x2, y2);
        Finite(a, line);
        Finite(b, line);
        QdLine* l = new QdLine;
        l->m_ptStart = a;
        l->m_ptEnd = b;
        Add(list, l, c, false);
        Count(kind, false);
    } else if (which == kPoint) {
        const QdPoint at = P(x, y);
        Finite(at, line);
        CQdPointE* p = new CQdPointE;
        p->m_x = at.x;
        p->m_y = at.y;
        if (nxd == qddxf::kPointInts) {
            p->m_nType = static_cast<int>(xd[0]);
            p->m_nValue = static_cast<int>(xd[1]);
            p->m_dValue = xr;
            p->SetFlag(static_cast<unsigned int>(xd[2]));
        }
        Add(list, p, c, false);
        Count(kind, false);
    } else {
        // Only circles and arcs are tested for the extrusion; lines and points are in world
        // coordinates and were taken above without it.
        if (!c.planar) {
            Skip(kind);
            return;
        }
        if (!(rad >= 0.0))
            throw Refused{line, kind + " with a negative radius"};
        const QdPoint ctr = P(x, y);
        Finite(ctr, line);
        if (!std::isfinite(L(rad)))
            throw Refused{line, kind + " with a radius too large for millimetres"};
        if (rad == 0.0 && !m_ours) {
            // Shows nothing in CAD programs: no point to pull the extents there. Our own
            // writer's circles of radius 0 are the host's and come back as they were.
            Skip(kind);
            return;
        }
        QdCircle* ci = new QdCircle;
        ci->SetCenter(ctr.x, ctr.y);
        ci->SetRadius(L(rad));
        if (which == kCircle) {
            ci->SetBAngle(0.0);
            ci->SetEAngle(360.0);
            ci->SetFullCircle(1);
        } else {
            ci->SetBAngle(a0);
            ci->SetEAngle(a1);
        }
        // The angles are set before Add, so that the mirroring applies to them as well as to the
        // centre: an arc from 0 to 90 degrees then covers 90 to 180.
        Add(list, ci, c, c.mirror);
        Count(kind, false);
    }
}

namespace {

// The index our extended data gives a TEXT that is a leader's label line (dxf/shared.h), or -1.
long LabelLineOf(const Record& r)
{
    // The first label group under our application name decides. The whole trimmed string must be a
    // number: "3" gives 3, while "3a" gives -1.
    bool ours = false;
    for (const Group& g : r.groups) {
        if (g.code == qddxf::kXdataApp) {
            ours = qddxf::IsOurApp(Tokenizer::Trim(r.Str(g)));
        } else if (ours && g.code == qddxf::kLabelLine) {
            const std::string_view s = Tokenizer::Trim(r.Str(g));
            long v = -1;
            const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
            return res.ec == std::errc() && res.ptr == s.data() + s.size() ? v : -1;
        }
    }
    return -1;
}

}  // namespace

// Tries to put a TEXT back into the leader read just before it, as one of its label lines. False
// means that the text is no such line, and Text then makes an ordinary entity of it; the leader is
// changed only once all tests have passed.
bool Importer::AbsorbLeaderText(ObjList& list, const Common& c, const std::string& text)
{
    // Our writer puts a leader's label lines that are not empty right after it, in order, as
    // TEXT on the leader's layer, each carrying the index of its line: taken back by that index.
    LastLeader& ll = m_lastLeader;
    // The list must not have grown since the leader was added: equal sizes mean that the leader is
    // still its last object, which also makes the cast below valid.
    if (ll.list != &list || ll.size != list.size() || ll.index >= list.size())
        return false;
    QdLeader* ld = static_cast<QdLeader*>(list[ll.index].get());
    if (text.empty() || c.invisible != ll.invisible || LayerId(c.layer) != ll.layer)
        return false;
    const long i = LabelLineOf(m_rec);
    // The index comes from the file and sets how far the array is padded below, so it is bounded.
    if (i < 0 || i > 4096)
        return false;
    // A line that already has text is not overwritten; a second text with the same index becomes
    // an entity of its own.
    if (i < ld->m_arrText.GetSize() && !ld->m_arrText.GetAt(static_cast<int>(i)).IsEmpty())
        return false;
    while (ld->m_arrText.GetSize() <= i)
        ld->m_arrText.Add(CString());
    ld->m_arrText.SetAt(static_cast<int>(i), CString(text));
    if (i == 0)
        ld->m_strText = CString(text);
    int color = c.color < 0 ? -c.color : c.color;
    if (c.trueColor >= 0)
        color = QD_COLOR_RGB | c.trueColor;
    ld->m_nColor2 = color;
    return true;
}

// Makes a single-line text from a TEXT, or from an ATTDEF or ATTRIB that has no block or INSERT to
// belong to (attrib true). Only a TEXT may be absorbed by the leader before it.
void Importer::Text(ObjList& list, const Common& c, bool attrib)
{
    const Record& r = m_rec;
    double x = 0, y = 0, x2 = 0, y2 = 0, h = 0, factor = 1.0, angle = 0.0;
    bool hasH = false, hasSecond = false;
    int hAlign = 0, vAlign = 0, flags = 0, generation = 0;
    std::string raw, style, tag;
    for (const Group& g : r.groups) {
        if (g.code == 101)
            break;  // an embedded MTEXT of an attribute: its own groups follow
        switch (g.code) {
        case 10: x = r.Real(g); break;
        case 20: y = r.Real(g); break;
        case 11: x2 = r.Real(g); hasSecond = true; break;
        case 21: y2 = r.Real(g); break;
        case 40: h = r.Real(g); hasH = true; break;
        case 41: factor = r.Real(g); break;
        case 50: angle = r.Real(g); break;
        case 1: raw = r.Str(g); break;
        case 2: tag = r.Str(g); break;
        case 7: style = r.Str(g); break;
        case 72: hAlign = static_cast<int>(r.Int(g)); break;
        // The vertical justification is group 73 in a TEXT but 74 in an attribute, where 73 is the
        // field length.
        case 73: if (!attrib) vAlign = static_cast<int>(r.Int(g)); break;
        case 74: if (attrib) vAlign = static_cast<int>(r.Int(g)); break;
        case 70: if (attrib) flags = static_cast<int>(r.Int(g)); break;
        case 71: generation = static_cast<int>(r.Int(g)); break;
        default: break;
        }
    }
    const std::string kind = r.kind;
    if (kind == "ATTDEF" && raw.empty())
        raw = tag;
    const int si = StyleOf(m_codec.Name(style));
    // The style's height is already in millimetres, so it is divided by the scale for L below to
    // multiply it again: 5.08 mm at 25.4 mm per unit becomes 0.2 and then 5.08. Without a style
    // height, 2.5 drawing units are used.
    if (!hasH || !(h > 0.0))
        h = si >= 0 && m_styles[static_cast<std::size_t>(si)].height > 0.0 ? m_styles[static_cast<std::size_t>(si)].height / m_scale : 2.5;
    h = L(h);
    if (!(factor > 0.0))
        factor = 1.0;
    std::string text = m_codec.Text(raw);
    QdPoint ins = P(x, y), second = hasSecond ? P(x2, y2) : ins;
    Finite(ins, r.line);
    Finite(second, r.line);
    if (!std::isfinite(h))
        throw Refused{r.line, "a text height too large"};
    if (kind == "TEXT" && AbsorbLeaderText(list, c, text)) {
        m_lastLeader.size = list.size();
        Count(kind, false);
        return;
    }
    m_lastLeader = LastLeader();
    // The host takes a character width instead of a width factor, reckoned as half the height
    // times the factor: height 5 and factor 0.8 give 2.
    const double cw = factor * h / 2.0;
    // The justification kept as it is, with both points: a pair CAD does not write is read as
    // CAD reads it, an unknown value as left or baseline and the vertical one of aligned,
    // middle and fit as baseline.
    if (hAlign < 0 || hAlign > 5)
        hAlign = 0;
    if (vAlign < 0 || vAlign > 3 || !QdTextAlignValid(hAlign, vAlign))
        vAlign = 0;
    QdSText* t = new QdSText;
    t->SetHeight(h);
    t->SetWidth(cw);
    t->SetAngle(angle);
    t->SetText(CString(text));
    t->SetBasePoint(ins);
    if (QdTextAlignUsesPoint(hAlign, vAlign))
        t->SetAlignment(hAlign, vAlign, second);
    if (si >= 0 && !m_styles[static_cast<std::size_t>(si)].writerStandard)
        t->SetWSID(si + 1);
    Common cc = c;
    if (attrib && (flags & 1))
        cc.invisible = true;
    bool mirror = false;
    // The result needs no test: the kinds that come here are marked kPlanar in the table, so
    // Entity has already left out other extrusions.
    MirrorOcs(c, mirror);
    Add(list, t, cc, mirror);
    // The generation flags are not given to the text, so one that has them counts as approximated,
    // as does a mirrored one.
    Count(kind, generation != 0 || mirror);
}

// Makes a paragraph text, or a single-line one when our extended data marks it as such. Long
// content comes in pieces: the groups 3 are joined in file order and group 1 goes last, wherever
// it stood.
void Importer::MText(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    double x = 0, y = 0, h = 2.5, width = 0, rot = 0, dx = 0, dy = 0, spacing = 1.0;
    bool hasDir = false;
    int attach = 1;
    std::string raw, tail, style;
    for (const Group& g : r.groups) {
        if (g.code == 101)
            break;  // the embedded object (R2018): its columns' groups, not the text's own
        switch (g.code) {
        case 10: x = r.Real(g); break;
        case 20: y = r.Real(g); break;
        case 40: h = r.Real(g); break;
        case 41: width = r.Real(g); break;
        case 44: spacing = r.Real(g); break;
        case 50: rot = r.Real(g); break;
        case 11: dx = r.Real(g); hasDir = true; break;
        case 21: dy = r.Real(g); break;
        case 71: attach = static_cast<int>(r.Int(g)); break;
        case 3: raw += r.Str(g); break;
        case 1: tail = r.Str(g); break;
        case 7: style = r.Str(g); break;
        default: break;
        }
    }
    raw += tail;
    if (attach < 1 || attach > 9)
        attach = 1;
    if (!(h > 0.0))
        h = 2.5;
    if (!(spacing > 0.0))
        spacing = 1.0;
    h = L(h);
    width = L(width);
    const QdPoint ins = P(x, y);
    Finite(ins, r.line);
    if (!std::isfinite(h))
        throw Refused{r.line, "a text height too large"};
    // Group 50 in degrees, as the files that exist are written (ezdxf, LibreCAD; the DXF
    // reference says radians, which only dxflib up to 2.0.2.0 wrote).
    double angle = m_mtextRadians ? rot * 180.0 / kPi : rot;
    // A direction vector wins over the rotation angle, and one of no length is ignored: (0, 1)
    // gives 90 degrees.
    if (hasDir && (dx != 0.0 || dy != 0.0))
        angle = std::atan2(dy, dx) * 180.0 / kPi;
    const int si = StyleOf(m_codec.Name(style));
    if (LabelLineOf(r) == 1) {
        // Our single-line text too long for a TEXT (its extended data says so): that text again,
        // its base point the insertion point (bottom left), its width the style's.
        QdMText plain;
        plain.m_strText = CString(m_codec.Text(raw).c_str());
        const std::vector<CString> paragraphs = plain.PlainParagraphs();
        const double factor = si >= 0 && m_styles[static_cast<std::size_t>(si)].factor > 0.0 ? m_styles[static_cast<std::size_t>(si)].factor : 1.0;
        QdSText* t = new QdSText;
        t->SetHeight(h);
        t->SetWidth(factor * h / 2.0);
        t->SetAngle(angle);
        t->SetText(paragraphs.empty() ? CString() : paragraphs[0]);
        t->SetBasePoint(ins);
        if (si >= 0 && !m_styles[static_cast<std::size_t>(si)].writerStandard)
            t->SetWSID(si + 1);
        Add(list, t, c, false);
        Count("MTEXT", false);
        return;
    }
    // Itself: the text with its inline codes as CAD wrote it (their heights in the drawing's
    // units), its width, attachment, line spacing and angle.
    QdMText* t = new QdMText;
    t->m_ptInsert = ins;
    t->m_dHeight = h;
    t->m_dWidth = width > 0.0 && std::isfinite(width) ? width : 0.0;
    t->m_dLineSpacing = spacing;
    t->m_nAttach = attach;
    t->m_dAngle = angle;
    const CString text(m_codec.Text(raw).c_str());
    // The heights in the inline codes stand inside the string, so they need the same scaling as
    // m_dHeight; at one millimetre per unit the string is left as it is.
    t->m_strText = L(1.0) == 1.0 ? text : QdMTextScaleHeights(text, L(1.0));
    if (si >= 0 && !m_styles[static_cast<std::size_t>(si)].writerStandard)
        t->m_nWSID = si + 1;
    Add(list, t, c, false);
    Count("MTEXT", false);
}

// Expands an INSERT into one block reference per array cell, row by row, and records them as one
// run in m_refRecords. The counts are checked before the first reference is made, and the ATTRIB
// records that follow go to the first cell by way of m_attribList and m_attribIndex.
void Importer::Insert(ObjList& list, BlockInfo* block, const Common& c)
{
    const Record& r = m_rec;
    std::string name;
    double x = 0, y = 0, sx = 1, sy = 1, rot = 0, csp = 0, rsp = 0;
    long long cols = 1, rows = 1;
    std::size_t colLine = r.line, rowLine = r.line;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 2: name = r.Str(g); break;
        case 10: x = r.Real(g); break;
        case 20: y = r.Real(g); break;
        case 41: sx = r.Real(g); break;
        case 42: sy = r.Real(g); break;
        case 50: rot = r.Real(g); break;
        case 70: cols = r.Int(g); colLine = g.line; break;
        case 71: rows = r.Int(g); rowLine = g.line; break;
        case 44: csp = r.Real(g); break;
        case 45: rsp = r.Real(g); break;
        default: break;
        }
    }
    if (name.empty())
        throw Refused{r.line, "an INSERT without a block name"};
    if (cols < 1 || cols > kMaxArray)
        throw Refused{colLine, "INSERT with " + std::to_string(cols) + " columns"};
    // The single bounds are tested first, so the product is at most 65536 times 65536 and cannot
    // overflow a long long.
    if (rows < 1 || rows > kMaxArray || cols * rows > kMaxArray)
        throw Refused{rowLine, "INSERT with " + std::to_string(cols) + " columns and " + std::to_string(rows) +
                                   " rows (at most 65536 references)"};
    // The cells beyond the first come from no data of the file: all arrays together may add at
    // most kMaxArrayCells references, so that a small file cannot ask for unbounded memory.
    m_arrayCells += cols * rows - 1;
    if (m_arrayCells > kMaxArrayCells)
        throw Refused{rowLine, "INSERT arrays that expand to more than 1048576 references in all"};
    const int bi = BlockIndex(name, r.line);
    if (m_blocks[static_cast<std::size_t>(bi)]->skip)
        throw Refused{r.line, "an INSERT of a model or paper space block"};
    m_blocks[static_cast<std::size_t>(bi)]->shown = true;
    if (block)
        block->refs.push_back({bi, r.line});
    else
        m_modelRefs.push_back({bi, r.line});
    const QdPoint ins = P(x, y);
    Finite(ins, r.line);
    double cs, sn;
    QdCosSinDeg(rot, cs, sn);
    bool mirror = false;
    MirrorOcs(c, mirror);
    for (long long row = 0; row < rows; ++row)
        for (long long col = 0; col < cols; ++col) {
            // The offsets are turned by the rotation but not scaled by sx and sy: with a column
            // spacing of 10 mm and a rotation of 90 degrees, the second column lies at (0, 10)
            // from the insertion point.
            const double ox = L(csp) * static_cast<double>(col), oy = L(rsp) * static_cast<double>(row);
            const QdPoint at(ins.x + cs * ox - sn * oy, ins.y + sn * ox + cs * oy);
            Finite(at, r.line);
            QdBlockRef* ref = new QdBlockRef;
            ref->m_ptInsert = at;
            ref->m_nBlockDefID = static_cast<unsigned long>(bi + 1);
            ref->m_dScaleX = sx;
            ref->m_dScaleY = sy;
            ref->m_dRotation = rot;
            Add(list, ref, c, mirror);
        }
    m_refRecords.push_back({&list, list.size() - static_cast<std::size_t>(cols * rows),
                            static_cast<std::size_t>(cols * rows), r.line});
    m_attribList = &list;
    m_attribIndex = m_refRecords.back().first;
    // A tag has to be unique only within one INSERT, so the set starts empty for each.
    m_attribTags.clear();
    Count("INSERT", false);
}

// Tries the host's own dimension first; when DimensionAsKind gives false, a reference to the
// dimension's block shows its picture instead. DimensionAsKind adds to the list only just before
// it returns true, so a failed attempt leaves nothing behind in it.
void Importer::Dimension(ObjList& list, BlockInfo* block, const Common& c)
{
    std::string name;
    for (const Group& g : m_rec.groups)
        if (g.code == 2)
            name = m_rec.Str(g);
    if (DimensionAsKind(list, c, name))
        return;
    if (name.empty()) {
        Skip("DIMENSION");
        return;
    }
    const int bi = BlockIndex(name, m_rec.line);
    m_blocks[static_cast<std::size_t>(bi)]->shown = true;
    if (m_blocks[static_cast<std::size_t>(bi)]->skip) {
        Skip("DIMENSION");
        return;
    }
    QdBlockRef* ref = new QdBlockRef;
    ref->m_nBlockDefID = static_cast<unsigned long>(bi + 1);
    Add(list, ref, c, false);
    m_dims.push_back({&list, list.size() - 1, bi, block, m_rec.line});
    m_refRecords.push_back({&list, list.size() - 1, 1, m_rec.line});
    Count("DIMENSION", false);
}

// Makes a host leader of the last five vertices at most, with lines for those before. It then
// notes the leader in m_lastLeader, so that the TEXT records right after can join it as label
// lines, and the handle of its annotation in m_leaderNotes.
void Importer::Leader(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    std::vector<QdPoint> v;
    long long announced = -1;
    std::size_t countLine = 0;
    double h = 2.5;
    std::uint64_t note = kNoHandle;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 10: v.push_back(QdPoint(r.Real(g), 0.0)); break;
        case 20:
            if (v.empty())
                throw Refused{g.line, "group 20 before its vertex"};
            v.back().y = r.Real(g);
            break;
        case 76: announced = r.Int(g); countLine = g.line; break;
        case 40: h = r.Real(g); break;
        case 340: note = HandleOf(r.Str(g)); break;
        default: break;
        }
    }
    if (countLine && (announced < 0 || static_cast<unsigned long long>(announced) != v.size()))
        throw Refused{countLine, "LEADER announces " + std::to_string(announced) + " vertices and has " +
                                     std::to_string(v.size())};
    if (v.size() < 2) {
        Skip("LEADER");
        return;
    }
    for (QdPoint& q : v) {
        q = P(q.x, q.y);
        Finite(q, r.line);
    }
    bool approx = false;
    std::size_t first = 0;
    if (v.size() > 5) {  // the host's leader has five points at most: the rest as lines
        first = v.size() - 5;
        // The split vertex belongs to both parts, so the path has no gap: of 7 vertices, 0 to 2
        // become two lines and 2 to 6 the leader.
        Lines(list, c, std::vector<QdPoint>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(first) + 1));
        approx = true;
    }
    QdLeader* ld = new QdLeader;
    const std::size_t m = v.size() - first;
    ld->m_ptFirst = v[first];
    ld->m_ptSecond = v[first + 1];
    // First, second and end take three points and the extras the rest: five points give two
    // extras. With only two points, the end equals the second.
    ld->m_nExtraPts = m > 3 ? static_cast<int>(m - 3) : 0;
    for (int i = 0; i < ld->m_nExtraPts; ++i)
        ld->m_ptExtra[i] = v[first + 2 + static_cast<std::size_t>(i)];
    ld->m_ptEnd = v.back();
    ld->m_dTextHeight = h > 0.0 ? L(h) : 2.5;
    Add(list, ld, c, false);
    if (note != kNoHandle) {
        m_leaderNotes.push_back({&list, list.size() - 1, note});
        approx = true;
    }
    // Set after Add, when the layer is known and the list has its new size. Entity clears the old
    // value before it calls this reader, so the new one is not lost.
    m_lastLeader.list = &list;
    m_lastLeader.index = list.size() - 1;
    m_lastLeader.size = list.size();
    m_lastLeader.layer = ld->GetLayerID();
    m_lastLeader.invisible = c.invisible;
    Count("LEADER", approx);
}

// Builds the frame from the two edge vectors of one pixel times the pixel counts. An image of no
// size is skipped, and Add does no mirroring since the vectors are in world coordinates.
void Importer::Image(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    double x = 0, y = 0, ux = 1, uy = 0, vx = 0, vy = 1, w = 1, h = 1;
    std::uint64_t def = kNoHandle;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 10: x = r.Real(g); break;
        case 20: y = r.Real(g); break;
        case 11: ux = r.Real(g); break;
        case 21: uy = r.Real(g); break;
        case 12: vx = r.Real(g); break;
        case 22: vy = r.Real(g); break;
        case 13: w = r.Real(g); break;
        case 23: h = r.Real(g); break;
        case 340: def = HandleOf(r.Str(g)); break;
        default: break;
        }
    }
    if (!(w > 0.0) || !(h > 0.0)) {
        Skip("IMAGE");
        return;
    }
    const QdPoint origin = P(x, y);
    const QdPoint U = P(ux * w, uy * w), V = P(vx * h, vy * h);
    Finite(origin, r.line);
    Finite(U, r.line);
    Finite(V, r.line);
    const double W = std::hypot(U.x, U.y), H = std::hypot(V.x, V.y);
    const double cross = U.x * V.y - U.y * V.x;
    if (!(W > 0.0) || !(H > 0.0) || cross == 0.0) {
        Skip("IMAGE");
        return;
    }
    CQdImage* img = new CQdImage;
    QdPoint corner = origin;
    QdPoint side = U;
    if (cross < 0.0) {  // shown reflected: the frame starts at the far end of the bottom edge
        img->m_bMirrored = 1;
        corner = origin + U;
        // With U = (-400, 0) and V = (0, 300) the corner moves 400 to the left and the side
        // becomes (400, 0), so the angle is 0 and not 180.
        side = U * -1.0;
    }
    img->m_dAngle = QdNorm360(std::atan2(side.y, side.x) * 180.0 / kPi);
    img->m_rcPlace = QdRect(corner.x, corner.y, corner.x + W, corner.y + H);
    // Edges that are not at a right angle cannot be held by a rectangle with an angle; such an
    // image is kept but counted as approximated. The bound is relative to the size of the frame.
    const bool skew = std::fabs(U.x * V.x + U.y * V.y) > 1e-9 * W * H;
    Add(list, img, c, false);
    m_images.push_back({img, def});
    Count("IMAGE", skew);
}

}  // namespace qddxfin
