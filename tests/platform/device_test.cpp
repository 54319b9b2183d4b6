/*
 * Checks what the program learns about its machine: a stored installation identifier, the language
 * taken from the locale, the system family and the network state. The identifier checks build
 * short-lived PosixDevice objects over one folder, so whatever carries over from one to the next
 * has to come from the device_id file. The later checks set the constructor options or the
 * reachability override, which makes the expected answers independent of the machine. Temporary
 * folders keep the cases apart.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "platform/files.h"
#include "platform/posix/posix_device.h"
#include "platform/system_language.h"
#include "platform/uuid.h"
#include "support/log_capture.h"
#include "temp_folder.h"

namespace korvel {
namespace {

using testing::LogCapture;
using testing::TempFolder;

TEST(PosixDevice, TheIdentifierIsARandomUuidCreatedOnceAndKept) {
    TempFolder data;
    // The korvel subfolder does not exist yet, so the device has to create it before it can store
    // the file.
    const std::string first = PosixDevice(data / "korvel").deviceUniqueIdentifier();
    EXPECT_TRUE(isUuid(first)) << first;
    // Index 14 is the first digit of the third group: 8 digits, a hyphen, 4 digits and a hyphen
    // come before it.
    EXPECT_EQ(first[14], '4');  // random UUID
    // The file ends with a newline that the returned string lacks. isUuid rejects a trailing
    // newline, so reading the file back has to drop it.
    EXPECT_EQ(readFileText(data / "korvel" / "device_id"), first + "\n");
    EXPECT_EQ(PosixDevice(data / "korvel").deviceUniqueIdentifier(), first);

    // Another installation gets another one.
    TempFolder other;
    EXPECT_NE(PosixDevice(other.path()).deviceUniqueIdentifier(), first);
}

TEST(PosixDevice, ADamagedOrUnwritableIdentifierFileGivesAFreshIdentifier) {
    TempFolder data;
    // Each pass overwrites the good identifier that the previous pass left behind, so every bad
    // content is met afresh.
    for (const char* stored : {"", "not-a-uuid\n", "../../etc/passwd", "0123"}) {
        ASSERT_TRUE(writeFileAtomic(data / "device_id", std::string_view(stored)));
        const std::string id = PosixDevice(data.path()).deviceUniqueIdentifier();
        EXPECT_TRUE(isUuid(id)) << stored;
        // The replacement is also written back, so the new identifier is the one kept from then
        // on.
        EXPECT_EQ(readFileText(data / "device_id"), id + "\n") << stored;
    }

    // Without a writable data folder the run still has an identifier, with a warning. A folder
    // under a regular file cannot be made by anyone, root included.
    TempFolder blocked;
    ASSERT_TRUE(writeFileAtomic(blocked / "file", std::string_view("not a folder")));
    for (const auto& unwritable : {blocked / "file" / "korvel", blocked / "file" / "a" / "b"}) {
        SCOPED_TRACE(unwritable.string());
        // A new capture for each path, so that each one has to produce its own warning.
        LogCapture log;
        const std::string id = PosixDevice(unwritable).deviceUniqueIdentifier();
        EXPECT_TRUE(isUuid(id)) << id;
        EXPECT_TRUE(log.contains(log::Level::Warning, "identifier")) << log.text();
        // Nothing could be stored, so a second device on the same path draws a different
        // identifier.
        EXPECT_NE(PosixDevice(unwritable).deviceUniqueIdentifier(), id);
    }
    EXPECT_EQ(readFileText(blocked / "file"), "not a folder");

    // A read-only folder stops every user but root.
    TempFolder readOnly;
    // Read and search permission without write: the folder can be entered, but no entry can be
    // created in it. Write permission is given back at the end, because entries cannot be removed
    // without it either.
    ASSERT_EQ(::chmod(readOnly.path().c_str(), S_IRUSR | S_IXUSR), 0);
    if (::geteuid() != 0) {
        LogCapture log;
        EXPECT_TRUE(isUuid(PosixDevice(readOnly.path()).deviceUniqueIdentifier()));
        EXPECT_TRUE(log.contains(log::Level::Warning, "identifier")) << log.text();
    }
    ::chmod(readOnly.path().c_str(), S_IRWXU);
}

TEST(PosixDevice, RandomUuidsAreWellFormedAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = randomUuid();
        ASSERT_TRUE(isUuid(id)) << id;
        // Index 19 opens the fourth group. Its two highest bits are fixed to 10, which leaves the
        // digits 8, 9, a and b.
        EXPECT_TRUE(id[19] == '8' || id[19] == '9' || id[19] == 'a' || id[19] == 'b') << id;
        seen.insert(id);
    }
    // The set drops duplicates, so a full count means that no identifier came twice.
    EXPECT_EQ(seen.size(), 1000u);
    // In order: empty, 36 digits without hyphens, groups of the wrong length, a letter that is no
    // hex digit, and a valid text followed by a newline.
    for (const char* text :
         {"", "0123456789abcdef0123456789abcdef0123", "0123456789AB-CDEF-0123-456789abcdef",
          "g1234567-89ab-4def-8123-456789abcdef", "01234567-89ab-4def-8123-456789abcdef\n"}) {
        EXPECT_FALSE(isUuid(text)) << text;
    }
}

TEST(PosixDevice, LanguageNamesComeFromTheLocale) {
    // The part before the underscore picks the language, in either letter case, and encoding and
    // modifier suffixes are ignored. Chinese also looks at the region: TW and CN give different
    // names, and a bare zh gives the general one.
    const struct {
        const char* locale;
        const char* language;
    } cases[] = {
        {"fr_FR.UTF-8", "French"},
        {"fr", "French"},
        {"en_US.utf8@euro", "English"},
        {"de_CH", "German"},
        {"zh_TW.UTF-8", "ChineseTraditional"},
        {"zh_CN", "ChineseSimplified"},
        {"zh", "Chinese"},
        {"pt_BR", "Portuguese"},
        {"nb_NO", "Norwegian"},
        {"C", "Unknown"},
        {"POSIX", "Unknown"},
        {"", "Unknown"},
        {"xx_YY", "Unknown"},
        {"FR_fr", "French"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(languageNameForLocale(c.locale), c.language) << c.locale;
    }
    TempFolder data;
    // The locale passed in the options replaces the one of the environment, so the result is the
    // same on each machine.
    EXPECT_EQ(PosixDevice(data.path(), {.reachability = std::nullopt, .locale = "fr_FR.UTF-8"})
                  .systemLanguage(),
              "French");
}

TEST(PosixDevice, OperatingSystemAndReachability) {
    TempFolder data;
    PosixDevice device(data.path());
    EXPECT_EQ(device.operatingSystemFamily(), OperatingSystemFamily::Linux);
    EXPECT_EQ(operatingSystemFamilyName(device.operatingSystemFamily()), "Linux");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(device.operatingSystem().rfind("Linux ", 0), 0u) << device.operatingSystem();

    // The real answer depends on the machine; it is one of the three.
    const NetworkReachability real = device.internetReachability();
    EXPECT_TRUE(real == NetworkReachability::NotReachable ||
                real == NetworkReachability::ReachableViaCarrierDataNetwork ||
                real == NetworkReachability::ReachableViaLocalAreaNetwork);
    for (const auto forced :
         {NetworkReachability::NotReachable, NetworkReachability::ReachableViaCarrierDataNetwork,
          NetworkReachability::ReachableViaLocalAreaNetwork}) {
        device.setReachabilityOverride(forced);
        EXPECT_EQ(device.internetReachability(), forced);
    }
    // An empty optional lifts the override, and the answer from before the loop comes back.
    device.setReachabilityOverride(std::nullopt);
    EXPECT_EQ(device.internetReachability(), real);
    EXPECT_EQ(PosixDevice(data.path(), {.reachability = NetworkReachability::NotReachable,
                                        .locale = std::nullopt})
                  .internetReachability(),
              NetworkReachability::NotReachable);
}

}  // namespace
}  // namespace korvel
