/*
 * Writes the test files into the temporary installation and builds dictionary text for them.
 */
#include "ToolRunner.h"

#include <filesystem>

namespace orvane::test {

void ToolTest::write(const std::string &name, const std::string &bytes) const {
    // A plain name such as "fr.xlf" has the installation's own folder as parent, which already
    // exists, so nothing is made for it.
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    writeFile(file(name), bytes);
}

std::string dictionary20(const std::string &language, const std::vector<std::pair<std::string, std::string>> &units) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"2.0\" "
                       "xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" srcLang=\"en\" trgLang=\"" +
                       language + "\"><file id=\"f\">\n";
    // Ids and targets go in unescaped, so a caller must pass text that is already valid inside
    // XML.
    for (const auto &unit : units)
        text += "<unit id=\"" + unit.first + "\"><segment><source>x</source><target>" + unit.second +
                "</target></segment></unit>\n";
    return text + "</file></xliff>\n";
}

}  // namespace orvane::test
