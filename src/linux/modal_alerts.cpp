#include "linux/modal_alerts.h"
#include "platform/i18n.h"

namespace orda::desk {

namespace {
std::vector<std::string> buttonsOf(const Alert& alert) {
    return alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
}

bool isNotice(const Alert& alert) { return alert.buttons.size() <= 1; }
}  // namespace

// Marks the one open dialog and holds the logic's timers for as long as it runs.
class ModalAlerts::Open {
public:
    explicit Open(ModalAlerts& alerts) : alerts_(alerts) {
        alerts_.open_ = true;
        if (alerts_.modal_) alerts_.modal_(true);
    }
    ~Open() {
        alerts_.open_ = false;
        if (alerts_.modal_) alerts_.modal_(false);
        alerts_.afterClose();
    }

private:
    ModalAlerts& alerts_;
};

int ModalAlerts::dismissedChoice(const std::vector<std::string>& buttons) {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == "Abbrechen" || buttons[i] == _("Abbrechen") || buttons[i] == "Cancel") return static_cast<int>(i);
    return 0;
}

int ModalAlerts::run(const Alert& alert) {
    const auto buttons = buttonsOf(alert);
    if (open_) {
        if (isNotice(alert)) {
            // The same notice twice in a row says nothing new; a flood is cut off.
            const Alert& last = waiting_.empty() ? current_ : waiting_.back();
            const bool known =
                last.message == alert.message && last.informative == alert.informative;
            if (!known && waiting_.size() < kMaxWaiting) waiting_.push_back(alert);
        } else {
            raiseOpen();
        }
        return dismissedChoice(buttons);
    }
    current_ = alert;
    Open open(*this);
    const int chosen = show(alert);
    if (chosen >= 0 && chosen < static_cast<int>(buttons.size())) return chosen;
    return dismissedChoice(buttons);
}

bool ModalAlerts::exclusive(const std::function<void()>& loop) {
    if (open_) {
        raiseOpen();
        return false;
    }
    current_ = Alert{};
    Open open(*this);
    loop();
    return true;
}

std::optional<std::string> ModalAlerts::prompt(const Alert& alert, const std::string& text) {
    if (open_) {
        raiseOpen();
        return std::nullopt;
    }
    current_ = alert;
    Open open(*this);
    return showPrompt(alert, text);
}

void ModalAlerts::afterClose() {
    if (waiting_.empty() || posted_) return;
    // Not inside the caller of the dialog that closed: it goes on with its answer first.
    posted_ = true;
    later([this] { showWaiting(); });
}

void ModalAlerts::showWaiting() {
    posted_ = false;
    if (open_ || waiting_.empty()) return;  // the next close comes back here
    Alert next = std::move(waiting_.front());
    waiting_.pop_front();
    run(next);
}

}  // namespace orda::desk
