// The one-call document operations: decryption of XML Encryption parts with
// the host's AES key, translation of a whole tree in memory, XSLT to a file
// or to a memory buffer, and decrypt-and-project. Stateless: one shared
// instance carries them.
#pragma once

#include <libxml/tree.h>

class C_ProjectProcessor {
public:
    static C_ProjectProcessor &getInstance();

    // Parses the file and decrypts every EncryptedData element in place with
    // the raw AES key. *o_ppDoc receives the tree as soon as it parsed, also
    // when a later step fails; the caller frees it.
    bool decrypt(const char *i_szPath, const unsigned char *i_pKey, int i_iKeySize, xmlDocPtr *o_ppDoc);

    bool translateDocument(xmlDocPtr i_pDoc);
    bool translateNodes(xmlNodePtr i_pNode);
    bool translateElement(xmlNodePtr i_pElement);

    bool applyStylesheet(const char *i_szXsl, xmlDocPtr i_pDoc, xmlDocPtr *o_ppResult, const char **i_pParametres);
    bool applyStylesheetToFile(const char *i_szXsl, xmlDocPtr i_pDoc, const char *i_szOutput);
    bool saveHtml(xmlDocPtr i_pDoc, const char *i_szOutput);
    bool dumpToMemory(xmlDocPtr i_pDoc, char **o_pBuffer, int *o_pLength);
    bool freeDocument(xmlDocPtr *io_ppDoc);

    bool projectFile(const char *i_szInput, const char *i_szXsl, const char *i_szOutput, int i_iModeSortie,
                     const char **i_pParametres, bool i_bTraduction);
    bool projectBuffer(const char *i_szXml, const char *i_szXsl, char **o_pBuffer, int *o_pLength, bool i_bTraduction);
    bool translateBuffer(const char *i_szXml, char **o_pBuffer, int *o_pLength);
    bool freeBuffer(char **io_pBuffer);

    bool decryptTranslateProject(const char *i_szInput, const char *i_szXsl, const unsigned char *i_pKey,
                                 int i_iKeySize, const char *i_szOutput, int i_iModeSortie, bool i_bTraduction);

    C_ProjectProcessor(const C_ProjectProcessor &) = delete;
    C_ProjectProcessor &operator=(const C_ProjectProcessor &) = delete;

private:
    C_ProjectProcessor() = default;
    ~C_ProjectProcessor() = default;
};
