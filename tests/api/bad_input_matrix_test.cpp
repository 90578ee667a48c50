// Every export with bad arguments: each pointer null in turn, empty texts,
// paths past 4096 bytes, zero, negative and one-byte sizes, records reused
// after a failure. Each case runs in a fresh process brought to the state a
// host would have reached, and checks the answer, the report record when
// the export has one, and that nothing the host owns was written.
#include "support/ReliabilitySupport.h"

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace orvane::test;

namespace {

// Cases carry this value both for exports that take no record and for calls that are handed a null
// one; the test body compares `code` with it and then skips the record check altogether.
constexpr int kNoReport = -1;

// What a case may use: the installation's files and a report record that
// holds a pattern before the call.
struct Env {
    // Held by reference, so an Env must not outlive its RobustInstall. The test bodies build the
    // Env inside the call they make with that install, which keeps the order right.
    const RobustInstall &install;
    // Points at the pattern-filled record owned by the test body. Cases about a null record pass
    // `nullptr` themselves and leave this one alone, which is why they carry kNoReport.
    T_ErrorReport *report;
    // This and the other path helpers return a string by value. A `c_str()` taken from one inside
    // a call's argument list lasts until that call returns, so the pointer must not be kept in a
    // variable for later use.
    std::string doc() const { return install.doc(); }
    std::string encrypted() const { return install.encrypted(); }
    std::string xsl() const { return install.stylesheet(); }
    std::string output() const { return install.file("out.xml"); }
    std::string longPath() const { return install.overlongPath(); }
    std::string dict() const { return install.dictionaryRoot(); }
};

// One row of the tables below. The rows are filled by position, so a new field has to go last or
// every row has to change with it.
struct Case {
    // Becomes the last part of the GoogleTest test name, so it must be unique across all the
    // tables joined by allCases and hold only letters, digits and underscores.
    const char *name;
    // The state the library is brought to before `call` runs. It decides what a refusal proves: a
    // case about a bad argument needs a state where the same call with good arguments could go
    // through, a case about call order deliberately stops earlier.
    Ready ready;
    // Only the returned value is compared with `answer`. A case that makes several calls checks
    // the earlier ones with its own EXPECT_EQ and returns the last.
    std::function<int(const Api &, Env &)> call;
    int answer;  // what the export answers
    int code;    // the code in the record, or kNoReport
};

// The key that opens the encrypted fixture when it is passed with a length of 16. The key-size
// cases keep this same pointer and vary only the length, so the length alone is at fault.
const unsigned char *key() { return kFixtureKey; }

// An EncryptedData whose CipherData holds no CipherValue: nothing to decrypt.
const char kWithoutCipherValue[] = "<projet><EncryptedData xmlns=\"http://www.w3.org/2001/04/xmlenc#\" "
                                   "Type=\"http://www.w3.org/2001/04/xmlenc#Element\">"
                                   "<EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>"
                                   "<CipherData></CipherData></EncryptedData></projet>";

// Writes the document into the installation at each call and hands back its path. Callers use the
// result inside one full expression, which keeps the temporary string alive while the export reads
// it.
std::string withoutCipherValue(const Env &e) {
    std::string path = e.install.file("no-cipher-value.xml");
    writeFile(path, kWithoutCipherValue);
    return path;
}

// ---- start, language, dictionaries ----------------------------------------
const Case kLanguageCases[] = {
    {"CloseBeforeInit", Ready::Loaded, [](const Api &api, Env &) { return api.Close(); }, 1, kNoReport},
    {"SetLanguageNullCodePage", Ready::Started,
     [](const Api &api, Env &e) { return api.SetLanguage(nullptr, "fr", 0, e.report); }, 0, XML_RETOUR_NOK},
    {"SetLanguageNullLanguage", Ready::Started,
     [](const Api &api, Env &e) { return api.SetLanguage("fr", nullptr, 0, e.report); }, 0, XML_RETOUR_NOK},
    {"SetLanguageEmptyTexts", Ready::Started,
     [](const Api &api, Env &e) { return api.SetLanguage("", "", 0, e.report); }, 0, XML_RETOUR_NOK},
    {"SetLanguageNullRecord", Ready::Started,
     [](const Api &api, Env &) { return api.SetLanguage("fr", "fr", 0, nullptr); }, 0, kNoReport},
    {"SetLanguageBeforeInit", Ready::Loaded,
     [](const Api &api, Env &e) { return api.SetLanguage("fr", "fr", 0, e.report); }, 0, XML_RETOUR_NOK},
    {"SetBackupLanguagesNull", Ready::Started,
     [](const Api &api, Env &e) { return api.SetBackupLanguages(nullptr, e.report); }, 0, XML_RETOUR_NOK},
    {"SetBackupLanguagesEmptyIsPassedOn", Ready::Started,
     [](const Api &api, Env &e) { return api.SetBackupLanguages("", e.report); }, 1, XML_RETOUR_OK},
    {"SetBackupLanguagesNullRecord", Ready::Started,
     [](const Api &api, Env &) { return api.SetBackupLanguages("en", nullptr); }, 0, kNoReport},
    {"AddDicoNullRoot", Ready::Language,
     [](const Api &api, Env &e) { return api.AddDico(nullptr, "fr", "xlf", "fr", e.report); }, 0, XML_RETOUR_NOK},
    {"AddDicoNullName", Ready::Language,
     [](const Api &api, Env &e) { return api.AddDico(e.dict().c_str(), nullptr, "xlf", "fr", e.report); }, 0,
     XML_RETOUR_NOK},
    {"AddDicoNullExtension", Ready::Language,
     [](const Api &api, Env &e) { return api.AddDico(e.dict().c_str(), "fr", nullptr, "fr", e.report); }, 0,
     XML_RETOUR_NOK},
    {"AddDicoNullLanguage", Ready::Language,
     [](const Api &api, Env &e) { return api.AddDico(e.dict().c_str(), "fr", "xlf", nullptr, e.report); }, 0,
     XML_RETOUR_NOK},
    {"AddDicoEmptyTexts", Ready::Language, [](const Api &api, Env &e) { return api.AddDico("", "", "", "", e.report); },
     0, XML_ERR_DICTIONNAIRE_INACCESSIBLE},
    {"AddDicoOverlongRoot", Ready::Language,
     [](const Api &api, Env &e) { return api.AddDico(e.longPath().c_str(), "fr", "xlf", "fr", e.report); }, 0,
     XML_ERR_DICTIONNAIRE_INACCESSIBLE},
    {"AddDicoNullRecord", Ready::Language,
     [](const Api &api, Env &e) { return api.AddDico(e.dict().c_str(), "fr", "xlf", "fr", nullptr); }, 0, kNoReport},
    {"AddDicoExNullRoot", Ready::Language,
     [](const Api &api, Env &e) { return api.AddDicoEx(nullptr, "fr", "xlf", "fr", e.report, 1); }, 0, XML_RETOUR_NOK},
    {"AddDicoExDirectoryAsDictionary", Ready::Language,
     [](const Api &api, Env &e) { return api.AddDicoEx(e.install.path().c_str(), "dict", "", "fr", e.report, 0); }, 0,
     XML_ERR_DICTIONNAIRE_INACCESSIBLE},
    {"AddDicoExNullRecord", Ready::Language,
     [](const Api &api, Env &e) { return api.AddDicoEx(e.dict().c_str(), "fr", "xlf", "fr", nullptr, 0); }, 0,
     kNoReport},
};

// ---- code page conversion ---------------------------------------------------
int convert(const Api &api, const char *from, int length, int size, int expectedLength, bool expectUntouched) {
    // The allocation is separate from the size told to the export. A `size` of -1 cast straight to
    // size_t would ask for an enormous block, so zero and negative sizes get one real byte, which
    // must then stay as it was.
    GuardedBuffer to(size > 0 ? static_cast<std::size_t>(size) : 1);
    // 4242 is a length none of these short texts can produce. A caller that passes 4242 as
    // `expectedLength` therefore states that the export must leave the length alone, as for a null
    // source or a zero length.
    int got = 4242;
    int answer = api.Ansi_To_UTF8(from, length, to.data(), &got, size);
    // Checked whatever the answer is, because some refusals still report the length needed: "abc"
    // with a size of -1 answers 0 and gives 3, and the single byte 0xE9 with a size of 1 answers 0
    // and gives 2.
    EXPECT_EQ(got, expectedLength);
    // A refusal has to leave the destination whole, without a partial conversion. Only the
    // exact-fit case passes false here, since there one byte is rightly written.
    if (expectUntouched) {
        EXPECT_TRUE(to.untouched()) << "the destination was written";
    }
    EXPECT_TRUE(to.guardsIntact()) << "written past the destination";
    return answer;
}

const Case kConversionCases[] = {
    {"AnsiNullSource", Ready::Language, [](const Api &api, Env &) { return convert(api, nullptr, 3, 8, 4242, true); },
     0, kNoReport},
    {"AnsiZeroLength", Ready::Language, [](const Api &api, Env &) { return convert(api, "abc", 0, 8, 4242, true); }, 0,
     kNoReport},
    {"AnsiNegativeLength", Ready::Language,
     [](const Api &api, Env &) {
         // Written out instead of going through `convert`, because that helper demands one exact
         // length while a negative source length may leave either of two values behind.
         GuardedBuffer to(8);
         int got = 4242;
         int answer = api.Ansi_To_UTF8("abc", -1, to.data(), &got, 8);
         EXPECT_TRUE(to.untouched());
         // Both outcomes are accepted: the length left at its starting value, or set to zero.
         // Anything else would mean that -1 had been taken as a count.
         EXPECT_TRUE(got == 4242 || got == 0) << got;
         return answer;
     },
     0, kNoReport},
    {"AnsiNullLength", Ready::Language,
     [](const Api &api, Env &) {
         // The destination has room for all three bytes, so the null length pointer is the only
         // reason to refuse, and the text must not be written before that pointer is examined.
         GuardedBuffer to(8);
         int answer = api.Ansi_To_UTF8("abc", 3, to.data(), nullptr, 8);
         EXPECT_TRUE(to.untouched());
         return answer;
     },
     0, kNoReport},
    {"AnsiNullDestinationWithSize", Ready::Language,
     [](const Api &api, Env &) {
         // A null destination is accepted only together with a size of 0, which is the size query
         // tested next. With a size of 8 it promises room that does not exist and must answer 0.
         int got = 4242;
         int answer = api.Ansi_To_UTF8("abc", 3, nullptr, &got, 8);
         return answer;
     },
     0, kNoReport},
    {"AnsiSizeQueryWithNullDestination", Ready::Language,
     [](const Api &api, Env &) {
         // The size query: null destination, size 0, answer 1. The source is four bytes, three of
         // them ASCII and one 0xE9, which takes two bytes in UTF-8, so the length reported is 3 +
         // 2 = 5.
         int got = 0;
         int answer = api.Ansi_To_UTF8("caf\xe9", 4, nullptr, &got, 0);
         EXPECT_EQ(got, 5);
         return answer;
     },
     1, kNoReport},
    {"AnsiNegativeSize", Ready::Language, [](const Api &api, Env &) { return convert(api, "abc", 3, -1, 3, true); }, 0,
     kNoReport},
    {"AnsiOneByteDestinationTooSmall", Ready::Language,
     [](const Api &api, Env &) { return convert(api, "\xe9", 1, 1, 2, true); }, 0, kNoReport},
    {"AnsiOneByteDestinationExactFit", Ready::Language,
     [](const Api &api, Env &) { return convert(api, "a", 1, 1, 1, false); }, 1, kNoReport},
    {"AnsiBeforeLanguage", Ready::Started, [](const Api &api, Env &) { return convert(api, "abc", 3, 8, 4242, true); },
     0, kNoReport},
};

// ---- streaming rewrite --------------------------------------------------------
// The modification exports with one record that sets the project's amount.
int modifyAmount(const Api &api, const char *input, const char *output, int count) {
    // The record is a local that lives just for the call. `count` is passed on unchanged so that a
    // case can give 0 or -1 while a valid record is present; a count above 1 would send the export
    // past this single record.
    T_Modification record = textRecord("projet/montant", "7");
    return api.FileModifications(input, output, count, &record);
}
int modifyAmountEx(const Api &api, const char *input, const char *output, int count, unsigned char conversion) {
    // Same single record as in modifyAmount, with the extra `conversion` argument handed through.
    // The refusal cases use both 0 and 1 for it, so the expected answer does not hang on one
    // setting.
    T_Modification record = textRecord("projet/montant", "7");
    return api.FileModificationsEx(input, output, count, &record, conversion);
}

const Case kStreamCases[] = {
    {"ParseAndTranslateNullInput", Ready::Language,
     [](const Api &api, Env &e) { return api.ParseAndTranslate(nullptr, e.output().c_str(), e.report); }, 0,
     XML_RETOUR_NOK},
    {"ParseAndTranslateNullOutput", Ready::Language,
     [](const Api &api, Env &e) { return api.ParseAndTranslate(e.doc().c_str(), nullptr, e.report); }, 0,
     XML_RETOUR_NOK},
    {"ParseAndTranslateEmptyInput", Ready::Language,
     [](const Api &api, Env &e) { return api.ParseAndTranslate("", e.output().c_str(), e.report); }, 0,
     XML_ERR_FICHIER_MAL_FORME},
    {"ParseAndTranslateEmptyOutput", Ready::Language,
     [](const Api &api, Env &e) { return api.ParseAndTranslate(e.doc().c_str(), "", e.report); }, 0,
     XML_ERR_CREATION_FICHIER_CIBLE},
    {"ParseAndTranslateOverlongInput", Ready::Language,
     [](const Api &api, Env &e) { return api.ParseAndTranslate(e.longPath().c_str(), e.output().c_str(), e.report); },
     0, XML_ERR_FICHIER_MAL_FORME},
    {"ParseAndTranslateOverlongOutput", Ready::Language,
     [](const Api &api, Env &e) { return api.ParseAndTranslate(e.doc().c_str(), e.longPath().c_str(), e.report); }, 0,
     XML_ERR_CREATION_FICHIER_CIBLE},
    {"ParseAndTranslateNullRecordStillWrites", Ready::Language,
     [](const Api &api, Env &e) {
         // The answer 0 here does not mean that nothing happened. The null record makes the export
         // answer 0, yet the output file must still exist and hold the text, so a caller cannot
         // take this 0 as proof that the target is absent.
         int answer = api.ParseAndTranslate(e.doc().c_str(), e.output().c_str(), nullptr);
         EXPECT_NE(readFile(e.output()).find("Bonjour"), std::string::npos);
         return answer;
     },
     0, kNoReport},
    {"FileModificationsNullInput", Ready::Language,
     [](const Api &api, Env &e) { return modifyAmountEx(api, nullptr, e.output().c_str(), 1, 0); }, 0, kNoReport},
    {"FileModificationsNullRecords", Ready::Language,
     [](const Api &api, Env &e) { return api.FileModificationsEx(e.doc().c_str(), e.output().c_str(), 1, nullptr, 0); },
     0, kNoReport},
    {"FileModificationsZeroCount", Ready::Language,
     [](const Api &api, Env &e) { return modifyAmountEx(api, e.doc().c_str(), e.output().c_str(), 0, 0); }, 0,
     kNoReport},
    {"FileModificationsNegativeCount", Ready::Language,
     [](const Api &api, Env &e) { return modifyAmount(api, e.doc().c_str(), e.output().c_str(), -1); }, 0, kNoReport},
    {"FileModificationsEmptyInput", Ready::Language,
     [](const Api &api, Env &e) { return modifyAmountEx(api, "", e.output().c_str(), 1, 0); }, 0, kNoReport},
    {"FileModificationsEmptyOutput", Ready::Language,
     [](const Api &api, Env &e) { return modifyAmountEx(api, e.doc().c_str(), "", 1, 0); }, 0, kNoReport},
    {"FileModificationsOverlongInput", Ready::Language,
     [](const Api &api, Env &e) { return modifyAmountEx(api, e.longPath().c_str(), nullptr, 1, 1); }, 0, kNoReport},
    {"FileModificationsOverlongOutput", Ready::Language,
     [](const Api &api, Env &e) { return modifyAmountEx(api, e.doc().c_str(), e.longPath().c_str(), 1, 1); }, 0,
     kNoReport},
    {"FileModificationsBeforeLanguage", Ready::Started,
     [](const Api &api, Env &e) { return modifyAmount(api, e.doc().c_str(), e.output().c_str(), 1); }, 0, kNoReport},
    {"FileModificationsFieldsWithoutNul", Ready::Language,
     [](const Api &api, Env &e) {
         // Every byte of both fields used, none of them a NUL: the library
         // reads no further than the field.
         std::vector<T_Modification> records(2);
         // The fill covers the whole of both records, kind and flag included, so it has to come
         // before the assignments below; done after them it would replace the kind with 'x' as
         // well.
         std::memset(records.data(), 'x', records.size() * sizeof(T_Modification));
         // One record of each kind, so that the text and the attribute handling both meet fields
         // that have no terminator.
         records[0].cKind = MODIFICATION_TEXT;
         records[0].bCreateIfMissing = 1;
         records[1].cKind = MODIFICATION_ATTRIBUTE;
         records[1].bCreateIfMissing = 1;
         // Taken after the records are complete and before the call, so the byte comparison
         // afterwards shows only what the export changed. A terminator put into one of the host's
         // fields would appear as a difference.
         std::vector<T_Modification> copy = records;
         int answer = api.FileModificationsEx(e.doc().c_str(), e.output().c_str(), 2, records.data(), 1);
         EXPECT_EQ(std::memcmp(copy.data(), records.data(), records.size() * sizeof(T_Modification)), 0)
             << "the host's records were written";
         EXPECT_EQ(readFile(e.doc()), kProjectSource);
         return answer;
     },
     1, kNoReport},
    {"FileModificationsUnknownKind", Ready::Language,
     [](const Api &api, Env &e) {
         // The value asked for is also "7", which makes the check below telling: if the unknown
         // kind were treated as a text change, the output would hold 7 where 42 is expected.
         T_Modification record = textRecord("projet/montant", "7");
         // A kind the export does not recognise is expected to be passed over and not to fail the
         // call: the answer is 1, the output is written and the amount stays 42.
         record.cKind = 7;
         int answer = api.FileModificationsEx(e.doc().c_str(), e.output().c_str(), 1, &record, 0);
         EXPECT_NE(readFile(e.output()).find("<montant>42</montant>"), std::string::npos);
         return answer;
     },
     1, kNoReport},
};

// ---- XPath --------------------------------------------------------------------
constexpr int kNoSize = -1000;

// What a host's buffer of `bytes` bytes holds after a read into it: as it
// was after a failure, a NUL in its last byte and nothing written outside
// it after a success.
void expectBufferAfter(int answer, GuardedBuffer &buffer, std::size_t bytes) {
    // On failure the whole buffer must still hold its pattern, so an export may not clear the
    // first byte as a courtesy. A host that reuses a buffer keeps its earlier content.
    if (answer == 0) {
        EXPECT_TRUE(buffer.untouched());
    } else {
        // Indexes the last byte of the real allocation, so `bytes` must be at least 1. The cases
        // expected to succeed through this helper use one-byte buffers: index 0 is the whole
        // buffer and the text is cut down to its terminator.
        EXPECT_EQ(buffer.data()[bytes - 1], '\0');
        EXPECT_TRUE(buffer.guardsIntact());
    }
}

// ORVANE_XPath_GetStrings into a guarded buffer of `bytes` bytes, the size
// pointed at being `size` (a null pointer for kNoSize); a size query on a
// failure leaves the size as it was.
int joinedInto(const Api &api, const char *file, const char *expression, const char *separator, std::size_t bytes,
               int size) {
    // The true size of the buffer and the size claimed to the export are separate parameters. That
    // lets a case claim -5 over eight real bytes, or ask for the size with 0 while a real byte
    // stands by to reveal a stray write.
    GuardedBuffer out(bytes);
    // Kept because `size` is passed by address and the export may rewrite it during the call.
    const int given = size;
    // kNoSize stands for a null size pointer. It is far from the sizes the cases really pass, such
    // as -5, so a negative-size case is not mistaken for the null-pointer one.
    int answer = api.XPath_GetStrings(file, expression, separator, out.data(), size == kNoSize ? nullptr : &size);
    expectBufferAfter(answer, out, bytes);
    // The size is compared only after a failure. After a success the export may have stored a
    // length of its own there, and this helper makes no claim about it.
    if (answer == 0) {
        EXPECT_EQ(size, given);
    }
    return answer;
}

// ORVANE_XPath_GetString into a guarded buffer of `bytes` bytes said to be `size` bytes.
int stringInto(const Api &api, const char *file, const char *expression, std::size_t bytes, int size) {
    // The size travels by value here, unlike in joinedInto, so there is no size to compare after
    // the call and the buffer is all that needs checking.
    GuardedBuffer out(bytes);
    int answer = api.XPath_GetString(file, expression, out.data(), size);
    expectBufferAfter(answer, out, bytes);
    return answer;
}
const Case kXPathCases[] = {
    {"GetIntNullFile", Ready::Loaded,
     [](const Api &api, Env &) {
         // 99 differs from 1, the result of the expression "1", so a result stored in spite of the
         // refusal is seen. The expression needs nothing from any document, which leaves the null
         // file as the only cause of failure.
         int value = 99;
         int answer = api.XPath_GetInt(nullptr, "1", &value);
         EXPECT_EQ(value, 99);
         return answer;
     },
     0, kNoReport},
    {"GetIntNullExpression", Ready::Loaded,
     [](const Api &api, Env &e) {
         // The mirror of the case before it: the file is good and the expression is null, and the
         // host's integer must again keep its 99.
         int value = 99;
         int answer = api.XPath_GetInt(e.doc().c_str(), nullptr, &value);
         EXPECT_EQ(value, 99);
         return answer;
     },
     0, kNoReport},
    {"GetIntNullValue", Ready::Loaded,
     [](const Api &api, Env &e) { return api.XPath_GetInt(e.doc().c_str(), "1", nullptr); }, 0, kNoReport},
    {"GetIntEmptyFileAndExpression", Ready::Loaded,
     [](const Api &api, Env &e) {
         // Two refusals share this variable. The single check after the second call covers both,
         // since a write by either one would have replaced the 99.
         int value = 99;
         EXPECT_EQ(api.XPath_GetInt("", "1", &value), 0);
         int answer = api.XPath_GetInt(e.doc().c_str(), "", &value);
         EXPECT_EQ(value, 99);
         return answer;
     },
     0, kNoReport},
    {"GetIntOverlongPath", Ready::Loaded,
     [](const Api &api, Env &e) {
         // Only the answer matters in this case. The variable is there so that the path is the one
         // bad argument.
         int value = 99;
         return api.XPath_GetInt(e.longPath().c_str(), "1", &value);
     },
     0, kNoReport},
    {"GetStringsNullFile", Ready::Loaded,
     [](const Api &api, Env &) { return joinedInto(api, nullptr, "//titre", ";", 8, 8); }, 0, kNoReport},
    {"GetStringsNullExpression", Ready::Loaded,
     [](const Api &api, Env &e) { return joinedInto(api, e.doc().c_str(), nullptr, ";", 8, 8); }, 0, kNoReport},
    {"GetStringsNullSeparator", Ready::Loaded,
     [](const Api &api, Env &e) { return joinedInto(api, e.doc().c_str(), "//titre", nullptr, 8, 8); }, 0, kNoReport},
    {"GetStringsNullBuffer", Ready::Loaded,
     [](const Api &api, Env &e) {
         // Calls the export directly because joinedInto has a buffer of its own and passes it each
         // time. The size says eight bytes, so this is not a size query and the null buffer must
         // be refused.
         int size = 8;
         return api.XPath_GetStrings(e.doc().c_str(), "//titre", ";", nullptr, &size);
     },
     0, kNoReport},
    {"GetStringsNullSize", Ready::Loaded,
     [](const Api &api, Env &e) { return joinedInto(api, e.doc().c_str(), "//titre", ";", 8, kNoSize); }, 0, kNoReport},
    {"GetStringsNegativeSize", Ready::Loaded,
     [](const Api &api, Env &e) { return joinedInto(api, e.doc().c_str(), "//titre", ";", 8, -5); }, 0, kNoReport},
    {"GetStringsOneByteBuffer", Ready::Loaded,
     [](const Api &api, Env &e) { return joinedInto(api, e.doc().c_str(), "//titre", ";", 1, 1); }, 1, kNoReport},
    {"GetStringsSizeQueryOnMissingFile", Ready::Loaded,
     [](const Api &api, Env &e) { return joinedInto(api, e.longPath().c_str(), "//titre", ";", 1, 0); }, 0, kNoReport},
    {"GetStringNullFile", Ready::Language,
     [](const Api &api, Env &) { return stringInto(api, nullptr, "//titre", 8, 8); }, 0, kNoReport},
    {"GetStringNullExpression", Ready::Language,
     [](const Api &api, Env &e) { return stringInto(api, e.doc().c_str(), nullptr, 8, 8); }, 0, kNoReport},
    {"GetStringNullBuffer", Ready::Language,
     [](const Api &api, Env &e) { return api.XPath_GetString(e.doc().c_str(), "//titre", nullptr, 8); }, 0, kNoReport},
    {"GetStringZeroSize", Ready::Language,
     [](const Api &api, Env &e) { return stringInto(api, e.doc().c_str(), "//titre", 8, 0); }, 0, kNoReport},
    {"GetStringNegativeSize", Ready::Language,
     [](const Api &api, Env &e) { return stringInto(api, e.doc().c_str(), "//titre", 8, -1); }, 0, kNoReport},
    {"GetStringOneByteBuffer", Ready::Language,
     [](const Api &api, Env &e) { return stringInto(api, e.doc().c_str(), "//montant", 1, 1); }, 1, kNoReport},
    {"OpenNull", Ready::Loaded,
     [](const Api &api, Env &e) {
         // A file has to be held first, otherwise the failing read further down would prove
         // nothing about what the null path did.
         EXPECT_EQ(api.XPath_Open(e.doc().c_str()), 1);
         int answer = api.XPath_Open(nullptr);
         // The expression "1" succeeds whenever a document is held, so an answer of 0 can only
         // mean that none is held any more. The value itself is not examined.
         int value = 99;
         EXPECT_EQ(api.XPath_GetIntEx("1", &value), 0) << "a null path closes the held file";
         return answer;
     },
     0, kNoReport},
    {"OpenEmptyAndOverlong", Ready::Loaded,
     [](const Api &api, Env &e) {
         // The empty path is checked here and the overlong one through the returned answer, so the
         // failure of the first call must not upset the second.
         EXPECT_EQ(api.XPath_Open(""), 0);
         return api.XPath_Open(e.longPath().c_str());
     },
     0, kNoReport},
    {"OpenExNullPath", Ready::Started, [](const Api &api, Env &) { return api.XPath_OpenEx(nullptr, key(), 16); }, 0,
     kNoReport},
    {"OpenExNullKey", Ready::Started,
     [](const Api &api, Env &e) { return api.XPath_OpenEx(e.encrypted().c_str(), nullptr, 16); }, 0, kNoReport},
    {"OpenExZeroKeySize", Ready::Started,
     [](const Api &api, Env &e) { return api.XPath_OpenEx(e.encrypted().c_str(), key(), 0); }, 0, kNoReport},
    {"OpenExNegativeKeySize", Ready::Started,
     [](const Api &api, Env &e) { return api.XPath_OpenEx(e.encrypted().c_str(), key(), -16); }, 0, kNoReport},
    {"OpenExOneByteKey", Ready::Started,
     [](const Api &api, Env &e) { return api.XPath_OpenEx(e.encrypted().c_str(), key(), 1); }, 0, kNoReport},
    {"OpenExRightKeyOpens", Ready::Started,
     [](const Api &api, Env &e) {
         // The counterpart to the refusals around it: same encrypted file, same key pointer,
         // length 16. If this case failed, the zeros expected for bad key sizes would say nothing
         // about the sizes.
         int answer = api.XPath_OpenEx(e.encrypted().c_str(), key(), 16);
         int value = 0;
         // Reads through the held document to show that the content was really decrypted and not
         // merely that a file was opened; 42 is the project's amount.
         EXPECT_EQ(api.XPath_GetIntEx("number(//montant)", &value), 1);
         EXPECT_EQ(value, 42);
         // The open call leaves the document held inside the library until it is closed. The
         // answer was stored earlier, so closing here does not affect the result.
         api.XPath_Close();
         return answer;
     },
     1, kNoReport},
    {"OpenExWithoutCipherValue", Ready::Started,
     [](const Api &api, Env &e) { return api.XPath_OpenEx(withoutCipherValue(e).c_str(), key(), 16); }, 0, kNoReport},
    {"OpenExOverlongPath", Ready::Started,
     [](const Api &api, Env &e) { return api.XPath_OpenEx(e.longPath().c_str(), key(), 16); }, 0, kNoReport},
    {"GetIntExWithoutFile", Ready::Loaded,
     [](const Api &api, Env &) {
         // No open call comes first, and since the case starts from a freshly loaded library, no
         // document can be left over from another case.
         int value = 99;
         int answer = api.XPath_GetIntEx("1", &value);
         EXPECT_EQ(value, 99);
         return answer;
     },
     0, kNoReport},
    {"GetIntExNullArguments", Ready::Loaded,
     [](const Api &api, Env &e) {
         // With a document held, the null arguments are the only reason left to fail. Without this
         // step both reads would answer 0 for want of a file and the case would pass for the wrong
         // reason.
         EXPECT_EQ(api.XPath_Open(e.doc().c_str()), 1);
         int value = 99;
         // The null expression is checked first, together with the untouched value; the null
         // result pointer is then judged through the returned answer.
         EXPECT_EQ(api.XPath_GetIntEx(nullptr, &value), 0);
         EXPECT_EQ(value, 99);
         return api.XPath_GetIntEx("1", nullptr);
     },
     0, kNoReport},
    {"GetStringExNullArguments", Ready::Loaded,
     [](const Api &api, Env &e) {
         // As for the integer read, a held document is needed so that the refusals come from the
         // null arguments and not from the absence of a file.
         EXPECT_EQ(api.XPath_Open(e.doc().c_str()), 1);
         GuardedBuffer out(8);
         EXPECT_EQ(api.XPath_GetStringEx(nullptr, out.data(), 8, 0), 0);
         EXPECT_TRUE(out.untouched());
         return api.XPath_GetStringEx("//titre", nullptr, 8, 0);
     },
     0, kNoReport},
    {"GetStringExZeroAndNegativeSize", Ready::Loaded,
     [](const Api &api, Env &e) {
         // Both bad sizes are tried on one buffer that really has eight bytes. The buffer is
         // examined once after both calls, which is enough because a write by either would remain
         // visible.
         EXPECT_EQ(api.XPath_Open(e.doc().c_str()), 1);
         GuardedBuffer out(8);
         EXPECT_EQ(api.XPath_GetStringEx("//titre", out.data(), 0, 0), 0);
         int answer = api.XPath_GetStringEx("//titre", out.data(), -3, 0);
         EXPECT_TRUE(out.untouched());
         return answer;
     },
     0, kNoReport},
    {"GetStringExOneByteBuffer", Ready::Loaded,
     [](const Api &api, Env &e) {
         // A buffer of one byte is valid, unlike a size of 0: the export answers 1 and has room
         // for the terminator alone. The guards show that the title it could not fit went nowhere
         // else.
         EXPECT_EQ(api.XPath_Open(e.doc().c_str()), 1);
         GuardedBuffer out(1);
         int answer = api.XPath_GetStringEx("//titre", out.data(), 1, 0);
         EXPECT_EQ(out.data()[0], '\0');
         EXPECT_TRUE(out.guardsIntact());
         return answer;
     },
     1, kNoReport},
    {"GetStringExWithoutFile", Ready::Loaded,
     [](const Api &api, Env &) {
         // Passes 1 as the last argument where the other cases of this export pass 0, so the
         // refusal without a file is also seen with that setting.
         GuardedBuffer out(8);
         int answer = api.XPath_GetStringEx("1", out.data(), 8, 1);
         EXPECT_TRUE(out.untouched());
         return answer;
     },
     0, kNoReport},
    {"CloseTwiceWithoutFile", Ready::Loaded,
     [](const Api &api, Env &) {
         // There is no answer to compare. The constant returned below is reached only if both
         // calls come back, so surviving two closes with nothing open is the whole test.
         api.XPath_Close();
         api.XPath_Close();
         return 1;
     },
     1, kNoReport},
};

// ---- projection workflow --------------------------------------------------------
const int kTypeOne = 1;

// An opening for translation into a list of formats of the test's own.
int opening(const Api &api, const char *source, T_ErrorReport *report) {
    // The list is zeroed and dropped when the function returns; the cases judge the opening by its
    // answer and its record. The case about a null list calls the export directly, as this helper
    // supplies one each time.
    short formats[22] = {};
    return api.OuvertureTraductionXML(source, formats, report);
}
int openingEx(const Api &api, const char *source, const char *version, const int *type, T_ErrorReport *report) {
    // `version` and `type` are passed through as given because null is a legal value for either: a
    // case with only one of them expects 1. An empty version is different from a null one and ends
    // in XML_ERR_AUCUN_FORMAT_POSSIBLE.
    short formats[22] = {};
    return api.OuvertureTraductionExXML(source, formats, version, type, report);
}

// The steps must run in order: initialisation, opening, projection. A step taken too early gives
// XML_RETOUR_NOK, while a null argument in the right state gives XML_ERR_PARAMETRE. For the format
// number, 0 counts as a bad parameter and -1 as an unsupported format, so the two codes must not
// be merged.
const Case kWorkflowCases[] = {
    {"InitialisationNullRecord", Ready::Language,
     [](const Api &api, Env &) { return api.InitialisationXML(1, nullptr); }, 0, kNoReport},
    {"OpeningBeforeInitialisation", Ready::Language,
     [](const Api &api, Env &e) { return opening(api, e.doc().c_str(), e.report); }, 0, XML_RETOUR_NOK},
    {"OpeningNullSource", Ready::Catalogue, [](const Api &api, Env &e) { return opening(api, nullptr, e.report); }, 0,
     XML_ERR_PARAMETRE},
    {"OpeningNullFormats", Ready::Catalogue,
     [](const Api &api, Env &e) { return api.OuvertureTraductionXML(e.doc().c_str(), nullptr, e.report); }, 0,
     XML_ERR_PARAMETRE},
    {"OpeningNullRecord", Ready::Catalogue,
     [](const Api &api, Env &e) { return opening(api, e.doc().c_str(), nullptr); }, 0, kNoReport},
    {"OpeningEmptySource", Ready::Catalogue, [](const Api &api, Env &e) { return opening(api, "", e.report); }, 0,
     XML_ERR_FICHIER_MAL_FORME},
    {"OpeningOverlongSource", Ready::Catalogue,
     [](const Api &api, Env &e) { return opening(api, e.longPath().c_str(), e.report); }, 0, XML_ERR_FICHIER_MAL_FORME},
    {"OpeningExOnlyVersionGiven", Ready::Catalogue,
     [](const Api &api, Env &e) { return openingEx(api, e.doc().c_str(), "1", nullptr, e.report); }, 1, XML_RETOUR_OK},
    {"OpeningExOnlyTypeGiven", Ready::Catalogue,
     [](const Api &api, Env &e) { return openingEx(api, e.doc().c_str(), nullptr, &kTypeOne, e.report); }, 1,
     XML_RETOUR_OK},
    {"OpeningExNullFormats", Ready::Catalogue,
     [](const Api &api, Env &e) {
         // Calls the export itself because openingEx supplies a list each time. Version and type
         // are both given, which leaves the null list as the only bad argument.
         return api.OuvertureTraductionExXML(e.doc().c_str(), nullptr, "1", &kTypeOne, e.report);
     },
     0, XML_ERR_PARAMETRE},
    {"OpeningExEmptyVersion", Ready::Catalogue,
     [](const Api &api, Env &e) { return openingEx(api, e.doc().c_str(), "", &kTypeOne, e.report); }, 0,
     XML_ERR_AUCUN_FORMAT_POSSIBLE},
    {"ProjectionNullTarget", Ready::SourceOpen,
     [](const Api &api, Env &e) { return api.ProjectionXML(nullptr, 1, 0, e.report); }, 0, XML_ERR_PARAMETRE},
    {"ProjectionFormatZero", Ready::SourceOpen,
     [](const Api &api, Env &e) { return api.ProjectionXML(e.output().c_str(), 0, 0, e.report); }, 0,
     XML_ERR_PARAMETRE},
    {"ProjectionNegativeFormat", Ready::SourceOpen,
     [](const Api &api, Env &e) { return api.ProjectionXML(e.output().c_str(), -1, 0, e.report); }, 0,
     XML_ERR_FORMAT_CHOISI_NON_SOUTENU},
    {"ProjectionNullRecord", Ready::SourceOpen,
     [](const Api &api, Env &e) { return api.ProjectionXML(e.output().c_str(), 1, 0, nullptr); }, 0, kNoReport},
    {"ProjectionEmptyTarget", Ready::SourceOpen,
     [](const Api &api, Env &e) { return api.ProjectionXML("", 1, 0, e.report); }, 0, XML_ERR_CREATION_FICHIER_CIBLE},
    {"ProjectionOverlongTarget", Ready::SourceOpen,
     [](const Api &api, Env &e) { return api.ProjectionXML(e.longPath().c_str(), 1, 0, e.report); }, 0,
     XML_ERR_CREATION_FICHIER_CIBLE},
    {"ProjectionBeforeOpening", Ready::Catalogue,
     [](const Api &api, Env &e) { return api.ProjectionXML(e.output().c_str(), 1, 0, e.report); }, 0, XML_RETOUR_NOK},
};

// ---- one-call operations ------------------------------------------------------------
int projectBuffer(const Api &api, decltype(&ORVANE_ProjectBufferXML) project, const char *text, const char *xsl,
                  bool withBuffer, bool withSize) {
    // A non-null marker that is only compared and never followed. Starting from null would hide an
    // export that clears the host's pointer on failure.
    char *buffer = reinterpret_cast<char *>(0x1);
    // No buffer has a length of -7, so any write to the length, even of 0, is noticed after a
    // refusal.
    int size = -7;
    // `project` lets the two buffer exports with this signature share the helper. When a flag is
    // false the matching local is not handed over, so its comparison below holds by itself and the
    // check falls on the other output.
    int answer = project(text, xsl, withBuffer ? &buffer : nullptr, withSize ? &size : nullptr);
    // The cases that use this helper expect 0. Should a call succeed all the same, the buffer it
    // allocated is still given back here, and the case then fails on its answer alone.
    if (answer == 1) {
        EXPECT_GT(size, 0);
        EXPECT_EQ(api.FreeBufferXML(&buffer), 1);
    } else {
        EXPECT_EQ(buffer, reinterpret_cast<char *>(0x1)) << "the host's pointer was written";
        EXPECT_EQ(size, -7) << "the host's length was written";
    }
    return answer;
}

int translateBuffer(const Api &api, const char *text, bool withBuffer, bool withSize) {
    // Follows the same plan as projectBuffer, without a stylesheet: both outputs start from
    // markers that a refused call must leave alone.
    char *buffer = reinterpret_cast<char *>(0x1);
    int size = -7;
    int answer = api.TranslateBufferXML(text, withBuffer ? &buffer : nullptr, withSize ? &size : nullptr);
    // Reached by the smallest-document case, where "<a/>" is accepted. The library allocated the
    // buffer, so it goes back through FreeBufferXML, which takes the address of the pointer and
    // not the pointer.
    if (answer == 1) {
        EXPECT_GT(size, 0);
        EXPECT_EQ(api.FreeBufferXML(&buffer), 1);
    } else {
        EXPECT_EQ(buffer, reinterpret_cast<char *>(0x1));
        EXPECT_EQ(size, -7);
    }
    return answer;
}

const Case kOperationCases[] = {
    {"ProjectXMLNullInput", Ready::Language,
     [](const Api &api, Env &e) { return api.ProjectXML(nullptr, e.xsl().c_str(), e.output().c_str(), 0, nullptr, 1); },
     0, kNoReport},
    {"ProjectXMLNullStylesheet", Ready::Language,
     [](const Api &api, Env &e) { return api.ProjectXML(e.doc().c_str(), nullptr, e.output().c_str(), 1, nullptr, 1); },
     0, kNoReport},
    {"ProjectXMLNullOutput", Ready::Language,
     [](const Api &api, Env &e) { return api.ProjectXML(e.doc().c_str(), e.xsl().c_str(), nullptr, 0, nullptr, 0); }, 0,
     kNoReport},
    {"ProjectXMLEmptyPaths", Ready::Language,
     [](const Api &api, Env &e) {
         // Each of the three paths is made empty in turn while the other two stay good, so one
         // refusal cannot hide behind another. The first two are checked on the spot and the third
         // is the returned answer.
         EXPECT_EQ(api.ProjectXML("", e.xsl().c_str(), e.output().c_str(), 0, nullptr, 0), 0);
         EXPECT_EQ(api.ProjectXML(e.doc().c_str(), "", e.output().c_str(), 0, nullptr, 0), 0);
         return api.ProjectXML(e.doc().c_str(), e.xsl().c_str(), "", 1, nullptr, 0);
     },
     0, kNoReport},
    {"ProjectXMLOverlongPaths", Ready::Language,
     [](const Api &api, Env &e) {
         // The same rotation with the overlong path. The argument after the output path changes
         // between 0 and 1 along the way, so the refusals are not tied to one setting.
         EXPECT_EQ(api.ProjectXML(e.longPath().c_str(), e.xsl().c_str(), e.output().c_str(), 0, nullptr, 0), 0);
         EXPECT_EQ(api.ProjectXML(e.doc().c_str(), e.longPath().c_str(), e.output().c_str(), 1, nullptr, 0), 0);
         return api.ProjectXML(e.doc().c_str(), e.xsl().c_str(), e.longPath().c_str(), 0, nullptr, 0);
     },
     0, kNoReport},
    {"ProjectXMLParameterListEmpty", Ready::Language,
     [](const Api &api, Env &e) {
         // A list whose first entry is the terminating null is a valid list of no parameters, and
         // the projection must succeed just as it may with no list at all. A reader that looks
         // past the first entry would leave the array.
         const char *parameters[] = {nullptr};
         return api.ProjectXML(e.doc().c_str(), e.xsl().c_str(), e.output().c_str(), 1, parameters, 1);
     },
     1, kNoReport},
    {"ProjectBufferNullText", Ready::Language,
     [](const Api &api, Env &e) {
         return projectBuffer(api, api.ProjectBufferXML, nullptr, e.xsl().c_str(), true, true);
     },
     0, kNoReport},
    {"ProjectBufferNullStylesheet", Ready::Language,
     [](const Api &api, Env &) { return projectBuffer(api, api.ProjectBufferXML, "<a/>", nullptr, true, true); }, 0,
     kNoReport},
    {"ProjectBufferNullBufferPointer", Ready::Language,
     [](const Api &api, Env &e) {
         return projectBuffer(api, api.ProjectBufferXML, "<a/>", e.xsl().c_str(), false, true);
     },
     0, kNoReport},
    {"ProjectBufferNullSizePointer", Ready::Language,
     [](const Api &api, Env &e) {
         return projectBuffer(api, api.ProjectBufferXML, "<a/>", e.xsl().c_str(), true, false);
     },
     0, kNoReport},
    {"ProjectBufferEmptyText", Ready::Language,
     [](const Api &api, Env &e) { return projectBuffer(api, api.ProjectBufferXML, "", e.xsl().c_str(), true, true); },
     0, kNoReport},
    {"ProjectBufferOneByteText", Ready::Language,
     [](const Api &api, Env &e) { return projectBuffer(api, api.ProjectBufferXML, "<", e.xsl().c_str(), true, true); },
     0, kNoReport},
    {"ProjectBufferOverlongStylesheet", Ready::Language,
     [](const Api &api, Env &e) {
         // The stylesheet's path is the bad argument and the text is well formed, so the refusal
         // must come from loading the stylesheet and must still leave both outputs alone.
         return projectBuffer(api, api.ProjectBufferXML, "<a/>", e.longPath().c_str(), true, true);
     },
     0, kNoReport},
    {"ProjectNotTranslatedNullText", Ready::Loaded,
     [](const Api &api, Env &e) {
         // This export is tried on a library that is merely loaded, whereas the translating one
         // above is given a language first.
         return projectBuffer(api, api.ProjectNotTranslatedBufferXML, nullptr, e.xsl().c_str(), true, true);
     },
     0, kNoReport},
    {"ProjectNotTranslatedNullPointers", Ready::Loaded,
     [](const Api &api, Env &e) {
         // Leaves out the buffer pointer, then the length pointer, then the stylesheet. In the
         // first two calls the output that was supplied must also keep its marker.
         EXPECT_EQ(projectBuffer(api, api.ProjectNotTranslatedBufferXML, "<a/>", e.xsl().c_str(), false, true), 0);
         EXPECT_EQ(projectBuffer(api, api.ProjectNotTranslatedBufferXML, "<a/>", e.xsl().c_str(), true, false), 0);
         return projectBuffer(api, api.ProjectNotTranslatedBufferXML, "<a/>", nullptr, true, true);
     },
     0, kNoReport},
    {"ProjectNotTranslatedOneByteText", Ready::Loaded,
     [](const Api &api, Env &e) {
         // A lone letter is text outside any element, so it fails as XML in a different way from
         // the lone "<" given to the translating export.
         return projectBuffer(api, api.ProjectNotTranslatedBufferXML, "x", e.xsl().c_str(), true, true);
     },
     0, kNoReport},
    {"TranslateBufferNullText", Ready::Language,
     [](const Api &api, Env &) { return translateBuffer(api, nullptr, true, true); }, 0, kNoReport},
    {"TranslateBufferNullPointers", Ready::Language,
     [](const Api &api, Env &) {
         // Each output pointer is left out once, with a document that is accepted when both are
         // present, as the smallest-document case shows.
         EXPECT_EQ(translateBuffer(api, "<a/>", false, true), 0);
         return translateBuffer(api, "<a/>", true, false);
     },
     0, kNoReport},
    {"TranslateBufferEmptyAndOneByte", Ready::Language,
     [](const Api &api, Env &) {
         // Neither text is a document, since XML requires a root element: the first has no content
         // at all and the second breaks off inside a tag.
         EXPECT_EQ(translateBuffer(api, "", true, true), 0);
         return translateBuffer(api, "<", true, true);
     },
     0, kNoReport},
    {"TranslateBufferSmallestDocument", Ready::Language,
     [](const Api &api, Env &) { return translateBuffer(api, "<a/>", true, true); }, 1, kNoReport},
    {"FreeBufferNullAddress", Ready::Loaded, [](const Api &api, Env &) { return api.FreeBufferXML(nullptr); }, 0,
     kNoReport},
    {"FreeBufferNullPointer", Ready::Loaded,
     [](const Api &api, Env &) {
         // The address is valid and the pointer stored there is null, unlike the case before it
         // where the address itself is null. Both answer 0, so a host can tell that nothing was
         // freed.
         char *buffer = nullptr;
         return api.FreeBufferXML(&buffer);
     },
     0, kNoReport},
};

// ---- decrypt and project ---------------------------------------------------------------
using DecryptExport = int (*)(const Api &, const char *, const char *, const unsigned char *, int, const char *);

// Gives the export the common DecryptExport signature. The exports differ in their parameter
// lists, and these four adapters let one table of bad arguments drive them all through a single
// pointer type.
int decryptTranslateProject(const Api &api, const char *in, const char *xsl, const unsigned char *k, int n,
                            const char *out) {
    return api.DecryptTranslateProjectXML(in, xsl, k, n, out);
}
// The Ex exports take one more argument than DecryptExport carries, so the adapter fixes it, here
// at 0.
int decryptTranslateProjectEx(const Api &api, const char *in, const char *xsl, const unsigned char *k, int n,
                              const char *out) {
    return api.DecryptTranslateProjectXMLEx(in, xsl, k, n, out, 0);
}
int decryptProject(const Api &api, const char *in, const char *xsl, const unsigned char *k, int n, const char *out) {
    return api.DecryptProjectXML(in, xsl, k, n, out);
}
// The extra argument is fixed at 1 here and at 0 in the other Ex adapter. A case that needs a
// different value cannot go through this table.
int decryptProjectEx(const Api &api, const char *in, const char *xsl, const unsigned char *k, int n, const char *out) {
    return api.DecryptProjectXMLEx(in, xsl, k, n, out, 1);
}

// Pairs an adapter with the export's name, which becomes the first half of the test name.
struct DecryptFamily {
    const char *name;
    DecryptExport call;
};
// Each entry is combined with each row of kDecryptArguments: 4 exports by 11 rows make 44 tests,
// and a fifth export here would add 11 more.
const DecryptFamily kDecryptExports[] = {
    {"DecryptTranslateProjectXML", decryptTranslateProject},
    {"DecryptTranslateProjectXMLEx", decryptTranslateProjectEx},
    {"DecryptProjectXML", decryptProject},
    {"DecryptProjectXMLEx", decryptProjectEx},
};

// The same bad arguments for each of the four decrypt-and-project exports.
struct DecryptArguments {
    // The second half of the test name, after the export's name. It has to be unique within this
    // table.
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture; the export under test
    // reaches them as their second argument.
    int (*call)(const Api &, DecryptExport, Env &);
    // Applies to all four exports alike. A row for which the exports should answer differently
    // does not fit this table.
    int answer;
};
const DecryptArguments kDecryptArguments[] = {
    {"NullInput",
     [](const Api &api, DecryptExport f, Env &e) {
         return f(api, nullptr, e.xsl().c_str(), key(), 16, e.output().c_str());
     },
     0},
    {"NullStylesheet",
     [](const Api &api, DecryptExport f, Env &e) {
         return f(api, e.encrypted().c_str(), nullptr, key(), 16, e.output().c_str());
     },
     0},
    {"NullKey",
     [](const Api &api, DecryptExport f, Env &e) {
         return f(api, e.encrypted().c_str(), e.xsl().c_str(), nullptr, 16, e.output().c_str());
     },
     0},
    {"NullOutput",
     [](const Api &api, DecryptExport f, Env &e) {
         return f(api, e.encrypted().c_str(), e.xsl().c_str(), key(), 16, nullptr);
     },
     0},
    {"EmptyPaths",
     [](const Api &api, DecryptExport f, Env &e) {
         // Input, stylesheet and output are made empty in turn while the key stays right, so each
         // refusal belongs to one path.
         EXPECT_EQ(f(api, "", e.xsl().c_str(), key(), 16, e.output().c_str()), 0);
         EXPECT_EQ(f(api, e.encrypted().c_str(), "", key(), 16, e.output().c_str()), 0);
         return f(api, e.encrypted().c_str(), e.xsl().c_str(), key(), 16, "");
     },
     0},
    {"OverlongPaths",
     [](const Api &api, DecryptExport f, Env &e) {
         // The same order as for the empty paths. The overlong output comes last: there the input
         // and the key are good, and the call must still answer 0 because the result cannot be
         // stored.
         EXPECT_EQ(f(api, e.longPath().c_str(), e.xsl().c_str(), key(), 16, e.output().c_str()), 0);
         EXPECT_EQ(f(api, e.encrypted().c_str(), e.longPath().c_str(), key(), 16, e.output().c_str()), 0);
         return f(api, e.encrypted().c_str(), e.xsl().c_str(), key(), 16, e.longPath().c_str());
     },
     0},
    {"ZeroKeySize",
     [](const Api &api, DecryptExport f, Env &e) {
         // The key pointer is good and only its length is wrong, here and in the next two rows,
         // which separates these cases from the null key above.
         return f(api, e.encrypted().c_str(), e.xsl().c_str(), key(), 0, e.output().c_str());
     },
     0},
    {"NegativeKeySize",
     [](const Api &api, DecryptExport f, Env &e) {
         return f(api, e.encrypted().c_str(), e.xsl().c_str(), key(), -1, e.output().c_str());
     },
     0},
    {"OneByteKey",
     [](const Api &api, DecryptExport f, Env &e) {
         return f(api, e.encrypted().c_str(), e.xsl().c_str(), key(), 1, e.output().c_str());
     },
     0},
    {"WithoutCipherValue",
     [](const Api &api, DecryptExport f, Env &e) {
         // Key, stylesheet and output are those of the row that succeeds, so the missing cipher
         // text is the only reason to refuse. Each test has its own installation, so the file
         // written here affects no other case.
         return f(api, withoutCipherValue(e).c_str(), e.xsl().c_str(), key(), 16, e.output().c_str());
     },
     0},
    {"RightKeyProjects",
     [](const Api &api, DecryptExport f, Env &e) {
         // The one row that expects 1. It shows that the arguments shared by the other rows do
         // work, and looks for the amount in the output to prove that the decrypted content got
         // through the stylesheet.
         int answer = f(api, e.encrypted().c_str(), e.xsl().c_str(), key(), 16, e.output().c_str());
         EXPECT_NE(readFile(e.output()).find("42"), std::string::npos);
         return answer;
     },
     1},
};

// Joins the tables into the one list that the suite is built from. A table left out here compiles
// and is never run, so a new one needs its own line.
std::vector<Case> allCases() {
    std::vector<Case> cases;
    cases.insert(cases.end(), std::begin(kLanguageCases), std::end(kLanguageCases));
    cases.insert(cases.end(), std::begin(kConversionCases), std::end(kConversionCases));
    cases.insert(cases.end(), std::begin(kStreamCases), std::end(kStreamCases));
    cases.insert(cases.end(), std::begin(kXPathCases), std::end(kXPathCases));
    cases.insert(cases.end(), std::begin(kWorkflowCases), std::end(kWorkflowCases));
    cases.insert(cases.end(), std::begin(kOperationCases), std::end(kOperationCases));
    return cases;
}

// Test names and failure messages show the case by its name.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// Has no set-up of its own: the state belongs to the process in which a case runs, so it is
// prepared inside the test body instead.
class BadInputMatrix : public ::testing::TestWithParam<Case> {};

// Runs one row. A fresh installation is built, the library is brought to the row's state, and the
// row's call is made with a pattern-filled record. The answer is compared, then the record if the
// row names a code, and finally the source document, whichever export was called.
TEST_P(BadInputMatrix, AnswersAsTheExportSaysAndNeverCrashes) {
    const Case &c = GetParam();
    RobustInstall install;
    inLibrary(install, c.ready, [&](const Api &api) {
        // Starting from a filled record and not a zeroed one means that a field the export forgets
        // to write keeps its pattern and fails reportHolds.
        T_ErrorReport report = dirtyReport();
        Env env{install, &report};
        EXPECT_EQ(c.call(api, env), c.answer);
        // Only rows with a code go on to the record. For the others the record is either unknown
        // to the export or deliberately not handed over.
        if (c.code != kNoReport) {
            EXPECT_TRUE(reportHolds(report, c.code));
        }
        // Made for every row, also those that do not use the document, so a modification written
        // back into its input would be caught here.
        EXPECT_EQ(readFile(install.doc()), kProjectSource) << "the fixture was changed";
    });
}

// Names each test after its row instead of its index, so a filter such as `*GetStringsNullSize`
// picks one case and keeps picking it when rows are added or moved.
INSTANTIATE_TEST_SUITE_P(Exports, BadInputMatrix, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// Holds two pointers into the constant tables and owns nothing. Copies made by GoogleTest stay
// valid because both tables last as long as the program.
struct DecryptCase {
    const DecryptFamily *family;
    const DecryptArguments *arguments;
};

// Builds the full product of exports and argument rows, keeping the rows of one export together.
// Both loop variables must stay references: with copies, the addresses stored would point at loop
// locals that are gone after each turn.
std::vector<DecryptCase> decryptCases() {
    std::vector<DecryptCase> cases;
    for (const DecryptFamily &family : kDecryptExports)
        for (const DecryptArguments &arguments : kDecryptArguments) cases.push_back({&family, &arguments});
    return cases;
}

// GoogleTest finds this through the namespace of its argument, so it has to stay beside
// DecryptCase. Without it a failure would print the bytes of the two pointers.
void PrintTo(const DecryptCase &c, std::ostream *out) { *out << c.family->name << " " << c.arguments->name; }

class DecryptBadInput : public ::testing::TestWithParam<DecryptCase> {};

// Runs one pair of export and argument row. The expected answer comes from the row: 0 for the
// refusals and 1 for the row with the right key.
TEST_P(DecryptBadInput, AnswersZeroAndNeverCrashes) {
    const DecryptCase &c = GetParam();
    RobustInstall install;
    inLibrary(install, Ready::Language, [&](const Api &api) {
        T_ErrorReport report = dirtyReport();
        // The decrypt exports take no report record; one is supplied only because an Env needs it,
        // and it is not checked afterwards.
        Env env{install, &report};
        EXPECT_EQ(c.arguments->call(api, c.family->call, env), c.arguments->answer);
        // Looks at the encrypted file and not the plain document, since that is the input of these
        // exports. Decryption must not be written back over it, even when the projection succeeds.
        EXPECT_EQ(readFile(install.encrypted()), kEncryptedProject) << "the input was changed";
    });
}

INSTANTIATE_TEST_SUITE_P(Exports, DecryptBadInput, ::testing::ValuesIn(decryptCases()),
                         [](const ::testing::TestParamInfo<DecryptCase> &info) {
                             // Joined with an underscore because a test name cannot hold the space
                             // that PrintTo uses, giving for example DecryptProjectXML_NullKey.
                             return std::string(info.param.family->name) + "_" + info.param.arguments->name;
                         });

// One record serves a whole sequence of calls: every call rewrites all of
// it, so nothing of an earlier failure's message survives a later answer.
TEST(ReportReuse, ARecordReusedAfterFailuresHoldsOnlyTheLastAnswer) {
    RobustInstall install;
    // Uses the child process directly and not through inLibrary, because the first call has to be
    // made on a library that is loaded but not yet started, and the state then moves on in the
    // middle of the sequence.
    EXPECT_IN_CHILD(
        [&] {
            LoadedLibrary library(install.libraryPath());
            // Stops the sequence at once if loading failed, since the lines below call through the
            // library's function table. ASSERT_TRUE returns from the enclosing function, so this
            // lambda must return void.
            ASSERT_TRUE(library.loaded());
            const Api &api = library.api();
            // Filled with the pattern once and not refreshed between calls. From the second call
            // on, what lies in the record is the previous answer, which is exactly what must not
            // show through.
            T_ErrorReport report = dirtyReport();
            EXPECT_EQ(api.SetLanguage("fr", "fr", 0, &report), 0);  // before ORVANE_Init
            EXPECT_TRUE(reportHolds(report, XML_RETOUR_NOK));
            // Goes only as far as Started, because the sequence sets the language itself further
            // down and wants that call to be a success that follows failures.
            prepare(api, install, Ready::Started);
            EXPECT_EQ(api.AddDico("nowhere", "none", "xlf", "fr", &report), 0);
            EXPECT_TRUE(reportHolds(report, XML_ERR_DICTIONNAIRE_INACCESSIBLE));
            // The first success after two failures. XML_RETOUR_OK must replace the whole record,
            // so an error text left behind by the dictionary failure would be found here.
            EXPECT_EQ(api.SetLanguage("fr", "fr", 0, &report), 1);
            EXPECT_TRUE(reportHolds(report, XML_RETOUR_OK));
            EXPECT_EQ(api.ParseAndTranslate(install.overlongPath().c_str(), "x.xml", &report), 0);
            EXPECT_TRUE(reportHolds(report, XML_ERR_FICHIER_MAL_FORME));
            // Same export as just before, now with a good input, so a failure and a success of one
            // function write the record in direct succession.
            EXPECT_EQ(api.ParseAndTranslate(install.doc().c_str(), install.file("copy.xml").c_str(), &report), 1);
            EXPECT_TRUE(reportHolds(report, XML_RETOUR_OK));
            // Only the answer is checked; the next call overwrites the record. This step cannot be
            // dropped, since an opening before initialisation gives XML_RETOUR_NOK and not the
            // parameter error expected next.
            EXPECT_EQ(api.InitialisationXML(0, &report), 1);
            short formats[22] = {};
            // The null source is refused, and the refusal must not spoil the initialised state:
            // the same list is used again for the opening that succeeds just after.
            EXPECT_EQ(api.OuvertureTraductionXML(nullptr, formats, &report), 0);
            EXPECT_TRUE(reportHolds(report, XML_ERR_PARAMETRE));
            EXPECT_EQ(api.OuvertureTraductionXML(install.doc().c_str(), formats, &report), 1);
            EXPECT_TRUE(reportHolds(report, XML_RETOUR_OK));
            // Format 9 is refused without losing the open source, as the projection to the same
            // target with format 1 must then succeed with no new opening in between.
            EXPECT_EQ(api.ProjectionXML(install.file("out.xml").c_str(), 9, 0, &report), 0);
            EXPECT_TRUE(reportHolds(report, XML_ERR_FORMAT_CHOISI_NON_SOUTENU));
            EXPECT_EQ(api.ProjectionXML(install.file("out.xml").c_str(), 1, 0, &report), 1);
            EXPECT_TRUE(reportHolds(report, XML_RETOUR_OK));
            // Called while `library` is still in scope, because `api` belongs to it and is of no
            // use once the library object has been destroyed.
            finish(api);
        },
        install.path());
}

}  // namespace
