// One document of the projection workflow: a source data file or a template
// of the catalogue, with its XML_InfosGenerales header, its work copy in
// this process's run folder of the work folder, and the translation,
// validation and transformation it takes part in.
#pragma once

#include "platform/Output.h"
#include "platform/Platform.h"

#include <string>

class WorkflowDocument {
public:
    // Reads the header of the file (a template, or a source without a given
    // header). *o_pResult receives XML_RETOUR_OK, or why the header could
    // not be read; the object is usable either way.
    WorkflowDocument(const std::string &i_sName, const std::string &i_sDirectory, bool i_bTemplate, bool i_bValidation,
                     int *o_pResult);
    // When both i_szVersion and i_pFileType are given they stand for the
    // header, and the file is not read here.
    WorkflowDocument(const std::string &i_sName, const std::string &i_sDirectory, bool i_bTemplate, bool i_bValidation,
                     const char *i_szVersion, const int *i_pFileType, int *o_pResult);
    ~WorkflowDocument();
    WorkflowDocument(const WorkflowDocument &) = delete;
    WorkflowDocument &operator=(const WorkflowDocument &) = delete;

    // Writes the translated copy (work stem + current language) and validates it.
    // i_bJustRead: the file has not been touched since this object read its
    // header, in the same call.
    bool translate(int *o_pResult, bool i_bJustRead = false);
    // DTD validation of a file; true at once when validation is off.
    bool validate(const std::string &i_sPath) const;
    // Applies a stylesheet to this document's translated copy and writes the
    // result into the target's writer, which the caller made with CR LF line
    // ends and publishes. i_iMode 1 is "Expert", anything else "Client".
    bool transform(const std::string &i_sStylesheet, orvane::platform::OutputFile &io_target, int i_iMode) const;

    // Work stem + current language in this process's run folder; empty when
    // no run folder can be made.
    std::string getTranslatedCopy() const;
    bool isTranslationAvailable() const;
    bool getImage(std::string &o_sImage) const;
    float getVersion() const;
    int getFileType() const { return m_iFileType; }
    int getOutputFormat() const { return m_iOutputFormat; }
    const std::string &getPath() const { return m_sPath; }
    // The translated copy without its language, in this process's run folder.
    std::string getWorkStem() const;
    const std::string &getApplication() const { return m_sApplication; }

private:
    enum class Kind { SOURCE, TEMPLATE };

    // With the translation cache on, the header of a file unchanged since
    // it was read comes from the cache.
    bool readHeaderThroughCache(int &o_iResult);
    bool readHeader(int &o_iResult);
    bool readHeaderFromTree(int &o_iResult);
    bool acceptHeader(bool i_bComplete, int &o_iResult) const;
    // The translation cache's key of this file's copy in the language and
    // with the dictionaries of now; empty when the cache is off.
    std::string copyKey(const orvane::platform::FileStamp &i_stamp) const;

    std::string m_sPath;
    Kind m_eKind = Kind::SOURCE;
    std::string m_sWorkName;          // the work stem's name in the run folder
    mutable std::string m_sWorkStem;  // run folder + m_sWorkName, once known
    std::string m_sApplication;
    int m_iOutputFormat = 0;
    int m_iFileType = 0;
    std::string m_sVersion;
    std::string m_sImage;
    bool m_bImageUpperCase = false;  // the image came from IMG, not img
    // The streaming pass found a number for the format, for the type.
    bool m_bFormatNumber = false;
    bool m_bTypeNumber = false;
    bool m_bHeaderComplete = false;  // and every value it asked for
    bool m_bTranslated = false;
    bool m_bValidation = false;
    // The header was read by the streaming pass, which read the whole file
    // without an error or a warning: the file is well-formed.
    bool m_bReadWhole = false;
};
