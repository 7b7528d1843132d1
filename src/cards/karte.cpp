/*
 * Runs the one card on screen as a state machine: shown in full, parked as a tab at the edge, or
 * gone. zeigen() replaces the current card, and a click, a key, a swipe or the timer leads either
 * to parken() or to weg(), which hands the answer, or nullopt for none, to the caller's callback.
 * Windows on their way out live on in gehend_ until a posted task removes them. Delayed callbacks
 * hold a weak pointer to selbst_, so they do nothing once the card object is destroyed.
 */
#include "cards/karte.h"
#include "platform/i18n.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace orda {

namespace {

// The work area assumed when no screen is known.
constexpr CardRect kOhneSchirm{0, 0, 1280, 800};
constexpr CardCurve kHerein{0.2, 0.9, 0.3, 1.0};
constexpr CardCurve kEaseIn{0.42, 0.0, 1.0, 1.0};
constexpr double kHereinSekunden = 0.38;
constexpr double kHereinRuhig = 0.2;
constexpr double kHinausSekunden = 0.26;
// Seconds until the timer looks again when the user is busy with the card.
constexpr double kNachsehen = 2;
constexpr size_t kHoechstensTreffer = 5;

// N_ just marks the text for translation; _() looks it up at the point of use.
const char* const kSuchPlatzhalter = N_("Anderes Projekt oder Kunde suchen");
const char* const kNichtsGefunden = N_("Nichts gefunden");

// True for {"art":"aufklappen"}, the one answer the card handles itself instead of passing it on.
// The type checks keep an answer of another shape from throwing.
bool istAufklappen(const Json& antwort) {
    if (!antwort.is_object()) return false;
    auto it = antwort.find("art");
    return it != antwort.end() && it->is_string() && it->get<std::string>() == "aufklappen";
}

CardRowView ansicht(const KartenZeile& z) {
    // The last field joins both texts, "Website, Müller" for instance; with an empty reason it is
    // the title alone, without a trailing comma.
    return {z.symbol, z.titel, z.grund, z.grund.empty() ? z.titel : z.titel + ", " + z.grund};
}

std::vector<CardRowView> ansichten(const std::vector<KartenZeile>& zeilen) {
    std::vector<CardRowView> r;
    r.reserve(zeilen.size());
    for (const auto& z : zeilen) r.push_back(ansicht(z));
    return r;
}

// True for the empty string too, as nothing is found in it.
bool nurLeer(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

// Stands in for the desktop when there is none: the state machine still runs.
class OhneFenster : public CardWindow {
public:
    explicit OhneFenster(Scheduler& s) : scheduler_(s) {}
    // A posted slide-out may still be waiting; the shared flag outlives this object and tells it
    // not to call done.
    ~OhneFenster() override { *lebt_ = false; }
    void showFull(const CardFullView&) override {}
    void fillList(const std::vector<CardRowView>&, const std::string&) override {}
    void setToggle(const CardToggleView&) override {}
    std::string searchText() const override { return ""; }
    void clearSearch() override {}
    void showTab(const CardTabView&) override {}
    CardRect fittingSize() override { return {0, 0, Karte::breite, 100}; }
    void setFrame(const CardRect& f) override { frame_ = f; }
    CardRect frame() const override { return frame_; }
    void slideIn(double, double, CardCurve) override { sichtbar_ = true; }
    void slideOut(double, double, CardCurve, std::function<void()> done) override {
        // Posted rather than called directly, so that done never runs inside slideOut(), while the
        // caller is still at work.
        scheduler_.post([lebt = lebt_, done = std::move(done)] {
            if (*lebt) done();
        });
    }
    void orderOut() override { sichtbar_ = false; }
    bool visible() const override { return sichtbar_; }
    bool pointerInside() const override { return false; }
    bool isKey() const override { return false; }
    void focus() override {}

private:
    Scheduler& scheduler_;
    CardRect frame_;
    bool sichtbar_ = false;
    std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};

}  // namespace

Karte::Karte(Scheduler& scheduler, CardPanel* panel)
    : scheduler_(scheduler), ports_(panel), selbst_(std::make_shared<Karte*>(this)) {}

// Does not go through weg(): neither wahl_ nor offenGeaendert is called, which matters because the
// owner may already have destroyed what they refer to. selbst_ goes before orderOut(), so
// callbacks still pending find no card.
Karte::~Karte() {
    uhrStoppen();
    selbst_.reset();
    if (panel_) panel_->orderOut();
}

void Karte::zeigen(KartenInhalt inhalt, Wahl wahl) {
    // A callback of the card taken down may show a card of its own; that one goes too.
    while (panel_) weg(false, std::nullopt);
    inhalt_ = std::move(inhalt);
    wahl_ = std::move(wahl);
    geparkt_ = false;
    erreicht_ = false;
    bildschirm_ = ports_ ? ports_->mainScreen() : std::nullopt;
    const std::string titel = inhalt_->titel;
    if (ports_)
        panel_ = ports_->open("Orda Viza: " + titel, *this);
    else
        panel_ = std::make_unique<OhneFenster>(scheduler_);
    aufbauen();
    hereingleiten();
    if (ports_) ports_->announce(titel);
    if (offenGeaendert) offenGeaendert();
    // sekunden takes precedence and closes the card when it runs out; parkenNach turns it into a
    // tab. With neither, the card stays until the user acts.
    if (inhalt_->sekunden)
        uhrStellen(*inhalt_->sekunden);
    else if (inhalt_->parkenNach)
        uhrStellen(*inhalt_->parkenNach);
}

void Karte::schliessen() { weg(true, std::nullopt); }

// Takes the current card down and reports the answer. All state is moved out or reset before the
// callbacks run, so they see no open card and may call zeigen() themselves.
void Karte::weg(bool animiert, std::optional<Json> antwort) {
    uhrStoppen();
    if (!panel_) return;
    // Measured before panel_ is moved away, since the distance depends on the panel's width.
    const double d = streckeJetzt();
    std::unique_ptr<CardWindow> fenster = std::move(panel_);
    // Taken out of the member, so a card's callback runs once at most.
    Wahl wahl = std::exchange(wahl_, nullptr);
    inhalt_.reset();
    suchfeld_ = false;
    erreicht_ = false;
    geparkt_ = false;
    mehrOffen_ = false;
    treffer_.clear();

    CardWindow* f = fenster.get();
    // gehend_ keeps the window alive during the slide; f stays valid because moving the unique_ptr
    // does not move the window.
    gehend_.push_back(std::move(fenster));
    if (animiert) {
        f->slideOut(d, kHinausSekunden, kEaseIn, [weak = std::weak_ptr<Karte*>(selbst_), f] {
            auto k = weak.lock();
            if (!k) return;
            f->orderOut();
            (*k)->entsorgen(f);
        });
    } else {
        f->orderOut();
        entsorgen(f);
    }
    if (offenGeaendert) offenGeaendert();
    // Last, because the callback may already put up the next card; nothing after it may touch the
    // state.
    if (wahl) wahl(std::move(antwort));
}

void Karte::entsorgen(CardWindow* window) {
    // Later, never inside one of the window's own callbacks.
    scheduler_.post([weak = std::weak_ptr<Karte*>(selbst_), window] {
        auto k = weak.lock();
        if (!k) return;
        auto& liste = (*k)->gehend_;
        // The pointer is compared, not dereferenced, so a window that is already gone simply
        // matches nothing.
        liste.erase(std::remove_if(liste.begin(), liste.end(),
                                   [window](const auto& w) { return w.get() == window; }),
                    liste.end());
    });
}

// Fills the window from inhalt_, for a new card and for one unfolded from its tab. Both start with
// the original rows and the further options folded.
void Karte::aufbauen() {
    if (!panel_ || !inhalt_) return;
    const KartenInhalt& k = *inhalt_;
    CardFullView v;
    v.badge = k.art == KartenInhalt::Art::warnung   ? CardBadge::exclamation
              : k.art == KartenInhalt::Art::hinweis ? CardBadge::clock
                                                    : CardBadge::heart;
    v.title = k.titel;
    v.text = k.text;
    if (k.knopf) v.mainButton = k.knopf->first;
    // A card with search targets but no rows still needs the list, as the hits appear there.
    v.hasList = !k.zeilen.empty() || !k.suche.empty();
    // Must match the rows on display, because clicked() uses the row's index to look up the answer
    // here.
    treffer_ = k.zeilen;
    v.rows = ansichten(k.zeilen);
    suchfeld_ = !k.suche.empty();
    if (suchfeld_) v.searchPlaceholder = _(kSuchPlatzhalter);
    for (const auto& [label, antwort] : k.fuss) v.footer.push_back(label);
    v.more = ansichten(k.mehr);
    mehrOffen_ = false;
    v.toggle = {_("Mehr Optionen"), "chevron.down", _("Mehr Optionen, eingeklappt"), false};
    panel_->showFull(v);
    einpassen();
}

void Karte::mehrBeschriften() {
    if (!panel_) return;
    panel_->setToggle(mehrOffen_
                          ? CardToggleView{_("Weniger"), "chevron.up", _("Mehr Optionen, ausgeklappt"), true}
                          : CardToggleView{_("Mehr Optionen"), "chevron.down",
                                           _("Mehr Optionen, eingeklappt"), false});
}

// Places the card against the right edge of the visible area. With an area of 1280 x 800 at 0,0, a
// card of 360 x 200 lands at x 908, y 12; a tab of 40 x 160 at x 1240, y 60. The outer max keeps
// the size from going negative when the area is smaller than the margins.
CardRect Karte::platz(const CardRect& sichtbar, double breite, double hoehe, bool tab) {
    const double mx = tab ? 0 : 12, my = tab ? 60 : 12;
    // Never wider or taller than the visible frame allows: the card stays on the screen.
    const double w = std::max(0.0, std::min(breite, sichtbar.width - 2 * mx));
    const double h = std::max(0.0, std::min(hoehe, sichtbar.height - 2 * my));
    return {sichtbar.x + sichtbar.width - w - mx, sichtbar.y + my, w, h};
}

// Needed after each change of content, since the size comes from what the window now holds. The
// screen noted in zeigen() is kept; the main screen is asked for again only if there was none.
void Karte::einpassen() {
    if (!panel_) return;
    const CardRect groesse = panel_->fittingSize();
    std::optional<CardScreen> schirm = bildschirm_;
    if (!schirm && ports_) schirm = ports_->mainScreen();
    const CardRect sichtbar = schirm ? schirm->workArea : kOhneSchirm;
    panel_->setFrame(platz(sichtbar, groesse.width, groesse.height, geparkt_));
}

// How far the card slides. Reduced motion gives 0. Otherwise it travels its full width plus the
// margin of 12, so a panel of 360 moves 372.
double Karte::strecke(bool reducedMotion, const std::optional<CardRect>& kartenSchirm,
                      const std::vector<CardRect>& schirme, std::optional<double> panelBreite) {
    if (reducedMotion) return 0;
    const CardRect s = kartenSchirm.value_or(kOhneSchirm);
    const double rechts = s.x + s.width;
    // With a screen to the right, the full way would carry the card across it, so it moves just
    // 40. For a card screen 1920 wide at x 0, a neighbour at x 1920 counts, as 1920 >= 1919; the 1
    // allows for rounding.
    for (const auto& anderer : schirme)
        if (anderer.x >= rechts - 1) return 40;
    return panelBreite.value_or(breite) + 12;
}

double Karte::streckeJetzt() const {
    if (!ports_) return strecke(false, std::nullopt, {}, panel_ ? std::optional(panel_->frame().width) : std::nullopt);
    std::optional<CardRect> schirm;
    if (bildschirm_)
        schirm = bildschirm_->frame;
    else if (auto haupt = ports_->mainScreen())
        schirm = haupt->workArea;
    return strecke(ports_->reducedMotion(), schirm, ports_->screenFrames(),
                   panel_ ? std::optional(panel_->frame().width) : std::nullopt);
}

void Karte::hereingleiten() {
    if (!panel_) return;
    const bool ruhig = ports_ && ports_->reducedMotion();
    panel_->slideIn(streckeJetzt(), ruhig ? kHereinRuhig : kHereinSekunden, kHerein);
}

void Karte::uhrStellen(double sekunden) {
    // One timer at a time: a new one replaces the old.
    uhrStoppen();
    uhr_ = scheduler_.after(sekunden, [weak = std::weak_ptr<Karte*>(selbst_)] {
        if (auto k = weak.lock()) (*k)->uhrAbgelaufen();
    });
}

void Karte::uhrStoppen() {
    if (uhr_) scheduler_.cancel(*uhr_);
    uhr_.reset();
}

void Karte::uhrAbgelaufen() {
    // This timer has fired, so its id must not be cancelled later.
    uhr_.reset();
    if (!panel_ || !inhalt_) return;
    // Someone who reached the card from the keyboard may take their time, as someone
    // typing in its search field or resting the pointer on it does.
    if (panel_->pointerInside() || (panel_->isKey() && (suchfeld_ || erreicht_))) {
        // A short look again instead of the full time: the card goes within about two seconds of
        // the user leaving it.
        uhrStellen(kNachsehen);
        return;
    }
    if (inhalt_->sekunden)
        weg(true, std::nullopt);
    else
        parken();
}

// Turns the open card into a tab in the same window. The content and the callback stay, so
// aufklappen() can bring the question back.
void Karte::parken() {
    if (!panel_ || !inhalt_ || geparkt_) return;
    uhrStoppen();
    // Set before the slide-out, so that clicks, typing and keys are ignored while the card is
    // leaving.
    geparkt_ = true;
    suchfeld_ = false;
    erreicht_ = false;
    treffer_.clear();
    const CardTabView tab{inhalt_->titel, einsetzen(_("%s – Frage öffnen"), {inhalt_->titel})};
    // Captures this without a guard; the delayed path below has to check that the card still
    // exists before calling it.
    auto zeigeTab = [this, tab] {
        panel_->showTab(tab);
        einpassen();
        hereingleiten();
    };
    if (panel_->visible() && !(ports_ && ports_->reducedMotion())) {
        CardWindow* f = panel_.get();
        f->slideOut(streckeJetzt(), kHinausSekunden, kEaseIn,
                    [weak = std::weak_ptr<Karte*>(selbst_), f, zeigeTab] {
                        auto k = weak.lock();
                        // During the slide the card may have been replaced, closed or unfolded
                        // again; a late tab would then overwrite the wrong content.
                        if (!k || (*k)->panel_.get() != f || !(*k)->geparkt_) return;
                        zeigeTab();
                    });
    } else {
        zeigeTab();
    }
}

// Rebuilds the full card from inhalt_ and starts the parking time afresh, so an unanswered
// question becomes a tab again.
void Karte::aufklappen() {
    if (!geparkt_ || !panel_) return;
    geparkt_ = false;
    aufbauen();
    hereingleiten();
    if (inhalt_ && inhalt_->parkenNach) uhrStellen(*inhalt_->parkenNach);
}

void Karte::fokussieren() {
    if (!panel_ || !inhalt_) return;
    if (geparkt_) aufklappen();
    // Tells uhrAbgelaufen() to wait while the card has the keyboard, even if it has no search
    // field.
    erreicht_ = true;
    panel_->focus();
}

// Dismissing is not answering: a card that can park becomes a tab, another one closes with
// nullopt. A tab is left as it is.
void Karte::verwerfen() {
    if (!inhalt_ || geparkt_) return;
    if (!inhalt_->parkenNach)
        weg(true, std::nullopt);
    else
        parken();
}

void Karte::fuellen(const std::vector<KartenZeile>& zeilen, const std::string& leer) {
    // Updated together with the visible list, so that indexes from clicks fit.
    treffer_ = zeilen;
    if (panel_) panel_->fillList(ansichten(zeilen), zeilen.empty() ? leer : "");
}

void Karte::suchen(const std::string& text) {
    if (!inhalt_ || !suchfeld_ || geparkt_) return;
    // An emptied search brings back the card's own suggestions, not the first entries of the
    // search list.
    if (nurLeer(text))
        fuellen(inhalt_->zeilen, "");
    else
        fuellen(finden(text, inhalt_->suche), _(kNichtsGefunden));
    einpassen();
}

// Reduces text to a form for comparison: "Müller" and "MULLER" both become "muller", and "Straße"
// becomes "strasse". Invalid bytes are replaced first, because g_utf8_normalize() returns null for
// invalid UTF-8.
std::string Karte::falten(const std::string& text) {
    gchar* gueltig = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    gchar* zerlegt = g_utf8_normalize(gueltig, -1, G_NORMALIZE_ALL);
    g_free(gueltig);
    std::string ohneZeichen;
    if (zerlegt) {
        for (const gchar* p = zerlegt; *p; p = g_utf8_next_char(p)) {
            const gunichar c = g_utf8_get_char(p);
            // Decomposition has split "ü" into "u" and a combining mark; dropping the mark leaves
            // the plain letter.
            if (g_unichar_ismark(c)) continue;
            ohneZeichen.append(p, static_cast<size_t>(g_utf8_next_char(p) - p));
        }
        g_free(zerlegt);
    }
    gchar* gefaltet = g_utf8_casefold(ohneZeichen.c_str(), -1);
    std::string r = gefaltet ? gefaltet : "";
    g_free(gefaltet);
    return r;
}

// Returns at most five rows, in their given order, that contain all words of the query, in any
// order and also inside longer words. "mü web" finds the title "Webseite" with the reason
// "Müller". A query without words matches every row.
std::vector<KartenZeile> Karte::finden(const std::string& text, const std::vector<KartenZeile>& in) {
    const std::string anfrage = falten(text);
    std::vector<std::string> stuecke;
    size_t pos = 0;
    while (pos < anfrage.size()) {
        const size_t anfang = anfrage.find_first_not_of(" \t", pos);
        if (anfang == std::string::npos) break;
        // The last word has no blank after it; min() turns npos into the end of the text.
        const size_t ende = std::min(anfrage.find_first_of(" \t", anfang), anfrage.size());
        stuecke.push_back(anfrage.substr(anfang, ende - anfang));
        pos = ende;
    }
    std::vector<KartenZeile> r;
    for (const auto& zeile : in) {
        if (r.size() >= kHoechstensTreffer) break;
        // The space keeps a word from matching across the end of the title and the start of the
        // reason.
        const std::string heu = falten(zeile.titel + " " + zeile.grund);
        // A target the server lists in two groups is one hit: the same name with the same
        // answer counts once.
        if (std::all_of(stuecke.begin(), stuecke.end(),
                        [&](const std::string& s) { return heu.find(s) != std::string::npos; }) &&
            std::none_of(r.begin(), r.end(),
                         [&](const KartenZeile& schon) {
                             return schon.titel == zeile.titel && schon.antwort == zeile.antwort;
                         }))
            r.push_back(zeile);
    }
    return r;
}

void Karte::clicked(CardWindow& window, CardControl control, std::size_t index) {
    // Windows still sliding out exist beside the current one, so the sender is checked first.
    if (!istAktuell(window) || !inhalt_) return;
    // Handled before the check for geparkt_, as the tab is the one control that works on a parked
    // card.
    if (control == CardControl::tab) {
        aufklappen();
        return;
    }
    if (geparkt_) return;
    std::optional<Json> antwort;
    switch (control) {
        case CardControl::row:
            // An index beyond the list leaves the answer empty, and the click has no effect.
            if (index < treffer_.size()) antwort = treffer_[index].antwort;
            break;
        case CardControl::more:
            if (index < inhalt_->mehr.size()) antwort = inhalt_->mehr[index].antwort;
            break;
        case CardControl::footer:
            if (index < inhalt_->fuss.size()) antwort = inhalt_->fuss[index].second;
            break;
        case CardControl::mainButton:
            if (inhalt_->knopf) antwort = inhalt_->knopf->second;
            break;
        case CardControl::toggle:
            antwort = Json{{"art", "aufklappen"}};
            break;
        case CardControl::tab:
            break;
    }
    if (!antwort) return;
    // Folding stays inside the card: the callback is not called and the card remains open, whether
    // the toggle or a row carried this answer.
    if (istAufklappen(*antwort)) {
        if (inhalt_->mehr.empty()) return;
        mehrOffen_ = !mehrOffen_;
        mehrBeschriften();
        einpassen();
        return;
    }
    weg(true, std::move(antwort));
}

void Karte::searchChanged(CardWindow& window, const std::string& text) {
    if (istAktuell(window)) suchen(text);
}

// Returns whether the card used the key. A parked card takes none.
bool Karte::keyPressed(CardWindow& window, CardKey key) {
    if (!istAktuell(window) || !inhalt_ || geparkt_) return false;
    const std::string text = suchfeld_ ? panel_->searchText() : "";
    if (key == CardKey::returnKey) {
        if (!suchfeld_) return false;
        // Return picks the first hit only after something was typed; with an empty field the key
        // is swallowed, so it cannot answer the question by accident.
        if (!treffer_.empty() && !text.empty()) weg(true, treffer_.front().antwort);
        return true;
    }
    // Any other key works in two steps: the first press clears the typed text and restores the
    // rows, the next one dismisses the card.
    if (!text.empty()) {
        panel_->clearSearch();
        suchen("");
        return true;
    }
    verwerfen();
    return true;
}

void Karte::swiped(CardWindow& window) {
    if (istAktuell(window)) verwerfen();
}

}  // namespace orda
