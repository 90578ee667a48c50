// Result codes and the host's report record.
#pragma once

#include <orvane/Orvane_lib.h>

// The Windows-1252 message of a code: "" for XML_RETOUR_OK, "Autre erreur"
// for every code without a message of its own.
const char *messageOfCode(int i_iCode);

// Rewrites all 260 bytes of the record with the code and its message.
// Answers true only for XML_RETOUR_OK with a record; a null record gives false.
bool reportResult(T_ErrorReport *o_pRapport, int i_iCode);
