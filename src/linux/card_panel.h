#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/card_panel.h"

namespace orda::desk {

// Card windows on GTK 3: undecorated, above other windows, outside the task bar, with
// an RGBA visual where the screen composites; on Wayland a layer-shell surface where the
// compositor offers it.
class GtkCardPanel : public CardPanel {
public:
    // warmUpAfter: seconds after which the style sheet and the icon path are put in place,
    // so that the first card need not restyle the windows already open; negative: never.
    explicit GtkCardPanel(double warmUpAfter = 3);
    ~GtkCardPanel() override;
    GtkCardPanel(const GtkCardPanel&) = delete;
    GtkCardPanel& operator=(const GtkCardPanel&) = delete;

    // Puts in place what every card needs, without building or showing one.
    void warmUp();

    std::unique_ptr<CardWindow> open(const std::string& title, CardWindowEvents& events) override;
    std::optional<CardScreen> mainScreen() const override;
    std::vector<CardRect> screenFrames() const override;
    bool reducedMotion() const override;
    void announce(const std::string& text) override;

    // The freedesktop or shipped icon name for a system symbol name; "" when there is none.
    static std::string iconName(const std::string& symbol);

private:
    void prepare();
    bool prepared_ = false;
    unsigned warmSource_ = 0;
};

}  // namespace orda::desk
