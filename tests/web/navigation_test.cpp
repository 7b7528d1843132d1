/*
 * Tests how the window answers questions put to it by the web view: follow, save or hand over a
 * link, where a download lands, which credentials to send, and what becomes of popups, media
 * requests and script dialogs. The fixture tests call the window directly and then read what the
 * harness's workspace, alerts and web view have recorded. Those records pile up within a test, so
 * the loops clear the ones they check before each case. Posted work waits until a test calls
 * runPosted, which lets it check the state before and after.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fakes/harness.h"
#include "web/downloads.h"

namespace orda {
namespace {

using test::Harness;

class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        // Written before launch so the app starts with it. The tables depend on these values:
        // q.example counts as the app's own host, and anna with pw is the login that authenticate
        // hands out.
        h.home.writeConfig(R"({"url":"http://q.example/app","user":"anna","password":"pw"})");
        h.launch();
    }
    Harness h;
};

// The scheme is checked first and without regard to case: "TEL:" is handed over, and "sms:123" is
// cancelled even though its download flag is set. Other addresses follow the flag, and so does an
// empty one, which never reaches the workspace.
TEST_F(Navigation, ActionTable) {
    struct Case {
        const char* url;
        bool download;
        Policy policy;
        bool handedOver;
    } cases[] = {{"mailto:a@b.example", false, Policy::Cancel, true},
                 {"TEL:+49301234", false, Policy::Cancel, true},
                 {"sms:123", true, Policy::Cancel, true},
                 {"facetime:x", false, Policy::Cancel, true},
                 {"http://q.example/x", false, Policy::Allow, false},
                 {"http://q.example/x.csv", true, Policy::Download, false},
                 {"", true, Policy::Download, false},
                 {"", false, Policy::Allow, false}};
    for (const auto& c : cases) {
        h.workspace.opened.clear();
        EXPECT_EQ(h.fenster().decideNavigation({c.url, c.download}), c.policy) << c.url;
        EXPECT_EQ(!h.workspace.opened.empty(), c.handedOver) << c.url;
    }
}

// Three things each force a download: an attachment disposition, a CSV type, or content that can't
// be shown. Both texts are matched without regard to case, so "Attachment; filename=x" turns a
// showable text/html page into a download, while "inline" leaves it allowed.
TEST_F(Navigation, ResponseTable) {
    struct Case {
        const char* mime;
        std::optional<std::string> disposition;
        bool canShow;
        Policy policy;
    } cases[] = {{"text/html", std::nullopt, true, Policy::Allow},
                 {"text/html", std::string("Attachment; filename=x"), true, Policy::Download},
                 {"text/html", std::string("inline"), true, Policy::Allow},
                 {"text/csv", std::nullopt, true, Policy::Download},
                 {"application/CSV", std::nullopt, true, Policy::Download},
                 {"application/zip", std::nullopt, false, Policy::Download},
                 {"", std::nullopt, false, Policy::Download}};
    for (const auto& c : cases)
        EXPECT_EQ(h.fenster().decideResponse({c.mime, c.disposition, c.canShow}), c.policy) << c.mime;
}

// Only the part after the last slash or backslash survives, and a newline inside it is dropped.
// Where that leaves nothing, as with "dir/", or "..", which would name the parent folder, the
// result is "Download".
TEST(DownloadNames, PlainNames) {
    for (auto [in, out] : {std::pair{"x.csv", "x.csv"}, std::pair{"../../.bashrc", ".bashrc"},
                           std::pair{"a/b/c.txt", "c.txt"}, std::pair{"..", "Download"},
                           std::pair{"", "Download"}, std::pair{"dir/", "Download"},
                           std::pair{"C:\\x\\y.pdf", "y.pdf"}, std::pair{"a\nb", "ab"}})
        EXPECT_EQ(Downloads::plainName(in), out) << in;
}

TEST_F(Navigation, DownloadsCountInFrontAndNeverOverwrite) {
    const std::string dir = h.system.downloads;
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/x.csv") << "alt";
    std::ofstream(dir + "/1-x.csv") << "alt";

    std::string dest = h.fenster().downloadDestination(7, "x.csv");
    EXPECT_EQ(dest, dir + "/2-x.csv");
    EXPECT_TRUE(std::filesystem::exists(dest));  // reserved at once
    // Download 7 hasn't finished, but its reserved file already takes 2-x.csv, so the count moves
    // on to 3.
    EXPECT_EQ(h.fenster().downloadDestination(8, "x.csv"), dir + "/3-x.csv");
    // The folder part is cut off before the name is joined to the directory. No evil.csv exists
    // there yet, so it gets no number.
    EXPECT_EQ(h.fenster().downloadDestination(9, "../../evil.csv"), dir + "/evil.csv");

    h.fenster().downloadFinished(7);
    EXPECT_EQ(h.workspace.revealed, (std::vector<std::string>{dir + "/2-x.csv"}));
    EXPECT_EQ(innen(h.fenster()).lastDownload, dir + "/2-x.csv");
    // Finishing the same id a second time must not reveal the file again.
    h.fenster().downloadFinished(7);
    EXPECT_EQ(h.workspace.revealed.size(), 1u);

    // A failed download also gives back its reserved name: the file 3-x.csv is gone afterwards.
    h.fenster().downloadFailed(8, "Netzwerk weg");
    ASSERT_EQ(h.alerts.shown.size(), 1u);
    EXPECT_EQ(h.alerts.shown[0].message, "Download fehlgeschlagen");
    EXPECT_EQ(h.alerts.shown[0].informative, "Netzwerk weg");
    EXPECT_FALSE(std::filesystem::exists(dir + "/3-x.csv"));
    std::ifstream old(dir + "/x.csv");
    std::string content;
    old >> content;
    EXPECT_EQ(content, "alt");
}

TEST_F(Navigation, ADownloadWithoutDestinationIsReportedAfterTheQuestion) {
    struct Case {
        const char* name;
        std::string folder;
        std::string file;
    };
    // A regular file sits where the folder should be, so nothing can be created beneath it.
    const std::string blocker = h.home.path() + "/kein-ordner";
    std::ofstream(blocker) << "eine Datei";
    // The second name is 300 + 4 = 304 bytes, above the 255 that common file systems allow. The
    // folders are copied here, so the second case still gets the original one after the loop has
    // overwritten h.system.downloads.
    const Case cases[] = {
        {"downloads folder is a file", blocker, "x.csv"},
        {"name too long", h.system.downloads, std::string(300, 'n') + ".csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.alerts.shown.clear();
        h.system.downloads = c.folder;
        EXPECT_EQ(h.fenster().downloadDestination(11, c.file), "");
        EXPECT_TRUE(h.alerts.shown.empty());  // not while WebKit waits for the answer
        h.scheduler.runPosted();
        // ASSERT stops the test here, since shown[0] on an empty list would be undefined
        // behaviour.
        ASSERT_EQ(h.alerts.shown.size(), 1u);
        EXPECT_EQ(h.alerts.shown[0].message, "Download fehlgeschlagen");
        EXPECT_FALSE(h.alerts.shown[0].informative.empty());
        EXPECT_EQ(innen(h.fenster()).downloadZiele.count("11"), 0u);
    }
}

// Credentials go out only for a Basic challenge from the app's own host with no failure so far.
// After one failure the answer is Cancel plus a failure page, so a rejected password isn't sent
// again. An empty password cancels without that page.
TEST_F(Navigation, AuthenticationTable) {
    using K = AuthAnswer::Kind;
    struct Case {
        const char* name;
        bool basic;
        const char* host;
        int failures;
        const char* password;
        K kind;
        bool failurePage;
    } cases[] = {{"digest", false, "q.example", 0, "pw", K::Default, false},
                 {"other_host", true, "andere.example", 0, "pw", K::Default, false},
                 {"first_try", true, "q.example", 0, "pw", K::Credential, false},
                 {"retry", true, "q.example", 1, "pw", K::Cancel, true},
                 {"no_password", true, "q.example", 0, "", K::Cancel, false}};
    for (const auto& c : cases) {
        innen(h.hub()).cfg->password = c.password;
        h.web().htmlLoads.clear();
        auto answer = h.fenster().authenticate({c.basic, c.host, c.failures, false});
        EXPECT_EQ(answer.kind, c.kind) << c.name;
        if (c.kind == K::Credential) {
            EXPECT_EQ(answer.user, "anna");
            EXPECT_EQ(answer.password, "pw");
        }
        EXPECT_EQ(!h.web().htmlLoads.empty(), c.failurePage) << c.name;
        if (c.failurePage)
            EXPECT_NE(h.web().htmlLoads.back().find("Anmeldung fehlgeschlagen."), std::string::npos);
    }
}

// The current address decides: a rejection on /app leads to /login, but one on /login itself loads
// nothing more, which keeps the window from reloading the login page in a loop.
TEST_F(Navigation, RejectedWithoutPasswordGoesToLoginOnce) {
    innen(h.hub()).cfg->password = "";
    h.web().url = "http://q.example/app";
    h.fenster().authenticate({true, "q.example", 1, false});
    EXPECT_TRUE(h.web().loads.empty());  // on the main queue, not inside the callback
    h.scheduler.runPosted();
    EXPECT_EQ(h.web().loads, (std::vector<std::string>{"http://q.example/login"}));
    h.web().url = "http://q.example/login";
    h.fenster().authenticate({true, "q.example", 1, false});
    h.scheduler.runPosted();
    EXPECT_EQ(h.web().loads.size(), 1u);
    // A download's challenge never leads anywhere.
    EXPECT_EQ(h.fenster().authenticate({true, "q.example", 1, true}).kind, AuthAnswer::Kind::Cancel);
}

// A popup for the app's own host loads in the existing web view, and a foreign http or https
// address goes to the workspace, whatever the case of its scheme.
TEST_F(Navigation, PopupsMediaAndDialogs) {
    h.fenster().popupRequested("http://q.example/team");
    EXPECT_EQ(h.web().loads.back(), "http://q.example/team");
    h.fenster().popupRequested("https://docs.example/hilfe");
    EXPECT_EQ(h.workspace.opened.back(), "https://docs.example/hilfe");
    h.fenster().popupRequested("HTTP://docs.example/gross");
    EXPECT_EQ(h.workspace.opened.back(), "HTTP://docs.example/gross");
    // Other schemes of other hosts would go to whatever program handles them.
    for (const char* url : {"file:///etc/passwd", "quellhof-helper://run?x=1", "smb://nas/share",
                            "javascript:alert(1)", "ftp://files.example/a"}) {
        h.fenster().popupRequested(url);
        EXPECT_EQ(h.workspace.opened.back(), "HTTP://docs.example/gross") << url;
    }
    EXPECT_EQ(h.workspace.opened.size(), 2u);

    EXPECT_EQ(h.fenster().mediaPermission("q.example", MediaKind::Microphone), MediaDecision::Grant);
    EXPECT_EQ(h.fenster().mediaPermission("q.example", MediaKind::Camera), MediaDecision::Ask);
    EXPECT_EQ(h.fenster().mediaPermission("evil.example", MediaKind::Microphone), MediaDecision::Deny);

    // Button indexes, used up in order: 1 is "Abbrechen" and gives false, 0 is "OK" and gives
    // true.
    h.alerts.answers = {1, 0};
    EXPECT_FALSE(h.fenster().scriptConfirm("Löschen?"));
    EXPECT_TRUE(h.fenster().scriptConfirm("Löschen?"));
    EXPECT_EQ(h.alerts.shown.back().buttons, (std::vector<std::string>{"OK", "Abbrechen"}));
    h.alerts.promptAnswer = "Antwort";
    EXPECT_EQ(h.fenster().scriptPrompt("Name?", "vorgabe"), "Antwort");
    EXPECT_EQ(h.alerts.promptDefaults.back(), "vorgabe");
    // With no new answer set, the prompt returns nullopt, which callers can tell apart from an
    // empty text.
    EXPECT_EQ(h.fenster().scriptPrompt("Name?", ""), std::nullopt);
    h.fenster().scriptAlert("Hallo");
    EXPECT_EQ(h.alerts.shown.back().buttons, (std::vector<std::string>{"OK"}));
}

}  // namespace
}  // namespace orda
