// Scratch-game plays handed out with the descriptions, and the participant registrations that
// use their one-time tokens.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/percent_encoding.h"
#include "sample_server.h"

namespace korvel::server::testing {
namespace {

using nlohmann::ordered_json;

// The defaults hold characters that are risky in the address: a slash parts path segments, a
// semicolon parts form fields, and a plus can be read as a space. A value left unencoded would
// shift the fields after it.
struct Participant {
    std::string email = "anne-marie.lefloch@example.fr";
    std::string nom = "Le Floc'h";
    std::string prenom = "Anne-Marie";
    std::string societe = "Crêperie / Café; Brest";
    std::string telephone = "+33 6 00 00 00 00";
    std::string birth = "14-7-1989";
    std::string optin = "1";
    std::string extraName;
    std::string extra;
};

// The participant form's address, each typed value percent-encoded as the client does.
std::string registrationTarget(const std::string& marker, const std::string& token,
                               const Participant& p) {
    // The birth date, the opt-in and the extra field's name go in as they are, so a test that
    // needs escapes there must write them itself.
    return "index.php?WSC/send_content/" + marker + "/korvel-demo/device-0001/game_add_mail/" +
           token + "/" + percentEncode(p.email) + "/nom;" + percentEncode(p.nom) + ";prenom;" +
           percentEncode(p.prenom) + ";societe;" + percentEncode(p.societe) + ";telephone;" +
           percentEncode(p.telephone) + ";datenaissance;" + p.birth + ";ok_optin;" + p.optin + ";" +
           p.extraName + ";" + percentEncode(p.extra);
}

// The tests are parameterised by database backend, so each one runs against every store listed at
// the end of the file.
class Game : public BackendServerTest {
  protected:
    // The "game" object of the first layer of a marker, as served now.
    ordered_json play(const std::string& targetId) {
        // The request itself makes the play: calling this twice gives two outcomes and two tokens,
        // so a test must keep the token of the object it examines.
        const HttpAnswer answer = http_.get(url(contentTarget(targetId)));
        EXPECT_EQ(answer.status, 200);
        return answer.json()["data"]["layouts"][0]["content"]["game"];
    }
    ordered_json registration(const std::string& marker, const std::string& token,
                              const Participant& participant) {
        // A refused registration is still a 200 with "erreur" in its body. Tests that expect a 400
        // call the client directly instead.
        const HttpAnswer answer = http_.get(url(registrationTarget(marker, token, participant)));
        EXPECT_EQ(answer.status, 200);
        return answer.json()["data"]["game"];
    }
};

TEST_P(Game, AWinnerRegistersOnceWithTheTokenAndTheSecondUseIsRefused) {
    const ordered_json game = play("demo-jeu-gagne");
    ASSERT_EQ(game["statut"], "gagne");
    EXPECT_EQ(game["gagne"]["id"], "cafe");
    EXPECT_FALSE(game["gagne"]["reward_msg"].get<std::string>().empty());
    const std::string token = game["token"];
    // A token of the wrong length ends the test here, before the registrations that depend on it.
    ASSERT_EQ(token.size(), 32u);

    Participant participant;
    participant.extraName = "Ville";
    participant.extra = "Saint-Brieuc";
    const ordered_json first = registration("demo-jeu-gagne", token, participant);
    EXPECT_EQ(first["statut"], "ok");
    EXPECT_EQ(first["message"], "Merci ! Votre café vous attend, le bon arrive par e-mail.");

    // The participant is unchanged, so the spent token is the reason for the refusal, and the row
    // count then shows that nothing was stored the second time.
    const ordered_json second = registration("demo-jeu-gagne", token, participant);
    EXPECT_EQ(second["statut"], "erreur");
    EXPECT_EQ(second["erreur"], "Vous avez déjà participé avec ce jeu.");
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM registrations"), 1);
}

TEST_P(Game, ATokenSentByManyClientsAtOnceRegistersOnce) {
    const std::string token = play("demo-jeu-gagne")["token"];
    const std::string target = url(registrationTarget("demo-jeu-gagne", token, Participant{}));
    // The answers get their full size before a thread starts, because each thread writes through a
    // reference to its own element and a growing vector would move them.
    std::vector<HttpAnswer> answers(8);
    std::vector<std::thread> clients;
    for (HttpAnswer& answer : answers) {
        clients.emplace_back([&target, &answer] {
            // A libcurl handle must not be used by two threads at once, so each client has its
            // own, and with it its own connection.
            HttpExchange exchange;
            answer = exchange.get(target);
        });
    }
    // The answers are read only after every thread has ended, which is what makes the unlocked
    // writes to them sound.
    for (auto& client : clients)
        client.join();
    std::vector<std::string> statuts;
    // A missing "statut" is kept as an empty text, which counts neither as "ok" nor as "erreur".
    for (const HttpAnswer& answer : answers)
        statuts.push_back(answer.json()["data"]["game"].value("statut", ""));
    EXPECT_EQ(std::count(statuts.begin(), statuts.end(), "ok"), 1);
    // One success and seven refusals make up the eight clients, so no request was lost or failed
    // in another way.
    EXPECT_EQ(std::count(statuts.begin(), statuts.end(), "erreur"), 7);
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM registrations"), 1);
}

TEST_P(Game, AFormWithEveryFieldHiddenRegistersEmptyValues) {
    const std::string token = play("demo-jeu-gagne")["token"];
    // The empty e-mail leaves two slashes in a row after the token, and the date keeps its two
    // hyphens without numbers. Both must be accepted as empty values and not as a malformed form.
    const HttpAnswer answer = http_.get(
        url("index.php?WSC/send_content/demo-jeu-gagne/korvel-demo/device-0001/game_add_mail/" +
            token + "//nom;;prenom;;societe;;telephone;;datenaissance;--;ok_optin;0;;"));
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json()["data"]["game"]["statut"], "ok");
    // In SQL, joining a NULL gives NULL, so the expected text also proves that the empty fields
    // are stored as empty strings. It reads: empty e-mail, empty nom, "--", "0", then an empty
    // name and value for the extra field.
    EXPECT_EQ(db().texts("SELECT email || '|' || nom || '|' || datenaissance || '|' || ok_optin ||"
                         " '|' || extra_name || '|' || extra_value FROM registrations"),
              std::vector<std::string>{"||--|0||"});
}

TEST_P(Game, EverySegmentOfTheRegistrationIsStoredDecoded) {
    const std::string token = play("demo-jeu-gagne")["token"];
    Participant p;
    p.extraName = "Ville%20natale";  // the extra field's name is encoded too
    p.extra = "Saint-Brieuc / Côtes-d'Armor";
    ASSERT_EQ(registration("demo-jeu-gagne", token, p)["statut"], "ok");
    // Reads one column of the registration just made; at(0) throws if there is no row. The column
    // name is pasted into the query, so only literals belong here.
    const auto row = [&](const char* column) {
        return db().texts(std::string("SELECT ") + column + " FROM registrations").at(0);
    };
    EXPECT_EQ(row("email"), p.email);
    EXPECT_EQ(row("nom"), p.nom);
    EXPECT_EQ(row("prenom"), p.prenom);
    EXPECT_EQ(row("societe"), p.societe);
    EXPECT_EQ(row("telephone"), p.telephone);
    EXPECT_EQ(row("datenaissance"), p.birth);
    EXPECT_EQ(row("ok_optin"), "1");
    // Sent as Ville%20natale, so a server that decoded only the values would fail here.
    EXPECT_EQ(row("extra_name"), "Ville natale");
    EXPECT_EQ(row("extra_value"), p.extra);
    EXPECT_EQ(row("marker_uid"), "demo-jeu-gagne");
    EXPECT_EQ(row("device_id"), kDevice);
}

// Here a loser may register because the marker's draw is "oui", and the thanks speak of the draw
// instead of the winner's coffee.
TEST_P(Game, ALostPlayWithAPrizeDrawRegistersForTheDraw) {
    const ordered_json game = play("demo-jeu-perdu");
    ASSERT_EQ(game["statut"], "perdu");
    EXPECT_EQ(game["perdu"]["tirage"], "oui");
    const ordered_json answer = registration("demo-jeu-perdu", game["token"], Participant{});
    EXPECT_EQ(answer["statut"], "ok");
    EXPECT_EQ(answer["message"], "Merci ! Vous participez au tirage au sort du mois.");
}

TEST_P(Game, AClosedGameIsAnErrorWithoutToken) {
    const ordered_json game = play("demo-jeu-erreur");
    EXPECT_EQ(game["statut"], "erreur");
    // Code 2 sets a closed game apart from a layer without a game file, which answers with code 1.
    EXPECT_EQ(game["codeerreur"], 2);
    EXPECT_EQ(game["erreur"], "Ce jeu est terminé. Merci de votre participation !");
    EXPECT_FALSE(game.contains("token"));
}

TEST_P(Game, UnknownTokensAndTokensOfAnotherMarkerAreRefused) {
    const std::string token = play("demo-jeu-gagne")["token"];
    // The first attempt has the length of a real token but was never handed out; the second is a
    // real token sent with the wrong marker. Both get the same answer, so a client cannot tell
    // that a token exists elsewhere.
    for (const auto& [marker, attempt] :
         {std::pair{"demo-jeu-gagne", std::string(32, '0')}, std::pair{"demo-jeu-perdu", token}}) {
        SCOPED_TRACE(marker);
        const ordered_json answer = registration(marker, attempt, Participant{});
        EXPECT_EQ(answer["statut"], "erreur");
        EXPECT_EQ(answer["erreur"], "Participation inconnue.");
    }
    // Still usable where it was handed out.
    EXPECT_EQ(registration("demo-jeu-gagne", token, Participant{})["statut"], "ok");
}

TEST_P(Game, EachContentRequestIsANewPlayWithItsOwnToken) {
    const std::string first = play("demo-jeu-gagne")["token"];
    const std::string second = play("demo-jeu-gagne")["token"];
    EXPECT_NE(first, second);
    // The second request must add a row of its own and not reuse the first play.
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM plays WHERE marker_uid = 'demo-jeu-gagne'"), 2);
    // Only digests are kept: a stolen database holds no usable token.
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM plays WHERE token_hash = '" + first + "'"), 0);
}

TEST_P(Game, TheSameSeedGivesTheSameOutcomes) {
    // Asks for the same description twelve times and keeps the first letter of each game's statut:
    // g for gagne, p for perdu, e for erreur. The result is one string that two runs can be
    // compared by.
    const auto outcomes = [&] {
        std::string sequence;
        for (int i = 0; i < 12; ++i) {
            const ordered_json description = http_.get(url(contentTarget("demo-complet"))).json();
            for (const auto& layout : description["data"]["layouts"]) {
                if (layout["content"]["type"]["format"] == "Jeu")
                    sequence += layout["content"]["game"]["statut"].get<std::string>()[0];
            }
        }
        return sequence;
    };
    start({"--seed", "42"});
    const std::string first = outcomes();
    // The server is started again with the same seed and gets the same requests in the same order,
    // since each play in between would move the sequence of draws on.
    start({"--seed", "42"});
    EXPECT_EQ(outcomes(), first);
    // Twelve letters from twelve requests mean one game layer in each description.
    EXPECT_EQ(first.size(), 12u);
    // A win probability of one half gives both outcomes over twelve plays.
    EXPECT_NE(first.find('g'), std::string::npos);
    // Twelve fair draws would all agree once in 2048 runs (2 / 4096), but the fixed seed settles
    // the sequence, so this check does not fail at random.
    EXPECT_NE(first.find('p'), std::string::npos);
}

TEST_P(Game, MalformedRegistrationsAre400) {
    const std::string token = play("demo-jeu-gagne")["token"];
    const std::string prefix =
        "index.php?WSC/send_content/demo-jeu-gagne/korvel-demo/device-0001/game_add_mail/" + token +
        "/a%40b.fr/";
    // In turn: an escape that is not hexadecimal, a form of 12 items instead of 14 because the
    // extra field's name and value are left out, a first field called "name" instead of "nom", and
    // an escape cut short at the very end.
    const char* const fields[] = {
        "nom;%zz;prenom;;societe;;telephone;;datenaissance;--;ok_optin;0;;",
        "nom;A;prenom;B;societe;C;telephone;D;datenaissance;--;ok_optin;0",
        "name;A;prenom;B;societe;C;telephone;D;datenaissance;--;ok_optin;0;;",
        "nom;A;prenom;B;societe;C;telephone;D;datenaissance;--;ok_optin;0;Ville;%4",
    };
    for (const char* f : fields) {
        SCOPED_TRACE(f);
        EXPECT_EQ(http_.get(url(prefix + f)).status, 400);
    }
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM registrations"), 0);
    // The token was not spent by the refused requests.
    EXPECT_EQ(registration("demo-jeu-gagne", token, Participant{})["statut"], "ok");
}

TEST_P(Game, TheRequestLogKeepsTheTokenAndTheParticipantsDataOut) {
    const std::string token = play("demo-jeu-gagne")["token"];
    ASSERT_EQ(registration("demo-jeu-gagne", token, Participant{})["statut"], "ok");
    const std::string log = stopServer();
    // The marker stands in for the token and everything after it, while the action and the status
    // stay readable in the log.
    EXPECT_NE(log.find("/game_add_mail/[redacted] 200 "), std::string::npos) << log;
    EXPECT_EQ(log.find(token), std::string::npos);
    // Letters and hyphens need no escaping in an address, so these two texts would show up whether
    // the log held the encoded or the decoded values.
    EXPECT_EQ(log.find("lefloch"), std::string::npos);
    EXPECT_EQ(log.find("Anne-Marie"), std::string::npos);
}

// Adding a backend to kBackends runs the whole suite on it, and backendName gives the suffix of
// each test's name.
INSTANTIATE_TEST_SUITE_P(Store, Game, ::testing::ValuesIn(kBackends), backendName);

}  // namespace
}  // namespace korvel::server::testing
