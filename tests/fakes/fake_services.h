/*
 * Replaces the platform services with in-memory versions that a test scripts beforehand and
 * inspects afterwards. Calls from the logic are written to public fields, and answers come from
 * other public fields that the test sets. Some callbacks run inside the call, as in
 * openUrlChecked, while others are stored until the test calls them, such as the authorization
 * reply, a child's exit and a shortcut. The fakes share no state with each other, except that
 * FakeProcesses creates and keeps the FakeChild objects it hands out.
 */
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/alert.h"
#include "platform/global_shortcuts.h"
#include "platform/notifications.h"
#include "platform/preferences.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/workspace.h"

namespace orda::test {

class FakePreferences : public Preferences {
public:
    // An absent key gives nullopt, so a stored 0 can be told from a value that was never set.
    // Numbers and texts live in separate maps, so the same key can hold one of each.
    std::optional<double> number(const std::string& key) const override {
        auto it = numbers.find(key);
        return it == numbers.end() ? std::nullopt : std::optional<double>(it->second);
    }
    void setNumber(const std::string& key, double value) override { numbers[key] = value; }
    std::optional<std::string> text(const std::string& key) const override {
        auto it = texts.find(key);
        return it == texts.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void setText(const std::string& key, const std::string& value) override { texts[key] = value; }
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
};

// Answers alerts from a script of button indexes (0 when the script is empty).
class FakeAlerts : public Alerts {
public:
    int run(const Alert& alert) override {
        shown.push_back(alert);
        if (answers.empty()) return 0;
        // Each answer is used once: with answers {1, 2}, three alerts return 1, 2 and then 0.
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::string> prompt(const Alert& alert, const std::string& text) override {
        shown.push_back(alert);
        promptDefaults.push_back(text);
        auto a = promptAnswer;
        // Good for one prompt only. The next one returns nullopt unless the test sets promptAnswer
        // again.
        promptAnswer.reset();
        return a;
    }
    std::vector<Alert> shown;
    std::deque<int> answers;
    std::vector<std::string> promptDefaults;
    std::optional<std::string> promptAnswer;
};

class FakeNotifications : public Notifications {
public:
    // The reply stays open until the test calls authorizationDone with the user's decision. A
    // second request replaces the stored callback, while the counter shows both.
    void requestAuthorization(std::function<void(bool)> done) override {
        ++authorizationRequests;
        authorizationDone = std::move(done);
    }
    void deliver(const Notification& note) override { delivered.push_back(note); }
    // Only noted; the notification stays in delivered, so a test compares the two lists to know
    // what would still be on screen.
    void remove(const std::string& id) override { removed.push_back(id); }
    void setResponseHandler(
        std::function<void(const std::string&, const std::string&)> handler) override {
        respond = std::move(handler);
    }
    int authorizationRequests = 0;
    std::function<void(bool)> authorizationDone;
    std::vector<Notification> delivered;
    std::vector<std::string> removed;
    std::function<void(const std::string&, const std::string&)> respond;
};

class FakeWorkspace : public Workspace {
public:
    void openUrl(const std::string& url) override { opened.push_back(url); }
    void revealFile(const std::string& path) override { revealed.push_back(path); }
    void setBadge(std::optional<long long> count) override { badge = count; }
    void requestAttention() override { ++attention; }
    // The address is recorded even when acceptUrls is false, in the same list that openUrl uses.
    // The callback runs before this returns and has to be callable, as it is not checked.
    void openUrlChecked(const std::string& url, std::function<void(bool)> done) override {
        opened.push_back(url);
        done(acceptUrls);
    }
    bool acceptUrls = true;  // whether a handler takes what openUrlChecked opens
    std::vector<std::string> opened, revealed;
    std::optional<long long> badge;
    int attention = 0;
};

// One object serves as both the log and the source of system facts, so it can be passed wherever
// either interface is wanted. The directories are empty until a test fills them.
class FakeSystem : public SystemLog, public SystemFacts {
public:
    void log(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> preferredLanguages() const override { return languages; }
    bool reduceTransparency() const override { return lessTransparency; }
    std::string homeDir() const override { return home; }
    std::string downloadsDir() const override { return downloads; }
    std::string resourcesDir() const override { return resources; }
    std::vector<std::string> lines, languages{"de_DE"};
    bool lessTransparency = false;
    std::string home, downloads, resources;
};

class FakeChild : public ChildProcess {
public:
    bool running() const override { return alive; }
    // Marks the process as stopped without running the exit callback. The test calls end() to
    // deliver the exit, which lets it look at the time between the two.
    void terminate() override {
        alive = false;
        ++terminations;
    }
    int pid() const override { return processId; }
    void setOnExit(std::function<void()> ended) override { onExit = std::move(ended); }
    // No value while the process runs, and none after terminate() until end() supplies a code.
    // end(std::nullopt) plays an exit whose status is not known.
    std::optional<int> exitStatus() const override { return alive ? std::nullopt : status; }
    // The process ends by itself (or after terminate()): the exit callback runs.
    void end(std::optional<int> code = 0) {
        status = code;
        alive = false;
        // Held in a local while it runs, so the callback may install another one or let go of this
        // child.
        if (auto f = std::move(onExit)) f();
    }
    bool alive = true;
    int terminations = 0;
    int processId = 0;
    std::optional<int> status;
    std::function<void()> onExit;
};

class FakeProcesses : public Processes {
public:
    SpawnResult spawn(const ProcessSpec& spec) override {
        // Recorded before the failure check, so failed attempts show up in spawned too. They add
        // no child and use up no process id: children are numbered 4000, 4001 and so on by
        // successful starts alone.
        spawned.push_back(spec);
        if (!failWith.empty()) return {nullptr, failWith};
        auto child = std::make_shared<FakeChild>();
        child->processId = nextPid++;
        // The shared pointer kept here lets the test end or inspect a child even after the logic
        // has dropped its own.
        children.push_back(child);
        return {child, ""};
    }
    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  const std::optional<std::string>& input,
                  const std::optional<std::map<std::string, std::string>>& environment) override {
        runs.push_back({program, args, input, environment});
        // The script sees only the program and its arguments; input and environment can be checked
        // in runs. With no script set, each program is reported as not found.
        if (answer) return answer(program, args);
        return {-1, "No such file or directory"};
    }
    std::map<std::string, std::string> environment() const override { return env; }
    unsigned userId() const override { return uid; }

    struct Run {
        std::string program;
        std::vector<std::string> args;
        std::optional<std::string> input;
        std::optional<std::map<std::string, std::string>> environment;
    };
    std::vector<ProcessSpec> spawned;
    std::vector<std::shared_ptr<FakeChild>> children;
    std::string failWith;
    int nextPid = 4000;
    std::vector<Run> runs;
    std::function<RunResult(const std::string&, const std::vector<std::string>&)> answer;
    std::map<std::string, std::string> env{{"PATH", "/usr/bin"}};
    unsigned uid = 1000;
};

// Records the shortcut asked for; the test presses it.
class FakeShortcuts : public GlobalShortcuts {
public:
    // A later bind replaces the earlier one, so press() triggers just the newest action; binds
    // tells how often it was asked for.
    void bind(const std::string& i, const std::string& d, const std::string& t,
              std::function<void()> a) override {
        ++binds;
        id = i;
        description = d;
        trigger = t;
        activated = std::move(a);
    }
    void press() {
        if (activated) activated();
    }
    int binds = 0;
    std::string id, description, trigger;
    std::function<void()> activated;
};

}  // namespace orda::test
