#pragma once

namespace orda {

class AppDelegate;
class AgentDienst;

// The setup window's controller; the window itself comes with the setup subsystem.
class Einrichtung {
public:
    Einrichtung(AppDelegate& app, AgentDienst& agent) : app_(app), agent_(agent) {}
    void beimStart(bool neu) {}
    void pruefen() {}
    void zeigen() {}

private:
    [[maybe_unused]] AppDelegate& app_;
    [[maybe_unused]] AgentDienst& agent_;
};

}  // namespace orda
