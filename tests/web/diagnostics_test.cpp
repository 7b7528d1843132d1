/*
 * Checks the diagnostic report that the program writes when a trigger file appears in its
 * directory. A timer notices and removes the trigger and runs a script in the page; the report is
 * written once the script's result is back. The tests play both sides, moving the fake clock and
 * then handing the result to the pending script.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fakes/harness.h"

namespace orda {
namespace {

using test::fileMode;
using test::Harness;
using test::readFile;

class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        h.home.writeConfig(R"({"url":"http://q.example/app","user":"","password":""})");
        h.launch();
        dir = h.home.path() + "/.orda-zeit";
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // clock moves.
    void trigger() { std::ofstream(dir + "/foto-bitte").put('\n'); }
    Harness h;
    std::string dir;
};

TEST_F(Diagnostics, NothingWithoutTrigger) {
    h.scheduler.advance(10);
    EXPECT_FALSE(std::filesystem::exists(dir + "/app-diagnose.txt"));
    EXPECT_TRUE(h.web().pendingScripts.empty());
}

TEST_F(Diagnostics, ReportAndSnapshotOncePerTrigger) {
    h.web().url = "http://q.example/app";
    h.web().loading = true;
    // The length is given explicitly so that the bytes can be compared as they are with the file
    // written later.
    h.web().snapshot = std::string("\x89PNG\r\n", 6);
    innen(h.fenster()).wartetAufServer = true;
    trigger();
    h.scheduler.advance(2);
    // Already gone while the script is still pending, so a slow page cannot cause a second report
    // for the same trigger.
    EXPECT_FALSE(std::filesystem::exists(dir + "/foto-bitte"));
    ASSERT_EQ(h.web().pendingScripts.size(), 1u);
    EXPECT_NE(h.web().scripts.back().find("fehler:(window.__ordaf||[]).slice(-30)"),
              std::string::npos);
    h.web().pendingScripts[0](ScriptResult{std::string(R"({"adresse":"x"})"), ""});

    const std::string report = readFile(dir + "/app-diagnose.txt");
    EXPECT_EQ(report.rfind("Viza: ", 0), 0u);
    // Of the first line just the beginning is fixed; the second is compared in full, with the
    // script's result after it.
    const auto second = report.substr(report.find('\n') + 1);
    EXPECT_EQ(second,
              "Fenster sichtbar: true, Hauptfenster: true, Größe: 1280x860, lädt: true, "
              "Adresse: http://q.example/app, wartetAufServer: true\n{\"adresse\":\"x\"}\n");
    EXPECT_EQ(readFile(dir + "/app-fenster.png"), std::string("\x89PNG\r\n", 6));
    for (const char* f : {"/app-diagnose.txt", "/app-fenster.png"}) {
        // Readable by the owner alone, as the report holds the page's address and the image its
        // content.
        EXPECT_EQ(fileMode(dir + f), 0600) << f;
    }

    h.scheduler.advance(10);
    EXPECT_EQ(h.web().pendingScripts.size(), 1u);  // a new report needs a new trigger
}

TEST_F(Diagnostics, ScriptErrorAndNoAddress) {
    h.web().url.clear();
    h.window().hide();
    trigger();
    h.scheduler.advance(2);
    // A failed script still yields a report, with the error in place of the result. No image was
    // set on the web view, so no image file appears.
    h.web().pendingScripts.at(0)(ScriptResult{std::nullopt, "JavaScript-Ausnahme"});
    const std::string report = readFile(dir + "/app-diagnose.txt");
    EXPECT_NE(report.find("Fenster sichtbar: false, Hauptfenster: false"), std::string::npos);
    EXPECT_NE(report.find("Adresse: keine, "), std::string::npos);
    EXPECT_NE(report.find("\nkein Ergebnis: JavaScript-Ausnahme\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir + "/app-fenster.png"));
}

}  // namespace
}  // namespace orda
