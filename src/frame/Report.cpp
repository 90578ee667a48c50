/*
 * Turns a result code into a French message and fills the host's error report with both.
 * reportResult clears the report, stores the code and, for anything but XML_RETOUR_OK, copies in
 * the text that messageOfCode finds in a constant table. The texts are single-byte Windows-1252,
 * not UTF-8, so a reader must decode them as such. Nothing here changes shared state.
 */
#include "frame/Report.h"

#include <cstring>

namespace {

struct CodeMessage {
    int code;
    // Points to a string literal, so it is never freed. A hex escape takes in every hex digit
    // after it, so a literal is split where the next letter is a to f: "\xE9" "cifi" keeps the c
    // out of the escape.
    const char *message;
};

// Windows-1252 bytes: \xE9 é, \xE8 è, \xE0 à, \x92 the typographic apostrophe.
const CodeMessage kMessages[] = {
    {XML_ERR_PARAMETRE, "Probl\xE8me de passage de param\xE8tre"},
    {XML_ERR_FICHIER_CONFIGURATION, "Fichier de configuration mal form\xE9 ou introuvable."},
    {XML_ERR_DICTIONNAIRE_INACCESSIBLE, "Dictionnaire sp\xE9"
                                        "cifi\xE9 inaccessible."},
    {XML_ERR_OUVERTURE_FICHIER_SOURCE, "Aucun fichier xml valide n\x92"
                                       "a \xE9t\xE9 sp\xE9"
                                       "cifi\xE9 en entr\xE9"
                                       "e."},
    {XML_ERR_FICHIER_MAL_FORME, "Le Fichier xml en entr\xE9"
                                "e est mal form\xE9."},
    {XML_ERR_FICHIER_NON_CONFORME, "Le Fichier xml en entr\xE9"
                                   "e ne respecte pas le sch\xE9ma des donn\xE9"
                                   "es."},
    {XML_ERR_TYPE_NON_SOUTENU, "Le type des donn\xE9"
                               "es n\x92"
                               "est pas soutenu par cette version."},
    {XML_ERR_AUCUN_FORMAT_POSSIBLE, "Aucun format cible possible."},
    {XML_ERR_ENREGISTREMENT_FICHIER, "Impossible d\x92"
                                     "enregistrer un fichier sur ce poste."},
    {XML_ERR_FICHIER_TRADUIT_MAL_FORME, "La Traduction a vici\xE9 le fichier d\x92"
                                        "entr\xE9"
                                        "e. Changez de langue ou contactez votre support."},
    {XML_ERR_OUVERTURE_FICHIER_TRADUIT, "Aucun fichier trraduit n'a \xE9t\xE9 trouv\xE9"},
    {XML_ERR_FORMAT_CHOISI_NON_SOUTENU, "Le format choisi n\x92"
                                        "est pas support\xE9 pour ce type de donn\xE9"
                                        "es dans cette version."},
    {XML_ERR_TRADUCTION_INTERNE, "Probl\xE8me interne de Traduction."},
    {XML_ERR_MODELE_TRADUIT_MAL_FORME, "La Traduction a vici\xE9 le fichier de mise en forme."},
    {XML_ERR_CREATION_FICHIER_CIBLE, "Impossible d\x92"
                                     "enregistrer un fichier sur ce poste."},
    {XML_ERR_PROJECTION_INTERNE, "Probl\xE8me interne \xE0 la projection."},
};

}  // namespace

const char *messageOfCode(int i_iCode) {
    if (i_iCode == XML_RETOUR_OK) return "";
    // The first matching row wins, so a second row for the same code would never be used.
    for (const CodeMessage &entry : kMessages)
        if (entry.code == i_iCode) return entry.message;
    // A code without a row still gets a text, so the result is never null.
    return "Autre erreur";
}

// True means a report was given and the code is XML_RETOUR_OK. A null report gives false even for
// a successful code, and a failure gives false although the report was filled.
bool reportResult(T_ErrorReport *o_pRapport, int i_iCode) {
    if (o_pRapport == nullptr) return false;
    // Clearing first removes any text left from an earlier call and supplies the NUL that strncpy
    // does not write when it cuts a message.
    std::memset(o_pRapport, 0, sizeof *o_pRapport);
    o_pRapport->m_iCode = i_iCode;
    if (i_iCode == XML_RETOUR_OK) return true;
    std::strncpy(o_pRapport->m_szMessage, messageOfCode(i_iCode), sizeof o_pRapport->m_szMessage - 1);
    return false;
}
