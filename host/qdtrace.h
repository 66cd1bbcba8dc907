// The host's trace: one line at a time to a replaceable sink, while the debug level allows it.
#ifndef RADEVAD_HOST_QDTRACE_H
#define RADEVAD_HOST_QDTRACE_H

// Debug level; callers trace only while it is 1 or more. 0 at start.
extern int g_DebugMode;

// Formats like printf and hands the text (GBK bytes) to the sink. The default sink writes it to
// standard error converted to UTF-8.
void QdTrace(const char* format, ...);

typedef void (*QdTraceSink)(void* context, const char* gbkText);
// Replaces the sink; a null fn restores the default. Returns nothing; the previous sink is lost.
void QdSetTraceSink(QdTraceSink fn, void* context);

#endif
