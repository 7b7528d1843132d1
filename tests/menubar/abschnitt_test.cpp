// Sections that every poll rebuilds (capture question, today's to-dos): a reply equal to
// what the menu shows changes nothing in the menu model, so the tray adapter publishes
// nothing and panels do not read the whole menu again every 15 or 30 seconds.
#include <gtest/gtest.h>

#include "menubar/abschnitt.h"
#include "tracking/erf_fixture.h"

namespace orda {
namespace {

// "title@tag", "title@tag!" with an action, "title@tag|right" for two columns, "#title"
// for a header, "---" for a separator.
MenuItemPtr bauen(const std::string& spec) {
    if (spec == "---") return MenuItem::separator();
    if (spec[0] == '#') return MenuItem::header(spec.substr(1));
    const auto at = spec.find('@');
    const auto bar = spec.find('|');
    const std::string title = spec.substr(0, at);
    // Without a bar the length stays npos, which means up to the end. "A@1!|0:25" gives the tag
    // "1!", which is then split into an action and the number 1, and the right column "0:25".
    std::string tag = spec.substr(at + 1, bar == std::string::npos ? bar : bar - at - 1);
    const bool action = !tag.empty() && tag.back() == '!';
    if (action) tag.pop_back();
    auto item = MenuItem::make(title);
    // stoll throws when it finds no number, so each spec that is neither header nor separator
    // needs "@" and digits.
    item->setTag(std::stoll(tag));
    if (bar != std::string::npos) item->setColumns(title, spec.substr(bar + 1), false);
    // Does nothing; what counts here is whether an action is there.
    if (action) item->setAction([] {});
    return item;
}

std::vector<MenuItemPtr> bauen(const std::vector<std::string>& specs) {
    std::vector<MenuItemPtr> out;
    for (const auto& s : specs) out.push_back(bauen(s));
    return out;
}

// Writes an item back in the notation of bauen, but without tag and action; those show through the
// kept or replaced objects.
std::string zeigen(const MenuItem& item) {
    if (item.kind() == MenuItem::Kind::Separator) return "---";
    std::string out = item.kind() == MenuItem::Kind::SectionHeader ? "#" : "";
    out += item.title();
    if (!item.right().empty()) out += "|" + item.right();
    return out;
}

struct ErsetzenCase {
    const char* name;
    std::vector<std::string> alt, neu;
    std::vector<std::string> menue;  // the whole menu afterwards
    // One entry per item of neu, in its order.
    std::vector<bool> alteItems;     // per section item afterwards: the old object
};

// GoogleTest finds this by the argument's type and prints the name instead of the raw bytes of the
// case.
void PrintTo(const ErsetzenCase& c, std::ostream* os) { *os << c.name; }

class Ersetzen : public ::testing::TestWithParam<ErsetzenCase> {};

TEST_P(Ersetzen, KeepsWhatMatches) {
    const auto& c = GetParam();
    Menu menu;
    // The two fixed items enclose the section, so an item put in the wrong place or one removed
    // too many shows.
    menu.add(MenuItem::make("Oben"));
    menu.add(MenuItem::make("Unten"));
    std::vector<MenuItemPtr> items = bauen(c.alt);
    for (size_t i = 0; i < items.size(); ++i) menu.insert(items[i], 1 + static_cast<int>(i));
    // ersetzen rewrites items in place, so the old pointers are copied first to tell kept objects
    // from new ones.
    const auto vorher = items;

    int aenderungen = 0;
    // Set after the menu is filled, so it counts what ersetzen does and nothing before.
    menu.setObserver([&] { ++aenderungen; });
    // The last argument names the place after "Oben". A section that was empty has no item to read
    // its place from.
    Abschnitt::ersetzen(menu, items, bauen(c.neu), [] { return 1; });

    std::vector<std::string> menue;
    for (const auto& item : menu.items()) menue.push_back(zeigen(*item));
    EXPECT_EQ(menue, c.menue);
    ASSERT_EQ(items.size(), c.neu.size());
    std::vector<bool> alte;
    for (size_t i = 0; i < items.size(); ++i) {
        alte.push_back(std::find(vorher.begin(), vorher.end(), items[i]) != vorher.end());
        EXPECT_EQ(menu.indexOf(items[i]), 1 + static_cast<int>(i)) << i;
    }
    EXPECT_EQ(alte, c.alteItems);
    // Holds both ways: equal specs must leave the menu alone, and differing ones must reach the
    // observer.
    EXPECT_EQ(aenderungen == 0, c.alt == c.neu) << aenderungen;
}

// A line is kept when its tag and the presence of an action match; the right column may change on
// the kept object, as with "0:25" to "0:26". A header is kept under a new title. With another tag
// (700 to 800) or a lost action the line is a new object.
INSTANTIATE_TEST_SUITE_P(
    Abschnitte, Ersetzen,
    ::testing::Values(
        ErsetzenCase{"unchanged",
                     {"#Heute", "A@1!|0:25", "Anderes@7!", "---"},
                     {"#Heute", "A@1!|0:25", "Anderes@7!", "---"},
                     {"Oben", "#Heute", "A|0:25", "Anderes", "---", "Unten"},
                     {true, true, true, true}},
        ErsetzenCase{"a_time_moved_on_and_a_header_was_renamed",
                     {"#Heute", "A@1!|0:25", "---"},
                     {"#Morgen", "A@1!|0:26", "---"},
                     {"Oben", "#Morgen", "A|0:26", "---", "Unten"},
                     {true, true, true}},
        ErsetzenCase{"a_line_added_in_the_middle",
                     {"#Heute", "A@1!", "B@2!", "---"},
                     {"#Heute", "A@1!", "C@3!", "B@2!", "---"},
                     {"Oben", "#Heute", "A", "C", "B", "---", "Unten"},
                     {true, true, false, true, true}},
        ErsetzenCase{"a_line_gone",
                     {"#Heute", "A@1!", "B@2!", "Stoppen@0!", "---"},
                     {"#Heute", "B@2!", "---"},
                     {"Oben", "#Heute", "B", "---", "Unten"},
                     {true, true, true}},
        ErsetzenCase{"another_question_has_other_tags",
                     {"#F", "Ja@700!", "Anderes@7!", "---"},
                     {"#F", "Ja@800!", "Anderes@8!", "---"},
                     {"Oben", "#F", "Ja", "Anderes", "---", "Unten"},
                     {true, false, false, true}},
        // Matching keeps the order: of two lines that swapped, the second one is new.
        ErsetzenCase{"two_lines_swapped",
                     {"#Heute", "A@1!", "B@2!", "---"},
                     {"#Heute", "B@2!", "A@1!", "---"},
                     {"Oben", "#Heute", "B", "A", "---", "Unten"},
                     {true, true, false, true}},
        ErsetzenCase{"a_line_that_lost_its_action",
                     {"A@1!"}, {"A@1"}, {"Oben", "A", "Unten"}, {false}},
        ErsetzenCase{"the_section_goes", {"#Heute", "A@1!", "---"}, {}, {"Oben", "Unten"}, {}},
        ErsetzenCase{"the_section_comes", {}, {"#Heute", "---"},
                     {"Oben", "#Heute", "---", "Unten"}, {false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

class UnchangedPolls : public test::ErfTest {
protected:
    // Answers whatever the timers asked for since the last call.
    void antworten(const Json& zustand, const Json& tag) {
        // Repeats until no matching request is waiting, as the timers may have asked several
        // times.
        while (h.http.answer("erfassung/zustand", 200, zustand.dump())) {
        }
        while (h.http.answer("/fokus/tag", 200, tag.dump())) {
        }
        h.http.clear();
    }
    // To-do 1 is the running one and takes its recorded seconds from the argument; 1560 s show as
    // 0:26. The second to-do has no recorded time at all.
    static Json tag(long long erfasst) {
        return {{"todos", {{{"task_id", 1}, {"titel", "Angebot"}, {"erfasst_sek", erfasst}},
                           {{"task_id", 2}, {"titel", "Rechnung"}}}},
                {"laeuft", {{"task_id", 1}, {"titel", "Angebot"}, {"seit_ts", 1}}}};
    }
    // Pointers, so comparing two results asks for the same objects in the same order, not for
    // equal texts.
    std::vector<MenuItemPtr> abschnitte() const {
        auto out = innen(h.erf()).erfItems;
        out.insert(out.end(), innen(h.fokus()).fokusItems.begin(), innen(h.fokus()).fokusItems.end());
        return out;
    }
};

TEST_F(UnchangedPolls, ChangeNothingInTheMenu) {
    const Json zustand = {{"frage", frage(7, kOptionen)}};
    h.scheduler.advance(6);  // the first loads after set-up
    antworten(zustand, tag(1500));
    const auto items = abschnitte();
    ASSERT_EQ(innen(h.erf()).erfItems.size(), 6u);
    ASSERT_EQ(innen(h.fokus()).fokusItems.size(), 5u);  // Heute, two to-dos, Stoppen, separator

    int aenderungen = 0;
    // Set after the first load, whose building of the sections is not meant to count.
    innen(h.status()).statusMenu->setObserver([&] { ++aenderungen; });
    for (int i = 0; i < 8; ++i) {  // two minutes of polls
        h.scheduler.advance(15);
        antworten(zustand, tag(1500));
    }
    EXPECT_EQ(aenderungen, 0);
    EXPECT_EQ(abschnitte(), items);

    // The running to-do's recorded time moves on: its line alone changes, in place.
    h.scheduler.advance(30);
    antworten(zustand, tag(1560));
    EXPECT_EQ(abschnitte(), items);
    // One call in total: the eight equal polls before added none.
    EXPECT_EQ(aenderungen, 1);
    // Index 1 because the header is at 0; 1560 s are 26 minutes.
    EXPECT_EQ(innen(h.fokus()).fokusItems[1]->right(), "0:26");

    // Kept items still answer: the running to-do stops, the option answers.
    innen(h.fokus()).fokusItems[1]->activate();
    EXPECT_EQ(gesendet("/fokus/stop"), Json::object());
    eintrag("Später")->activate();
    EXPECT_EQ(gesendet("erfassung/antwort"),
              (Json{{"art", "spaeter"}, {"frage_id", 7}, {"kanal", "app"}}));
}

TEST_F(UnchangedPolls, ASectionRebuiltOnCloseKeepsTheClickedItem) {
    const Json zustand = {{"frage", frage(7, kOptionen)}};
    laden(zustand);
    const auto spaeter = eintrag("Später");
    h.status().menuWillOpen();
    h.scheduler.advance(15);
    antworten(zustand, tag(0));
    // While the menu is open the new reply does not touch it; the flag keeps the rebuild waiting
    // for the close.
    EXPECT_TRUE(innen(h.erf()).erfMenueWartet);
    // The tray adapter runs the click before it reports the close.
    spaeter->activate();
    h.status().menuDidClose();
    // The rebuild at the close kept the object that was clicked, although a reply came in between.
    EXPECT_EQ(eintrag("Später"), spaeter);
    EXPECT_EQ(gesendet("erfassung/antwort"),
              (Json{{"art", "spaeter"}, {"frage_id", 7}, {"kanal", "app"}}));
}

}  // namespace
}  // namespace orda
