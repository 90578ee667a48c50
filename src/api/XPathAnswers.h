// The answers of the XPath exports in the host's forms: a value read from an
// XPath document and copied into the host's integer or buffer. Each answers
// 1 for success and 0 for failure, and accepts a null for every pointer.
#pragma once

class XPathDocument;

namespace orvane::api {

// The integer value of the expression into *o_pValue.
int answerInt(XPathDocument *i_pFile, const char *i_szXPath, int *o_pValue);

// The own texts of the selected nodes, each followed by the separator, into
// a buffer of *io_pSize bytes, cut to fit with a NUL after them and in the
// buffer's last byte. A size of 0 asks for the size needed instead, which
// is then written to *io_pSize; a size below 0 is refused.
int answerJoinedStrings(XPathDocument *i_pFile, const char *i_szXPath, const char *i_szSeparator, char *o_szBuffer,
                        int *io_pSize);

// The trimmed string value into a buffer of i_iSize bytes (at least 1), cut
// as above; with i_bConvert converted into the host's code page, which needs
// a language set (0 without one, the UTF-8 value left in the buffer).
int answerString(XPathDocument *i_pFile, const char *i_szXPath, char *o_szBuffer, int i_iSize, bool i_bConvert);

}  // namespace orvane::api
