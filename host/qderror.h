// The reason of the last failing call, kept for the caller whatever the debug level says.
#ifndef RADEVAD_HOST_QDERROR_H
#define RADEVAD_HOST_QDERROR_H

// Records why the current call of the host or the library fails (printf format; the text is GBK,
// as every text of a drawing). It replaces what was kept before; a call that succeeds leaves it
// as it is, so it always tells the last failure. One per thread.
void QdSetLastError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The reason of the last failing call on this thread, GBK text; "" when none failed yet.
const char* QdGetLastError();
// Forgets the kept reason ("" again).
void QdClearLastError();
// How many reasons have been kept on this thread so far (each QdSetLastError counts): a caller
// that finds it unchanged after a failing call knows that the call gave no reason of its own.
unsigned long long QdLastErrorCount();

#endif
