/*
 * Taps a VCFContent widget in a small world and follows a card from a loopback server through
 * download, stored copy, parsing and permission to a contact file in the address book. VcfWidget
 * wires the services into the world, and tap runs the chain to its end, so files, logs and the
 * panel are compared only afterwards. The panel starts hidden, and its showing is the sign that a
 * contact was added. Cases in a loop can share one widget, log and folders, which is why some
 * clean up or count from a baseline.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/scene/node.h"
#include "platform/app_folders.h"
#include "platform/curl/curl_http_client.h"
#include "platform/desktop/desktop_permissions.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/temp_folder.h"
#include "platform/vcard/vdir_contacts.h"
#include "support/test_http_server.h"
#include "support/test_world.h"
#include "support/vcard_reader.h"
#include "widgets/vcf_content.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::CannedResponse;
using testing::TempFolder;
using testing::TestHttpServer;
using testing::TestWorld;

const std::string kCard =
    "BEGIN:VCARD\nVERSION:3.0\nn;language=fr:Martin;Éloïse;;;\nfn;charset=utf-8:Éloïse Martin\n"
    "tel;type=cell:+33 6 11 22 33 44\nemail;type=internet:eloise.martin@example.org\n"
    "END:VCARD\n";

struct StoredContact {
    std::string fn;
    std::string tel;
    std::string email;
};

// A vCard widget on a bare node, with real HTTP to a loopback server, real files in a temporary
// data folder, the desktop's permissions and a vdir address book.
class VcfWidget : public ::testing::Test {
  protected:
    VcfWidget() {
        folders.persistentDataPath = temp / "data";
        fs::create_directories(folders.persistentDataPath);
        w->setService<HttpClient>(&http);
        w->setService<AppFolders>(&folders);
        w->setService<Permissions>(&permissions);
        w->setService<Contacts>(&contacts);
        // Granted up front, so that only the permission test has to deal with a request.
        permissions.grant(kPermissionWriteContacts);
        server.setResponse("GET", "/card.vcf", {200, kCard, "text/vcard"});
        panel = &w->createNode("panelAjoutContactOK");
        panel->setActive(false);
        Node& node = w->createNode("vcfWidget");
        widget = &node.addComponent<VCFContent>();
        widget->bddid = "1006";
        widget->GUID = "guid-vcf";
        widget->url = server.url("card.vcf");
        widget->panelAjoutContactOK = *panel;
        w.step();
    }
    ~VcfWidget() override {
        // The members are destroyed in reverse order, the world last, so the services are taken
        // out while they all still exist.
        w->setService<Contacts>(nullptr);
        w->setService<Permissions>(nullptr);
        w->setService<AppFolders>(nullptr);
        w->setService<HttpClient>(nullptr);
    }

    // Taps and lets the download, the permission answer and the adding run to their end.
    void tap() {
        widget->TriggerAction();
        // On a failure ASSERT leaves only this function; the test that called it goes on to its
        // own checks.
        ASSERT_TRUE(w.stepUntilReported([&] { return w->runningRoutineCount() == 0; }));
        w.step(3);
    }
    fs::path stored() const { return folders.persistentDataPath / "guid-vcf.vcf"; }
    std::vector<fs::path> contactFiles() const {
        std::vector<fs::path> files;
        // The folder may not exist yet, and iterating over a missing one would throw.
        if (fs::exists(contacts.folder()))
            for (const auto& entry : fs::directory_iterator(contacts.folder()))
                files.push_back(entry.path());
        return files;
    }
    // The one contact of the address book, read back as an address book reads it.
    StoredContact onlyContact() const {
        const auto files = contactFiles();
        // Not an ASSERT, which can't be used in a function that returns a value; the empty contact
        // returned makes the caller's comparison fail too.
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1)
            return {};
        const auto properties = testing::readVCardProperties(readFileText(files[0]).value_or(""));
        StoredContact contact;
        for (const auto& p : properties) {
            if (p.name == "FN")
                contact.fn = p.value;
            else if (p.name == "TEL")
                contact.tel = p.value;
            else if (p.name == "EMAIL")
                contact.email = p.value;
        }
        return contact;
    }
    bool panelShown() const { return panel->activeSelf(); }

    TestWorld w;
    TempFolder temp;
    TestHttpServer server;
    PngJpegImageCodec codec;
    // Needs the world's queue and the codec, so both are declared above it. The order also decides
    // destruction: w outlives everything built on its queue.
    CurlHttpClient http{w->mainThreadQueue(), codec};
    AppFolders folders;
    DesktopPermissions permissions{w->mainThreadQueue()};
    VdirContacts contacts{temp / "contacts", &w.world()};
    Node* panel = nullptr;
    VCFContent* widget = nullptr;
};

TEST_F(VcfWidget, CardsInTheAcceptedFormAddExactlyTheirThreeValues) {
    // A value ends at the next colon: the e-mail line with "mailto:" in its value gives just
    // "mailto". A carriage return at the end of a line is not part of the value. The bytes FF and
    // FE aren't valid UTF-8, and each one becomes a replacement character, EF BF BD. The last two
    // cards have no BEGIN or END line and are still accepted.
    const struct {
        const char* name;
        std::string card;
        StoredContact expected;
    } cases[] = {
        {"line feeds", kCard, {"Éloïse Martin", "+33 6 11 22 33 44", "eloise.martin@example.org"}},
        {"CR LF",
         "BEGIN:VCARD\r\nfn;charset=utf-8:Éloïse Martin\r\ntel;type=cell:+33 6 11 22 33 44\r\n"
         "email;type=internet:eloise.martin@example.org\r\nEND:VCARD\r\n",
         {"Éloïse Martin", "+33 6 11 22 33 44", "eloise.martin@example.org"}},
        {"value with a colon",
         "fn;a=b:Jean:Dupont\ntel;x=y:0102\nemail;t=i:mailto:j@x.org\n",
         {"Jean", "0102", "mailto"}},
        {"not UTF-8",
         "fn;a=b:\xff\xfe Martin\ntel;x=y:0102\nemail;t=i:j@x.org\n",
         {"\xEF\xBF\xBD\xEF\xBF\xBD Martin", "0102", "j@x.org"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // onlyContact wants exactly one file, so what the case before added is removed; the panel
        // is hidden again so that its showing belongs to this case.
        for (const auto& file : contactFiles())
            fs::remove(file);
        panel->setActive(false);
        server.setResponse("GET", "/card.vcf", {200, c.card, "text/vcard"});
        tap();
        EXPECT_EQ(widget->fn, c.expected.fn);
        EXPECT_EQ(widget->tel, c.expected.tel);
        EXPECT_EQ(widget->email, c.expected.email);
        const StoredContact added = onlyContact();
        EXPECT_EQ(added.fn, c.expected.fn);
        EXPECT_EQ(added.tel, c.expected.tel);
        EXPECT_EQ(added.email, c.expected.email);
        EXPECT_TRUE(panelShown());
    }
    EXPECT_TRUE(w.log().contains("NAME =Éloïse Martin"));
    EXPECT_TRUE(w.log().contains("TEL =+33 6 11 22 33 44"));
    EXPECT_TRUE(w.log().contains("EMAIL =eloise.martin@example.org"));
    // The card's lines are counted from 0, so after BEGIN, VERSION and n the fn line is number 3.
    // The log keeps the lines of all the cases; this one comes from a card with the text of kCard.
    EXPECT_TRUE(w.log().contains("SUB[3]=fn;charset=utf-8:Éloïse Martin"));
    EXPECT_TRUE(w.log().contains("resultVCF:BEGIN:VCARD"));
}

TEST_F(VcfWidget, CardsInAnyOtherFormEndWithAnErrorAndAddNothing) {
    // Keys are matched in lower case and need a parameter, and a value needs its colon. A second
    // telephone or a missing e-mail refuses the whole card, even though the other values could be
    // read.
    const struct {
        const char* name;
        const char* card;
    } cases[] = {
        {"upper-case key", "FN;charset=utf-8:Jean\ntel;x=y:0102\nemail;t=i:j@x.org\n"},
        {"key without parameter", "fn:Jean\ntel;x=y:0102\nemail;t=i:j@x.org\n"},
        {"two telephones", "fn;a=b:Jean\ntel;x=y:0102\ntel;x=z:0607\nemail;t=i:j@x.org\n"},
        {"no e-mail", "fn;a=b:Jean\ntel;x=y:0102\n"},
        {"line without a colon", "fn;a=b:Jean\ntel;type=cell\nemail;t=i:j@x.org\n"},
        {"empty answer", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setResponse("GET", "/card.vcf", {200, c.card, "text/vcard"});
        // The log grows over the cases, so the count before the tap is the baseline: a bad card
        // adds exactly one error.
        const std::size_t errors = w.log().count(log::Level::Error);
        tap();
        EXPECT_EQ(w.log().count(log::Level::Error), errors + 1) << w.log().text();
        EXPECT_TRUE(contactFiles().empty());
        EXPECT_FALSE(panelShown());
    }
}

TEST_F(VcfWidget, ATapStoresTheAnswerAndAddsOneContact) {
    std::vector<std::pair<std::string, int>> events;
    // The event is static, so it outlasts this test, while the handler writes to a local list. The
    // list is declared first and so outlives the subscription.
    auto subscription = KorvelWidget::addEventOnContentEvt.subscribe(
        [&](const std::string& id, int event) { events.emplace_back(id, event); });
    tap();
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].path, "/card.vcf");
    EXPECT_EQ(readFileText(stored()), kCard);
    EXPECT_EQ(onlyContact().fn, "Éloïse Martin");
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(events, (std::vector<std::pair<std::string, int>>{{"1006", 1}}));
    EXPECT_TRUE(w.log().contains("<color=red>TriggerAction </color>"));
    EXPECT_TRUE(w.log().contains("Load of VCF complete"));

    // A second tap downloads and adds again; the stored card is replaced.
    server.setResponse("GET", "/card.vcf", {200, kCard + "note;x=y:deux\n", "text/vcard"});
    tap();
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(contactFiles().size(), 2u);
    EXPECT_EQ(readFileText(stored()), kCard + "note;x=y:deux\n");
    std::set<fs::path> dataFiles;
    for (const auto& entry : fs::directory_iterator(folders.persistentDataPath))
        dataFiles.insert(entry.path());
    // The stored card is the only file there, so writing it twice leaves no temporary file behind.
    EXPECT_EQ(dataFiles, std::set<fs::path>{stored()});
}

TEST_F(VcfWidget, AFailedDownloadStoresAndAddsNothing) {
    // Two ways to fail: the server has no answer set for missing.vcf, and on port 1 nothing is
    // expected to listen, so there the connection itself fails.
    const std::string refused = "http://127.0.0.1:1/card.vcf";
    for (const std::string& url : {server.url("missing.vcf"), refused}) {
        SCOPED_TRACE(url);
        widget->url = url;
        tap();
        EXPECT_FALSE(fs::exists(stored()));
        EXPECT_TRUE(contactFiles().empty());
        EXPECT_FALSE(panelShown());
        EXPECT_FALSE(w.log().contains("Load of VCF complete"));
    }
}

TEST_F(VcfWidget, TheContactWaitsForTheContactsPermission) {
    const std::string name = kPermissionWriteContacts;
    // The number of requests is that of the first tap: none when the permission is granted
    // already, else one. The added flag stands for both the contact file and the panel, which have
    // to agree.
    const struct {
        std::optional<PermissionAnswer> answer;  // none: granted before the tap
        int requests;
        bool added;
        std::string line;
    } cases[] = {
        {std::nullopt, 0, true, ""},
        {PermissionAnswer::Grant, 1, true, name + " PermissionCallbacks_PermissionGranted"},
        {PermissionAnswer::Deny, 1, false, name + " PermissionCallbacks_PermissionDenied"},
        {PermissionAnswer::DenyAndDontAskAgain, 1, false,
         name + " PermissionDeniedAndDontAskAgain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A new world and address book for each case, as a granted permission or a written contact
        // would carry over. The card's URL, the codec and the data folder are still the fixture's.
        TestWorld world;
        DesktopPermissions asked(world->mainThreadQueue());
        CurlHttpClient client(world->mainThreadQueue(), codec);
        TempFolder book;
        VdirContacts vdir(book / "contacts", &world.world());
        world->setService<HttpClient>(&client);
        world->setService<AppFolders>(&folders);
        world->setService<Permissions>(&asked);
        world->setService<Contacts>(&vdir);
        if (c.answer)
            asked.setAnswer(name, *c.answer);
        else
            asked.grant(name);
        Node& shown = world->createNode("panel");
        shown.setActive(false);
        auto& vcf = world->createNode("vcf").addComponent<VCFContent>();
        vcf.url = widget->url;
        vcf.GUID = "guid-vcf";
        vcf.panelAjoutContactOK = shown;
        world.step();
        const auto tapHere = [&] {
            vcf.TriggerAction();
            ASSERT_TRUE(world.stepUntilReported([&] { return world->runningRoutineCount() == 0; }));
            world.step(3);
        };
        tapHere();
        EXPECT_EQ(asked.requestCount(name), c.requests);
        // The exists check has to come first, because is_empty throws for a missing folder.
        EXPECT_EQ(fs::exists(vdir.folder()) && !fs::is_empty(vdir.folder()), c.added);
        EXPECT_EQ(shown.activeSelf(), c.added);
        if (!c.line.empty()) {
            EXPECT_TRUE(world.log().contains(c.line)) << world.log().text();
        }
        if (!c.added) {
            tapHere();  // a later tap asks again
            // Both kinds of refusal are asked again, "don't ask again" too: one request from each
            // tap makes 2.
            EXPECT_EQ(asked.requestCount(name), 2);
        }
    }
}

TEST_F(VcfWidget, AContactNotWrittenShowsNoPanelAndSaysWhy) {
    // A plain file stands where the parent of the contacts folder would be, so that folder can't
    // be created.
    ASSERT_TRUE(writeFileAtomic(temp / "file", std::string_view("not a folder")));
    VdirContacts blocked(temp / "file" / "contacts", &w.world());
    w->setService<Contacts>(&blocked);
    tap();
    EXPECT_FALSE(panelShown());
    // Logged by the address book and again by the bridge's handler of its message.
    std::size_t reasons = 0;
    for (const auto& line : w.log().lines())
        if (line.level == log::Level::Error &&
            line.message.find("cannot create the contacts folder") != std::string::npos)
            ++reasons;
    EXPECT_GE(reasons, 2u) << w.log().text();
}

TEST_F(VcfWidget, AGuidThatIsNoFileNameNeverWritesOutsideTheDataFolder) {
    // As a path, "../x" would land beside the data folder and "a/b" in a subfolder. The text with
    // a NUL needs its length, 5, given, since a plain literal would end after three characters.
    for (const std::string& guid :
         std::vector<std::string>{"../x", "a/b", "..", std::string("nul\0x", 5), ""}) {
        SCOPED_TRACE(guid);
        for (const auto& file : contactFiles())
            fs::remove(file);
        widget->GUID = guid;
        tap();
        // A file that escaped the data folder would show up here next to contacts and data. The
        // iterator gives no fixed order, hence the sort.
        std::vector<fs::path> top;
        for (const auto& entry : fs::directory_iterator(temp.path()))
            top.push_back(entry.path().filename());
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, (std::vector<fs::path>{"contacts", "data"}));
        // Finding the card under this name shows that storedFile and the widget's own writing
        // agree on it.
        const fs::path file = VCFContent::storedFile(folders.persistentDataPath, guid);
        EXPECT_EQ(file.parent_path(), folders.persistentDataPath);
        EXPECT_EQ(readFileText(file), kCard);
        EXPECT_EQ(contactFiles().size(), 1u);
    }
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "GUID"));
}

}  // namespace
}  // namespace korvel
