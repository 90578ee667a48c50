// The XML_InfosGenerales header and the first image of a document, read in
// one streaming pass instead of a whole tree: a source of hundreds of
// megabytes is otherwise parsed into memory only to read five values.
#pragma once

#include <string>

struct ScannedHeader {
    // The first text node (text or CDATA) of //XML_InfosGenerales/application,
    // and of .../version; absent when the document has none.
    bool bApplication = false;
    std::string sApplication;
    bool bVersion = false;
    std::string sVersion;
    // The string values of the first //XML_InfosGenerales/formatSortie and
    // .../typeFichier elements (empty when absent, as XPath gives them).
    std::string sOutputFormat;
    std::string sFileType;
    // The first //img/@src and //IMG/@src values.
    bool bImg = false;
    std::string sImg;
    bool bIMG = false;
    std::string sIMG;
};

// True when the pass answered exactly what the XPath reads of the whole tree
// would answer. False when the document is one the pass does not settle
// alone (a document type declaration, a parser message of any kind, an
// entity in an image path, non-default parser settings): the caller then
// reads the tree as before, and the parser's messages come from that parse.
bool scanHeader(const char *i_szPath, ScannedHeader &o_header);
