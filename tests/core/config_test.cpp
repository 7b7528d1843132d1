/*
 * Runs the settings code against real files in the harness's home folder: loading, first-time
 * creation and refusal of unusable content. Loading returns the same defaults for a broken file as
 * for none, and the flag `cfgFehlt` on the hub tells the two apart. Creation goes through the
 * window's `einrichten`, which must update file, hub and window together, or leave them alone when
 * a file already exists. Special files and size limits have a suite of their own, and a round trip
 * through the encoder closes the set.
 */
#include <filesystem>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "core/config.h"
#include "fakes/harness.h"

namespace orda {
namespace {

using test::fileMode;
using test::Harness;
using test::readFile;

// `missing` is the expected `cfgFehlt`, which is not the opposite of `valid`: a broken file is
// invalid but not missing. An empty string in `file` creates a file without content, while nullptr
// creates none.
struct LoadCase {
    const char* name;
    const char* file;  // nullptr: no file at all
    bool valid;
    bool missing;
    std::optional<std::string> serverDir;
};

class ConfigLoad : public ::testing::TestWithParam<LoadCase> {};

// Every valid case must use the same address and user, because these are compared with fixed
// values; only `server_dir` varies by case.
TEST_P(ConfigLoad, YieldsFileOrDefault) {
    const auto& c = GetParam();
    Harness h;
    if (c.file) h.home.writeConfig(c.file);
    Config cfg = h.hub().loadConfig();
    EXPECT_EQ(innen(h.hub()).cfgFehlt, c.missing);
    if (c.valid) {
        EXPECT_EQ(cfg.url, "http://q.example:9000/team#abc");
        EXPECT_EQ(cfg.user, "anna");
        EXPECT_EQ(cfg.server_dir, c.serverDir);
    } else {
        EXPECT_EQ(cfg, ConfigFile::defaults());
    }
    // The folder exists afterwards; the file is never written or repaired.
    EXPECT_TRUE(std::filesystem::is_directory(h.home.path() + "/.orda-zeit"));
    if (c.file) EXPECT_EQ(readFile(h.home.configFile()), c.file);
    else EXPECT_FALSE(std::filesystem::exists(h.home.configFile()));
}

// One missing or mistyped required field discards the whole file, so no address is ever combined
// with a default user. An unknown key does no harm, and a null `server_dir` counts as absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigLoad,
    ::testing::Values(
        LoadCase{"plain",
                 R"({"url":"http://q.example:9000/team#abc","user":"anna","password":"x"})", true,
                 false, std::nullopt},
        LoadCase{"extra_key",
                 R"({"url":"http://q.example:9000/team#abc","user":"anna","password":"",
                     "hinweise":"beides"})",
                 true, false, std::nullopt},
        LoadCase{"server_dir",
                 R"({"url":"http://q.example:9000/team#abc","user":"anna","password":"",
                     "server_dir":"/srv/q"})",
                 true, false, std::string("/srv/q")},
        LoadCase{"server_dir_null",
                 R"({"url":"http://q.example:9000/team#abc","user":"anna","password":"",
                     "server_dir":null})",
                 true, false, std::nullopt},
        LoadCase{"missing_user", R"({"url":"http://q.example/","password":"x"})", false, false,
                 std::nullopt},
        LoadCase{"numeric_password", R"({"url":"http://q.example/","user":"a","password":5})",
                 false, false, std::nullopt},
        LoadCase{"not_json", "url=http://q.example", false, false, std::nullopt},
        LoadCase{"array", R"(["http://q.example"])", false, false, std::nullopt},
        LoadCase{"empty", "", false, false, std::nullopt},
        LoadCase{"no_file", nullptr, false, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Config, MissingFileStaysMissingAcrossLaunches) {
    Harness h;
    h.hub().loadConfig();
    // Clearing the flag by hand proves that the second load sets it again. By then the folder
    // exists, so its presence must not be taken for a file.
    innen(h.hub()).cfgFehlt = false;
    h.hub().loadConfig();
    EXPECT_TRUE(innen(h.hub()).cfgFehlt);
    EXPECT_EQ(fileMode(h.home.path() + "/.orda-zeit"), 0700);
    // Unlike `loadConfig`, this call returns nothing when there is no file, so a caller cannot
    // mistake defaults for stored settings.
    EXPECT_FALSE(h.hub().loadConfigOhneAnlegen());
}

TEST(Config, EinrichtenWritesCreateOnlyFile) {
    Harness h;
    // Loading without a file sets `cfgFehlt`, the state from which a first setup starts. The
    // values given to `tries` and `fokusGesperrtFuer` below are leftovers that a successful setup
    // has to clear.
    innen(h.hub()).cfg = h.hub().loadConfig();
    h.launch();
    innen(h.fenster()).tries = 3;
    innen(h.hub()).fokusGesperrtFuer = "old";

    EXPECT_EQ(h.fenster().einrichten("https://q.example:8443/team/x"), std::nullopt);

    const std::string text = readFile(h.home.configFile());
    EXPECT_NE(text.find("\"https://q.example:8443/team/x\""), std::string::npos) << text;
    // Looks at the raw bytes, because a reader would decode escaped and plain slashes to the same
    // address. An unset `server_dir` must be left out and not written as null.
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    EXPECT_EQ(text.find("server_dir"), std::string::npos);
    EXPECT_EQ(fileMode(h.home.configFile()), 0600);
    auto reread = ConfigFile::read(h.home.configFile());
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, (Config{"https://q.example:8443/team/x", "", "", std::nullopt}));
    EXPECT_FALSE(innen(h.hub()).cfgFehlt);
    EXPECT_EQ(innen(h.fenster()).tries, 0);
    EXPECT_FALSE(innen(h.hub()).fokusGesperrtFuer);
    EXPECT_EQ(innen(h.hub()).cfg->url, "https://q.example:8443/team/x");
}

TEST(Config, EinrichtenNeverReplacesAFile) {
    Harness h;
    const char* existing = R"({"url":"http://a/","user":"u","password":"p"})";
    h.configure(existing);
    // The flag claims that no file exists although one does. The refusal must therefore come from
    // the file itself, and it leaves file, loaded settings and flag as they were.
    innen(h.hub()).cfgFehlt = true;

    auto error = h.fenster().einrichten("http://b/");

    ASSERT_TRUE(error);
    // `rfind` with position 0 matches only at the start, so 0 means the message begins with this
    // text. The size check then requires a cause after it.
    EXPECT_EQ(error->rfind("Einstellungen ließen sich nicht speichern: ", 0), 0u) << *error;
    EXPECT_GT(error->size(), std::string("Einstellungen ließen sich nicht speichern: ").size());
    EXPECT_EQ(readFile(h.home.configFile()), existing);
    EXPECT_EQ(innen(h.hub()).cfg->url, "http://a/");
    EXPECT_TRUE(innen(h.hub()).cfgFehlt);
}

// Files a user (or another program) may leave at the path: none may block, flood or crash
// the reader. `logged`: refused unread, with a line in the system log.
struct HostileCase {
    const char* name;
    // Receives the settings path and the home folder, and puts the odd object in place before the
    // first load.
    std::function<void(const std::string& path, const std::string& home)> make;
    bool valid;
    bool logged;
};

const char* kGood = R"({"url":"http://q.example:9000/team#abc","user":"anna","password":"x"})";

// Fills up with spaces before the closing brace, so the JSON stays valid and only its length
// differs. `size` must not be below the length of `kGood`, or the unsigned subtraction wraps
// round.
std::string padded(size_t size) {
    std::string text = kGood;
    text.insert(text.size() - 1, size - text.size(), ' ');
    return text;
}

// The stream is a temporary and closes at the end of its statement, so the text is in the file
// before the caller goes on.
void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class HostileConfig : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileConfig, EndsSoundly) {
    const auto& c = GetParam();
    Harness h;
    // Neither `mkfifo` nor the link and directory calls in the cases create parent folders.
    std::filesystem::create_directories(h.home.path() + "/.orda-zeit");
    c.make(h.home.configFile(), h.home.path());
    Config cfg = h.hub().loadConfig();
    EXPECT_FALSE(innen(h.hub()).cfgFehlt);  // something is at the path
    if (c.valid) {
        EXPECT_EQ(cfg.user, "anna");
    } else {
        EXPECT_EQ(cfg, ConfigFile::defaults());
    }
    // Counted before the second read further down, so it covers the first load alone.
    EXPECT_EQ(h.system.lines.size(), c.logged ? 1u : 0u);
    if (c.logged && !h.system.lines.empty())
        EXPECT_NE(h.system.lines[0].find("app.json"), std::string::npos) << h.system.lines[0];
    // The re-read of a locked key goes the same way and never blocks either.
    EXPECT_EQ(h.hub().loadConfigOhneAnlegen().has_value(), c.valid);
}

// Opening a pipe for reading normally waits for a writer, and /dev/zero never ends, so both must
// be refused before reading. A link is not refused as such: the one to an ordinary file loads. Bad
// UTF-8 and wrong types are read and then discarded, which gives defaults without a log line.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileConfig,
    ::testing::Values(
        HostileCase{"fifo",
                    [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
                    false, true},
        HostileCase{"symlink_to_dev_zero",
                    [](const std::string& p, const std::string&) {
                        std::filesystem::create_symlink("/dev/zero", p);
                    },
                    false, true},
        HostileCase{"directory",
                    [](const std::string& p, const std::string&) {
                        std::filesystem::create_directory(p);
                    },
                    false, true},
        HostileCase{"oversized",
                    [](const std::string& p, const std::string&) {
                        writeText(p, padded(ConfigFile::kMaxBytes + 1));
                    },
                    false, true},
        HostileCase{"exactly_the_limit",
                    [](const std::string& p, const std::string&) {
                        // Together with the case one byte longer, this pins the limit as
                        // inclusive.
                        writeText(p, padded(ConfigFile::kMaxBytes));
                    },
                    true, false},
        HostileCase{"symlinked_dotfile",
                    [](const std::string& p, const std::string& home) {
                        writeText(home + "/dotfiles/app.json", kGood);
                        std::filesystem::create_symlink(home + "/dotfiles/app.json", p);
                    },
                    true, false},
        HostileCase{"invalid_utf8",
                    [](const std::string& p, const std::string&) {
                        writeText(p, "{\"url\":\"http://q/\",\"user\":\"\xff\xfe\",\"password\":\"\"}");
                    },
                    false, false},
        HostileCase{"wrong_types",
                    [](const std::string& p, const std::string&) {
                        writeText(p, R"({"url":["http://q/"],"user":{},"password":1e300})");
                    },
                    false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The quotation mark needs escaping and the umlaut takes more than one byte, so both would show a
// fault in either direction. `server_dir` is set here because the setup test covers only its
// absence.
TEST(Config, EncodeRoundTripsEveryField) {
    Config c{"http://h/a?b=1#c", "ü", "p\"w", std::string("/srv/x")};
    EXPECT_EQ(ConfigFile::decode(ConfigFile::encode(c)), c);
}

}  // namespace
}  // namespace orda
