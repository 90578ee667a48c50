// Field modifications of an XML file, in one streaming pass.
#pragma once

#include <orvane/Orvane_lib.h>

#include <string>

// Writes the modified copy of i_szFichierEntree to i_szFichierSortie, or
// replaces the input with it when i_szFichierSortie is null. The records are
// only read; their values are UTF-8, or i_pValues holds one for each record
// instead. Answers a result code of frame/Report.h.
int parse_and_modify(const char *i_szFichierEntree, int i_iNbModifications, const T_Modification *i_pModifications,
                     const char *i_szFichierSortie, const std::string *i_pValues = nullptr);

// The whole job of ORVANE_FileModificationsEx after its entry trace: checks,
// conversion of the values from the host's code page, parse_and_modify. True
// when the modifications were applied and stored.
bool modifyFile(const char *i_szFichierEntree, const char *i_szFichierSortie, int i_iNbModifications,
                const T_Modification *i_pModifications, bool i_bConversion);
