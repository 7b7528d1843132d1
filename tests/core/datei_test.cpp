// Files written whole: a write that fails half-way leaves neither half a file nor a
// temporary copy, a replaced file stays as it was, a change saved between the read and
// the rename is kept, and copies left by a killed write go at the next one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/datei.h"

namespace orda {
namespace {

namespace fs = std::filesystem;

std::string lesen(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> namen(const fs::path& ordner) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(ordner)) out.push_back(e.path().filename());
    return out;
}

unsigned rechte(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

class DateiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string muster = (fs::temp_directory_path() / "orda-datei-XXXXXX").string();
        ordner = ::mkdtemp(muster.data());
    }
    void TearDown() override { fs::remove_all(ordner); }
    fs::path ordner;
};

TEST_F(DateiTest, WritesWholeWithItsMode) {
    const auto neu = ordner / "app.json";
    const mode_t vorher = ::umask(0277);  // would leave the owner without write access
    EXPECT_EQ(Datei::anlegen(neu, "eins", 0600), std::nullopt);
    ::umask(vorher);
    EXPECT_EQ(lesen(neu), "eins");
    EXPECT_EQ(rechte(neu), 0600u);
    EXPECT_TRUE(Datei::anlegen(neu, "zwei", 0600));  // never replaces
    EXPECT_EQ(lesen(neu), "eins");

    EXPECT_EQ(Datei::ersetzen(neu, "drei", 0640), std::nullopt);
    EXPECT_EQ(lesen(neu), "drei");
    EXPECT_EQ(rechte(neu), 0640u);
    EXPECT_EQ(namen(ordner), std::vector<std::string>{"app.json"});
}

TEST_F(DateiTest, AWriteThatFailsHalfWayLeavesNothingHalfWritten) {
    const auto alt = ordner / "app.json";
    std::ofstream(alt) << "alt";
    // The file size limit stops a write after 4 KiB, as a full disk would.
    struct rlimit vorher {};
    ::getrlimit(RLIMIT_FSIZE, &vorher);
    auto* signal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit klein = vorher;
    klein.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &klein), 0);
    const std::string gross(64 * 1024, 'x');
    auto angelegt = Datei::anlegen(ordner / "neu.json", gross, 0600);
    auto ersetzt = Datei::ersetzen(alt, gross, 0600);
    ::setrlimit(RLIMIT_FSIZE, &vorher);
    ::signal(SIGXFSZ, signal);

    EXPECT_TRUE(angelegt);
    EXPECT_TRUE(ersetzt);
    EXPECT_EQ(lesen(alt), "alt");
    EXPECT_EQ(namen(ordner), std::vector<std::string>{"app.json"});
}

TEST_F(DateiTest, AChangeSavedAfterTheReadIsNotOverwritten) {
    const auto datei = ordner / "app.json";
    struct Case {
        const char* name;
        std::function<void()> aendern;  // what an editor does between read and rename
        bool ersetzt;
    };
    const Case cases[] = {
        {"unchanged", [] {}, true},
        {"rewritten_in_place", [&] { std::ofstream(datei) << "vom Editor"; }, false},
        {"same_length", [&] { std::ofstream(datei) << "ALT"; }, false},
        // Same text, but another file took the name: it is not the file that was read.
        {"replaced_by_rename",
         [&] {
             std::ofstream(ordner / "neu") << "alt";
             fs::rename(ordner / "neu", datei);
         },
         false},
        {"removed", [&] { fs::remove(datei); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(datei);
        std::ofstream(datei) << "alt";
        auto gelesen = Datei::lesen(datei, 100);
        ASSERT_TRUE(gelesen);
        EXPECT_EQ(gelesen->text, "alt");
        c.aendern();
        const std::string danach = fs::exists(datei) ? lesen(datei) : "";
        auto grund = Datei::ersetzen(datei, "neu", 0600, &*gelesen);
        EXPECT_EQ(!grund, c.ersetzt) << grund.value_or("");
        if (c.ersetzt) {
            EXPECT_EQ(lesen(datei), "neu");
        } else if (fs::exists(datei)) {
            EXPECT_EQ(lesen(datei), danach);
        }
        for (const auto& name : namen(ordner)) EXPECT_EQ(name, "app.json");
    }
}

TEST_F(DateiTest, CopiesLeftByAKilledWriteGoAtTheNextWrite) {
    const auto datei = ordner / "app.json";
    std::ofstream(datei) << "alt";
    // A writer killed after it wrote its copy, before the rename.
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        struct rlimit klein {4096, 4096}, keinAbbild {0, 0};
        ::setrlimit(RLIMIT_CORE, &keinAbbild);
        ::setrlimit(RLIMIT_FSIZE, &klein);  // the write past 4 KiB kills the child
        Datei::ersetzen(datei, std::string(64 * 1024, 'x'), 0600);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(namen(ordner).size(), 2u);  // its copy is left
    // Such copies by name, and names that only look alike.
    for (const char* name : {".app.json.Ab12Cd", ".app.json.zzzzzz", ".app.json.bak",
                             ".app.json.Ab12Cd7", ".app.json.Ab-2Cd", ".andere.json.Ab12Cd",
                             "app.json.Ab12Cd"})
        std::ofstream(ordner / name) << "{\"password\": \"geheim\"}";
    fs::create_directory(ordner / ".app.json.Ordner");  // not a file: stays

    EXPECT_EQ(Datei::ersetzen(datei, "neu", 0600), std::nullopt);
    auto geblieben = namen(ordner);
    std::sort(geblieben.begin(), geblieben.end());
    EXPECT_EQ(geblieben, (std::vector<std::string>{".andere.json.Ab12Cd", ".app.json.Ab-2Cd",
                                                   ".app.json.Ab12Cd7", ".app.json.Ordner",
                                                   ".app.json.bak", "app.json",
                                                   "app.json.Ab12Cd"}));
    EXPECT_EQ(lesen(datei), "neu");
}

}  // namespace
}  // namespace orda
