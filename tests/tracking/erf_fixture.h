/*
 * Drives the capture delegate through a fake harness. A test hands in one state reply through
 * laden, may answer the target list through ziele, then clicks a menu item or a card control and
 * reads the outcome from the pending requests, the menu section or the card. Each load sends its
 * request first and answers it afterwards, so a load that finds no request to answer fails the
 * test.
 */
#pragma once
#include <gtest/gtest.h>

#include "fakes/harness.h"

namespace orda::test {

// The delegate with its status menu, answering capture requests by hand.
class ErfTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.configure(R"({"url":"http://h/app","user":"u","password":"p"})");
        h.status().setupStatusItem();
        h.http.clear();
    }
    // One load of the capture state, answered with `status` and `body`.
    void laden(int status, const std::string& body) {
        // erfLaden sends nothing while an earlier load is in flight; answer would then meet the
        // earlier request, or none after a clear. A failed ASSERT ends only this helper, and the
        // test goes on.
        h.erf().erfLaden();
        ASSERT_TRUE(h.http.answer("erfassung/zustand", status, body));
    }
    void laden(const Json& zustand) { laden(200, zustand.dump()); }
    // Answers the oldest target-list request.
    void ziele(int status = 200, const Json& liste = kZiele) {
        ASSERT_TRUE(h.http.answer("buchung/ziele", status, liste.dump()));
    }
    // The body of the oldest pending request to `path`, or null.
    Json gesendet(const std::string& path) const {
        auto* r = h.http.find(path);
        // Without exceptions: a body that is not JSON gives a discarded value.
        return r && r->body ? Json::parse(*r->body, nullptr, false) : Json();
    }
    size_t offen(const std::string& path) const {
        size_t n = 0;
        for (const auto& p : h.http.pending()) n += p.request.url.find(path) != std::string::npos;
        return n;
    }
    FakeCardWindow* karte() const { return h.cards.current(); }
    std::vector<std::string> zeilen() const {
        std::vector<std::string> out;
        if (karte())
            for (const auto& r : karte()->full.rows) out.push_back(r.title);
        return out;
    }
    void klick(CardControl control, size_t index = 0) {
        ASSERT_NE(karte(), nullptr);
        karte()->click(control, index);
        // The click's work is posted, so it has to run here, before the test looks at the result.
        h.scheduler.runPosted();
    }
    // The items of the capture section as "title @tag".
    std::vector<std::string> abschnitt() const {
        std::vector<std::string> out;
        for (const auto& item : innen(h.erf()).erfItems) {
            if (item->kind() == MenuItem::Kind::Separator)
                out.push_back("---");
            else
                out.push_back((item->kind() == MenuItem::Kind::SectionHeader ? "# " : "") +
                              item->title() + " @" + std::to_string(item->tag()));
        }
        return out;
    }
    MenuItemPtr eintrag(const std::string& title) const {
        for (const auto& item : innen(h.erf()).erfItems)
            if (item->title() == title) return item;
        return nullptr;
    }
    const std::string& titel() const { return h.application.statusItem->title; }

    static Json frage(long long id, Json optionen = Json::array()) {
        return {{"id", id}, {"titel", "Woran hast du gearbeitet?"}, {"art", "weiter"},
                {"optionen", std::move(optionen)}};
    }
    // Three shapes of option: with a task id, with a nested target, and with a label alone, which
    // is answered as "spaeter".
    static inline const Json kOptionen = Json::parse(R"([
        {"label": "Weiter: Angebot schreiben", "art": "todo", "task_id": 101},
        {"label": "Kunde A", "art": "ziel", "ziel": {"art": "projekt", "id": 12, "name": "Kunde A"}},
        {"label": "Später"}])");
    static inline const Json kZiele = Json::parse(R"({"gruppen": [
        {"k": "heute", "ziele": [{"art": "projekt", "id": 12, "name": "Kunde A"}]},
        {"k": "alle", "ziele": [{"art": "projekt", "id": 12, "name": "Kunde A"},
                                {"art": "kunde", "id": 31, "name": "Bäckerei Korn"},
                                {"art": "abteilung", "id": 3, "name": "Vertrieb"}]}]})");

    Harness h;
};

}  // namespace orda::test
