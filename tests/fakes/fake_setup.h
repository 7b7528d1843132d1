/*
 * Lets a test drive the setup window and the system checks behind it without touching the real
 * system. FakeProbes answers from fields the test sets and logs requests, and its background work
 * goes through a queue that laufen empties. FakeSetupWindows gives the caller the window it
 * creates and keeps a plain pointer to the newest, valid while the caller holds it. Through that
 * pointer the test reads the row states and presses buttons, which go back to the logic by the
 * stored handlers.
 */
#pragma once
#include <deque>
#include <map>
#include <set>

#include "platform/probes.h"
#include "platform/setup_window.h"

namespace orda::test {

// Probe answers set by the test; background work waits until the test lets it run.
class FakeProbes : public Probes {
public:
    Stand titel() const override { return titelStand; }
    void titelFragen() override { calls.push_back("titelFragen"); }
    int automation(const std::string& id, bool fragen) override {
        // The flag changes only the logged prefix, so a test can tell a prompting call from a
        // silent one. Both get the same answer from codes, or -600 for an id without an entry.
        calls.push_back(std::string(fragen ? "fragen:" : "automation:") + id);
        auto it = codes.find(id);
        return it == codes.end() ? -600 : it->second;
    }
    bool installiert(const std::string& id) const override { return installed.count(id) > 0; }
    bool laeuft(const std::string& id) const override { return running.count(id) > 0; }
    // Continues at once and does not add anything to running, so a test that needs laeuft to
    // change sets that itself.
    void systemEventsStarten(std::function<void()> fertig) override {
        calls.push_back("systemEventsStarten");
        fertig();
    }
    void einstellungen(Seite seite) override { seiten.push_back(seite); }
    void mitteilungStatus(std::function<void(int)> fertig) override {
        ++statusAnfragen;
        fertig(notificationStatus);
    }
    int mikrofon() const override { return mikro; }
    void mikrofonAnfragen(std::function<void(bool)> fertig) override {
        calls.push_back("mikrofonAnfragen");
        // Reports consent but leaves mikro as it is: mikrofon() returns the old value until the
        // test changes it.
        fertig(true);
    }
    void pythonInstallieren() override { calls.push_back("pythonInstallieren"); }
    void imHintergrund(std::function<void()> arbeit, std::function<void()> fertig) override {
        jobs.push_back({std::move(arbeit), std::move(fertig)});
        // With sofort set, the work and its continuation are over before this returns. Otherwise
        // they wait in jobs until the test calls laufen.
        if (sofort) laufen();
    }
    // Runs the queued background work and its continuations, oldest first.
    void laufen() {
        while (!jobs.empty()) {
            // Taken off the queue before it runs, because a job may queue another. If A's work
            // queues B, B runs after A's continuation when sofort is false, but before it when
            // sofort is true, since the nested call empties the queue itself.
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job.first();
            job.second();
        }
    }

    Stand titelStand = Stand::ja;
    std::map<std::string, int> codes;
    std::set<std::string> installed, running;
    int notificationStatus = 2;
    int mikro = 3;
    bool sofort = true;
    int statusAnfragen = 0;
    std::vector<std::string> calls;
    std::vector<Seite> seiten;
    std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs;
};

class FakeSetupWindow : public SetupWindow {
public:
    struct Row {
        std::string text, button, buttonName;
        bool done = false, buttonVisible = false, visible = true;
    };
    // The address starts as the text from the spec. It is read from the member, as s has been
    // moved from, so spec must stay declared before address.
    explicit FakeSetupWindow(SetupWindowSpec s) : spec(std::move(s)), address(spec.addressText) {}
    void setHandlers(Handlers h) override { handlers = std::move(h); }
    // The row setters create a row on first use, visible, not done and with its button hidden. A
    // mistyped row name therefore adds a row instead of failing.
    void setRowText(const std::string& r, const std::string& t) override { rows[r].text = t; }
    void setRowDone(const std::string& r, bool d) override { rows[r].done = d; }
    void setRowButton(const std::string& r, const std::string& t, bool v) override {
        rows[r].button = t;
        rows[r].buttonVisible = v;
    }
    void setRowButtonName(const std::string& r, const std::string& n) override {
        rows[r].buttonName = n;
    }
    void setRowVisible(const std::string& r, bool v) override { rows[r].visible = v; }
    void setAddressRowVisible(bool v) override { addressVisible = v; }
    std::string addressText() const override { return address; }
    void setHinweis(const std::string& t, bool v) override {
        hinweis = t;
        hinweisVisible = v;
    }
    void setAlles(const std::string& t, bool e) override {
        alles = t;
        allesEnabled = e;
    }
    void fitToContent() override { ++fits; }
    void present() override {
        ++presented;
        visible = true;
    }
    void close() override {
        // Cleared before the handler runs, so the logic already finds the window closed when it is
        // told.
        visible = false;
        if (handlers.closed) handlers.closed();
    }
    // The user presses a row's button.
    void press(const std::string& row) { handlers.rowPressed(row); }

    SetupWindowSpec spec;
    Handlers handlers;
    std::map<std::string, Row> rows;
    std::string address, hinweis, alles;
    bool addressVisible = false, hinweisVisible = false, allesEnabled = false, visible = false;
    int fits = 0, presented = 0;
};

class FakeSetupWindows : public SetupWindows {
public:
    std::unique_ptr<SetupWindow> createSetupWindow(const SetupWindowSpec& spec) override {
        auto w = std::make_unique<FakeSetupWindow>(spec);
        window = w.get();
        ++created;
        return w;
    }
    FakeSetupWindow* window = nullptr;
    int created = 0;
};

}  // namespace orda::test
