/*
 * Finds which translation codes have no translation by sending them through the library and seeing
 * which come back unchanged. Scans of the inputs fill a CodeCount with uses per token; the
 * distinct tokens then go to the library in one small document, and the counts are reduced to the
 * tokens it left alone. The result feeds the warnings, so a failed probe yields an empty result
 * rather than an error. The library must already have its language and dictionaries set, as the
 * answer depends on them.
 */
#include "tools/Untranslated.h"

#include "tools/CodeScan.h"
#include "tools/Messages.h"
#include "tools/XmlFiles.h"

#include <algorithm>
#include <functional>
#include <map>

namespace orvane::tool {

// The answers are matched to the questions by position, which works because the set is walked in
// the same order when the probe is built and when it is read back.
bool untranslatedTokens(Tool &tool, const std::set<std::string> &i_tokens, std::set<std::string> &o_untranslated,
                        std::string &o_error) {
    o_untranslated.clear();
    if (i_tokens.empty()) return true;
    // One element a code: the library translates the first text of each.
    // The tokens are letters, digits and "@_.-": nothing to escape.
    std::string probe = "<p>";
    // The tokens @P12 and @T5 give <p><t>@P12</t><t>@T5</t></p>.
    for (const std::string &token : i_tokens) probe += "<t>" + token + "</t>";
    probe += "</p>";
    char *buffer = nullptr;
    int length = 0;
    if (!tool.api.TranslateBufferXML(probe.c_str(), &buffer, &length) || buffer == nullptr) {
        o_error = "the library did not translate the codes it was asked (" + answeredZero("TranslateBufferXML") + ")";
        return false;
    }
    std::string translated(buffer, static_cast<std::size_t>(length));
    tool.api.FreeBufferXML(&buffer);
    XmlError error;
    Document document = parseMemory(translated, error);
    if (!document) {
        o_error = "the translated codes do not read back (" + error.text() + ")";
        return false;
    }
    auto token = i_tokens.begin();
    // The token advances once per element and not per node: a text node between two elements, such
    // as a line end, would otherwise shift every later answer by one.
    for (xmlNode *node = xmlDocGetRootElement(document.get())->children; node != nullptr && token != i_tokens.end();
         node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        // Unchanged text is the sole sign of a missing translation, so a dictionary entry whose
        // text equals its own code counts as missing too.
        if (textOf(node) == *token) o_untranslated.insert(*token);
        ++token;
    }
    return true;
}

namespace {

// The uses of each code found, by token.
struct CodeCount {
    std::map<std::string, std::size_t> uses;
    // Kept apart from uses because results are given by id while the library is asked by token;
    // tokens sharing an id are merged later.
    std::map<std::string, std::string> idOf;
    // The callback holds a pointer to this object, which must neither move nor go away while a
    // scan uses it.
    std::function<void(const CodeUse &)> counter() {
        return [this](const CodeUse &use) {
            ++uses[use.token];
            idOf[use.token] = use.id;
        };
    }
};

// Of the codes counted, the ids and the uses of those in i_left.
UntranslatedCodes leftOf(const CodeCount &i_count, const std::set<std::string> &i_left) {
    UntranslatedCodes codes;
    // The set drops duplicate ids, but its order is by character, with P10 before P7; the sort
    // below puts P7 first.
    std::set<std::string> ids;
    for (const auto &entry : i_count.uses) {
        if (i_left.count(entry.first) == 0) continue;
        ids.insert(i_count.idOf.at(entry.first));
        codes.uses += entry.second;
    }
    codes.ids.assign(ids.begin(), ids.end());
    std::sort(codes.ids.begin(), codes.ids.end(), naturalLess);
    return codes;
}

// Of the codes counted, those the library leaves as they are.
UntranslatedCodes codesLeft(Tool &tool, const CodeCount &i_count) {
    std::set<std::string> tokens, left;
    for (const auto &entry : i_count.uses) tokens.insert(entry.first);
    std::string error;
    // The reason is dropped here: a library that cannot be asked means no warning, not a failed
    // command.
    if (!untranslatedTokens(tool, tokens, left, error)) return UntranslatedCodes();
    return leftOf(i_count, left);
}

}  // namespace

UntranslatedCodes untranslatedCodes(Tool &tool, const std::vector<std::string> &i_inputs, const std::string &i_bytes) {
    CodeCount count;
    XmlError ignored;
    // Parse errors are not reported from these scans.
    if (i_inputs.empty()) scanCodesInMemory(i_bytes, count.counter(), ignored);
    for (const std::string &input : i_inputs) scanCodes(input, count.counter(), ignored);
    return codesLeft(tool, count);
}

UntranslatedCodes untranslatedCodes(Tool &tool, const std::vector<TranslatedFile> &i_files) {
    CodeCount count;
    XmlError ignored;
    for (const TranslatedFile &file : i_files)
        if (file.copy.empty() || fileMayHoldCodes(file.copy)) scanCodes(file.path, count.counter(), ignored);
    return codesLeft(tool, count);
}

std::vector<UntranslatedCodes> untranslatedCodesOfEach(Tool &tool, const std::vector<std::string> &i_inputs) {
    // Sized before the scans, so the counters' pointers into it stay valid.
    std::vector<CodeCount> counts(i_inputs.size());
    std::set<std::string> tokens, left;
    XmlError ignored;
    for (std::size_t i = 0; i < i_inputs.size(); ++i) {
        scanCodes(i_inputs[i], counts[i].counter(), ignored);
        // A code found in several inputs is asked about once; each input then picks its own share
        // out of the common answer.
        for (const auto &entry : counts[i].uses) tokens.insert(entry.first);
    }
    std::vector<UntranslatedCodes> codes(i_inputs.size());
    std::string error;
    // Still one entry per input, all empty, so callers can index the result by input.
    if (!untranslatedTokens(tool, tokens, left, error)) return codes;
    for (std::size_t i = 0; i < i_inputs.size(); ++i) codes[i] = leftOf(counts[i], left);
    return codes;
}

UntranslatedCodes combinedCodes(const std::vector<const UntranslatedCodes *> &i_parts) {
    UntranslatedCodes codes;
    std::set<std::string> ids;
    for (const UntranslatedCodes *part : i_parts) {
        ids.insert(part->ids.begin(), part->ids.end());
        // A code in two parts is listed once but its uses add up: 2 in one and 3 in the other give
        // one id and 5 uses.
        codes.uses += part->uses;
    }
    codes.ids.assign(ids.begin(), ids.end());
    std::sort(codes.ids.begin(), codes.ids.end(), naturalLess);
    return codes;
}

std::string firstIds(const std::vector<std::string> &i_ids, std::size_t i_shown) {
    std::string text;
    for (std::size_t i = 0; i < i_ids.size() && i < i_shown; ++i) text += (i == 0 ? "" : ", ") + i_ids[i];
    if (i_ids.size() > i_shown) text += " and " + std::to_string(i_ids.size() - i_shown) + " more";
    return text;
}

std::string describeUntranslated(const std::string &i_language, const std::string &i_backup,
                                 const UntranslatedCodes &i_codes) {
    const std::size_t count = i_codes.ids.size();
    std::string text = std::to_string(count) + (count == 1 ? " code" : " codes");
    // The uses are told only when they add something: 3 codes used once each read "3 codes", used
    // 5 times in all "3 codes (5 uses)".
    if (i_codes.uses != count) text += " (" + std::to_string(i_codes.uses) + " uses)";
    text += count == 1 ? " has" : " have";
    text += " no translation";
    if (!i_language.empty()) text += " in " + i_language;
    if (!i_backup.empty()) text += " or " + i_backup;
    return text + ": " + firstIds(i_codes.ids);
}

void warnUntranslated(Tool &tool, const std::string &i_what, const std::vector<std::string> &i_inputs,
                      bool i_bOutputMayHoldCodes, const std::string &i_bytes) {
    // Without a language every code stays, which the command already said.
    if (!i_bOutputMayHoldCodes || tool.language.empty()) return;
    warnUntranslated(tool, i_what, untranslatedCodes(tool, i_inputs, i_bytes));
}

void warnUntranslated(const Tool &tool, const std::string &i_what, const UntranslatedCodes &i_codes) {
    if (!i_codes.ids.empty() && !tool.language.empty())
        warn(i_what + ": " + describeUntranslated(tool.language, tool.settings.backup, i_codes));
}

}  // namespace orvane::tool
