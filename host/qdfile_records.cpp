// The records of the text drawing format: the version header, the section and keyword of each
// entity kind, and the syntax of the numbers, shared by the reader and the writer.
#include "host/qdfile_records.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/qdkind.h"

// Holds the fixed opening lines of a drawing file and ties each entity kind to its section name,
// record keyword, blank entity and field count. WriteDrawing puts out the header lines in array
// order, then asks for names by kind as it walks blocks and sections. Field counts are not
// tabulated: a blank entity of each kind goes through KindFields with a counter in place of a
// reader or writer, so a field added there changes the count too.
const char* const kQdFileHeader[kQdFileHeaderLines] = {
    "6.94",
    "0,0,0,0,0,0,0,0,0,0,0",
    "0,3,n,0.0,0.0,1.0,1",
    "n,n,n,n,n",
    "0.0,0.0,100000.0,100000.0,100000.0",
    "v,ffffff81,a,0,0.0,0.0,0.0,0.0,-10000.0,-1",
    "I,n,0",
    ";",
    "D1,2f,10,1",
    "Z1,\xB7\xC2\xCB\xCE"
    "GB_2312" /* Z1,仿宋GB_2312 */,
    "p2,13,70,13",
    "d4;0,0;0,0;0,0;3,0",
    "u4,140,190,70,150",
    "t7",
    "0,64,66,79,74,72,79",
    "End Of File",
};

namespace qdfile {

namespace {

struct KindRecord {
    const char* section;
    const char* keyword;
};

// The section and keyword of each kind, in the order of QdKind.
constexpr KindRecord kRecords[kQdKindCount] = {
#define QD_KIND_RECORD(k, cls, base, section, keyword, ...) {#section, #keyword},
    QD_EVERY_KIND(QD_KIND_RECORD)
#undef QD_KIND_RECORD
};

const KindRecord& RecordOf(QdKind kind)
{
    const int k = static_cast<int>(kind);
    if (k < 0 || k >= kQdKindCount)
        std::abort();  // not a kind: the callers take kinds from QdKindOfClass or the dictionary
    return kRecords[k];
}

}  // namespace

const char* SectionOf(QdKind kind) { return RecordOf(kind).section; }

const char* KeywordOf(QdKind kind) { return RecordOf(kind).keyword; }

QdKind DictionaryKind(const CQdDataManager& db, int index)
{
    QdKind kind = QdKind::Line;
    QdKindOfClass(db.GetEntDicAt(index), kind);
    return kind;
}

RecordShape ShapeOf(QdKind kind)
{
    static const std::vector<RecordShape> shapes = [] {
        std::vector<RecordShape> v;
        for (int k = 0; k < kQdKindCount; ++k) {
            const std::unique_ptr<const QdObject> e = QdNewEntity(static_cast<QdKind>(k));
            FieldCounter counter;
            QdVisit(*e, [&counter](const auto& entity) { KindFields(counter, entity); });
            v.push_back(RecordShape{kObjectFields + counter.fields, counter.lines, counter.tail});
        }
        return v;
    }();
    return shapes[static_cast<std::size_t>(kind)];
}

// A symbol has 7 + 15 = 22 fields, its line count included; with one more for the keyword, 1048576
// - 22 - 1 = 1048553 lines remain.
std::size_t MaxSymbolLines() { return kMaxFields - ShapeOf(QdKind::Symbol).fields - 1; }

// Searches the string's whole length; a C string function would stop at the very byte sought.
bool HasZeroByte(const CString& text) { return text.str().find('\0') != std::string::npos; }


}  // namespace qdfile
