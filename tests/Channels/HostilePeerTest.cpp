// A raw gRPC peer posing as a publisher sends what no well-behaved publisher would: the
// subscriber stores only bounded, meaningful entries and refuses oversized membership.
#include "Channels/ActiveNetworkChannel.h"

#include "Model/ConfigurationLimits.h"
#include "NetworkBroadcast/PeerText.h"
#include "NetworkBroadcast/SharingMessages.h"
#include "Transcript/Transcript.h"
#include "Transcript/TranscriptEntry.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QUuid>

#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Answers every subscription with the scripted messages, then holds the stream open until
// the subscriber leaves (at most a minute).
class ScriptedPublisher final : public sharing::TranscriptBroadcast::Service {
 public:
  // The script has to be in place before the server starts, because a subscription may be answered
  // on a server thread from then on; later it is only read, so it needs no lock.
  explicit ScriptedPublisher(std::vector<sharing::StreamResponse> script) : script_(std::move(script)) {
    grpc::ServerBuilder builder;
    // Port 0 lets the system choose a free port, which BuildAndStart writes to port_.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterService(this);
    server_ = builder.BuildAndStart();
  }
  ~ScriptedPublisher() override {
    // Set before Shutdown, which waits for running handlers: each one sees the flag within about
    // 100 ms. Otherwise an open stream would last until the 5 second deadline cancels it.
    leaving_ = true;
    server_->Shutdown(std::chrono::system_clock::now() + 5s);
  }
  int port() const { return port_; }

  grpc::Status StreamTranscript(grpc::ServerContext* context, const sharing::StreamRequest*,
                                grpc::ServerWriter<sharing::StreamResponse>* writer) override {
    for (const auto& message : script_) {
      // Write returns false once the stream is broken, so the rest of the script is pointless.
      if (!writer->Write(message)) return grpc::Status::CANCELLED;
    }
    // 600 rounds of 100 ms make the minute. Returning earlier would end the stream and make the
    // subscriber see a disconnect.
    for (int i = 0; i < 600 && !leaving_ && !context->IsCancelled(); ++i) std::this_thread::sleep_for(100ms);
    return grpc::Status::OK;
  }

 private:
  std::vector<sharing::StreamResponse> script_;
  int port_ = 0;
  std::atomic<bool> leaving_{false};
  std::unique_ptr<grpc::Server> server_;
};

// Channel "A" here, like group "G" in membership(), is what subscribe() asks for.
sharing::StreamResponse metadata(const std::string& name) {
  sharing::StreamResponse message;
  message.mutable_metadata()->set_channel_id("A");
  message.mutable_metadata()->set_channel_name(name);
  message.mutable_metadata()->set_language_code("en_US");
  message.mutable_metadata()->set_is_active(true);
  return message;
}

// The entry travels as serialized bytes inside the response. With dated false the date field is
// left unset, not set to zero.
sharing::StreamResponse entry(const std::string& text, bool dated = true) {
  QVTranscript::Entry record;
  record.set_text(text);
  record.set_partial(false);
  if (dated) record.mutable_date()->set_seconds(QDateTime::currentSecsSinceEpoch());
  sharing::StreamResponse message;
  record.SerializeToString(message.mutable_entry()->mutable_entry_data());
  return message;
}

sharing::StreamResponse membership(int count, const std::string& name) {
  sharing::StreamResponse message;
  auto* update = message.mutable_group_membership_update();
  update->set_group_id("G");
  for (int i = 0; i < count; ++i) {
    auto* channel = update->add_channels();
    channel->set_channel_id("C" + std::to_string(i));
    channel->set_channel_name(name);
    channel->set_language_code("en_US");
  }
  return message;
}

class HostilePeerTest : public ::testing::Test {
 protected:
  // The publisher is a local of the test body and already gone, so the channel may be reconnecting
  // by now. The stop has to come before the members go: mutex and updates are declared after
  // active, are destroyed before it, and are used by its callback.
  void TearDown() override {
    if (!active) return;
    std::promise<void> done;
    active->stop([&] { done.set_value(); });
    done.get_future().wait_for(10s);
  }

  void subscribe(const ScriptedPublisher& publisher) {
    CommunicationChannel channel(QUuid::createUuid());
    NetworkChannelSource source(
        NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(publisher.port())});
    source.channelID = QStringLiteral("A");
    source.groupID = QStringLiteral("G");
    channel.source = source;
    channelID = channel.id;
    active = ActiveNetworkChannel::create(
        runtime, channel, &transcript,
        [this](const TranscriptBroadcastClient::GroupMembershipUpdate& update) {
          // The update arrives while the test may be reading the list, so both sides take the
          // lock.
          std::lock_guard lock(mutex);
          updates.append(update);
        },
        {QStringLiteral("tester"), QStringLiteral("TESTER")});
    active->start({});
  }

  QList<TranscriptEntryPtr> received() const {
    QList<TranscriptEntryPtr> result;
    for (const auto& e : transcript.entries()) {
      if (e->channelID() == channelID) result.append(e);
    }
    return result;
  }

  ActorRuntime runtime{2};
  Transcript transcript;
  QUuid channelID;
  std::shared_ptr<ActiveNetworkChannel> active;
  std::mutex mutex;
  QList<TranscriptBroadcastClient::GroupMembershipUpdate> updates;
};

TEST_F(HostilePeerTest, EntriesAreBoundedAndEmptyOrUndatedOnesHandled) {
  // Three-byte characters, so the limit falls inside one and the cut must step back.
  std::string huge;
  while (huge.size() < 3 * 1024 * 1024) huge += "\u20AC";
  // "end" is a marker: entries arrive in order, so once it is stored the others have been dealt
  // with.
  ScriptedPublisher publisher({metadata(std::string(1024 * 1024, 'n')), entry(huge), entry(""), entry("undated", false),
                               entry("end")});
  // One second of slack for dates that are kept less precisely than this clock.
  const auto before = QDateTime::currentDateTimeUtc().addSecs(-1);
  subscribe(publisher);
  ASSERT_TRUE(test::waitUntil([&] {
    const auto entries = received();
    return !entries.isEmpty() && entries.last()->text() == QStringLiteral("end");
  }, 60s));

  const auto entries = received();
  // Four entries were sent: the huge one, the empty one, "undated" and "end".
  ASSERT_EQ(entries.size(), 3) << "the empty entry is dropped";
  const QByteArray cut = entries[0]->text().toUtf8();
  // 64 KiB is 65536 bytes; 65536 / 3 is 21845 with 1 left over, so 21845 whole characters make
  // 65535 bytes.
  EXPECT_EQ(cut.size(), 65535) << "cut at the last whole character within 64 KiB";
  // Comparing with the start of the original shows that no replacement character stands at the
  // cut.
  EXPECT_TRUE(huge.starts_with(cut.toStdString()));
  EXPECT_EQ(entries[1]->text(), QStringLiteral("undated"));
  EXPECT_GE(entries[1]->date(), before) << "dated on arrival, not 1970";
  EXPECT_TRUE(active->lastKnownState().isConnected());
}

TEST_F(HostilePeerTest, OversizedMembershipIsRefusedAndNamesAreCut) {
  // One more than the limit, the smallest count that must be refused.
  const int tooMany = static_cast<int>(ConfigurationLimits::kMaximumItems) + 1;
  // The refused update is followed by an acceptable one, which shows that the refusal leaves the
  // stream usable.
  ScriptedPublisher publisher({metadata("Alpha"), membership(tooMany, "x"), membership(2, std::string(1024 * 1024, 'n')),
                               entry("after")});
  subscribe(publisher);
  ASSERT_TRUE(test::waitUntil([&] {
    const auto entries = received();
    return !entries.isEmpty() && entries.last()->text() == QStringLiteral("after");
  }, 60s));
  // The entry and the membership update reach the test by different ways, so seeing "after" does
  // not prove that the callback has run.
  ASSERT_TRUE(test::waitUntil([&] {
    std::lock_guard lock(mutex);
    return !updates.isEmpty();
  }));
  std::lock_guard lock(mutex);
  ASSERT_EQ(updates.size(), 1) << "the update listing more channels than a configuration holds is refused";
  ASSERT_EQ(updates[0].channels.size(), 2);
  // The name is made of one-byte characters, so the cut lands exactly on the limit with no step
  // back.
  EXPECT_EQ(static_cast<std::size_t>(updates[0].channels[0].name.toUtf8().size()), PeerText::kMaxNameBytes);
}

}  // namespace
}  // namespace quorvel
