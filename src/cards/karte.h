#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cards/karten_inhalt.h"
#include "platform/card_panel.h"
#include "platform/scheduler.h"

namespace orda {

// The floating card controller: one card at a time, shown, counted down, parked as a
// tab, searched, and answered exactly once per zeigen.
class Karte : private CardWindowEvents {
public:
    using Wahl = std::function<void(std::optional<Json> antwort)>;

    struct Farbe {
        double r, g, b, a;
    };
    static constexpr double breite = 340;
    static constexpr Farbe rosa{240 / 255.0, 180 / 255.0, 189 / 255.0, 1};

    // Without a panel port the card keeps its state but shows nothing.
    Karte(Scheduler& scheduler, CardPanel* panel);
    ~Karte() override;
    Karte(const Karte&) = delete;
    Karte& operator=(const Karte&) = delete;

    // Shows a card; a card still on screen goes first and its wahl gets none.
    // wahl runs exactly once, after the card has been taken down (parking does not count).
    void zeigen(KartenInhalt inhalt, Wahl wahl);
    // Slides the current card out; its wahl gets none. Nothing without a card.
    void schliessen();
    // A card is on screen, full or parked.
    bool offen() const { return panel_ != nullptr; }
    bool sichtbar() const { return offen(); }
    bool geparkt() const { return geparkt_; }
    // The contents on screen, or none.
    const std::optional<KartenInhalt>& inhalt() const { return inhalt_; }
    // The rows the list shows now (Return picks the first).
    const std::vector<KartenZeile>& treffer() const { return treffer_; }
    bool mehrOffen() const { return mehrOffen_; }

    // Unfolds a parked card again.
    void aufklappen();
    // Gives the card on screen the keyboard, unfolding it first when parked: the way to
    // answer it without the pointer. Nothing without a card.
    void fokussieren();
    // Runs whenever a card came on screen or went (offen() tells which).
    std::function<void()> offenGeaendert;
    // Dismissal without a choice (swipe, Escape): parks when the card may park.
    void verwerfen();

    // Case- and diacritic-insensitive folding: "Müller" and "muller" fold alike.
    static std::string falten(const std::string& text);
    // Rows whose titel + " " + grund holds every piece of the query, at most 5.
    static std::vector<KartenZeile> finden(const std::string& text,
                                           const std::vector<KartenZeile>& in);
    // The distance a card slides, by the screens and the motion setting.
    static double strecke(bool reducedMotion, const std::optional<CardRect>& kartenSchirm,
                          const std::vector<CardRect>& schirme,
                          std::optional<double> panelBreite);
    // Where the card (or the parked tab) goes in the visible frame.
    static CardRect platz(const CardRect& sichtbar, double breite, double hoehe, bool tab);

private:
    void clicked(CardWindow& window, CardControl control, std::size_t index) override;
    void searchChanged(CardWindow& window, const std::string& text) override;
    bool keyPressed(CardWindow& window, CardKey key) override;
    void swiped(CardWindow& window) override;

    void weg(bool animiert, std::optional<Json> antwort);
    void aufbauen();
    void einpassen();
    void hereingleiten();
    void parken();
    void suchen(const std::string& text);
    void fuellen(const std::vector<KartenZeile>& zeilen, const std::string& leer);
    void mehrBeschriften();
    void uhrStellen(double sekunden);
    void uhrAbgelaufen();
    void uhrStoppen();
    double streckeJetzt() const;
    bool istAktuell(const CardWindow& window) const { return panel_ && &window == panel_.get(); }
    void entsorgen(CardWindow* window);

    Scheduler& scheduler_;
    CardPanel* ports_;
    std::unique_ptr<CardWindow> panel_;
    std::vector<std::unique_ptr<CardWindow>> gehend_;  // sliding out, dropped when done
    std::optional<KartenInhalt> inhalt_;
    bool geparkt_ = false;
    Wahl wahl_;
    std::vector<KartenZeile> treffer_;
    bool mehrOffen_ = false;
    bool suchfeld_ = false;
    bool erreicht_ = false;  // given the keyboard by fokussieren, not by a click
    std::optional<Scheduler::TimerId> uhr_;
    std::optional<CardScreen> bildschirm_;
    std::shared_ptr<Karte*> selbst_;  // weak handle for timers and animation ends
};

}  // namespace orda
