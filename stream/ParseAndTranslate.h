// Translated copies of XML files made from the events of a SAX parse.
#pragma once

// Writes the translated copy of i_szFichierEntree to i_szFichierSortie and
// checks both. Answers a result code of frame/Report.h.
int parse_and_translate(const char *i_szFichierEntree, const char *i_szFichierSortie);

// True when the parser reads the whole file without error.
bool isFileWellFormed(const char *i_szPath);
