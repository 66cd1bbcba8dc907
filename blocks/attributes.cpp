// Block attributes: DefineAttribute inside a block definition, the values a reference is
// inserted with, and SetAttribute and GetAttribute on a reference named by its ID.
//
// A definition's attributes are a list on the block definition (QdBlockDef::m_attDefs), not
// entities: they are copied, stored and written with their definition and never become
// entities of the drawing, whatever the capture mode. A reference carries one value of each
// definition, placed in the drawing's coordinates (QdBlockRef::m_attribs), as DXF's ATTRIB.
#include "blocks/attributes.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/entity_lookup.h"
#include "core/indexes.h"
#include "core/lasterror.h"
#include "core/numarg.h"
#include "core/textarg.h"

namespace {

// The definitions of the block being captured in the current drawing context, and their tags.
radevad_detail::CaptureSet& CapturedAttDefs() { return radevad_detail::Access::Capture(RadState()); }

// The reference of id, or null with the reason kept.
QdBlockRef* FindRef(std::int32_t id, const char* call, CQdDataManager*& db)
{
    // The database goes out through db as well as the reference, because SetAttribute needs it for
    // the redraw; GetAttribute ignores it.
    db = RadDb();
    if (!db) {
        radevad_detail::FailNoDb(call);
        return nullptr;
    }
    QdObject* obj = radevad_detail::FindEntity(id);
    if (!obj) {
        radevad_detail::FailUnknownId(call, id);
        return nullptr;
    }
    // The static_cast below checks nothing itself, so the kind must be known to be BlockRef before
    // it.
    if (obj->GetKind() != QdKind::BlockRef) {
        radevad_detail::Fail("%s: entity %d is not a block reference", call, static_cast<int>(id));
        return nullptr;
    }
    return static_cast<QdBlockRef*>(obj);
}

}  // namespace

namespace radevad_detail {

// StartDrawBlock calls this so that a dropped definition leaves nothing to the next. List and tag
// set are emptied together: a tag left behind would make DefineAttribute refuse it as already
// defined.
void ClearCapturedAttDefs()
{
    CapturedAttDefs().attDefs.clear();
    CapturedAttDefs().attTags.clear();
}

// Both forms of EndDrawBlock call this before AddBlockDef, so the database's copy carries the
// definitions. When EndDrawBlock fails earlier, they stay here until the next StartDrawBlock
// clears them.
void MoveCapturedAttDefs(QdBlockDef& def)
{
    def.m_attDefs = std::move(CapturedAttDefs().attDefs);
    // A moved-from list has unspecified contents, and the tags were not moved at all.
    ClearCapturedAttDefs();
}

// Works in two passes: the caller's pairs are first matched to positions in def's list, then out
// is built in that list's order. Since out is touched only after every pair has passed, a refusal
// leaves it alone. With definitions A (default "1") and B (default "2") and the single pair B="7",
// given is {null, "7"} and out holds "1" and "7".
bool FillAttributes(const QdBlockDef& def, const QdAffine& placement, const char* const* tags,
                    const char* const* values, int count, std::vector<QdAttribute>& out)
{
    // InsertBlockRef passes the caller's count on unchanged, so a negative count or missing arrays
    // are caught here. Null arrays with count 0 are the ordinary insertion without values.
    if (count < 0 || (count > 0 && (!tags || !values))) {
        Fail("InsertBlockRef: %d attribute values without their tags and values", count);
        return false;
    }
    std::vector<const char*> given(def.m_attDefs.size(), nullptr);
    // The keys are views into def's own tags, so the definition must not change while the index is
    // in use. Without given values the index stays empty.
    std::unordered_map<std::string_view, std::size_t> index;
    if (count > 0) {
        index.reserve(def.m_attDefs.size());
        for (std::size_t k = 0; k < def.m_attDefs.size(); ++k)
            index.emplace(std::string_view(def.m_attDefs[k].m_strTag), k);
    }
    for (int i = 0; i < count; ++i) {
        const char* tag = tags[i];
        // A string_view cannot be made from a null pointer, so a null tag counts as not found; k
        // equal to the list's size is the mark for that.
        const auto found = tag ? index.find(std::string_view(tag)) : index.end();
        const std::size_t k = found == index.end() ? def.m_attDefs.size() : found->second;
        if (k == def.m_attDefs.size()) {
            Fail("InsertBlockRef: block \"%s\" defines no attribute \"%s\"", static_cast<const char*>(def.GetName()),
                 tag ? tag : "(null)");
            return false;
        }
        if (given[k]) {
            Fail("InsertBlockRef: attribute \"%s\" is given twice", tag);
            return false;
        }
        if (def.m_attDefs[k].IsConstant()) {
            Fail("InsertBlockRef: attribute \"%s\" is constant", tag);
            return false;
        }
        // A null value is stored as "", never as null, because a non-null entry is what marks the
        // tag as given, both for the duplicate test and for overriding the default.
        given[k] = values[i] ? values[i] : "";
    }
    out.clear();
    out.reserve(def.m_attDefs.size());
    for (std::size_t k = 0; k < def.m_attDefs.size(); ++k) {
        QdAttribute a = def.m_attDefs[k];
        a.m_strPrompt.Empty();
        if (given[k])
            a.m_strValue = given[k];
        // Only the copy is transformed; the definition keeps the block's coordinates for the next
        // reference.
        a.Transform(placement);
        out.push_back(std::move(a));
    }
    return true;
}

}  // namespace radevad_detail

// All checks come before the capture is changed, so a refused call leaves the collected
// definitions as they were. An accepted one waits in the capture until EndDrawBlock.
int DefineAttribute(double x, double y, const char* tag, const char* prompt, const char* defaultValue,
                    double height, int hAlign, int vAlign, int flags)
{
    if (!radevad_detail::FiniteArgs("DefineAttribute", {{"x", x}, {"y", y}, {"height", height}}))
        return 0;
    // These objects must live as long as the pointers Take sets, since converted text is kept
    // inside them.
    const TextArg tagArg(tag, "DefineAttribute: the tag");
    const TextArg promptArg(prompt, "DefineAttribute: the prompt");
    const TextArg valueArg(defaultValue, "DefineAttribute: the default value");
    if (!tagArg.Take(tag) || !promptArg.Take(prompt) || !valueArg.Take(defaultValue))
        return 0;
    if (!RadDb()) {
        radevad_detail::FailNoDb("DefineAttribute");
        return 0;
    }
    if (!RadState().m_bInBlock) {
        radevad_detail::Fail("DefineAttribute: no block definition is open (StartDrawBlock)");
        return 0;
    }
    // Must stay ahead of the lookup and the assignment below, which use tag without a null check.
    if (!QdIsAttribTag(tag)) {
        radevad_detail::Fail("DefineAttribute: the tag \"%s\" is not one word of 1 to %d bytes without spaces",
                             tag ? tag : "(null)", kQdMaxAttribTag);
        return 0;
    }
    radevad_detail::CaptureSet& captured = CapturedAttDefs();
    if (captured.attTags.count(tag)) {
        radevad_detail::Fail("DefineAttribute: the block already defines attribute \"%s\"", tag);
        return 0;
    }
    QdAttribute a;
    // The position is relative to the current origin, like the base point given to EndDrawBlock by
    // coordinates: with the origin at (100, 50), (5, 2) is stored as (105, 52).
    RadApplyOrigin(x, y);
    a.m_strTag = tag;
    a.m_strPrompt = prompt ? prompt : "";
    a.m_strValue = defaultValue ? defaultValue : "";
    a.m_ptPos = QdPoint(x, y);
    a.m_dHeight = height;
    a.m_nHAlign = hAlign;
    a.m_nVAlign = vAlign;
    a.m_nFlags = flags;
    if (!a.IsValid()) {
        radevad_detail::Fail("DefineAttribute: height %g, alignment %d/%d or flags %d out of range "
                             "(height above 0, 0 to 5, 0 to 3, flags of 1, 2, 4 and 8)",
                             height, hAlign, vAlign, flags);
        return 0;
    }
    // The set answers the duplicate test and the list keeps the order of definition; each accepted
    // tag must enter both.
    captured.attTags.insert(tag);
    captured.attDefs.push_back(std::move(a));
    return 1;
}

// Changes the value held by this one reference; the block definition and its default stay as they
// are.
int SetAttribute(std::int32_t id, const char* tag, const char* value)
{
    const TextArg tagArg(tag, "SetAttribute: the tag");
    const TextArg valueArg(value, "SetAttribute: the value");
    if (!tagArg.Take(tag) || !valueArg.Take(value))
        return 0;
    CQdDataManager* db = nullptr;
    QdBlockRef* ref = FindRef(id, "SetAttribute", db);
    if (!ref)
        return 0;
    QdAttribute* a = ref->FindAttrib(tag);
    if (!a) {
        radevad_detail::Fail("SetAttribute: reference %d has no attribute \"%s\"", static_cast<int>(id),
                             tag ? tag : "(null)");
        return 0;
    }
    if (a->IsConstant()) {
        radevad_detail::Fail("SetAttribute: attribute \"%s\" is constant", tag);
        return 0;
    }
    a->m_strValue = value ? value : "";
    // The value was changed in place, so the redraw has to be asked for explicitly.
    radevad_detail::RedrawEntity(ref, db);
    return 1;
}

// Constant attributes can be read too, though SetAttribute refuses them.
int GetAttribute(std::int32_t id, const char* tag, CString& value)
{
    const TextArg tagArg(tag, "GetAttribute: the tag");
    if (!tagArg.Take(tag))
        return 0;
    CQdDataManager* db = nullptr;
    const QdBlockRef* ref = FindRef(id, "GetAttribute", db);
    if (!ref)
        return 0;
    const QdAttribute* a = ref->FindAttrib(tag);
    if (!a) {
        radevad_detail::Fail("GetAttribute: reference %d has no attribute \"%s\"", static_cast<int>(id),
                             tag ? tag : "(null)");
        return 0;
    }
    // The text is converted into a local first, so the caller's value is overwritten only on
    // success.
    CString out;
    if (!RadTextOut(a->m_strValue, out, "GetAttribute: the value"))
        return 0;
    value = out;
    return 1;
}
