// The DXF writer's block attributes: a definition's ATTDEFs inside its BLOCK, a reference's
// ATTRIBs after its INSERT, closed by a SEQEND.
#include "dxf/write.h"

namespace qddxf {

namespace {

// DXF's width factor of an attribute's text (the host's single-byte character is half a
// character of DXF's width).
constexpr double kAttribWidthFactor = 2.0 * QdAttribute::kCharWidthFactor;

}  // namespace

// The groups of AcDbText an ATTDEF and an ATTRIB share, up to the alignment point. The text is
// written as it is: an attribute's value is one TEXT's string.
void DxfWriter::WriteAttribText(const QdAttribute& a, const std::string& style, bool attdef)
{
    DxfStream& o = m_out;
    std::string value;
    m_codec.Encode(static_cast<const char*>(a.m_strValue), DxfString::Text, value);
    const QdPoint base = a.TextBase();
    o.Str(100, "AcDbText");
    o.Point(10, base.x, base.y);
    o.Real(40, a.m_dHeight);
    o.Str(1, value);
    if (a.m_dAngle != 0.0)
        o.Real(50, a.m_dAngle);
    o.Real(41, kAttribWidthFactor);
    o.Str(7, style);
    if (a.m_nHAlign != 0)
        o.Int(72, a.m_nHAlign);
    if (a.m_nHAlign != 0 || a.m_nVAlign != 0)
        o.Point(11, a.m_ptPos.x, a.m_ptPos.y);
    std::string tag;
    m_codec.Encode(static_cast<const char*>(a.m_strTag), DxfString::Text, tag);
    o.Str(100, attdef ? "AcDbAttributeDefinition" : "AcDbAttribute");
    o.Int(280, 0);
    if (attdef) {
        std::string prompt;
        m_codec.Encode(static_cast<const char*>(a.m_strPrompt), DxfString::Text, prompt);
        o.Str(3, prompt);
    }
    o.Str(2, tag);
    o.Int(70, a.m_nFlags);
    if (a.m_nVAlign != 0)
        o.Int(74, a.m_nVAlign);
}

void DxfWriter::WriteAttDefs(const QdBlockDef& def)
{
    const QdSText owner;  // the definitions are on layer 0, in the colours of their references
    EntityLook look = Look(owner, false);
    look.layer = &m_zero;
    for (const QdAttribute& a : def.m_attDefs) {
        if (!a.IsValid())
            continue;
        Head("ATTDEF", owner, look);
        WriteAttribText(a, m_standard, true);
    }
}

void DxfWriter::WriteAttribs(const QdBlockRef& ref, unsigned long insertHandle, bool topLevel)
{
    const unsigned long blockOwner = m_owner;
    m_owner = insertHandle;
    EntityLook look = Look(ref, topLevel);
    look.linetype = kByLayer;
    look.scale = 1.0;
    for (const QdAttribute& a : ref.m_attribs) {
        if (!a.IsValid())
            continue;
        Head("ATTRIB", ref, look);
        WriteAttribText(a, m_standard, false);
    }
    Head("SEQEND", ref, look);
    m_owner = blockOwner;
}

}  // namespace qddxf
