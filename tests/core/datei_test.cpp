// Files written whole: a write that fails half-way leaves neither half a file nor a
// temporary copy, and a replaced file stays as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace orda
