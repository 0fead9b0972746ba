/*
 * Drives the language mode service against a fake model that either answers at once or holds each
 * request until the test completes it. Holding requests lets a test look at the service midway:
 * what is in flight, how many requests run or wait, and what reached the model. A typical test
 * starts a transform, waits until the call is recorded, answers it by index and then awaits the
 * future. The list of calls is shared by the test thread and the service's threads, so a mutex
 * guards it.
 */
#include "Transcript/LanguageModeService.h"
#include "Transcript/LanguageModeStyle.h"

#include "ServicesTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace quorvel {
namespace {

// A model whose sessions record what they were asked and answer when the test says so
// (or at once with `autoAnswer`). Called from the service's actor threads.
class FakeLanguageModel final : public LanguageModel {
 public:
  // One held request. Its completion stays here until answer() moves it out, so each recorded call
  // can be answered once.
  struct Call {
    QString instructions;
    QString prompt;
    GenerationOptions options;
    LanguageModelSession::Completion completion;
  };

  // Atomic because a test flips it while the service's threads may be reading it.
  std::atomic<bool> available{true};
  // Read without the lock, so change it only while no request is on its way. While it is empty,
  // requests are held in `calls_`.
  std::function<LanguageModelSession::Response(const QString& prompt)> autoAnswer;

  LanguageModelAvailability availability() const override {
    return available ? LanguageModelAvailability::available()
                     : LanguageModelAvailability::unavailable(QStringLiteral("test"));
  }

  // The session keeps a plain pointer to this model, so the model has to outlive its sessions.
  std::unique_ptr<LanguageModelSession> makeSession(const QString& instructions) override {
    return std::make_unique<Session>(this, instructions);
  }

  std::size_t callCount() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }
  // Returns a copy, since a reference into the vector could dangle once another thread adds a
  // call. `at` throws for an index not recorded yet, so wait for the call first.
  Call call(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return calls_.at(index);
  }
  // Answers a held request.
  void answer(std::size_t index, LanguageModelSession::Response response) {
    LanguageModelSession::Completion completion;
    {
      std::lock_guard lock(mutex_);
      // Taken out under the lock but run after it is released: a completion that led to another
      // respond() on this thread would otherwise lock the same mutex twice.
      completion = std::move(calls_.at(index).completion);
    }
    completion(std::move(response));
  }

 private:
  class Session final : public LanguageModelSession {
   public:
    Session(FakeLanguageModel* model, QString instructions) : model_(model), instructions_(std::move(instructions)) {}
    void respond(const QString& prompt, const GenerationOptions& options, Completion completion) override {
      // An automatic answer completes before respond() returns and records nothing, so callCount()
      // counts held requests only.
      if (model_->autoAnswer) return completion(model_->autoAnswer(prompt));
      std::lock_guard lock(model_->mutex_);
      model_->calls_.push_back({instructions_, prompt, options, std::move(completion)});
    }

   private:
    FakeLanguageModel* model_;
    QString instructions_;
  };

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

class LanguageModeServiceTest : public ::testing::Test {
 protected:
  // A future that does not finish in time fails the test and gives nothing, instead of blocking in
  // result().
  std::optional<QString> await(QFuture<std::optional<QString>> future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
    return future.isFinished() ? future.result() : std::nullopt;
  }
  bool waitForCalls(std::size_t count) {
    return test::waitUntil([&] { return model->callCount() >= count; });
  }

  // Order matters: the service is built from the runtime and the model, and as the last member it
  // is destroyed before them.
  ActorRuntime runtime{2};
  std::shared_ptr<FakeLanguageModel> model = std::make_shared<FakeLanguageModel>();
  LanguageModeService service{runtime, model};
};

TEST_F(LanguageModeServiceTest, AsksTheModelOnceForATrimmedTextAndModeThenAnswersFromTheCache) {
  auto first = service.transformEntry(QUuid::createUuid(), QStringLiteral("  Standby for the cue.\n"),
                                      LanguageMode::pirate);
  ASSERT_TRUE(waitForCalls(1));
  const auto call = model->call(0);
  EXPECT_EQ(call.instructions, LanguageModeStyle::instructions(LanguageMode::pirate));
  EXPECT_EQ(call.prompt, LanguageModeStyle::prompt(QStringLiteral("Standby for the cue.")));
  // 0.7 is the pirate temperature. The trimmed text has 20 characters, which at three quarters of
  // a token each would give 15, so the minimum of 32 applies.
  EXPECT_EQ(call.options, (GenerationOptions{0.7, 32}));
  model->answer(0, QStringLiteral("\n Avast, stand by fer the cue! \n"));
  EXPECT_EQ(await(first), QStringLiteral("Avast, stand by fer the cue!"));

  // A new entry id and no surrounding spaces still hit the cache, because the result is kept by
  // trimmed text and mode, not by entry.
  EXPECT_EQ(await(service.transformEntry(QUuid::createUuid(), QStringLiteral("Standby for the cue."),
                                         LanguageMode::pirate)),
            QStringLiteral("Avast, stand by fer the cue!"));
  EXPECT_EQ(model->callCount(), 1u);
  EXPECT_EQ(service.cachedResultCount(), 1u);
}

TEST_F(LanguageModeServiceTest, AnswersNothingWithoutAskingWhereTheModelCannotHelp) {
  // Fills the cache without recording a call. With the automatic answer removed again, any later
  // request would be held and counted, so a count of zero at the end shows that the model was not
  // asked.
  model->autoAnswer = [](const QString&) { return QStringLiteral("Arr"); };
  ASSERT_EQ(await(service.transform(QStringLiteral("Cached"), LanguageMode::pirate)), QStringLiteral("Arr"));
  model->autoAnswer = nullptr;

  EXPECT_EQ(await(service.transformEntry(QUuid::createUuid(), QStringLiteral("Hello"), LanguageMode::off)),
            std::nullopt);
  EXPECT_EQ(await(service.transform(QStringLiteral(" \n\t "), LanguageMode::yoda)), std::nullopt);
  model->available = false;
  EXPECT_EQ(await(service.transform(QStringLiteral("Cached"), LanguageMode::pirate)), std::nullopt)
      << "an unavailable model answers nothing, even from the cache";
  EXPECT_EQ(model->callCount(), 0u);
}

TEST_F(LanguageModeServiceTest, FailuresAndEmptyAnswersAreNotCached) {
  const struct {
    const char* name;
    LanguageModelSession::Response response;
  } cases[] = {
      {"failure", tl::unexpected(LanguageModelError{LanguageModelError::Kind::requestFailed, QStringLiteral("busy")})},
      {"empty answer", QStringLiteral("  \n ")},
  };
  // Runs on across the cases because they share one model: the failure uses calls 0 and 1, the
  // empty answer calls 2 and 3.
  std::size_t calls = 0;
  for (const auto& c : cases) {
    // The case name doubles as the text, so the result cached by one case cannot answer the next.
    const QString text = QString::fromUtf8(c.name);
    auto future = service.transform(text, LanguageMode::haiku);
    ASSERT_TRUE(waitForCalls(++calls)) << c.name;
    model->answer(calls - 1, c.response);
    EXPECT_EQ(await(future), std::nullopt) << c.name;
    auto again = service.transform(text, LanguageMode::haiku);
    ASSERT_TRUE(waitForCalls(++calls)) << c.name << ": the model is asked again";
    model->answer(calls - 1, QStringLiteral("restyled"));
    EXPECT_EQ(await(again), QStringLiteral("restyled")) << c.name;
  }
}

TEST_F(LanguageModeServiceTest, ASecondRequestForARunningEntryAndModeAnswersNothingAtOnce) {
  const QUuid entry = QUuid::createUuid();
  auto first = service.transformEntry(entry, QStringLiteral("Hello"), LanguageMode::yoda);
  ASSERT_TRUE(waitForCalls(1));
  EXPECT_TRUE(service.isInFlight(entry, LanguageMode::yoda));

  // The text differs, yet the request is refused: a running request is identified by entry and
  // mode alone.
  EXPECT_EQ(await(service.transformEntry(entry, QStringLiteral("Hello again"), LanguageMode::yoda)), std::nullopt);
  EXPECT_TRUE(service.isInFlight(entry, LanguageMode::yoda)) << "the running request keeps its place";
  auto otherMode = service.transformEntry(entry, QStringLiteral("Hello"), LanguageMode::pirate);
  ASSERT_TRUE(waitForCalls(2)) << "another mode of the same entry is its own request";

  model->answer(0, QStringLiteral("Hello, you are."));
  EXPECT_EQ(await(first), QStringLiteral("Hello, you are."));
  EXPECT_FALSE(service.isInFlight(entry, LanguageMode::yoda));
  // The entry and mode are free again once the first future has finished. A new text keeps the
  // cache from answering.
  auto later = service.transformEntry(entry, QStringLiteral("Goodbye"), LanguageMode::yoda);
  ASSERT_TRUE(waitForCalls(3));
  model->answer(2, QStringLiteral("Goodbye, I say."));
  EXPECT_EQ(await(later), QStringLiteral("Goodbye, I say."));
  // Call 1 is answered after call 2, so requests may finish in a different order from the one they
  // started in.
  model->answer(1, QStringLiteral("Ahoy"));
  EXPECT_EQ(await(otherMode), QStringLiteral("Ahoy"));
}

TEST_F(LanguageModeServiceTest, RunsAtMostFourModelRequestsAtOnceAndQueuesTheRest) {
  std::vector<QFuture<std::optional<QString>>> futures;
  for (int i = 0; i < 10; ++i) {
    futures.push_back(service.transformEntry(QUuid::createUuid(), QStringLiteral("Line %1").arg(i), LanguageMode::pirate));
  }
  // Two more entries with the text of the first: they wait, then come from the cache.
  for (int i = 0; i < 2; ++i) {
    futures.push_back(service.transformEntry(QUuid::createUuid(), QStringLiteral("Line 0"), LanguageMode::pirate));
  }
  ASSERT_TRUE(waitForCalls(LanguageModeService::kMaximumConcurrentRequests));
  EXPECT_EQ(service.runningRequestCount(), 4u);
  // Twelve requests less the four running: six new texts and the two repeats.
  EXPECT_EQ(service.waitingRequestCount(), 8u);
  EXPECT_EQ(model->callCount(), 4u);

  for (std::size_t answered = 0; answered < 10; ++answered) {
    ASSERT_TRUE(waitForCalls(answered + 1));
    // Answers are numbered by call and checked below by order of submission, so requests must
    // reach the model in the order they were made.
    model->answer(answered, QStringLiteral("Arr %1").arg(answered));
    // Each answer frees one place. After answer 0 the fifth call must arrive, and after answer 5
    // the tenth; from then on no new text is left to start.
    if (answered + 4 < 10) {
      ASSERT_TRUE(waitForCalls(answered + 5));
    }
    EXPECT_LE(service.runningRequestCount(), 4u);
  }
  for (std::size_t i = 0; i < futures.size(); ++i) {
    const QString expected = QStringLiteral("Arr %1").arg(i < 10 ? i : 0);
    EXPECT_EQ(await(futures[i]), expected) << i;
  }
  EXPECT_EQ(model->callCount(), 10u);
}

TEST_F(LanguageModeServiceTest, PrunesTheCacheToFourHundredWhenAStoreLeavesMoreThanFiveHundred) {
  // The prompt ends with the input on its own line, so its last section is the text: "text 7"
  // becomes "restyled text 7".
  model->autoAnswer = [](const QString& prompt) { return QStringLiteral("restyled ") + prompt.section('\n', -1); };
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(await(service.transform(QStringLiteral("text %1").arg(i), LanguageMode::genAlpha)).has_value());
  }
  EXPECT_EQ(service.cachedResultCount(), 500u);
  ASSERT_TRUE(await(service.transform(QStringLiteral("text 500"), LanguageMode::genAlpha)).has_value());
  // 500 results are still allowed. The 501st goes over the limit and 101 are dropped at once,
  // which leaves room for later stores, as the 401 below shows.
  EXPECT_EQ(service.cachedResultCount(), 400u);
  // The same text in another mode is another result.
  ASSERT_TRUE(await(service.transform(QStringLiteral("text 500"), LanguageMode::yoda)).has_value());
  EXPECT_EQ(service.cachedResultCount(), 401u);
}

}  // namespace
}  // namespace quorvel
