/*
 * Covers the vCard text writer and the folder store that saves each contact as a card file of its
 * own. Cards are read back the way an address book would, by joining folded lines and splitting
 * properties, so that escaping and folding are judged by what a reader gets. Values holding
 * separators or line breaks must stay inside their property. The last test reads the folder from a
 * second thread while cards are being added.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/uuid.h"
#include "platform/vcard/vcard_writer.h"
#include "platform/vcard/vdir_contacts.h"
#include "support/log_capture.h"
#include "support/vcard_reader.h"
#include "temp_folder.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TempFolder;

// Content lines of a vCard as an address book reads them: CRLF line ends, folded lines joined.
std::vector<std::string> contentLines(const std::string& card) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < card.size()) {
        const std::size_t end = card.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "line without CRLF";
        // Going on would set start to npos + 2, which wraps round to 1, and the loop would never
        // end. The expectation above records the failure but does not stop the function.
        if (end == std::string::npos)
            break;
        const std::string line = card.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare line break";
        // The limit is in bytes and leaves out the line end. It applies to the physical line,
        // before folded parts are joined.
        EXPECT_LE(line.size(), 75u);
        // A leading space marks a continuation: that one space is dropped and the rest joins the
        // line before.
        if (!line.empty() && line.front() == ' ' && !lines.empty())
            lines.back() += line.substr(1);
        else
            lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// Property name (with parameters) to raw value, for a card whose properties are unique.
std::multimap<std::string, std::string> properties(const std::string& card) {
    // A multimap keeps repeated names, so that counting them can reveal an injected second
    // property.
    std::multimap<std::string, std::string> out;
    for (const auto& line : contentLines(card)) {
        // Splits at the first colon, so colons in the value stay in it. Without a colon, npos + 1
        // wraps to 0 and the whole line is stored as both name and value, without throwing.
        const auto colon = line.find(':');
        EXPECT_NE(colon, std::string::npos) << line;
        out.emplace(line.substr(0, colon), line.substr(colon + 1));
    }
    return out;
}

TEST(VCardWriter, ValuesAreEscapedSoThatNoneAddsOrEndsAProperty) {
    // CR LF becomes one escaped line break, while a lone CR or a lone LF becomes one each. Colons
    // and accented letters pass unchanged.
    const struct {
        const char* value;
        const char* escaped;
    } cases[] = {
        {"Jean Dupont", "Jean Dupont"},
        {"a;b,c\\d", "a\\;b\\,c\\\\d"},
        {"line\r\nTEL:0666", "line\\nTEL:0666"},
        {"cr\rlf\n", "cr\\nlf\\n"},
        {"https://example.com:8080/x", "https://example.com:8080/x"},
        {"Émilie Ñoño", "Émilie Ñoño"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeVCardValue(c.value), c.escaped) << c.value;
    }
    // The length is given because the text contains a NUL, where a view built from the pointer
    // alone would stop. The NUL, the bell and the delete character are dropped and the space is
    // kept: 14 bytes go in and 11 come out.
    EXPECT_EQ(escapeVCardValue(std::string_view("nul\0bell\a del\x7f", 14)), "nulbell del");
}

TEST(VCardWriter, ACardHasOneLinePerGivenValueWhateverTheValuesHold) {
    const VCardContact hostile{"Jean\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Evil", "Du;pont",
                               "+33 6 12 34 56 78\nEMAIL:evil@example.com", "", "jean@example.com"};
    const std::string card = formatVCard(hostile, "0f8fad5b-d9cb-469f-a165-70867728950e");
    const auto props = properties(card);
    EXPECT_EQ(props.count("BEGIN"), 1u);
    EXPECT_EQ(props.count("END"), 1u);
    EXPECT_EQ(props.count("EMAIL;TYPE=INTERNET"), 1u);
    EXPECT_EQ(props.count("TEL;TYPE=CELL"), 1u);
    EXPECT_EQ(props.count("TEL;TYPE=HOME"), 0u);  // empty values are left out
    // BEGIN, VERSION, UID, N, FN, one TEL, one EMAIL and END. A line break let through from a
    // value would raise this number.
    EXPECT_EQ(props.size(), 8u) << card;
    // Only unescaped semicolons separate the five parts of N: family name, given name and three
    // empty ones. The semicolon inside the family name keeps its backslash.
    EXPECT_EQ(props.find("N")->second, "Du\\;pont;Jean\\nEND:VCARD\\nBEGIN:VCARD\\nFN:Evil;;;");
    EXPECT_EQ(props.find("UID")->second, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(contentLines(card).front(), "BEGIN:VCARD");
    EXPECT_EQ(contentLines(card)[1], "VERSION:3.0");
    EXPECT_EQ(contentLines(card).back(), "END:VCARD");
}

TEST(VCardWriter, LongLinesAreFoldedWithoutSplittingACharacter) {
    std::string name;
    for (int i = 0; i < 60; ++i)
        name += "é";  // two bytes each
    // Sixty characters of two bytes make 120 bytes, which cannot fit on one line of 75.
    const std::string card = formatVCard({name, "", "", "", ""}, "u");
    EXPECT_EQ(properties(card).find("FN")->second, name);
    // Every physical line is valid UTF-8 on its own: none starts with a continuation byte.
    for (std::size_t at = card.find("\r\n "); at != std::string::npos;
         at = card.find("\r\n ", at + 1)) {
        // The match is CR, LF and the folding space, so the first byte of text is at + 3. UTF-8
        // continuation bytes have the form 10xxxxxx, hence the mask 0xC0 and the value 0x80.
        EXPECT_NE(static_cast<unsigned char>(card[at + 3]) & 0xC0, 0x80);
    }

    // Bytes that are not UTF-8 are still folded, and the writer ends.
    const std::string junk(300, '\x80');
    // Each of these 300 bytes looks like a continuation byte, so stepping back to the start of a
    // character finds none. Folding must still move forward and keep every byte.
    EXPECT_EQ(properties(formatVCard({junk, "", "", "", ""}, "u")).find("FN")->second, junk);
}

TEST(VdirContacts, EachContactIsOneCardFileNamedAfterItsUid) {
    TempFolder temp;
    // Neither folder level exists yet; adding the first contact has to create both.
    VdirContacts contacts(temp / "contacts" / "korvel");
    EXPECT_EQ(contacts.addContact("Jean Dupont", "", "+33612345678", "", "jean@example.com"),
              R"({"result":1})");
    EXPECT_EQ(contacts.addContact("Jean Dupont", "", "+33612345678", "", "jean@example.com"),
              R"({"result":1})");

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(contacts.folder()))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u);  // duplicates are the address book's business
    for (const auto& file : files) {
        EXPECT_EQ(file.extension(), ".vcf");
        EXPECT_TRUE(isUuid(file.stem().string())) << file;
        const auto props = properties(readFileText(file).value_or(""));
        EXPECT_EQ(props.find("UID")->second, file.stem().string());
        // With an empty family name the full name has no trailing space.
        EXPECT_EQ(props.find("FN")->second, "Jean Dupont");
        EXPECT_EQ(props.find("TEL;TYPE=CELL")->second, "+33612345678");
        EXPECT_EQ(props.find("EMAIL;TYPE=INTERNET")->second, "jean@example.com");
    }
    EXPECT_NE(files[0], files[1]);
}

TEST(VdirContacts, NothingToAddOrNowhereToWriteIsAnError) {
    TempFolder temp;
    LogCapture log;
    VdirContacts contacts(temp / "contacts");
    EXPECT_THROW(contacts.addContact("", "", "", "", ""), ContactsError);
    // The folder may have been created or not, but it must not hold a file for the rejected
    // contact.
    EXPECT_FALSE(fs::exists(temp / "contacts") && !fs::is_empty(temp / "contacts"));

    // A regular file stands where a parent folder is needed, so the contacts folder cannot be
    // created.
    ASSERT_TRUE(writeFileAtomic(temp / "file", std::string_view("not a folder")));
    VdirContacts blocked(temp / "file" / "contacts");
    EXPECT_THROW(blocked.addContact("Jean", "", "", "", ""), ContactsError);
    EXPECT_TRUE(log.contains(log::Level::Error, "contacts")) << log.text();
}

TEST(VdirContacts, HostileValuesComeBackWhole) {
    std::string accented;
    for (int i = 0; i < 200; ++i)
        accented += "é";
    // The backslash case ends in a real backslash followed by the letter n, which must not come
    // back as a line break. The accented value is 400 bytes long, so it also passes through
    // folding.
    const struct {
        const char* name;
        std::string value;
        std::string readBack;  // other control characters are dropped, a lone CR is a line break
    } cases[] = {
        {"semicolon", "Du;pont", "Du;pont"},
        {"comma", "Dupont, Jean", "Dupont, Jean"},
        {"backslash", "C:\\dossier\\n", "C:\\dossier\\n"},
        {"CR", "a\rb", "a\nb"},
        {"LF", "a\nTEL:0666", "a\nTEL:0666"},
        {"TAB", "a\tb", "ab"},
        {"end of card", "x\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:y", "x\nEND:VCARD\nBEGIN:VCARD\nFN:y"},
        {"200 accented characters", accented, accented},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case, so that exactly one card is found in it.
        TempFolder temp;
        VdirContacts contacts(temp / "vdir");
        ASSERT_EQ(contacts.addContact(c.value, c.value, c.value, "", c.value), R"({"result":1})");
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(contacts.folder()))
            files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u);
        const std::string card = readFileText(files[0]).value_or("");
        const auto all = testing::readVCardProperties(card);
        EXPECT_EQ(testing::propertiesNamed(all, "BEGIN").size(), 1u) << card;
        EXPECT_EQ(testing::propertiesNamed(all, "END").size(), 1u) << card;
        // The home number is left empty, so one TEL is expected and not two.
        for (const char* name : {"FN", "N", "TEL", "EMAIL"})
            EXPECT_EQ(testing::propertiesNamed(all, name).size(), 1u) << name << "\n" << card;
        EXPECT_EQ(testing::propertiesNamed(all, "FN")[0].value, c.readBack + " " + c.readBack);
        EXPECT_EQ(testing::propertiesNamed(all, "TEL")[0].value, c.readBack);
        EXPECT_EQ(testing::propertiesNamed(all, "EMAIL")[0].value, c.readBack);
        // The raw value is split before unescaping; otherwise the semicolon in "Du;pont" would
        // look like a separator and give six parts.
        const auto n = testing::vCardComponents(testing::propertiesNamed(all, "N")[0].raw);
        ASSERT_EQ(n.size(), 5u);
        EXPECT_EQ(n[0], c.readBack);
        EXPECT_EQ(n[1], c.readBack);
    }
}

TEST(VdirContacts, AReaderOfTheFolderNeverSeesAPartialCard) {
    TempFolder temp;
    VdirContacts contacts(temp / "vdir");
    // Created before the thread starts, so the reader has a folder to list from its first pass.
    fs::create_directories(contacts.folder());
    std::atomic<bool> writing = true;
    std::atomic<int> reads = 0;
    // Not guarded by a lock: only the reader thread touches it until the join, and the main thread
    // afterwards.
    std::vector<std::string> partial;
    std::thread reader([&] {
        while (writing) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(contacts.folder(), ec)) {
                // Files with another extension are not cards to a reader of the folder, so they
                // are passed over here. The check after the join requires that none remain.
                if (entry.path().extension() != ".vcf")
                    continue;
                const auto text = readFileText(entry.path());
                if (!text)
                    continue;
                ++reads;
                // Checking both ends shows a cut-off card: an empty or half-written file lacks the
                // closing line.
                if (!text->starts_with("BEGIN:VCARD\r\n") || !text->ends_with("END:VCARD\r\n"))
                    partial.push_back(*text);
            }
        }
    });
    for (int i = 0; i < 1000; ++i)
        contacts.addContact("Jean " + std::to_string(i), "Dupont", "+33612345678", "",
                            "jean@example.com");
    writing = false;
    // The join must come before the list is read below. partial[0] is evaluated only when the
    // expectation fails, that is, when the list has an element.
    reader.join();
    EXPECT_TRUE(partial.empty()) << partial.size() << " partial reads, first:\n" << partial[0];
    // Without at least one successful read, the empty list above would prove nothing.
    EXPECT_GT(reads, 0);
    std::size_t cards = 0;
    for (const auto& entry : fs::directory_iterator(contacts.folder())) {
        EXPECT_EQ(entry.path().extension(), ".vcf") << entry.path();
        ++cards;
    }
    // One file per call: no card has replaced another.
    EXPECT_EQ(cards, 1000u);
}

}  // namespace
}  // namespace korvel
