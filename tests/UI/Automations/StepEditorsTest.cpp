/*
 * Checks the list of action steps and the delay field used in each step, by working the widgets
 * and reading back the plain values they are bound to. StepsFixture holds the step vector and
 * DelayFixture a single number; both pass lambdas that read and replace that value, so an edit
 * travels from widget to binding to fixture and can be compared there. Both fixtures show their
 * view, since many checks use isVisible(), which is false for anything inside a window that is not
 * shown. Menu and card actions are awaited with waitUntil() before the steps are examined.
 */
#include "UI/Automations/SequencedAutomationActionView.h"

#include "AutomationPagesTestSupport.h"
#include "UI/Automations/AutomationActionDelayView.h"
#include "UI/Automations/SequencedAutomationStepView.h"

#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// Each call makes a new id, so steps with equal delays and actions can still be told apart.
SequencedAutomationAction stepAfter(double delay, AutomationAction action = {AutomationAction::ShowWindow{}}) {
  return {QUuid::createUuid(), delay, std::move(action)};
}

// Steps kept in the test, edited through the list as the editor page edits them.
struct StepsFixture {
  std::vector<SequencedAutomationAction> steps;
  // Counts calls of the setter, so a test can tell a dropped edit from one that wrote the same
  // steps again.
  int writes = 0;
  // Declared last and therefore destroyed first, while the steps its binding reads still exist.
  // The binding captures this, so a fixture must not be copied or moved.
  std::unique_ptr<SequencedAutomationActionView> view;

  explicit StepsFixture(std::vector<SequencedAutomationAction> initial) : steps(std::move(initial)) {
    SessionConfiguration configuration;
    view = std::make_unique<SequencedAutomationActionView>(
        Binding<std::vector<SequencedAutomationAction>>([this] { return steps; },
                                                        [this](const std::vector<SequencedAutomationAction>& s) {
                                                          steps = s;
                                                          ++writes;
                                                        }),
        nullptr, Binding<SessionConfiguration>::constant(configuration), AutomationEditorEnvironment{});
    view->show();
  }
  QStringList numbers() const {
    QStringList list;
    for (auto* label : view->numberLabels()) list << label->text();
    return list;
  }
  std::vector<double> delays() const {
    std::vector<double> list;
    for (const auto& s : steps) list.push_back(s.delay);
    return list;
  }
};

TEST(StepList, WithoutStepsOnlyTheEmptyTextShows) {
  StepsFixture f({});
  EXPECT_TRUE(f.view->emptyText()->isVisible());
  EXPECT_EQ(f.view->emptyText()->text(), QStringLiteral("No Action Steps Configured"));
  EXPECT_TRUE(f.view->stepViews().isEmpty());
}

TEST(StepList, DuplicatingTheThirdOfFiveInsertsTheCopyAboveItAndRenumbers) {
  FlashWindowPayload flash;
  StepsFixture f({stepAfter(1), stepAfter(2), stepAfter(3, {flash}), stepAfter(4), stepAfter(5)});
  const auto original = f.steps[2];
  // The caller takes ownership of the menu, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(f.view->makeRowMenu(2));
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Duplicate"));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Delete"));
  menu->actions()[0]->trigger();
  ASSERT_TRUE(waitUntil([&] { return f.steps.size() == 6; }));
  // Two steps now have delay 3, so the ids decide which is which: the copy with a new id sits at
  // index 2 and the original has moved down to index 3.
  EXPECT_EQ(f.delays(), (std::vector<double>{1, 2, 3, 3, 4, 5}));
  EXPECT_NE(f.steps[2].id, original.id);
  EXPECT_EQ(f.steps[3].id, original.id);
  EXPECT_EQ(f.steps[2].action, original.action);  // the flash keeps its identity too
  EXPECT_EQ(f.numbers(), (QStringList{"1", "2", "3", "4", "5", "6"}));
}

// With no matching step in the list there is no place to insert above, so the given step goes to
// the end exactly as it is, without a new id.
TEST(StepList, ADuplicateOfAStepThatIsGoneAppendsItUnchanged) {
  StepsFixture f({stepAfter(1)});
  const auto gone = stepAfter(7);
  f.view->duplicateStep(gone);
  ASSERT_EQ(f.steps.size(), 2u);
  EXPECT_EQ(f.steps[1], gone);
}

TEST(StepList, DeletingTheOnlyStepFromItsCardLeavesTheEmptyText) {
  StepsFixture f({stepAfter(1)});
  auto* card = f.view->stepViews().value(0);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->removeAction()->text(), QStringLiteral("Remove Step"));
  card->removeAction()->trigger();
  ASSERT_TRUE(waitUntil([&] { return f.steps.empty(); }));
  EXPECT_TRUE(f.view->emptyText()->isVisible());
  EXPECT_TRUE(f.view->stepViews().isEmpty());
}

TEST(StepList, EditsFollowTheRowsStepAfterAMoveAndEditsOfGoneStepsAreDropped) {
  StepsFixture f({stepAfter(1), stepAfter(2), stepAfter(3)});
  const QUuid last = f.steps[2].id;
  auto* lastCard = f.view->stepViews()[2];
  // Moving index 2 to the front turns the delays 1, 2, 3 into 3, 1, 2. The cards must be reordered
  // and not rebuilt, because lastCard is used again below.
  f.view->moveSteps({2}, 0);
  EXPECT_EQ(f.steps[0].id, last);
  EXPECT_EQ(f.view->stepViews()[0], lastCard);  // the row moved with its step
  EXPECT_EQ(f.numbers(), (QStringList{"1", "2", "3"}));

  auto* field = lastCard->delayView()->field();
  field->setText(QStringLiteral("9"));
  // QLineEdit::setText() clears the modified flag, so it is set again to make the text look typed
  // before commit().
  field->setModified(true);
  lastCard->delayView()->commit();
  EXPECT_EQ(f.delays(), (std::vector<double>{9, 1, 2}));

  // The binding is taken while its step exists and used after the step is deleted. It has to find
  // its step by identity: index 1 now holds the step with delay 2, and a binding that remembered
  // the index would turn that into 42.
  const auto binding = f.view->stepBinding(f.steps[1]);
  auto edited = f.steps[1];
  f.view->deleteStep(f.steps[1]);
  const int writes = f.writes;
  edited.delay = 42;
  binding.set(edited);
  EXPECT_EQ(f.writes, writes);
  EXPECT_EQ(f.delays(), (std::vector<double>{9, 2}));
}

TEST(StepList, TheNumberColumnKeepsItsWidthFromTheTenthStepOn) {
  std::vector<SequencedAutomationAction> steps;
  // Eleven steps take the numbers from one digit to two, which must not widen the column.
  for (int i = 0; i < 11; ++i) steps.push_back(stepAfter(i));
  StepsFixture f(steps);
  for (auto* label : f.view->numberLabels()) EXPECT_EQ(label->width(), SequencedAutomationActionView::kNumberWidth);
  EXPECT_EQ(f.numbers().last(), QStringLiteral("11"));
}

// ---- the delay field

struct DelayFixture {
  // Has to stay ahead of view: members are initialised in this order, and the view's binding reads
  // this value.
  double value;
  AutomationActionDelayView view;
  explicit DelayFixture(double initial)
      : value(initial), view(QStringLiteral("Delay"), Binding<double>([this] { return value; }, [this](double v) { value = v; })) {
    view.show();
  }
  // Replaces the whole text and presses Return, which commits it.
  void type(const QString& text) {
    view.field()->setFocus();
    view.field()->selectAll();
    QTest::keyClicks(view.field(), text);
    QTest::keyClick(view.field(), Qt::Key_Return);
  }
};

TEST(DelayField, ShowsSecondsWithUpToTwoFractionDigits) {
  // The decimal separator depends on the locale, so it is fixed here. The setting is process-wide
  // and stays in force for tests that run later.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    double seconds;
    QString text;
  };
  // Rounding is to two digits, so 1.256 becomes "1.26s", and trailing zeros are left out. A
  // negative delay is shown without the "s".
  const Case cases[] = {{0, "0s"}, {0.5, "0.5s"}, {2, "2s"}, {1.25, "1.25s"}, {1.256, "1.26s"}, {-1.5, "-1.5"}, {15, "15s"}};
  for (const auto& c : cases) EXPECT_EQ(AutomationActionDelayView::format(c.seconds), c.text) << c.seconds;
  DelayFixture f(0);
  EXPECT_EQ(f.view.field()->text(), QStringLiteral("0s"));
  EXPECT_EQ(f.view.titleLabel()->text(), QStringLiteral("Delay"));
}

TEST(DelayField, TakesAnyReadableNumberAndKeepsTheValueOtherwise) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    QString typed;
    double stored;
    QString shown;
  };
  // Every case starts from 1, so a stored 1 means the text was refused, as with "inf", 1e300 and
  // empty text. A typed value may lie outside the stepper's range: -2 is kept. A trailing "s" is
  // accepted, so the field can read its own format.
  const Case cases[] = {
      {"15", 15, "15s"},   {"-2", -2, "-2"},     {"0.75s", 0.75, "0.75s"}, {"abc", 1, "1s"},
      {"inf", 1, "1s"},    {"1e300", 1, "1s"},   {"", 1, "1s"},
  };
  for (const auto& c : cases) {
    DelayFixture f(1);
    f.type(c.typed);
    EXPECT_EQ(f.value, c.stored) << c.typed.toStdString();
    EXPECT_EQ(f.view.field()->text(), c.shown) << c.typed.toStdString();
  }
}

TEST(DelayField, TheStepperMovesByATenthWithinZeroToTen) {
  DelayFixture f(0);
  EXPECT_FALSE(f.view.downButton()->isEnabled());
  f.view.upButton()->click();
  f.view.upButton()->click();
  f.view.upButton()->click();
  // Adding 0.1 repeatedly in binary floating point can miss 0.3 in the last digits, so the
  // comparison allows for rounding.
  EXPECT_DOUBLE_EQ(f.value, 0.3);
  f.view.downButton()->click();
  EXPECT_DOUBLE_EQ(f.value, 0.2);

  // A full step would reach 10.05, so the result is cut to 10, and at that limit the up button is
  // disabled.
  DelayFixture high(9.95);
  high.view.upButton()->click();
  EXPECT_DOUBLE_EQ(high.value, 10);
  EXPECT_FALSE(high.view.upButton()->isEnabled());
}

TEST(DelayField, TheInfoButtonShowsAndHidesTheExplanation) {
  DelayFixture f(0);
  EXPECT_FALSE(f.view.isShowingInfo());
  f.view.infoButton()->click();
  EXPECT_TRUE(f.view.isShowingInfo());
  EXPECT_EQ(f.view.infoText()->text(), QStringLiteral("The time after the previous step completes, before this one begins."));
  EXPECT_TRUE(f.view.infoText()->isVisible());
  f.view.infoButton()->click();
  EXPECT_FALSE(f.view.isShowingInfo());
  EXPECT_FALSE(f.view.infoText()->isVisible());
}

}  // namespace
}  // namespace quorvel::test
