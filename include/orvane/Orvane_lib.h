/*
 * Orvane_lib: XML translation, projection, decryption, XPath reads and field
 * rewriting for host applications.
 *
 * Every function here is a plain C function. Any thread may call them: the
 * library takes one lock of its own for each call, so calls from several
 * threads are made one at a time and never mix. What a call sets (the
 * language, the catalogue, the open source, the held XPath file) stays for
 * the whole process. Several processes may use one installation at once:
 * each keeps its work copies in a folder of its own in the work folder
 * (0700, removed when the library is unloaded). Every pointer argument may
 * be null: the call then fails cleanly (it answers 0, or writes the failure
 * into the report record), it never crashes.
 *
 * Output files: a file is replaced whole (written beside it, renamed over
 * it, its mode kept), a symbolic link written through, a device or pipe
 * written into; an output naming an input or a file of the installation is
 * refused, and a write that fails leaves the output as it was. A path is a
 * file name, never a URI.
 *
 * Texts: paths and the host's texts are in the host's code page; XML
 * contents, XPath values and dictionary texts are UTF-8; report messages are
 * Windows-1252 bytes.
 *
 * Result forms:
 *  - a success flag: 1 for success, 0 for failure;
 *  - the report convention: the result code and its French message are
 *    written into the caller's T_ErrorReport (all 260 bytes rewritten), and
 *    the answer is 1 only when the code is XML_RETOUR_OK and a record was
 *    given; a null record gives 0 even after a success.
 *
 * The trace: lines beginning "\nXML: " go to standard error, one write per
 * line, only after ORVANE_InitialisationXML read DEBUG=1 from ./Orvane.ini.
 *
 * See docs/API.md for a usage example of each family, and its "Security"
 * section for what documents, dictionaries and stylesheets from outside can
 * make the library do: a document reads external entities only from its own
 * folder, a stylesheet writes no file and reaches no network, an element
 * carries at most 10,000 attributes.
 */
#ifndef ORVANE_ORVANE_LIB_H
#define ORVANE_ORVANE_LIB_H

#include <stddef.h>
#include <stdint.h>

/* The version of this header and of the library built with it. */
#define ORVANE_VERSION_MAJOR  1
#define ORVANE_VERSION_MINOR  0
#define ORVANE_VERSION_PATCH  0
#define ORVANE_VERSION_STRING "1.0.0"

#if defined(ORVANE_BUILDING_LIBRARY)
#define ORVANE_API __attribute__((visibility("default")))
#else
#define ORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ------------------------------------------------------ */

#define XML_RETOUR_OK                     0
#define XML_RETOUR_NOK                    22819
#define XML_ERR_PARAMETRE                 22820
#define XML_ERR_FICHIER_CONFIGURATION     22821
#define XML_ERR_DICTIONNAIRE_INACCESSIBLE 22822
#define XML_ERR_OUVERTURE_FICHIER_SOURCE  22823
#define XML_ERR_FICHIER_MAL_FORME         22824
#define XML_ERR_FICHIER_NON_CONFORME      22825
#define XML_ERR_TYPE_NON_SOUTENU          22826
#define XML_ERR_AUCUN_FORMAT_POSSIBLE     22827
#define XML_ERR_ENREGISTREMENT_FICHIER    22828
#define XML_ERR_FICHIER_TRADUIT_MAL_FORME 22830
#define XML_ERR_OUVERTURE_FICHIER_TRADUIT 22833
#define XML_ERR_FORMAT_CHOISI_NON_SOUTENU 22834
#define XML_ERR_TRADUCTION_INTERNE        22835
#define XML_ERR_MODELE_TRADUIT_MAL_FORME  22836
#define XML_ERR_CREATION_FICHIER_CIBLE    22837
#define XML_ERR_PROJECTION_INTERNE        22838

/* ---- Records shared with the host -------------------------------------- */

/* The outcome of a report-convention call: 260 bytes, owned by the host. */
typedef struct T_ErrorReport {
    int32_t m_iCode;       /* result code, little-endian */
    char m_szMessage[256]; /* Windows-1252 message, NUL-terminated, rest zero */
} T_ErrorReport;

#define MODIFICATION_TEXT      0
#define MODIFICATION_ATTRIBUTE 1

/* One field change for ORVANE_FileModifications(Ex): 1154 bytes, no padding.
 * szPath: element names from the root down, separated by '/', no leading or
 * trailing '/'; for an attribute one more '/' and the attribute name.
 * The library reads at most the size of each field, NUL-terminated or not. */
typedef struct T_Modification {
    char szPath[128];
    char szValue[1024];
    char cKind;            /* MODIFICATION_TEXT or MODIFICATION_ATTRIBUTE */
    char bCreateIfMissing; /* 1: create the node one level below an existing element */
} T_Modification;

/* The layout checks, for the compilers that have static assertions (C11,
 * C++11 and later); the header itself compiles as C89 and C++98 too. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define ORVANE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ORVANE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#ifdef ORVANE_STATIC_ASSERT
ORVANE_STATIC_ASSERT(sizeof(T_ErrorReport) == 260, "T_ErrorReport must be 260 bytes");
ORVANE_STATIC_ASSERT(offsetof(T_ErrorReport, m_szMessage) == 4, "m_szMessage at offset 4");
ORVANE_STATIC_ASSERT(sizeof(T_Modification) == 1154, "T_Modification must be 1154 bytes");
ORVANE_STATIC_ASSERT(offsetof(T_Modification, szValue) == 128, "szValue at offset 128");
ORVANE_STATIC_ASSERT(offsetof(T_Modification, cKind) == 1152, "cKind at offset 1152");
ORVANE_STATIC_ASSERT(offsetof(T_Modification, bCreateIfMissing) == 1153, "bCreateIfMissing at offset 1153");
#endif

/* ---- Start and stop ----------------------------------------------------- */

/* Loads the translation library and the code page converter (paths from
 * Orvane.ini beside the library) and starts libxml2 and xmlsec with OpenSSL.
 * Answer: 1 when everything started; 0 when a companion function is missing
 * (libxml2 and xmlsec are still started) or an xmlsec step failed. */
ORVANE_API int ORVANE_Init(void);

/* Loads the companion functions only, without starting libxml2 or xmlsec.
 * Answer: 1 when all seven functions were found, else 0. */
ORVANE_API int ORVANE_InitEx(void);

/* Stops xmlsec, libxslt and libxml2. The companions stay loaded; close a held
 * XPath file with ORVANE_XPath_Close first. A later ORVANE_Init starts them
 * again; a second ORVANE_Init without a Close repeats every step. Answer:
 * always 1. */
ORVANE_API int ORVANE_Close(void);

/* ---- Language and dictionaries (report convention) ---------------------- */

/* Sets the language: i_szLanguageId is handed to the translation library and
 * to the converter, whose host code page follows its last two letters;
 * i_szCodePageLanguage only gives the code page the trace shows.
 * i_bTranslateOption 1: codes no dictionary knows become empty texts.
 * Codes: XML_RETOUR_OK; XML_RETOUR_NOK when ORVANE_Init did not load the
 * companions or a text is empty or null (the previous language stays). */
ORVANE_API int ORVANE_SetLanguage(const char *i_szCodePageLanguage, const char *i_szLanguageId,
                                  unsigned char i_bTranslateOption, T_ErrorReport *o_pRapport);

/* Sets the fallback languages (comma, semicolon or blank separated, in
 * priority order). Codes: XML_RETOUR_OK; XML_RETOUR_NOK before ORVANE_Init
 * or with a null list. */
ORVANE_API int ORVANE_SetBackupLanguages(const char *i_szBackupLanguages, T_ErrorReport *o_pRapport);

/* Adds the dictionary i_szRacineDico/i_szNomDico.i_szExtensionDico (XLIFF
 * 1.2 or 2.x) for the language i_szLangueDico, or, when that is empty, for
 * the target language the file declares. Codes: XML_RETOUR_OK;
 * XML_ERR_DICTIONNAIRE_INACCESSIBLE when the translation library refuses it;
 * XML_RETOUR_NOK before ORVANE_Init or with a null text. */
ORVANE_API int ORVANE_AddDico(const char *i_szRacineDico, const char *i_szNomDico, const char *i_szExtensionDico,
                              const char *i_szLangueDico, T_ErrorReport *o_pRapport);

/* As ORVANE_AddDico, with the library's dictionary option (1: the file
 * replaces every unit known for its language); note that the report record
 * comes before the last parameter. */
ORVANE_API int ORVANE_AddDicoEx(const char *i_szRacineDico, const char *i_szNomDico, const char *i_szExtensionDico,
                                const char *i_szLangueDico, T_ErrorReport *o_pRapport, unsigned char i_bDicoOption);

/* ---- Code page conversion ----------------------------------------------- */

/* Converts i_len_from_string bytes of host code page text to UTF-8 into the
 * caller's buffer o_to_string of i_size_to_string bytes. No NUL is added;
 * characters the code page does not define become '?'.
 * i_size_to_string 0 is a size query: answer 1 and the needed length in
 * *o_len_to_string, nothing written. A destination too small: answer 0, the
 * needed length in *o_len_to_string, destination untouched. Needs a language
 * (ORVANE_SetLanguage); without one, or with a null source, a zero length or
 * a null o_len_to_string, the answer is 0 and *o_len_to_string is unchanged. */
ORVANE_API int ORVANE_Ansi_To_UTF8(const char *i_from_string, int i_len_from_string, char *o_to_string,
                                   int *o_len_to_string, int i_size_to_string);

/* ---- Streaming rewrite --------------------------------------------------- */

/* Writes a translated copy of i_szFichierEntree to i_szFichierSortie (UTF-8,
 * CR LF line ends), checking the input before and the copy after. The output
 * may name the input: the copy then replaces it only once complete and sound.
 * Codes: XML_RETOUR_OK; XML_RETOUR_NOK (null path, parse error);
 * XML_ERR_FICHIER_MAL_FORME (input missing or not well-formed);
 * XML_ERR_CREATION_FICHIER_CIBLE (output cannot be written);
 * XML_ERR_FICHIER_TRADUIT_MAL_FORME (the copy is not well-formed). */
ORVANE_API int ORVANE_ParseAndTranslate(const char *i_szFichierEntree, const char *i_szFichierSortie,
                                        T_ErrorReport *o_pRapport);

/* Rewrites i_szFichierEntree with i_iNbModifications records of
 * i_pModifications (never written by the library), into i_szFichierSortie,
 * or in place when it is null (the input is replaced atomically and never
 * lost). i_bConversion nonzero: values are converted from the host code page
 * to UTF-8 first. Needs a language set. Answer: 1 when applied and stored. */
ORVANE_API int ORVANE_FileModificationsEx(const char *i_szFichierEntree, const char *i_szFichierSortie,
                                          int i_iNbModifications, const T_Modification *i_pModifications,
                                          unsigned char i_bConversion);

/* ORVANE_FileModificationsEx with conversion from the host code page. */
ORVANE_API int ORVANE_FileModifications(const char *i_szFichierEntree, const char *i_szFichierSortie,
                                        int i_iNbModifications, const T_Modification *i_pModifications);

/* ---- XPath reads ---------------------------------------------------------- */

/* One-shot: the number value of i_szXPath in i_szFichier, truncated toward
 * zero, into *o_pValeur. Answer 0 for a missing or malformed file, a syntax
 * error (value untouched) or a result that is not a number (value 0). */
ORVANE_API int ORVANE_XPath_GetInt(const char *i_szFichier, const char *i_szXPath, int *o_pValeur);

/* One-shot: the values of the node set i_szXPath selects (each node's own
 * text), each followed by i_szSeparateur. *io_pTaille 0 asks for the size
 * needed (NUL included) and writes nothing else; otherwise it is the size of
 * o_szValeur, which receives the joined text cut to fit (never inside a
 * character) and NUL-terminated.
 * Answer 0 when the result is not a node set or the file cannot be read. */
ORVANE_API int ORVANE_XPath_GetStrings(const char *i_szFichier, const char *i_szXPath, const char *i_szSeparateur,
                                       char *o_szValeur, int *io_pTaille);

/* One-shot: the string value of i_szXPath, trimmed, converted into the host
 * code page, into o_szValeur of i_iTaille bytes (cut to the whole characters
 * that fit, NUL-terminated).
 * Answer 0 without a language set (the UTF-8 value is left in the buffer). */
ORVANE_API int ORVANE_XPath_GetString(const char *i_szFichier, const char *i_szXPath, char *o_szValeur, int i_iTaille);

/* Parses i_szFichier and holds it for the Ex queries, replacing a file held
 * before. A null path or a failed opening closes the held file; answer 0. */
ORVANE_API int ORVANE_XPath_Open(const char *i_szFichier);

/* As ORVANE_XPath_Open for a file with XML Encryption parts: every
 * EncryptedData is decrypted with the raw AES key i_pCle of i_iTailleCle
 * bytes (16, 24 or 32). The key is neither kept nor traced. Needs ORVANE_Init. */
ORVANE_API int ORVANE_XPath_OpenEx(const char *i_szFichier, const unsigned char *i_pCle, int i_iTailleCle);

/* ORVANE_XPath_GetInt on the held file; 0 when no file is held. */
ORVANE_API int ORVANE_XPath_GetIntEx(const char *i_szXPath, int *o_pValeur);

/* ORVANE_XPath_GetString on the held file; the value is converted into the
 * host code page only when i_bTraduction is not 0. */
ORVANE_API int ORVANE_XPath_GetStringEx(const char *i_szXPath, char *o_szValeur, int i_iTaille, int i_bTraduction);

/* Frees the held file, if any. */
ORVANE_API void ORVANE_XPath_Close(void);

/* ---- Projection workflow (report convention) ------------------------------ */

/* Builds the catalogue from the .xsl files of Modeles/ beside the library, reads DEBUG
 * from ./Orvane.ini in the current directory, removes this process's old
 * copies and those of processes that ended from the work folder.
 * i_bValidation 1: translated copies are validated against their DTD.
 * A null record: answer 0 and nothing is done. Code: XML_RETOUR_OK. */
ORVANE_API int ORVANE_InitialisationXML(unsigned char i_bValidation, T_ErrorReport *o_pRapport);

/* Opens and translates the source into this process's folder of the work
 * folder (Work/ beside the library unless ORVANE_WORK_DIR or WORK_DIR of
 * Orvane.ini names another) and lists its possible output
 * formats into o_tabFormats (22 values: type, count, formats). Codes:
 * XML_RETOUR_OK; XML_RETOUR_NOK (no catalogue yet); XML_ERR_PARAMETRE;
 * XML_ERR_FICHIER_MAL_FORME; XML_ERR_CREATION_FICHIER_CIBLE;
 * XML_ERR_FICHIER_TRADUIT_MAL_FORME; XML_ERR_AUCUN_FORMAT_POSSIBLE. */
ORVANE_API int ORVANE_OuvertureTraductionXML(const char *i_szFichierSource, short *o_tabFormats,
                                             T_ErrorReport *o_pRapport);

/* As ORVANE_OuvertureTraductionXML; when both i_szVersion and i_pTypeFichier
 * are given they replace the source's XML_InfosGenerales header. */
ORVANE_API int ORVANE_OuvertureTraductionExXML(const char *i_szFichierSource, short *o_tabFormats,
                                               const char *i_szVersion, const int *i_pTypeFichier,
                                               T_ErrorReport *o_pRapport);

/* Projects the open source into i_szFichierCible with the template of format
 * i_iFormat; i_iMode 1 passes mode "Expert", any other value "Client". A
 * target that names the open source, a translated copy or a file of the
 * installation is refused with XML_ERR_PARAMETRE; one that cannot be written
 * gives XML_ERR_CREATION_FICHIER_CIBLE and stays as it was. The template's
 * picture (a file of Modeles/) is copied beside the target. Codes: XML_RETOUR_OK; XML_ERR_PARAMETRE;
 * XML_RETOUR_NOK (no source open); XML_ERR_OUVERTURE_FICHIER_TRADUIT;
 * XML_ERR_AUCUN_FORMAT_POSSIBLE; XML_ERR_FORMAT_CHOISI_NON_SOUTENU;
 * XML_ERR_PROJECTION_INTERNE; XML_ERR_CREATION_FICHIER_CIBLE. */
ORVANE_API int ORVANE_ProjectionXML(const char *i_szFichierCible, int i_iFormat, int i_iMode,
                                    T_ErrorReport *o_pRapport);

/* ---- One-call document operations (success flag) --------------------------- */

/* Applies i_szFichierXsl to i_szFichierEntree into i_szFichierSortie, which
 * takes the whole result or stays as it was. i_iModeSortie 1: the result, translated when i_bTraduction is 1, is
 * written by the HTML serializer and i_pParametres (name, value, ..., NULL;
 * values are XPath expressions) reach the stylesheet; other modes: the
 * source is translated first and the stylesheet's own output settings apply. */
ORVANE_API int ORVANE_ProjectXML(const char *i_szFichierEntree, const char *i_szFichierXsl,
                                 const char *i_szFichierSortie, int i_iModeSortie, const char **i_pParametres,
                                 unsigned char i_bTraduction);

/* Translates the NUL-terminated XML text, applies i_szFichierXsl and hands
 * the result to the host: *o_pBuffer and *o_pTailleBuffer are written only on
 * success; free the buffer with ORVANE_FreeBufferXML, never otherwise. */
ORVANE_API int ORVANE_ProjectBufferXML(const char *i_szBufferXml, const char *i_szFichierXsl, char **o_pBuffer,
                                       int *o_pTailleBuffer);

/* As ORVANE_ProjectBufferXML without translation. */
ORVANE_API int ORVANE_ProjectNotTranslatedBufferXML(const char *i_szBufferXml, const char *i_szFichierXsl,
                                                    char **o_pBuffer, int *o_pTailleBuffer);

/* Translates the XML text in the tree and hands back its dump (with an XML
 * declaration); free it with ORVANE_FreeBufferXML. */
ORVANE_API int ORVANE_TranslateBufferXML(const char *i_szBufferXml, char **o_pBuffer, int *o_pTailleBuffer);

/* Frees a buffer of the memory exports and sets *io_pBuffer to null.
 * Answer 0 for a null address or a null pointer, so a second call is harmless. */
ORVANE_API int ORVANE_FreeBufferXML(char **io_pBuffer);

/* ---- Decrypt and project (success flag) ------------------------------------ */

/* Decrypts i_szFichierEntree with the raw AES key (i_pCle, i_iTailleCle
 * bytes), translates it and projects it with i_szFichierXsl into
 * i_szFichierSortie through the HTML serializer. The output takes the whole
 * result or stays as it was; an output naming the input is refused. Needs
 * ORVANE_Init. */
ORVANE_API int ORVANE_DecryptTranslateProjectXML(const char *i_szFichierEntree, const char *i_szFichierXsl,
                                                 const unsigned char *i_pCle, int i_iTailleCle,
                                                 const char *i_szFichierSortie);

/* As above with the output mode: 1 HTML serializer, others the stylesheet's
 * own output settings. */
ORVANE_API int ORVANE_DecryptTranslateProjectXMLEx(const char *i_szFichierEntree, const char *i_szFichierXsl,
                                                   const unsigned char *i_pCle, int i_iTailleCle,
                                                   const char *i_szFichierSortie, int i_iModeSortie);

/* Decrypts, translates and projects with the stylesheet's own output settings. */
ORVANE_API int ORVANE_DecryptProjectXML(const char *i_szFichierEntree, const char *i_szFichierXsl,
                                        const unsigned char *i_pCle, int i_iTailleCle, const char *i_szFichierSortie);

/* Decrypts and projects without translation, in the given output mode. */
ORVANE_API int ORVANE_DecryptProjectXMLEx(const char *i_szFichierEntree, const char *i_szFichierXsl,
                                          const unsigned char *i_pCle, int i_iTailleCle, const char *i_szFichierSortie,
                                          int i_iModeSortie);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_ORVANE_LIB_H */
