// The SAX parses of the streaming rewrites: the copy, whose events go to a
// CopyWriter (first handler version: startElement / endElement with
// qualified names), and the well-formedness check. The parser's messages go
// to the trace.
#pragma once

class CopyWriter;

// Reads the file and hands every event to io_writer, with entity references
// substituted (external entities read only from the file's folder, as
// xml/ReadPolicy.h rules) and no external DTD. Answers 0 when the whole file
// was read without error, else the parser's error number.
int parseInto(const char *i_szPath, CopyWriter &io_writer);

// True when the parser reads the whole file without error, its entities
// read as parseInto reads them. The trace of a failure names i_szShown, the
// name the file will bear, when given.
bool isFileWellFormed(const char *i_szPath, const char *i_szShown = nullptr);

// The same check of a copy the library has just written from such a read,
// before it is published: its own bytes are not watched for attributes
// again (xml/ReadPolicy.h), the files it refers to are.
bool isOwnCopyWellFormed(const char *i_szPath, const char *i_szShown);
