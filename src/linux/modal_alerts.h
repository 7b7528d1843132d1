#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/alert.h"

namespace orda::desk {

// One modal dialog at a time, as a second dialog's loop would run inside the first.
// Notices (one button, nothing to answer) asked for while one is open wait until it has
// closed and are then shown in order from the main loop; a question asked meanwhile gets
// its dismissed answer at once (its caller waits for one) and the open dialog comes to
// the front instead.
class ModalAlerts : public Alerts {
public:
    static constexpr std::size_t kMaxWaiting = 5;

    // `modal(true)` before a dialog's own loop starts, `modal(false)` after it ended: the
    // logic's timers wait meanwhile.
    void onModal(std::function<void(bool running)> modal) { modal_ = std::move(modal); }

    int run(const Alert& alert) override;

    // Runs another modal dialog's `loop` under the same rule (timers held, notices asked
    // for meanwhile wait). False, with the open dialog raised, when one is already open:
    // the caller then counts its dialog as dismissed.
    bool exclusive(const std::function<void()>& loop);
    std::optional<std::string> prompt(const Alert& alert, const std::string& text) override;

    // The button a dismissal (Escape, the close button, the end of the run) chooses:
    // one labelled as cancelling, else the default.
    static int dismissedChoice(const std::vector<std::string>& buttons);

    std::size_t waiting() const { return waiting_.size(); }

protected:
    // Runs one dialog modally and answers the chosen button (any index; out of range
    // counts as dismissed).
    virtual int show(const Alert& alert) = 0;
    // The same with a text field; the text when the first button was chosen.
    virtual std::optional<std::string> showPrompt(const Alert& alert, const std::string& text) = 0;
    // Brings the open dialog to the front.
    virtual void raiseOpen() {}
    // Runs `task` from the main loop, after the event being handled.
    virtual void later(std::function<void()> task) = 0;

private:
    class Open;
    void afterClose();
    void showWaiting();

    std::function<void(bool)> modal_;
    bool open_ = false;
    bool posted_ = false;
    Alert current_;  // the open one
    std::deque<Alert> waiting_;
};

}  // namespace orda::desk
