// DXF import: block attributes. An ATTDEF inside a block becomes one of the definition's
// attribute definitions, an ATTRIB after an INSERT a value of its reference, placed as the file
// places it (host/qdattrib.h).
#include "dxf/read_importer.h"

namespace qddxfin {

// Reads the attribute of the record in m_rec into a: false when its tag is not one the host
// keeps (QdIsAttribTag). The alignment point is group 11 when an alignment is set, else the
// insertion point; alignments out of DXF's range are taken as left on the base line.
bool Importer::ReadAttribute(QdAttribute& a)
{
    const Record& r = m_rec;
    double x = 0, y = 0, x2 = 0, y2 = 0, h = 0;
    bool hasSecond = false;
    std::string value, tag, prompt;
    for (const Group& g : r.groups) {
        if (g.code == 101)
            break;  // an embedded MTEXT: its own groups follow
        switch (g.code) {
        case 10: x = r.Real(g); break;
        case 20: y = r.Real(g); break;
        case 11: x2 = r.Real(g); hasSecond = true; break;
        case 21: y2 = r.Real(g); break;
        case 40: h = r.Real(g); break;
        case 50: a.m_dAngle = r.Real(g); break;
        case 1: value = r.Str(g); break;
        case 2: tag = r.Str(g); break;
        case 3: prompt = r.Str(g); break;
        case 72: a.m_nHAlign = static_cast<int>(r.Int(g)); break;
        case 74: a.m_nVAlign = static_cast<int>(r.Int(g)); break;
        case 70: a.m_nFlags = static_cast<int>(r.Int(g)) & QdAttribute::kFlagMask; break;
        default: break;
        }
    }
    a.m_strTag = CString(m_codec.Text(tag));
    if (!QdIsAttribTag(a.m_strTag))
        return false;
    a.m_strValue = CString(m_codec.Text(value));
    a.m_strPrompt = CString(m_codec.Text(prompt));
    if (a.m_nHAlign < 0 || a.m_nHAlign > 5 || a.m_nVAlign < 0 || a.m_nVAlign > 3)
        a.m_nHAlign = a.m_nVAlign = 0;
    const bool aligned = (a.m_nHAlign != 0 || a.m_nVAlign != 0) && hasSecond;
    if (!aligned)
        a.m_nHAlign = a.m_nVAlign = 0;
    a.m_ptPos = aligned ? P(x2, y2) : P(x, y);
    Finite(a.m_ptPos, r.line);
    a.m_dHeight = h > 0.0 ? L(h) : 2.5;
    if (!std::isfinite(a.m_dHeight) || !std::isfinite(a.m_dAngle))
        throw Refused{r.line, "an attribute's height or angle too large"};
    return true;
}

void Importer::AttDef(ObjList& list, BlockInfo* block, const Common& c)
{
    if (!block) {
        Text(list, c, true);  // outside a block: what it shows, as a text
        return;
    }
    QdAttribute a;
    // A tag once: the first definition holds.
    if (!ReadAttribute(a) || !block->attTags.insert(static_cast<const char*>(a.m_strTag)).second) {
        Skip("ATTDEF");
        return;
    }
    block->attDefs.push_back(std::move(a));
    Count("ATTDEF", false);
}

void Importer::Attrib(ObjList& list, const Common& c)
{
    if (!m_attribList || m_attribList != &list || m_attribIndex >= list.size() || !list[m_attribIndex]) {
        Text(list, c, true);  // no INSERT before it: what it shows, as a text
        return;
    }
    QdBlockRef& ref = static_cast<QdBlockRef&>(*list[m_attribIndex]);
    QdAttribute a;
    if (!ReadAttribute(a) || !m_attribTags.insert(static_cast<const char*>(a.m_strTag)).second) {
        Skip("ATTRIB");
        return;
    }
    if (c.invisible)
        a.m_nFlags |= QdAttribute::kInvisible;
    ref.m_attribs.push_back(std::move(a));
    Count("ATTRIB", false);
}

}  // namespace qddxfin
