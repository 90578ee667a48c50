// The units of an XLIFF 1.2 or 2.x file, read with libxml2's streaming reader.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lexicon {

// Receives each unit of a file in document order: the target language its
// file declares (as the file spells it, empty when it names none), its id
// (never empty) and its text (the target, or the source when it has none).
using UnitSink = std::function<void(const std::string &language, std::string_view id, std::string_view text)>;

// False when the file cannot be read, is not well-formed or is no XLIFF
// document; the sink may have received units before the fault was found.
// Nothing is fetched: no network, no external DTD or entity.
bool readXliff(const std::string &path, const UnitSink &sink);

}  // namespace lexicon
