// settings.ini as the user may leave it: read without blocking and within a size limit,
// and nothing out of range comes out of it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "linux/keyfile_preferences.h"

namespace orda::desk {
namespace {

namespace fs = std::filesystem;
using Frame = KeyFilePreferences::Frame;

// Gives each test a fresh folder. settings.ini does not exist in it until a test writes it, so a
// test can also put a FIFO, a folder or a link at that path.
class KeyFilePreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, hence a writable string and not a literal.
        std::string muster = (fs::temp_directory_path() / "orda-settings-XXXXXX").string();
        ordner = ::mkdtemp(muster.data());
        datei = (ordner / "settings.ini").string();
    }
    void TearDown() override { fs::remove_all(ordner); }
    // The temporary stream closes at the end of the statement, so the text is on file before
    // anyone reads it. Earlier content is truncated.
    void schreiben(const std::string& text) const { std::ofstream(datei) << text; }
    fs::path ordner;
    std::string datei;
};

// Two absent frames are equal, an absent and a present one are not; after the first check `a`
// alone tells whether there are fields to compare.
bool gleich(const std::optional<Frame>& a, const std::optional<Frame>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height);
}

// Takes the numbers as text, so that a case can write one that no 32-bit int holds, such as
// 2147483648.
std::string rahmen(const char* x, const char* y, const char* w, const char* h) {
    return std::string("[Fenster]\nmain.x=") + x + "\nmain.y=" + y + "\nmain.width=" + w +
           "\nmain.height=" + h + "\n";
}

// The two kinds of value are treated differently. A finite zoom is clamped to 0.8 to 2.0 (1e300
// gives 2.0, -3 gives 0.8), while inf, nan and text give nothing. A frame is never clamped: one
// bad or missing field drops it whole, so x=40000 yields no frame, though ±32767 still passes.
TEST_F(KeyFilePreferencesTest, ValuesComeOutInRange) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<double> zoom;
        std::optional<Frame> frame;
    };
    const Frame gut{10, 20, 800, 600};
    const std::string gutRahmen = rahmen("10", "20", "800", "600");
    // In "too_big" the padding is a comment line after valid groups, so only the size of over
    // 70000 bytes can explain that nothing is read.
    const Case cases[] = {
        {"as_written", "[Einstellungen]\nzoom=1.3\n" + gutRahmen, 1.3, gut},
        {"zoom_inf", "[Einstellungen]\nzoom=inf\n", std::nullopt, std::nullopt},
        {"zoom_nan", "[Einstellungen]\nzoom=nan\n", std::nullopt, std::nullopt},
        {"zoom_text", "[Einstellungen]\nzoom=groß\n", std::nullopt, std::nullopt},
        {"zoom_huge", "[Einstellungen]\nzoom=1e300\n", 2.0, std::nullopt},
        {"zoom_tiny", "[Einstellungen]\nzoom=0.01\n", 0.8, std::nullopt},
        {"zoom_negative", "[Einstellungen]\nzoom=-3\n", 0.8, std::nullopt},
        {"zoom_edges", "[Einstellungen]\nzoom=0.8\n", 0.8, std::nullopt},
        {"frame_2_31", rahmen("0", "0", "2147483648", "600"), std::nullopt, std::nullopt},
        {"frame_int_max", rahmen("0", "0", "2147483647", "2147483647"), std::nullopt,
         std::nullopt},
        {"frame_far_away", rahmen("-2147483648", "0", "800", "600"), std::nullopt, std::nullopt},
        {"frame_beyond_16_bit", rahmen("40000", "0", "800", "600"), std::nullopt, std::nullopt},
        {"frame_empty", rahmen("0", "0", "0", "600"), std::nullopt, std::nullopt},
        {"frame_largest", rahmen("-32767", "32767", "32767", "1"), std::nullopt,
         Frame{-32767, 32767, 32767, 1}},
        {"frame_incomplete", "[Fenster]\nmain.x=1\nmain.y=1\nmain.width=800\n", std::nullopt,
         std::nullopt},
        {"not_a_key_file", "zoom=1.5\n\x01\x02", std::nullopt, std::nullopt},
        // Larger than any file the program writes: not read at all.
        {"too_big", "[Einstellungen]\nzoom=1.5\n" + gutRahmen + "#" + std::string(70000, 'x'),
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        schreiben(c.text);
        KeyFilePreferences prefs(datei);
        const auto zoom = prefs.number("zoom");
        // Presence is compared on its own, since the values can be compared only when both exist.
        EXPECT_EQ(zoom.has_value(), c.zoom.has_value());
        if (zoom && c.zoom) {
            EXPECT_DOUBLE_EQ(*zoom, *c.zoom);
        }
        EXPECT_TRUE(gleich(prefs.frame("main"), c.frame));
    }
}

// Opening a FIFO for reading normally blocks until a writer comes, which would freeze the program
// at its start.
TEST_F(KeyFilePreferencesTest, AFifoOrAFolderIsNoSettingsAndDoesNotBlock) {
    ASSERT_EQ(::mkfifo(datei.c_str(), 0600), 0);
    std::promise<std::optional<double>> gelesen;
    auto ergebnis = gelesen.get_future();
    // Detached, as joining a blocked thread would hang the test. It uses the promise by reference,
    // so the test must not return before the result is set; the path is copied.
    std::thread([&gelesen, file = datei] {
        KeyFilePreferences prefs(file);
        gelesen.set_value(prefs.number("zoom"));
    }).detach();
    const bool fertig = ergebnis.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!fertig) {
        // Lets the blocked open go so the test can end.
        int writer = ::open(datei.c_str(), O_WRONLY | O_NONBLOCK);
        // The non-blocking open succeeds only if a reader is there. It wakes that reader, and
        // closing gives it end of file.
        if (writer >= 0) ::close(writer);
        ergebnis.wait();
    }
    EXPECT_TRUE(fertig) << "opening the FIFO blocked";
    EXPECT_EQ(ergebnis.get(), std::nullopt);

    // Now a folder under the same name: Linux lets it be opened for reading, but reading from it
    // fails.
    fs::remove(datei);
    fs::create_directory(datei);
    KeyFilePreferences prefs(datei);
    EXPECT_EQ(prefs.number("zoom"), std::nullopt);
}

TEST_F(KeyFilePreferencesTest, WhatIsSetIsReadBackByTheNextStart) {
    datei = (ordner / "neu" / "settings.ini").string();  // the folder is made on the first save
    {
        KeyFilePreferences prefs(datei);
        prefs.setNumber("zoom", 1.7);
        prefs.setText("ansicht", "kompakt");
        prefs.setFrame("main", Frame{-5, 40, 1024, 700});
    }
    // A new object after the first one's scope has ended: the values have to come from the file.
    KeyFilePreferences prefs(datei);
    EXPECT_EQ(prefs.number("zoom"), 1.7);
    EXPECT_EQ(prefs.text("ansicht"), "kompakt");
    EXPECT_TRUE(gleich(prefs.frame("main"), Frame{-5, 40, 1024, 700}));
    struct stat st {};
    ASSERT_EQ(::stat((ordner / "neu").c_str(), &st), 0);
    // Private to the user: a folder made with 0777 under the usual umask of 022 would show 0755
    // here.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Kept elsewhere and linked: the link stays, the file it names changes.
    const auto elsewhere = ordner / "dotfiles.ini";
    fs::rename(datei, elsewhere);
    fs::create_symlink(elsewhere, datei);
    KeyFilePreferences(datei).setNumber("zoom", 0.9);
    // A save that renamed a new file over this path would have turned the link into a plain file.
    EXPECT_TRUE(fs::is_symlink(datei));
    EXPECT_EQ(KeyFilePreferences(elsewhere.string()).number("zoom"), 0.9);
    // Saving the zoom alone must keep the other keys already in the file.
    EXPECT_EQ(KeyFilePreferences(datei).text("ansicht"), "kompakt");
    // The link is the only entry left, so saving leaves no temporary file beside it.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(ordner / "neu"), {}),
              std::vector<fs::path>{datei});
}

}  // namespace
}  // namespace orda::desk
