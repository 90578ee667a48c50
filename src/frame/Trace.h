// The debug trace: lines prefixed "\nXML: ", written to standard error only
// while g_iDebug is 1.
#pragma once

extern int g_iDebug;

void trace(const char *i_szText);
void traceStr(const char *i_szFormat, const char *i_szText);
void traceInt(const char *i_szFormat, int i_iNumber);
void traceIntChars(const char *i_szFormat, int i_iNumber, const char *i_pBytes, int i_iLength);

// True when trace lines are written; lets a caller skip building a costly text.
inline bool traceOn() { return g_iDebug == 1; }
