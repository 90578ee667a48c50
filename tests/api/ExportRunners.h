// One call of each export that parses a document the host names or hands
// over, on the file at `path` (its bytes in `bytes` for the exports that
// take a text from memory), answering the export's answer. The tests of
// hostile documents run a document through all of them.
#pragma once

#include "support/ReliabilitySupport.h"
#include "support/TestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace orvane::test {

struct ExportRunner {
    // The tests select runners by this text: amplification_test.cpp skips names containing
    // "Buffer" for UTF-16 input, skips those starting with "XPath_" in one test, and compares
    // "OuvertureTraductionXML" whole. A renamed entry changes what those tests cover.
    const char *name;
    Ready ready;  // what the library must have been given first
    // Each runner uses either the path or the bytes and leaves the other unnamed. Output files go
    // into the installation given, under fixed names, so a later run there reuses them.
    std::function<int(const Api &, const RobustInstall &, const std::string &path, const std::string &bytes)> run;
};

inline const std::vector<ExportRunner> &exportRunners() {
    // Built at the first call and shared from then on. A test that needs further runners copies
    // the vector, as everyParse does.
    static const std::vector<ExportRunner> runners = {
        {"ParseAndTranslate", Ready::Language,
         [](const Api &api, const RobustInstall &i, const std::string &path, const std::string &) {
             T_ErrorReport report{};
             return api.ParseAndTranslate(path.c_str(), i.file("copy.xml").c_str(), &report);
         }},
        {"FileModificationsEx", Ready::Language,
         [](const Api &api, const RobustInstall &i, const std::string &path, const std::string &) {
             T_Modification record = textRecord("r", "v");
             // The count of 1 matches the single record whose address is passed.
             return api.FileModificationsEx(path.c_str(), i.file("modified.xml").c_str(), 1, &record, 0);
         }},
        {"TranslateBufferXML", Ready::Language,
         [](const Api &api, const RobustInstall &, const std::string &, const std::string &bytes) {
             char *buffer = nullptr;
             int size = 0;
             // The text is handed over without its length, so it ends at the first zero byte. This
             // is why a UTF-16 document cannot go through the memory exports.
             int answer = api.TranslateBufferXML(bytes.c_str(), &buffer, &size);
             // Only an answer of 1 hands over a buffer to give back; the content itself is not
             // looked at.
             if (answer == 1) api.FreeBufferXML(&buffer);
             return answer;
         }},
        {"ProjectNotTranslatedBufferXML", Ready::Language,
         [](const Api &api, const RobustInstall &i, const std::string &, const std::string &bytes) {
             char *buffer = nullptr;
             int size = 0;
             int answer = api.ProjectNotTranslatedBufferXML(bytes.c_str(), i.stylesheet().c_str(), &buffer, &size);
             if (answer == 1) api.FreeBufferXML(&buffer);
             return answer;
         }},
        {"ProjectXML", Ready::Language,
         [](const Api &api, const RobustInstall &i, const std::string &path, const std::string &) {
             return api.ProjectXML(path.c_str(), i.stylesheet().c_str(), i.file("projected.out").c_str(), 0, nullptr,
                                   1);
         }},
        {"DecryptProjectXMLEx", Ready::Language,
         [](const Api &api, const RobustInstall &i, const std::string &path, const std::string &) {
             return api.DecryptProjectXMLEx(path.c_str(), i.stylesheet().c_str(), kFixtureKey, 16,
                                            i.file("decrypted.out").c_str(), 1);
         }},
        {"XPath_GetInt", Ready::Loaded,
         [](const Api &api, const RobustInstall &, const std::string &path, const std::string &) {
             // Counting elements needs no entity text, so a file with heavily nested references
             // can still be answered here.
             int value = 0;
             return api.XPath_GetInt(path.c_str(), "count(//*)", &value);
         }},
        {"XPath_OpenEx", Ready::Started,
         [](const Api &api, const RobustInstall &, const std::string &path, const std::string &) {
             // The answer is kept before XPath_Close, which runs whether or not the opening
             // succeeded, so that no held file remains.
             int answer = api.XPath_OpenEx(path.c_str(), kFixtureKey, 16);
             api.XPath_Close();
             return answer;
         }},
        {"OuvertureTraductionXML", Ready::Catalogue,
         [](const Api &api, const RobustInstall &, const std::string &path, const std::string &) {
             // Room for two leading values and 20 formats: listed() in WorkflowFixture.h reads the
             // count at index 1 and the formats from index 2.
             short formats[22] = {};
             T_ErrorReport report{};
             return api.OuvertureTraductionXML(path.c_str(), formats, &report);
         }},
    };
    return runners;
}

}  // namespace orvane::test
