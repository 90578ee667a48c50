// Field modifications of an XML file, in one streaming pass.
#pragma once

#include <orvane/Orvane_lib.h>

#include <string>

// Writes the copy of i_szInput with the records applied to i_szOutput, or,
// when i_szOutput is null, puts it in place of the input. The records are
// only read; their values are UTF-8, or i_pValues holds one for each record
// instead. Answers a result code of frame/Report.h.
int writeModifiedCopy(const char *i_szInput, const char *i_szOutput, int i_iNbModifications,
                      const T_Modification *i_pModifications, const std::string *i_pValues = nullptr);

// The whole job of ORVANE_FileModificationsEx after its entry trace: checks,
// conversion of the values from the host's code page, writeModifiedCopy.
// True when the modifications were applied and stored.
bool modifyFile(const char *i_szFichierEntree, const char *i_szFichierSortie, int i_iNbModifications,
                const T_Modification *i_pModifications, bool i_bConversion);
