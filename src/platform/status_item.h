#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/menu.h"

namespace orda {

// The item in the desktop's tray: a symbol, a short text beside it and a menu.
class StatusItem {
public:
    // What the symbol says at a glance, also on panels that draw no label.
    enum class State {
        notSetUp,  // no address or no access yet
        idle,      // set up, nothing being recorded
        tracking,  // work or a to-do is being recorded
        paused,    // a pause, private time or away
        question,  // a capture question waits for an answer
        problem,   // the server does not answer or refuses access
    };

    virtual ~StatusItem() = default;
    virtual void setTitle(const std::string& title) = 0;  // label beside the symbol and tooltip
    // The symbol's state and the status line the tooltip carries under the title.
    virtual void setState(State state, const std::string& statusLine) {}
    virtual void setMenu(std::shared_ptr<Menu> menu) = 0;
    virtual void setMenuObservers(std::function<void()> willOpen,
                                  std::function<void()> didClose) = 0;
};

}  // namespace orda
