// The capture state reply with its question, booking hint and measurement warning; the
// target list a card asks for; the user's picks on the card or in the menu; the replies to
// what they send (answer, a to-do's target, the interval's target, a rule).
// Input: zustand ---- ziele ---- pick ---- answer (parts split by lines "----").
#include "fakes/harness.h"
#include "parts_fuzz.h"

namespace {

constexpr orda::CardControl kControls[] = {orda::CardControl::row, orda::CardControl::more,
                                           orda::CardControl::footer,
                                           orda::CardControl::mainButton,
                                           orda::CardControl::toggle, orda::CardControl::tab};

void answerAll(orda::test::Harness& h, const char* path, int status, const std::string& body) {
    for (int n = 0; n < 4 && h.http.answer(path, status, body); ++n) h.scheduler.runPosted();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orda;
    auto p = fuzz::parts(data, size, 4);
    const std::string& pick = p[2];
    // A fresh delegate per input: cards, questions shown and menu items all carry over
    // otherwise, and a finding would not repeat.
    test::Harness h;
    h.configure(R"({"url":"http://127.0.0.1:8800/app","user":"u","password":"p"})");
    innen(h.status()).nativeNotes = fuzz::pick(pick, 2) == 0;
    h.status().setupStatusItem();
    h.http.clear();

    h.erf().erfLaden();
    const int zustand = fuzz::takeStatus(p[0]);
    h.http.answer("erfassung/zustand", zustand, p[0]);
    h.scheduler.runPosted();
    const int ziele = fuzz::takeStatus(p[1]);
    answerAll(h, "buchung/ziele", ziele, p[1]);

    // The replies to what the user chose; each answered as it goes out, so that the card a
    // reply brings (a rule suggestion, the target of a to-do) gets the next pick.
    const int status = fuzz::takeStatus(p[3]);
    auto replies = [&] {
        for (const char* path :
             {"erfassung/antwort", "buchung/task", "erfassung/ziel", "erfassung/regel"})
            answerAll(h, path, status, p[3]);
        answerAll(h, "buchung/ziele", ziele, p[1]);
    };

    // The user: a control of the card, a search, or an item of the capture menu section.
    for (size_t i = 0; i + 1 < pick.size() && i < 8; i += 2) {
        const auto what = static_cast<unsigned char>(pick[i]);
        const auto index = static_cast<unsigned char>(pick[i + 1]) % 8;
        if (auto* card = h.cards.current(); card && what % 4 != 3) {
            if (what % 4 == 2)
                card->type(pick.substr(i + 2, 6));
            else
                card->click(kControls[what % 6], index);
        } else if (static_cast<size_t>(index) < innen(h.erf()).erfItems.size()) {
            const MenuItemPtr item = innen(h.erf()).erfItems[index];
            if (auto sub = item->submenu(); sub && sub->count() > 0)
                sub->at(static_cast<int>(what % static_cast<unsigned>(sub->count())))->activate();
            else
                item->activate();
        }
        h.scheduler.runPosted();
        replies();
    }
    replies();
    (void)h.status().titel();
    return 0;
}
