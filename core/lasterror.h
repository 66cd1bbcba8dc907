// The reasons the library's exports leave for GetLastErrorText when they fail. Each helper keeps
// one reason (GBK text, through the host's QdSetLastError) that starts with the export's name;
// a call that succeeds keeps none, so the reason always tells the last failure.
#ifndef RADEVAD_CORE_LASTERROR_H
#define RADEVAD_CORE_LASTERROR_H

#include <cstdint>

class CQdDataManager;

namespace radevad_detail {

// "CALL: no database is attached (AttachDrawManager)".
void FailNoDb(const char* call);
// The attached database; with none, the trace line of an empty database pointer (while tracing
// is on), FailNoDb(call) and null.
CQdDataManager* AttachedDbOrFail(const char* call);
// "CALL: no entity has ID n": an ID never issued, deleted, or whose entity was destroyed.
void FailUnknownId(const char* call, std::int32_t id);
// "CALL: no named point \"NAME\"" (a null name is told as such).
void FailUnknownPoint(const char* call, const char* name);
// "CALL: no block definition named \"NAME\"".
void FailUnknownBlock(const char* call, const char* name);
// For a catch block only (it reads the exception being handled): "CALL: " and its message.
void FailFromException(const char* call);
// Any other reason, printf format (GBK text); start it with the export's name.
void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace radevad_detail

#endif
