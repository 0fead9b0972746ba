/*
 * Changes the language mode and the auto-clear options on a controller and checks what reaches the
 * transcript and whether a save is pending. The language mode tests replace services before the
 * controller is built, and a fake collects restyling requests so that the test decides when each
 * one finishes. The auto-clear tests use controllers made by the harness, the last one making two
 * in turn to see saved options come back.
 */
#include "DataTestSupport.h"

#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// One request held back by the fake; it stays unanswered until the test calls done.
struct PendingRestyle {
  QUuid entryID;
  QString text;
  LanguageMode mode;
  std::function<void(std::optional<QString>)> done;
};

// Never answers by itself. The vector belongs to the test and must outlive the fake, which keeps
// only a plain pointer to it.
class FakeRestyling : public EntryRestyling {
 public:
  explicit FakeRestyling(std::vector<PendingRestyle>* pending) : pending_(pending) {}
  void transformEntry(const QUuid& id, const QString& text, LanguageMode mode,
                      std::function<void(std::optional<QString>)> done) override {
    pending_->push_back({id, text, mode, std::move(done)});
  }

 private:
  std::vector<PendingRestyle>* pending_;
};

TEST(DataControllerLanguageMode, LateResultsOfAnOldModeAreDroppedAndEntriesRestyledAgain) {
  test::ControllerHarness harness;
  // Declared before the controller and so destroyed after it, since fakes made for the controller
  // write into this vector.
  std::vector<PendingRestyle> pending;
  auto services = harness.services();
  SystemCapabilities::Overrides overrides;
  // Fixes the capability, so the result does not depend on the machine running the test.
  overrides.onDeviceLanguageModel = true;
  services.system = SystemCapabilities(overrides);
  // Has to be set before services is moved into the controller.
  services.makeEntryRestyling = [&pending] { return std::make_unique<FakeRestyling>(&pending); };
  DataController controller(std::move(services));
  const auto channel = QUuid::createUuid();
  controller.transcript().addOrUpdateEntry(QDateTime::currentDateTimeUtc(), QStringLiteral("hello"), false, channel,
                                           TranscriptEntrySource::audio);
  controller.transcript().addOrUpdateEntry(QDateTime::currentDateTimeUtc(), QStringLiteral("still"), true, channel,
                                           TranscriptEntrySource::audio);
  EXPECT_TRUE(pending.empty());

  controller.setLanguageMode(LanguageMode::pirate);
  ASSERT_EQ(pending.size(), 1u);  // the finished entry only
  controller.setLanguageMode(LanguageMode::yoda);
  ASSERT_EQ(pending.size(), 2u);
  // The pirate answer arrives when yoda is already the mode, so the entry must stay without a
  // transformed text. pending[1] is the yoda request, whose answer is kept.
  pending[0].done(QStringLiteral("ahoy"));
  const auto entry = controller.transcript().entries().first();
  EXPECT_FALSE(entry->transformedText().has_value());
  pending[1].done(QStringLiteral("hello, it is"));
  EXPECT_EQ(entry->transformedText(), QStringLiteral("hello, it is"));

  // Switching off removes the styled text without a new request, so the count stays at 2.
  controller.setLanguageMode(LanguageMode::off);
  EXPECT_FALSE(entry->transformedText().has_value());
  EXPECT_EQ(pending.size(), 2u);
  EXPECT_TRUE(controller.isSavePending());
}

// The factory must not even be called, which the counter shows, while the chosen mode still goes
// into the document.
TEST(DataControllerLanguageMode, WithoutTheLanguageModelNothingIsRestyledButTheModeIsKept) {
  test::ControllerHarness harness;
  int made = 0;
  auto services = harness.services();
  SystemCapabilities::Overrides overrides;
  overrides.onDeviceLanguageModel = false;
  services.system = SystemCapabilities(overrides);
  services.makeEntryRestyling = [&made] {
    ++made;
    return std::unique_ptr<EntryRestyling>();
  };
  DataController controller(std::move(services));
  controller.transcript().addOrUpdateEntry(QDateTime::currentDateTimeUtc(), QStringLiteral("hello"), false,
                                           QUuid::createUuid(), TranscriptEntrySource::audio);
  controller.setLanguageMode(LanguageMode::shakespeare);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(controller.makeDocument().language_mode(), document::LANGUAGE_MODE_SHAKESPEARE);
}

TEST(DataControllerAutoClear, NewOptionsReachTheTranscriptAndAreSaved) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  QSignalSpy changed(controller.get(), &DataController::autoClearOptionsChanged);
  controller->setAutoClearOptions({true, 30.0, false});
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(controller->transcript().entryService().autoClearOptions(), (AutoClearOptions{true, 30.0, false}));
  EXPECT_TRUE(controller->transcript().isAutoClearArmed());
  EXPECT_TRUE(controller->isSavePending());

  // Only the first flag changes; that alone disarms the clearing, though the 30.0 stays.
  controller->setAutoClearOptions({false, 30.0, false});
  EXPECT_FALSE(controller->transcript().isAutoClearArmed());
}

TEST(DataControllerAutoClear, StoredOptionsReachTheTranscriptAtStartWithoutASave) {
  test::ControllerHarness harness;
  {
    // The inner block ends the first controller before the second one is made.
    auto first = harness.make();
    first->setAutoClearOptions({true, 45.0, true});
    first->save(true);
  }
  auto controller = harness.make();
  EXPECT_EQ(controller->transcript().entryService().autoClearOptions(), (AutoClearOptions{true, 45.0, true}));
  // Taking over stored options must not count as a change that needs saving.
  EXPECT_FALSE(controller->isSavePending());
}

}  // namespace
}  // namespace quorvel
