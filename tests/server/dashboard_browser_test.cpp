// The dashboard in a real browser (headless chromium): the login form opens a session, every page
// loads without a console error at a desktop's and at a phone's width, draws its charts, keeps
// within the page's width and passes the axe-core check of WCAG 2.1 A and AA rules (labels,
// contrast, names). A screenshot of each page is kept in
// $KORVEL_BUILD_DIR/test-screenshots/dashboard/ for a person to look at.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "camera_picture.h"
#include "dashboard_browser.h"
#include "dashboard_fixture.h"

namespace korvel::server::testing {
namespace {

using nlohmann::json;

// An unset variable gives a null pointer, which a path cannot be built from, hence the fallback to
// the working directory.
std::filesystem::path buildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

// SetUp gives the server the visits, content requests and pictures whose numbers the page test
// counts on, then starts chromium; a machine without a working chromium skips the tests instead of
// failing them. keepScreenshot and accessibilityViolations act on whatever page browser_ shows at
// that moment.
class DashboardInBrowser : public DashboardTest {
  protected:
    void SetUp() override {
        // Checked before the base SetUp, so that a skip leaves nothing half set up.
        if (!DashboardBrowser::program()) {
            GTEST_SKIP() << "chromium is not installed (Debian's chromium package, installed by "
                            "scripts/install-deps): the dashboard's browser tests cannot run";
        }
        DashboardTest::SetUp();
        // Three visits of affiche in two orientations, and one whose marker id is a script
        // element: a page that wrote it unescaped would set window.__korvelRan or gain a script,
        // and the page test looks for both.
        for (const auto& [marker, date, time, duration, orientation] : std::vector<
                 std::tuple<std::string, std::string, std::string, std::string, std::string>>{
                 {"affiche", "2023-7-4", "9h5m7", "1m15", "21"},
                 {"affiche", "2023-7-4", "18h45m0", "0m30", "20"},
                 {"affiche", "2023-7-6", "23h30m0", "2m0", "21"},
                 {"<script>window.__korvelRan = 1</script>", "2023-7-8", "12h0m0", "0m12", "20"}}) {
            Visit visit;
            visit.markerId = marker;
            visit.date = date;
            visit.time = time;
            visit.duration = duration;
            visit.orientation = orientation;
            visit.contents = {{"video", 1, 1, 0, 1, "0m20"}, {"image", 0, 0, 1, 0, "0m0"}};
            upload(visitDocument(visit));
        }
        for (const char* marker : {"demo-jeu-gagne", "demo-jeu-perdu"})
            ASSERT_EQ(http_.get(url(contentTarget(marker))).status, 200);
        // One landscape and one portrait picture; the pictures page is expected to show two.
        for (const auto& [width, height] : {std::pair{960, 480}, std::pair{300, 600}}) {
            const HttpAnswer sent =
                http_.postForm(url("index.php?WSCV/send_content/u1/web/add_marker"),
                               {FormField{"frameCount", "7", std::nullopt, ""},
                                FormField{"file", plainPicture(width, height, ".png"),
                                          "screenShot.png", "image/png"}});
            ASSERT_EQ(sent.status, 200);
        }
        try {
            browser_ = std::make_unique<DashboardBrowser>(dir_ / "profile");
        } catch (const std::runtime_error& error) {
            GTEST_SKIP() << "chromium cannot run here (" << error.what()
                         << "): the dashboard's browser tests cannot run";
        }
        screenshots_ = buildDir() / "test-screenshots" / "dashboard";
        std::filesystem::create_directories(screenshots_);
    }

    // Ends chromium while dir_, which holds its profile, is still in place. After a skip browser_
    // is null and reset does nothing.
    void TearDown() override { browser_.reset(); }

    // The fatal assertion returns only from this helper; the calling test goes on. Typed text goes
    // to the focused element, hence the focus before the token.
    void signInThroughTheForm() {
        browser_->open(url("dashboard/login"));
        browser_->evaluate("document.getElementById('token').focus()");
        browser_->type(kToken);
        browser_->navigateBy("document.querySelector('form button[type=submit]').click()");
        ASSERT_EQ(browser_->evaluate("location.pathname"), "/dashboard/");
    }

    void keepScreenshot(const std::string& name) {
        const auto file = screenshots_ / (name + ".png");
        std::ofstream(file, std::ios::binary) << browser_->screenshot();
        std::cout << "screenshot: " << file.string() << "\n";
    }

    // The axe-core rules of WCAG 2.1 A and AA that the page breaks, with the elements.
    std::vector<std::string> accessibilityViolations() {
        const auto axe = buildDir() / "browser-checks" / "node_modules" / "axe-core" / "axe.min.js";
        if (!std::filesystem::exists(axe)) {
            // An empty list is what the tests expect, so a missing checker must fail by itself or
            // it would pass for a page without violations.
            ADD_FAILURE() << "axe-core is missing at " << axe
                          << " (the build installs it with npm)";
            return {};
        }
        // Navigation discards what was evaluated in the page before, so axe is put in afresh on
        // each call; evaluating it this way adds no script element to the document.
        browser_->evaluate(readFile(axe));
        // The violations are reduced to strings inside the page because the result comes back by
        // value, one string per broken rule: its id, a colon and the selectors of the elements,
        // such as "label: #token".
        const json violations = browser_->evaluate(
            "axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', "
            "'wcag21a', 'wcag21aa']}}).then(r => r.violations.map(v => v.id + ': ' + "
            "v.nodes.map(n => n.target.join(' ')).join(', ')))");
        return violations.get<std::vector<std::string>>();
    }

    std::unique_ptr<DashboardBrowser> browser_;
    std::filesystem::path screenshots_;
};

TEST_F(DashboardInBrowser, TheLoginFormOpensASessionThatScriptsCannotRead) {
    browser_->open(url("dashboard/overview?app=korvel-demo"));
    EXPECT_EQ(browser_->evaluate("document.querySelector('label[for=token]').textContent"),
              "Jeton d'accès de l'éditeur")
        << "a page asked without a session shows the login form";
    browser_->takeErrors();  // the 401 of that page is its answer, not a fault

    browser_->evaluate("document.getElementById('token').focus()");
    browser_->type("mauvais-jeton");
    browser_->navigateBy("document.querySelector('form button[type=submit]').click()");
    EXPECT_EQ(browser_->evaluate("document.querySelector('.error').textContent"),
              "Jeton incorrect.");
    // Drops what the refused attempt reported, so the check after signing in covers only what
    // follows.
    browser_->takeErrors();
    keepScreenshot("login-refused");
    EXPECT_EQ(accessibilityViolations(), std::vector<std::string>{}) << "the login form";

    signInThroughTheForm();
    EXPECT_EQ(browser_->evaluate("document.cookie"), "") << "the session cookie is HttpOnly";
    EXPECT_EQ(browser_->evaluate("[...document.querySelectorAll('main a')].map(a => "
                                 "a.textContent).includes('korvel-demo')"),
              true);
    EXPECT_EQ(browser_->takeErrors(), std::vector<std::string>{});
    keepScreenshot("applications");
    EXPECT_EQ(accessibilityViolations(), std::vector<std::string>{});

    browser_->navigateBy("document.querySelector('header form button').click()");
    EXPECT_EQ(browser_->evaluate("location.pathname"), "/dashboard/login") << "logged out";
}

TEST_F(DashboardInBrowser, EveryPageLoadsDrawsItsChartsAndPassesTheAccessibilityCheck) {
    signInThroughTheForm();
    // The counts are of svg elements, of the rect.bar inside them and of the pictures that decode.
    struct Page {
        std::string name;
        std::string target;
        int charts;
        int bars;
        int pictures;
    };
    const std::string period = "&from=2023-07-01&to=2023-07-10&tz=Europe/Paris";
    // Ten bars are the days from 1 to 10 July, empty days included; seven are the duration ranges
    // with the unreadable one; the marker page adds two for affiche's two orientations, giving 10
    // + 7 + 2 = 19. A change to the visits, pictures or period must be carried over here.
    const Page pages[] = {
        {"overview", "dashboard/overview?app=korvel-demo" + period, 2, 10 + 7, 0},
        {"marker", "dashboard/marker?app=korvel-demo&marker=affiche" + period, 3, 10 + 7 + 2, 0},
        {"games", "dashboard/games?app=korvel-demo&tz=Europe/Paris", 1, 2 * 3, 0},
        {"pictures", "dashboard/pictures?tz=Europe/Paris", 0, 0, 2},
    };
    struct Screen {
        std::string name;
        int width;
        int height;
        bool mobile;
    };
    const Screen screens[] = {{"1280x720", 1280, 720, false}, {"phone", 390, 844, true}};
    for (const Screen& screen : screens) {
        // Set before loading, so the page is laid out at this width from the start. It stays in
        // force for the four pages.
        browser_->viewport(screen.width, screen.height, screen.mobile);
        for (const Page& page : pages) {
            SCOPED_TRACE(page.name + " at " + screen.name);
            browser_->open(url(page.target));
            EXPECT_EQ(browser_->evaluate("document.title"), "Tableau de bord — korvel");
            EXPECT_EQ(browser_->evaluate("document.querySelectorAll('svg').length"), page.charts);
            EXPECT_EQ(browser_->evaluate("document.querySelectorAll('svg rect.bar').length"),
                      page.bars);
            // decode waits for a picture and rejects for a broken one, which makes evaluate throw;
            // without pictures the list is empty and the count is 0.
            EXPECT_EQ(browser_->evaluate("Promise.all([...document.images].map(i => i.decode()"
                                         ".then(() => i.naturalWidth > 0)))"
                                         ".then(shown => shown.filter(s => s).length)"),
                      page.pictures);
            // If the marker's script had run, the expression would yield false, which the JSON
            // comparison does not hold equal to the number 0, so the check fails in that case too.
            EXPECT_EQ(browser_->evaluate("window.__korvelRan === undefined && "
                                         "document.querySelectorAll('script').length"),
                      0)
                << "no script on any page, a marker id's <script> included";
            // A chart or table that is too wide raises scrollWidth above the width set, 390 on the
            // phone.
            EXPECT_LE(browser_->evaluate("document.documentElement.scrollWidth").get<int>(),
                      screen.width)
                << "nothing overflows the page's width";
            EXPECT_EQ(browser_->takeErrors(), std::vector<std::string>{});
            EXPECT_EQ(accessibilityViolations(), std::vector<std::string>{});
            keepScreenshot(page.name + "-" + screen.name);
        }
    }
}

}  // namespace
}  // namespace korvel::server::testing
