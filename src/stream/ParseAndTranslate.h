// Translated copies of XML files made from the events of a SAX parse.
#pragma once

// Writes the translated copy of i_szFichierEntree to i_szFichierSortie and
// checks both. Answers a result code of frame/Report.h. i_bInputChecked: the
// caller has just read the whole input with a parse at least as strict as the
// check (namespaces, no error, no warning); the first check would find what
// that parse found, and is not made again.
int parse_and_translate(const char *i_szFichierEntree, const char *i_szFichierSortie, bool i_bInputChecked = false);
