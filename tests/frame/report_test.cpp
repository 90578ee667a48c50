// Result codes and the host's report record, byte for byte.
#include "frame/Report.h"
#include "support/TestSupport.h"

#include <cstring>
#include <string>

namespace {

// Reads up to the first zero byte only, so whatever follows the message needs restIsZero. The
// tests fill the record with 0xFF before the call, which makes a byte that reportResult did not
// write stand out.
std::string messageIn(const T_ErrorReport &report) { return std::string(report.m_szMessage); }

// Needs a terminated message, as strlen finds where the tail starts. From there to the end of the
// field each byte must be zero, not just the terminator.
bool restIsZero(const T_ErrorReport &report) {
    std::size_t used = std::strlen(report.m_szMessage);
    for (std::size_t i = used; i < sizeof report.m_szMessage; ++i)
        if (report.m_szMessage[i] != '\0') return false;
    return true;
}

TEST(ReportTest, SuccessAnswersOneWithAnEmptyMessage) {
    T_ErrorReport report;
    std::memset(&report, 0xFF, sizeof report);
    EXPECT_TRUE(reportResult(&report, XML_RETOUR_OK));
    EXPECT_EQ(report.m_iCode, 0);
    // Looking at raw bytes covers the whole record, including the unused part of the message and
    // any padding, which comparing fields would miss.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&report);
    for (std::size_t i = 0; i < sizeof report; ++i) ASSERT_EQ(bytes[i], 0u) << "byte " << i;
}

TEST(ReportTest, NullRecordAnswersZeroEvenForSuccess) {
    // Without a record even success is answered with false, so false alone does not mean that the
    // code was an error.
    EXPECT_FALSE(reportResult(nullptr, XML_RETOUR_OK));
    EXPECT_FALSE(reportResult(nullptr, XML_ERR_PARAMETRE));
}

TEST(ReportTest, EveryCodeGetsItsWindows1252Message) {
    // Accented letters are single Windows-1252 bytes, such as \xE9 for e acute. Some literals are
    // split because a hex escape swallows each hex digit after it: "sp\xE9" followed directly by
    // "cifi" would read the c as part of the escape. The texts are compared byte for byte, so the
    // doubled r in "trraduit" is expected too. Codes without a message of their own, like 22829 or
    // -1, share the text of 22819.
    struct Case {
        int code;
        const char *message;
    } cases[] = {
        {22819, "Autre erreur"},
        {22820, "Probl\xE8me de passage de param\xE8tre"},
        {22821, "Fichier de configuration mal form\xE9 ou introuvable."},
        {22822, "Dictionnaire sp\xE9"
                "cifi\xE9 inaccessible."},
        {22823, "Aucun fichier xml valide n\x92"
                "a \xE9t\xE9 sp\xE9"
                "cifi\xE9 en entr\xE9"
                "e."},
        {22824, "Le Fichier xml en entr\xE9"
                "e est mal form\xE9."},
        {22825, "Le Fichier xml en entr\xE9"
                "e ne respecte pas le sch\xE9ma des donn\xE9"
                "es."},
        {22826, "Le type des donn\xE9"
                "es n\x92"
                "est pas soutenu par cette version."},
        {22827, "Aucun format cible possible."},
        {22828, "Impossible d\x92"
                "enregistrer un fichier sur ce poste."},
        {22829, "Autre erreur"},
        {22830, "La Traduction a vici\xE9 le fichier d\x92"
                "entr\xE9"
                "e. Changez de langue ou contactez votre support."},
        {22831, "Autre erreur"},
        {22832, "Autre erreur"},
        {22833, "Aucun fichier trraduit n'a \xE9t\xE9 trouv\xE9"},
        {22834, "Le format choisi n\x92"
                "est pas support\xE9 pour ce type de donn\xE9"
                "es dans cette version."},
        {22835, "Probl\xE8me interne de Traduction."},
        {22836, "La Traduction a vici\xE9 le fichier de mise en forme."},
        {22837, "Impossible d\x92"
                "enregistrer un fichier sur ce poste."},
        {22838, "Probl\xE8me interne \xE0 la projection."},
        {12345, "Autre erreur"},
        {-1, "Autre erreur"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        T_ErrorReport report;
        // Refilled for each case, so nothing left from the previous message can satisfy the
        // checks.
        std::memset(&report, 0xFF, sizeof report);
        EXPECT_FALSE(reportResult(&report, c.code));
        // The code is stored as given, even when it is unknown and only gets the general message.
        EXPECT_EQ(report.m_iCode, c.code);
        EXPECT_BYTES_EQ(c.message, messageIn(report));
        EXPECT_TRUE(restIsZero(report));
    }
}

TEST(ReportTest, LongestMessageHas88Bytes) {
    T_ErrorReport report{};
    reportResult(&report, XML_ERR_FICHIER_TRADUIT_MAL_FORME);
    // Bytes, not letters in another encoding: the two accented letters and the curly apostrophe
    // take one byte each here, while UTF-8 would need 92 in all. With its terminator the message
    // needs 89 bytes of the field.
    EXPECT_EQ(std::strlen(report.m_szMessage), 88u);
}

TEST(ReportTest, RecordLayoutIsTheHostsBinaryInterface) {
    T_ErrorReport report{};
    reportResult(&report, XML_ERR_PROJECTION_INTERNE);
    const auto *bytes = reinterpret_cast<const unsigned char *>(&report);
    // 22838 = 0x5936, little-endian at offset 0.
    EXPECT_EQ(bytes[0], 0x36);
    // 0x59 * 256 + 0x36 = 22784 + 54 = 22838. The two upper bytes stay zero because the code fits
    // in 16 bits.
    EXPECT_EQ(bytes[1], 0x59);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x00);
    // The text starts right after the four-byte code, without padding. Moving a field or changing
    // the width of the code would break callers that read the record by offset.
    EXPECT_EQ(bytes[4], 'P');
}

}  // namespace
