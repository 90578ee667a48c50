/*
 * Works out why a call failed by looking again at the files it touched. explainTranslation picks
 * the case from the report's code, and the other functions supply the reason by probing the input
 * or output path or by picking apart the library's first message. Text is passed back as strings,
 * where empty means no cause was found, or written into a Failure. The files are examined as they
 * are at that moment, so an explanation has to be asked for before they change.
 */
#include "tools/Diagnosis.h"

#include "tools/XmlFiles.h"

#include <unistd.h>

namespace orvane::tool {

std::string shownName(const std::string &i_argument, bool i_bOutput) {
    if (i_argument == "-") return i_bOutput ? "standard output" : "standard input";
    return i_argument;
}

// The first check that finds something wins: access to the file, then its attributes, then the
// parser's first error. The access message is returned as it comes, while the other two are
// prefixed with i_shown.
std::string malformedFile(const std::string &i_path, const std::string &i_shown) {
    std::string unreadable = unreadableFile(i_path);
    if (!unreadable.empty()) return unreadable;
    std::string many = attributeProblem(i_path, nullptr);
    if (!many.empty()) return i_shown + " holds " + many;
    XmlError error = firstError(i_path);
    if (!error.found()) return std::string();
    return i_shown + " is not well-formed XML (" + error.text() + ")";
}

std::string refusedReference(const std::string &i_shown) {
    std::string message = firstLibraryMessage();
    std::size_t refused = message.find("Refused: ");
    if (refused == std::string::npos) return std::string();
    // Skips the 9 characters of the marker, along with whatever stood before it; the text is then
    // cut at the first semicolon or line end.
    message = message.substr(refused + 9);
    std::size_t end = message.find_first_of(";\n");
    if (end != std::string::npos) message.resize(end);
    // "'URI' lies outside ...": the URI first, then why.
    std::size_t quote = message.size() > 1 && message[0] == '\'' ? message.find("' ", 1) : std::string::npos;
    if (quote == std::string::npos) return "the library refuses " + i_shown + ": " + message;
    // For "'a.xml' lies outside" the closing quote is at index 6: the first 7 characters keep the
    // URI with both quotes, and the reason starts at index 8, past the space.
    return "the library does not read " + message.substr(0, quote + 1) + ", which " + message.substr(quote + 2);
}

void explainOutput(Failure &io_failure, const std::string &i_path, bool i_bWritten) {
    if (!i_bWritten) {
        io_failure.why = unwritableOutput(i_path);
        if (io_failure.why.empty()) io_failure.why = i_path + " cannot be created";
        io_failure.remedy = "choose another output, or make its folder and let it be written";
        return;
    }
    // A copy that was begun and is gone again: the library left nothing half written.
    if (::access(i_path.c_str(), F_OK) != 0) {
        explainUnfinishedWrite(io_failure, i_path);
        return;
    }
    io_failure.why = incompleteOutput(i_path);
    if (io_failure.why.empty()) io_failure.why = "the copy written to " + i_path + " does not read back as XML";
    if (io_failure.why.find("disk") != std::string::npos) io_failure.remedy = "free some space and run again";
}

void explainUnfinishedWrite(Failure &io_failure, const std::string &i_path) {
    // Both fields are overwritten, so anything the caller had put in them is lost.
    io_failure.why =
        "writing " + i_path + " did not complete: the disk may be full, or a quota or a file size limit was reached";
    io_failure.remedy = "free some space and run again";
}

Failure explainTranslation(const std::string &i_what, const T_ErrorReport &i_report, const std::string &i_input,
                           const std::string &i_output, const std::string &i_shownInput) {
    // Reason and remedy start empty; a code without a case below leaves them so, and the report's
    // description is then all there is.
    Failure failure{i_what, "", "", describe(i_report)};
    switch (i_report.m_iCode) {
    case XML_ERR_FICHIER_MAL_FORME:
        // A refusal first: the file is well-formed to libxml2 alone, and
        // reading it again without the library's limits could take minutes.
        failure.why = refusedReference(i_shownInput);
        // This can come back empty too, when the file now reads whole; the remedy is set either
        // way.
        if (failure.why.empty()) failure.why = malformedFile(i_input, i_shownInput);
        failure.remedy = "correct it and run again";
        break;
    case XML_ERR_CREATION_FICHIER_CIBLE:
        // A folder that takes files: the copy was begun and not finished,
        // and the output is as it was.
        if (unwritableOutput(i_output).empty()) explainUnfinishedWrite(failure, i_output);
        else explainOutput(failure, i_output, false);
        break;
    case XML_ERR_FICHIER_TRADUIT_MAL_FORME:
        explainOutput(failure, i_output, true);
        break;
    case XML_RETOUR_NOK: {
        std::string message = firstLibraryMessage();
        failure.why = "the translating pass over " + i_shownInput + " stopped" +
                      (message.empty() ? std::string() : " (" + message + ")");
        break;
    }
    default:
        break;
    }
    return failure;
}

}  // namespace orvane::tool
