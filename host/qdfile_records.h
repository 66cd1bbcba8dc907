// The records of the text drawing format, shared by its reader (qdfile_read.cpp) and its writer
// (qdfile_write.cpp): the section and keyword of each entity kind, the field counts, the limits,
// and the syntax of the numbers. docs/file-format.md is the reference of the format.
#ifndef RADEVAD_HOST_QDFILE_RECORDS_H
#define RADEVAD_HOST_QDFILE_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/qddatabase.h"
#include "host/qdfile.h"

namespace qdfile {

// Files longer than this are refused before anything is read, and never written.
constexpr std::uint64_t kMaxFileSize = std::uint64_t(2) << 30;  // 2 GiB
// Fields of one record at most (a symbol's text lines are fields): bounds the work and memory a
// single line can ask for. The writer refuses a symbol that would need more.
constexpr std::size_t kMaxFields = std::size_t(1) << 20;
// A counter that has issued the last 32-bit identifier.
constexpr std::uint64_t kIdEnd = 0x100000000ull;

// Field counts of the entity records (without a keyword): the attributes every entity has, those
// every curve has, then each kind's own.
constexpr std::size_t kObjectFields = 7;
constexpr std::size_t kCurveFields = 4;
constexpr std::size_t kLineFields = kObjectFields + kCurveFields + 4;
constexpr std::size_t kCircleFields = kObjectFields + kCurveFields + 6;
constexpr std::size_t kTextFields = kObjectFields + 7;
constexpr std::size_t kPointFields = kObjectFields + 5;
constexpr std::size_t kSymbolFixedFields = kObjectFields + 15;  // then one field per text line
constexpr std::size_t kImageFields = kObjectFields + 8;         // or the short form of 5 to 7
constexpr std::size_t kBlockRefFields = kObjectFields + 6;
constexpr std::size_t kMaxSymbolLines = kMaxFields - kSymbolFixedFields - 1;  // -1: the keyword

// The section of a kind's entities at the top level ("LINES") and the keyword of its records
// inside a block definition ("LINE"). Only the kinds of the database's entity dictionary have a
// section in a file; the plain symbol's "SYMBOLS" is an unknown section.
const char* SectionOf(QdKind kind);
const char* KeywordOf(QdKind kind);
// The kind of the dictionary's entry index (the order of the entity sections).
QdKind DictionaryKind(const CQdDataManager& db, int index);
// A new entity of kind (caller owns it), with the attributes of a new entity.
std::unique_ptr<QdObject> NewEntity(QdKind kind);

// True when text holds a zero byte (names are found again as zero-terminated strings).
bool HasZeroByte(const CString& text);
// A next-identifier counter as written: the identifier the database gives next, or 2^32 when it
// has given the last one (the database answers 0 then).
inline unsigned long long CounterValue(std::uint32_t next) { return next ? next : kIdEnd; }

// --- The syntax of fields ---------------------------------------------------------------------

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
// True when [b, e) is word, ASCII letters compared without case.
bool EqualsNoCase(const char* b, const char* e, const char* word);
// True when [b, e) starts with word, ASCII letters compared without case.
bool StartsNoCase(const char* b, const char* e, const char* word);
// The value of a hexadecimal digit (either case), or -1.
int HexValue(char c);

// Writes v exactly: finite values as C99 hexadecimal floating constants in the form printf's %a
// gives ("0x1.8p+1", "-0x0p+0", "0x0.0000000000001p-1022"), infinities as "inf" and "-inf", the
// default quiet NaN as "nan" and every other NaN as "nan(0x" and its sixteen-digit bit pattern
// ")". Writes at most 26 bytes at p; returns the end.
char* PutDouble(char* p, double v);
// Unsigned decimal digits, nothing else; false when empty, not digits or above max.
bool ParseUnsigned(const char* b, const char* e, std::uint64_t max, std::uint64_t& out);
// A real: a decimal or hexadecimal ("0x...p...") number with an optional sign, "inf",
// "infinity", "nan" (any case, with an optional sign), or "nan(0x" sixteen hexadecimal digits
// at most ")", the bit pattern of a NaN. Out-of-range values are refused, not rounded.
bool ParseReal(const char* b, const char* e, double& out);

}  // namespace qdfile

#endif
