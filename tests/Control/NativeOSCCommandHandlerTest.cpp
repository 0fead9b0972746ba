/*
 * Feeds OSC addresses and arguments to NativeOSCCommandHandler and checks the effects, replies,
 * activity entries and log lines that result. The fixture connects the handler to a small
 * configuration of one channel and one group with two automations, to an effects object that
 * records its calls, and to a reply function that stores messages instead of sending them. Effects
 * can be checked as soon as a command has been handled, but replies leave through queued calls, so
 * a test has to run the event loop before counting them. A final test replaces the stored replies
 * with real UDP traffic through liblo.
 */
#include "Control/ActivityLog.h"
#include "Control/NativeOSCCommandHandler.h"
#include "Model/SessionConfiguration.h"
#include "OSCTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <lo/lo.h>

namespace quorvel {
namespace {

// Records every effect as one line of text.
struct RecordingEffects : OSCCommandEffects {
  // Holds all effects in call order. The text sent and the automation run are part of the entry,
  // so order and content are compared together; targets, origins and ids go to the lists below,
  // which grow only for the effects that carry them.
  QStringList calls;
  std::vector<OSCFlashRequest> flashes;
  std::vector<OSCCommandTarget> targets;
  QList<QUuid> selected;
  std::vector<OSCCommandOrigin> origins;

  void selectNextChannel() override { calls << "next"; }
  void selectPreviousChannel() override { calls << "previous"; }
  void selectChannel(const QUuid& id) override {
    calls << "select";
    selected << id;
  }
  void scrollTranscriptUp() override { calls << "scrollUp"; }
  void scrollTranscriptDown() override { calls << "scrollDown"; }
  void scrollTranscriptToCurrent() override { calls << "scrollCurrent"; }
  void showWindow() override { calls << "show"; }
  void hideWindow() override { calls << "hide"; }
  void flashWindow(const OSCFlashRequest& flash) override {
    calls << "flash";
    flashes.push_back(flash);
  }
  void increaseFontSize() override { calls << "fontUp"; }
  void decreaseFontSize() override { calls << "fontDown"; }
  void clearTranscript(const OSCCommandTarget& target) override {
    calls << "clear";
    targets.push_back(target);
  }
  void markTranscriptAsRead(const OSCCommandTarget& target) override {
    calls << "mark";
    targets.push_back(target);
  }
  void sendTextToChannel(const OSCCommandTarget& target, const QString& text, OSCCommandOrigin origin) override {
    calls << "send:" + text;
    targets.push_back(target);
    origins.push_back(origin);
  }
  void performAutomation(const QVAutomation& automation, OSCCommandOrigin origin) override {
    calls << "run:" + QString::fromStdString(automation.name());
    origins.push_back(origin);
  }
};

// One outgoing reply together with its destination, so a test can check that it goes back to the
// sender.
struct Reply {
  OSCMessage message;
  QString host;
  std::uint16_t port;
};

// Gives each automation a fresh identifier, written as an upper-case UUID without braces, so two
// automations differ even if their names were equal.
QVAutomation automation(const char* name) {
  QVAutomation a;
  a.set_name(name);
  a.mutable_identifier()->set_string(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
  return a;
}

// Shared setup for the handler tests. The handler is declared after the configuration, effects and
// log it is connected to, so it is destroyed before them.
class NativeCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = "Front Desk";
    CommunicationGroup group(QUuid::createUuid());
    group.name = "Stage Left";
    channelID = channel.id;
    groupID = group.id;
    // Order matters here, because commands address items by position from 1: the channel is 1 and
    // the group 2, and likewise Morning Show is 1 and Desk #2 is 2.
    configuration.emplace(QUuid::createUuid(), "Show", QList<CommunicationItem>{channel, group}, QList<Keyword>{},
                          QList<QVAutomation>{automation("Morning Show"), automation("Desk #2")});
    // The optional is looked at on each call, so a test that resets it later makes the handler see
    // no configuration, without setting the source again.
    handler.setConfigurationSource([this]() -> const SessionConfiguration* {
      return configuration ? &*configuration : nullptr;
    });
    handler.setEffects(effects);
    handler.setActivityLog(&log);
    handler.setSendReply([this](const OSCMessage& message, const QString& host, std::uint16_t port,
                                NativeOSCCommandHandler::ReplyDone done) {
      replies.push_back({message, host, port});
      // Reports the reply as sent at once, with no error.
      done({});
    });
  }

  // Stands in for a message from a fixed remote host. The port is where replies go; 0 means that
  // the sender has none to reply to.
  bool handle(const QString& address, std::vector<OSCArgument> arguments = {}, std::uint16_t port = 9001) {
    return handler.handle(address, arguments, "10.0.0.5", port);
  }
  // Replies leave through queued calls; let them run.
  void settle() { test::spinEventLoop(std::chrono::milliseconds(20)); }

  std::optional<SessionConfiguration> configuration;
  QUuid channelID, groupID;
  std::shared_ptr<RecordingEffects> effects = std::make_shared<RecordingEffects>();
  ActivityLog log;
  NativeOSCCommandHandler handler;
  std::vector<Reply> replies;
};

TEST_F(NativeCommands, RecognisedAndUnrecognisedAddresses) {
  // The result tells whether the command family was recognised, not whether anything happened: an
  // unknown verb or a missing one, as in /quorvel/scroll, still returns true with no effect.
  struct Case {
    const char* address;
    bool result;
    const char* effect;  // nullptr: no effect
    bool logged;          // an activity entry
  };
  // Repeated and trailing slashes are ignored, and extra parts after a scroll verb do no harm, but
  // ping and flash refuse them. Words are case-sensitive, so Scroll is unknown. An address outside
  // the /quorvel prefix, or with nothing after it, is not logged, whereas an unknown command under
  // the prefix is.
  const Case cases[] = {
      {"/quorvel/scroll/up", true, "scrollUp", true},
      {"/quorvel/scroll/up/fast", true, "scrollUp", true},
      {"/quorvel/scroll/down", true, "scrollDown", true},
      {"/quorvel/scroll/current", true, "scrollCurrent", true},
      {"/quorvel/scroll", true, nullptr, true},
      {"/quorvel/scroll/sideways", true, nullptr, true},
      {"/quorvel/window/show", true, "show", true},
      {"/quorvel/window/hide", true, "hide", true},
      {"/quorvel/font/increase", true, "fontUp", true},
      {"/quorvel/font/decrease", true, "fontDown", true},
      {"/quorvel//channel///next/", true, "next", true},
      {"/quorvel/channel/previous", true, "previous", true},
      {"/quorvel/channel/all/clear", true, "clear", true},
      {"/quorvel/channel/all/mark", true, "mark", true},
      {"/quorvel/channel/selected/clear", true, "clear", true},
      {"/quorvel/channel/front-desk", true, nullptr, true},
      {"/quorvel/Scroll/up", false, nullptr, true},
      {"/quorvel/ping/now", false, nullptr, true},
      {"/quorvel/flash/red", false, nullptr, true},
      {"/quorvel/unknown", false, nullptr, true},
      {"/QUORVEL/ping", false, nullptr, false},
      {"/quorvelx/ping", false, nullptr, false},
      {"/quorvel/", false, nullptr, false},
      {"/quorvel///", false, nullptr, false},
  };
  for (const auto& c : cases) {
    effects->calls.clear();
    // The log keeps growing over the cases, so each one is measured against the count just before
    // it: one command adds exactly one entry or none.
    const auto entriesBefore = log.entries().size();
    EXPECT_EQ(handle(c.address), c.result) << c.address;
    EXPECT_EQ(effects->calls, c.effect ? QStringList{c.effect} : QStringList{}) << c.address;
    EXPECT_EQ(log.entries().size(), entriesBefore + (c.logged ? 1 : 0)) << c.address;
    if (c.logged) {
      // The entry shows the address as received, doubled slashes included, and not the cleaned
      // form used for matching.
      EXPECT_EQ(log.entries().last().summary, QString("Native: ") + c.address);
    }
  }
}

TEST_F(NativeCommands, ReceivedWordsAreLoggedOnOneLine) {
  test::LogCapture capture("Native OSC");
  // Control characters are written as visible escapes, a newline as \n and the escape character as
  // \x1B, so one received word cannot begin a second log line. The | character stays as it is,
  // since only the first one on a line separates the level from the text.
  handle("/quorvel/unknown\nerror|forged entry\r\x1b[2K");
  handle("/quorvel/window/open\nerror|forged entry");
  const auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], R"(error|Unknown native command: /quorvel/unknown\nerror|forged entry\r\x1B[2K)");
  EXPECT_EQ(entries[1], R"(error|Unknown window verb: open\nerror|forged entry)");
}

TEST_F(NativeCommands, PingRepliesToTheSenderOnly) {
  EXPECT_TRUE(handle("/quorvel/ping"));
  settle();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].message, (OSCMessage{"/quorvel/pong", {OSCArgument::int32(1)}}));
  EXPECT_EQ(replies[0].host, "10.0.0.5");
  EXPECT_EQ(replies[0].port, 9001);
  // With port 0 the ping still counts as recognised, but there is nowhere to answer, so the number
  // of replies stays at one.
  EXPECT_TRUE(handle("/quorvel/ping", {}, 0));
  settle();
  EXPECT_EQ(replies.size(), 1u);
}

TEST_F(NativeCommands, ListsCountsAndNames) {
  handle("/quorvel/channel/list");
  handle("/quorvel/channel/count");
  handle("/quorvel/channel/2/name");
  handle("/quorvel/automation/list");
  handle("/quorvel/automation/2/name");
  handle("/quorvel/automation/nope/name");
  settle();
  // A list sends one reply per item, with position, slug and name, and for channels also the kind,
  // then an end message with the count, so a receiver knows when it has them all. The lookup of
  // the automation called nope adds nothing: the five other requests make 3 + 1 + 1 + 3 + 1 = 9
  // messages.
  std::vector<OSCMessage> expected{
      {"/quorvel/channel/list/reply",
       {OSCArgument::int32(1), OSCArgument::string("front-desk"), OSCArgument::string("Front Desk"),
        OSCArgument::string("channel")}},
      {"/quorvel/channel/list/reply",
       {OSCArgument::int32(2), OSCArgument::string("stage-left"), OSCArgument::string("Stage Left"),
        OSCArgument::string("group")}},
      {"/quorvel/channel/list/end", {OSCArgument::int32(2)}},
      {"/quorvel/channel/count/reply", {OSCArgument::int32(2)}},
      {"/quorvel/channel/2/name/reply", {OSCArgument::string("stage-left"), OSCArgument::string("Stage Left")}},
      {"/quorvel/automation/list/reply",
       {OSCArgument::int32(1), OSCArgument::string("morning-show"), OSCArgument::string("Morning Show")}},
      {"/quorvel/automation/list/reply",
       {OSCArgument::int32(2), OSCArgument::string("desk-2"), OSCArgument::string("Desk #2")}},
      {"/quorvel/automation/list/end", {OSCArgument::int32(2)}},
      {"/quorvel/automation/2/name/reply", {OSCArgument::string("desk-2"), OSCArgument::string("Desk #2")}},
  };
  ASSERT_EQ(replies.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(replies[i].message, expected[i]) << i;
}

TEST_F(NativeCommands, ItemLookupByPositionAndSlug) {
  struct Case {
    const char* address;
    QList<QUuid> selected;
  };
  // Numbers are tried as positions from 1, so 0 and 3 find nothing, +1 reads as 1, and a number
  // too large to hold finds nothing instead of wrapping to some valid position. Slugs match in any
  // case, but the name with its blank is not a slug. An unknown verb such as rename selects
  // nothing either.
  const Case cases[] = {
      {"/quorvel/channel/2/select", {groupID}},
      {"/quorvel/channel/front-desk/select", {channelID}},
      {"/quorvel/channel/FRONT-DESK/select", {channelID}},
      {"/quorvel/channel/+1/select", {channelID}},
      {"/quorvel/channel/3/select", {}},
      {"/quorvel/channel/0/select", {}},
      {"/quorvel/channel/front desk/select", {}},
      {"/quorvel/channel/99999999999999999999/select", {}},
      {"/quorvel/channel/front-desk/rename", {}},
  };
  for (const auto& c : cases) {
    effects->selected.clear();
    // Still true when no item is found, because the address belongs to a known command family.
    EXPECT_TRUE(handle(c.address));
    EXPECT_EQ(effects->selected, c.selected) << c.address;
  }
}

TEST_F(NativeCommands, SendTextNeedsAStringFirstArgument) {
  handle("/quorvel/channel/selected/send", {OSCArgument::string("hello")});
  // The integer is not turned into text; the command is dropped, which is why four messages leave
  // three effects.
  handle("/quorvel/channel/selected/send", {OSCArgument::int32(3)});
  handle("/quorvel/channel/stage-left/send", {OSCArgument::string("to group")});
  handle("/quorvel/channel/1/clear");
  EXPECT_EQ(effects->calls, (QStringList{"send:hello", "send:to group", "clear"}));
  ASSERT_EQ(effects->targets.size(), 3u);
  EXPECT_EQ(effects->targets[0], OSCCommandTarget::selected());
  // A group is addressed through the same kind of target as a channel, by its id.
  EXPECT_EQ(effects->targets[1], OSCCommandTarget::channel(groupID));
  EXPECT_EQ(effects->targets[2], OSCCommandTarget::channel(channelID));
}

TEST_F(NativeCommands, FlashTakesArgumentsByPositionAndType) {
  handle("/quorvel/flash", {OSCArgument::string("Go"), OSCArgument::float32(2.5f), OSCArgument::int32(50)});
  handle("/quorvel/flash");
  // An argument of the wrong type leaves its field at the default without shifting the others: the
  // integer in first place gives an empty text, while 1.5 is still read from the second place.
  handle("/quorvel/flash", {OSCArgument::int32(1), OSCArgument::float32(1.5f), OSCArgument::int32(-3)});
  ASSERT_EQ(effects->flashes.size(), 3u);
  // The third argument is kept within limits: 50 becomes 10, and -3 becomes 1 further down.
  EXPECT_EQ(effects->flashes[0], (OSCFlashRequest{"Go", 2.5, 10}));
  EXPECT_EQ(effects->flashes[1], OSCFlashRequest{});
  EXPECT_EQ(effects->flashes[2], (OSCFlashRequest{"", 1.5, 1}));
}

TEST_F(NativeCommands, AutomationsRunByNameSlugOrPosition) {
  handle("/quorvel/automation/trigger", {OSCArgument::string("morning show")});
  // The exclamation mark means that the name does not match even without regard to case, but its
  // slug, morning-show, does.
  handle("/quorvel/automation/trigger", {OSCArgument::string("MORNING SHOW!")});
  handle("/quorvel/automation/trigger", {OSCArgument::string("Desk #2")});
  handle("/quorvel/automation/trigger", {OSCArgument::string("nothing like it")});
  // A position counts only as part of the address. As an argument the integer runs nothing, so the
  // third and fourth runs recorded below come from Desk #2 and from /automation/1/trigger.
  handle("/quorvel/automation/trigger", {OSCArgument::int32(1)});
  handle("/quorvel/automation/1/trigger");
  handle("/quorvel/automation/desk-2/trigger");
  handle("/quorvel/automation/nope/trigger");
  // With no item before it, name is taken as a known family with nothing to do: it returns true
  // and runs nothing.
  EXPECT_TRUE(handle("/quorvel/automation/name"));
  EXPECT_EQ(effects->calls, (QStringList{"run:Morning Show", "run:Morning Show", "run:Desk #2", "run:Morning Show",
                                         "run:Desk #2"}));
}

// Sent text and automation runs carry who sent the command: what this program sent to its own
// port is an automation's doing, which the automations' chain pause must see.
TEST_F(NativeCommands, TextAndRunsCarryWhetherThisProgramSentTheCommand) {
  // Covers both ways to send text and both ways to run an automation, so each path has to pass the
  // origin on.
  const std::pair<const char*, std::vector<OSCArgument>> commands[] = {
      {"/quorvel/channel/selected/send", {OSCArgument::string("a")}},
      {"/quorvel/channel/front-desk/send", {OSCArgument::string("b")}},
      {"/quorvel/automation/trigger", {OSCArgument::string("Morning Show")}},
      {"/quorvel/automation/2/trigger", {}},
  };
  // The host and port are the same in both rounds, so the recorded origin can come only from the
  // argument given to handle, not from a guess based on the local address.
  for (auto origin : {OSCCommandOrigin::outside, OSCCommandOrigin::thisProgram}) {
    effects->origins.clear();
    for (const auto& [address, arguments] : commands)
      EXPECT_TRUE(handler.handle(address, arguments, "127.0.0.1", 9001, origin)) << address;
    EXPECT_EQ(effects->origins, std::vector<OSCCommandOrigin>(std::size(commands), origin));
  }
}

// A missing configuration counts as an empty one: a count replies 0 and a list sends only its end
// message, so a waiting receiver still gets an answer. Commands that need no items, such as
// showing the window, work as usual.
TEST_F(NativeCommands, WithoutAConfigurationListsAreEmpty) {
  configuration.reset();
  handle("/quorvel/channel/count");
  handle("/quorvel/automation/list");
  EXPECT_TRUE(handle("/quorvel/window/show"));
  settle();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].message, (OSCMessage{"/quorvel/channel/count/reply", {OSCArgument::int32(0)}}));
  EXPECT_EQ(replies[1].message, (OSCMessage{"/quorvel/automation/list/end", {OSCArgument::int32(0)}}));
  EXPECT_EQ(effects->calls, QStringList{"show"});
}

TEST_F(NativeCommands, VersionAndSlugs) {
  // The version belongs to the whole process, so it is put back before the first assertion that
  // could leave the test early. It is also put back before the queued replies run, which shows
  // that each reply takes its version while the command is handled.
  const QString saved = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion("");
  handle("/quorvel/version");
  QCoreApplication::setApplicationVersion("2.4.1");
  handle("/quorvel/version");
  QCoreApplication::setApplicationVersion(saved);
  settle();
  ASSERT_EQ(replies.size(), 2u);
  // An empty version is reported as the word unknown instead of an empty string.
  EXPECT_EQ(replies[0].message.arguments, std::vector<OSCArgument>{OSCArgument::string("unknown")});
  EXPECT_EQ(replies[1].message.arguments, std::vector<OSCArgument>{OSCArgument::string("2.4.1")});

  // Each blank becomes a hyphen, without trimming or merging, letters are lowered in any script,
  // and other signs are dropped: in "Desk #2" the blank gives the hyphen and # vanishes, leaving
  // desk-2. A name made only of signs has an empty slug.
  const std::pair<QString, QString> slugs[] = {{"Desk #2", "desk-2"},
                                               {" Two  Blanks", "-two--blanks"},
                                               {"Café Ünder", "café-ünder"},
                                               {"!!!", ""},
                                               {"Звук 1", "звук-1"}};
  for (const auto& [name, slug] : slugs) EXPECT_EQ(NativeOSCCommandHandler::slug(name), slug);
}

// A ping over the network reaches the real server and the pong comes back to the sender's socket.
TEST(NativeCommandsOverOsc, PingFromLibloGetsPong) {
  test::OSCFixture fixture;
  ASSERT_TRUE(fixture.start(true, false));
  NativeOSCCommandHandler handler;
  handler.setSendReply(NativeOSCCommandHandler::replyThrough(fixture.helper));
  // Passes the sender's host and port on with the message, because the handler replies to exactly
  // that address.
  fixture.helper->setMessageHandler(&handler, [&handler](const OSCHelper::ReceivedMessage& received) {
    handler.handle(received.message.addressPattern, received.message.arguments, received.senderHost,
                   received.senderPort);
  });
  // A null port lets liblo choose a free one, so the test does not clash with other programs.
  lo_server server = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
  ASSERT_NE(server, nullptr);
  std::optional<int> pong;
  // The type string "i" admits only a message with one int32, so reading argv[0]->i is valid.
  // liblo takes a plain C function, so the lambda captures nothing and reaches the result through
  // the data pointer.
  lo_server_add_method(server, "/quorvel/pong", "i",
                       [](const char*, const char*, lo_arg** argv, int, lo_message, void* data) -> int {
                         *static_cast<std::optional<int>*>(data) = argv[0]->i;
                         return 0;
                       },
                       &pong);
  lo_address target = lo_address_new("127.0.0.1", std::to_string(fixture.port).c_str());
  // Sends from the server's own socket, so the pong, addressed to the sender's port, arrives where
  // this test listens. The return value is the number of bytes sent, or negative on failure.
  ASSERT_GT(lo_send_from(target, server, LO_TT_IMMEDIATE, "/quorvel/ping", ""), 0);
  EXPECT_TRUE(test::waitFor([&] {
    // Nothing else reads this socket, so each turn of the wait polls it with a zero timeout
    // instead of blocking.
    lo_server_recv_noblock(server, 0);
    return pong.has_value();
  }));
  EXPECT_EQ(pong, 1);
  lo_address_free(target);
  lo_server_free(server);
}

}  // namespace
}  // namespace quorvel
