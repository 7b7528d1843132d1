/*
 * Follows replies of the hub and pending polls until they show as notifications, badge, call for
 * attention or page reload. The fixture writes the configuration before the launch, switches to
 * native notifications and clears the requests of the launch, so each test sees only its own
 * traffic. A test then starts a poll, answers it through h.http and reads the fakes. The last
 * tests cover the ways around that path: no password, the notify-send fallback and a click on a
 * notification.
 */
#include <gtest/gtest.h>

#include "fakes/harness.h"

namespace orda {
namespace {

using test::Harness;

class HubNotes : public ::testing::Test {
protected:
    void SetUp() override {
        h.home.writeConfig(R"({"url":"http://h:9/app","user":"chef","password":"pw"})");
        h.launch();
        innen(h.status()).nativeNotes = true;
        h.http.clear();
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& n : h.notes.delivered) out.push_back(n.id);
        return out;
    }
    Harness h;
};

// The items are read even though the reply has status 403. An item without an id is announced as
// hub-0, the bare 7 is skipped, and attention is asked for once per reply, not per item. Only a
// reply that announced something triggers the status poll.
TEST_F(HubNotes, HubItemsAnnouncedEveryTimeThenStatusFollows) {
    h.status().checkHub();
    auto* request = h.http.find("/api/hub/push");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "http://h:9/api/hub/push");
    EXPECT_EQ(request->header("Authorization"), "Basic Y2hlZjpwdw==");
    h.http.answer("/api/hub/push", 403,
                  R"({"items":[{"id":4,"text":"Neue Nachricht"},{"text":"ohne id"},7]})");
    EXPECT_EQ(ids(), (std::vector<std::string>{"hub-4", "hub-0"}));
    EXPECT_EQ(h.notes.delivered[0].title, "Quellhof");
    EXPECT_EQ(h.notes.delivered[0].body, "Neue Nachricht");
    EXPECT_EQ(h.workspace.attention, 1);
    EXPECT_TRUE(h.http.find("/api/hub/menubar"));

    for (const char* body : {R"({"items":[]})", R"({"items":{}})", "[]", "kaputt"}) {
        h.http.clear();
        h.status().checkHub();
        h.http.answer("/api/hub/push", 200, body);
        EXPECT_FALSE(h.http.find("menubar")) << body;
    }
    EXPECT_EQ(h.notes.delivered.size(), 2u);
}

// The entry without an id cannot be remembered as announced, so it gets no notification but still
// counts in the badge of 3. Minutes are cut, 45.7 to 0:45; a missing name shows as "?" and a
// missing day leaves two blanks.
TEST_F(HubNotes, PendingEntriesAnnouncedOnceWithBadge) {
    const char* body =
        R"({"items":[{"id":1,"emp":"Jo","minutes":90,"day":"03.05."},
                     {"id":2,"minutes":45.7},{"emp":"ohne id"}]})";
    h.status().checkPending();
    auto* request = h.http.find("/api/admin/pending");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("Authorization"), "Basic Y2hlZjpwdw==");
    h.http.answer("/api/admin/pending", 200, body);
    EXPECT_EQ(ids(), (std::vector<std::string>{"nachtrag-1", "nachtrag-2"}));
    EXPECT_EQ(h.notes.delivered[0].title, "Orda Viza");
    EXPECT_EQ(h.notes.delivered[0].body,
              "Jo hat 1:30 h für 03.05. nachgetragen. Bitte bestätigen.");
    EXPECT_EQ(h.notes.delivered[1].body, "? hat 0:45 h für  nachgetragen. Bitte bestätigen.");
    EXPECT_EQ(h.workspace.badge, 3);
    EXPECT_EQ(h.workspace.attention, 1);

    // Puts the page on the admin view, where a newly announced entry, id 3 below, reloads it once.
    h.web().url = "http://h:9/admin";
    h.status().checkPending();
    h.http.answer("/api/admin/pending", 200, body);
    EXPECT_EQ(h.notes.delivered.size(), 2u);
    EXPECT_EQ(h.workspace.badge, 3);
    EXPECT_EQ(h.web().reloads, 0);  // nothing new announced

    h.status().checkPending();
    h.http.answer("/api/admin/pending", 200, R"({"items":[{"id":3}]})");
    EXPECT_EQ(h.web().reloads, 1);
    EXPECT_EQ(h.workspace.badge, 1);

    h.status().checkPending();
    h.http.answer("/api/admin/pending", 200, R"({"items":[]})");
    // An empty list removes the badge instead of showing 0, while the refused poll below leaves
    // the old value alone.
    EXPECT_EQ(h.workspace.badge, std::nullopt);
    h.workspace.badge = 9;
    h.status().checkPending();
    h.http.answer("/api/admin/pending", 401, R"({"error":"x"})");
    EXPECT_EQ(h.workspace.badge, 9);
}

// Converting a double beyond the range of the integer type is undefined in C++, so the range has
// to be checked before the conversion.
TEST_F(HubNotes, PendingMinutesBeyondAnyEntryCountAsMissing) {
    for (auto [minutes, shown] :
         {std::pair{"90", "1:30"}, std::pair{"1e38", "0:00"}, std::pair{"-1e300", "0:00"}})
        EXPECT_EQ(StatusMenue::nachtragText(Json::parse(std::string(R"({"emp":"Jo","minutes":)") +
                                                        minutes + "}")),
                  std::string("Jo hat ") + shown + " h für  nachgetragen. Bitte bestätigen.")
            << minutes;
}

// A session alone is not enough for this poll: with an empty password no request goes out.
TEST_F(HubNotes, PendingNeedsAPassword) {
    innen(h.hub()).cfg->password = "";
    innen(h.hub()).sitzung = "s";
    h.status().checkPending();
    EXPECT_TRUE(h.http.pending().empty());
}

// Double quotes become single ones and the backslash is removed, which leaves its two neighbouring
// blanks side by side.
TEST_F(HubNotes, FallbackRunsNotifySendWithCleanedText) {
    innen(h.status()).nativeNotes = false;
    h.status().notify("Quellhof", R"(Sag "hallo" \ bitte)", "hub-1");
    ASSERT_EQ(h.processes.spawned.size(), 1u);
    EXPECT_EQ(h.processes.spawned[0].program, "/usr/bin/notify-send");
    EXPECT_EQ(h.processes.spawned[0].args,
              (std::vector<std::string>{"--", "Quellhof", "Sag 'hallo'  bitte"}));
    EXPECT_TRUE(h.notes.delivered.empty());
}

// The click brings back a hidden window and leads to the messages page, also for a pending entry.
TEST_F(HubNotes, ClickOpensTheMessagesPage) {
    h.window().hide();
    h.notes.respond("nachtrag-1", "default");
    EXPECT_TRUE(h.window().visible);
    EXPECT_EQ(h.web().scripts.back(), "try{go('mitteilungen')}catch(e){}");
}

}  // namespace
}  // namespace orda
