// Translated copies of XML files, made in one streaming pass.
#pragma once

// Writes the translated copy of i_szInput to i_szOutput and checks both; an
// output naming the input replaces it only with a sound copy. Answers a
// result code of frame/Report.h. i_bInputChecked: the caller has just read
// the whole input with a parse at least as strict as the check (namespaces,
// no error, no warning); the first check would find what that parse found,
// and is not made again. i_bWorkCopy: the output is a work copy of this
// process's run folder (frame/WorkFolder.h), made for this user only.
int translateFile(const char *i_szInput, const char *i_szOutput, bool i_bInputChecked = false,
                  bool i_bWorkCopy = false);
