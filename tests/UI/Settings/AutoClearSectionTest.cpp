/*
 * Checks the section that sets automatic clearing of the transcript, both ways between its
 * controls and the stored options. The options travel as one value of enabled, duration and
 * read-only flag, so a change to one must leave the other two alone. The duration menu is built
 * from the standard durations, plus the stored one where it is not among them.
 */
#include "UI/Settings/AutoClearSection.h"

#include "SettingsTestSupport.h"

#include <cmath>
#include <limits>

namespace quorvel::test {
namespace {

// Reads the seconds kept as item data, in row order, so the checks do not depend on how the rows
// are worded.
QList<double> rowValues(const QComboBox* combo) {
  QList<double> values;
  for (int i = 0; i < combo->count(); ++i) values.append(combo->itemData(i).toDouble());
  return values;
}

TEST(AutoClearSection, OffShowsOnlyTheSwitch) {
  SettingsFixture f;
  AutoClearSection section(*f.data);
  EXPECT_EQ(section.title(), QStringLiteral("Transcript"));
  EXPECT_FALSE(section.autoClearSwitch()->isChecked());
  // The menu is hidden together with the row that holds it, so the flag is on its parent and not
  // on the menu itself.
  EXPECT_TRUE(section.durationMenu()->parentWidget()->isHidden());
  EXPECT_TRUE(section.onlyReadSwitch()->isHidden());
}

TEST(AutoClearSection, DefaultDurationOffersTheElevenStandardRows) {
  SettingsFixture f;
  AutoClearSection section(*f.data);
  section.autoClearSwitch()->click();
  EXPECT_TRUE(f.data->autoClearOptions().enabled);
  EXPECT_FALSE(section.durationMenu()->parentWidget()->isHidden());
  EXPECT_EQ(rowValues(section.durationMenu()), AutoClearSection::kStandardDurations);
  EXPECT_EQ(section.durationMenu()->currentText(), QStringLiteral("30 sec"));
  EXPECT_TRUE(section.onlyReadSwitch()->isChecked());
}

TEST(AutoClearSection, AnUnusualStoredDurationIsShownInItsPlaceUntilAnotherIsChosen) {
  SettingsFixture f;
  f.data->setAutoClearOptions({true, 45, false});
  AutoClearSection section(*f.data);
  EXPECT_EQ(rowValues(section.durationMenu()),
            (QList<double>{5, 10, 20, 30, 45, 60, 90, 120, 300, 600, 1800, 3600}));
  EXPECT_EQ(section.durationMenu()->currentData().toDouble(), 45);
  // Row 5 counts from 0 in the twelve rows above, with the extra 45 at row 4. The signal is
  // emitted by hand because a change of index made by code does not send activated(). Once 60 is
  // stored, 45 has no reason to stay and the eleven standard rows return.
  emit section.durationMenu()->activated(5);  // 60 seconds
  EXPECT_EQ(f.data->autoClearOptions().duration, 60);
  EXPECT_EQ(rowValues(section.durationMenu()), AutoClearSection::kStandardDurations);
  EXPECT_FALSE(f.data->autoClearOptions().onlyIfRead);
}

TEST(AutoClearSection, AStoredDurationThatIsNotPositiveReadsAsThirtySeconds) {
  // NaN is listed apart because every ordered comparison with it is false, so a plain test for
  // "zero or less" would let it through. The values are stored first and read back after a reload.
  for (const double stored : {std::nan(""), 0.0, -5.0}) {
    SettingsFixture f;
    f.data->setAutoClearOptions({true, stored, true});
    f.reload();
    EXPECT_EQ(f.data->autoClearOptions().duration, 30) << stored;
    AutoClearSection section(*f.data);
    EXPECT_EQ(rowValues(section.durationMenu()), AutoClearSection::kStandardDurations) << stored;
    EXPECT_EQ(section.durationMenu()->currentText(), QStringLiteral("30 sec")) << stored;
  }
}

TEST(AutoClearSection, TurningItOffKeepsDurationAndReadOnly) {
  SettingsFixture f;
  f.data->setAutoClearOptions({true, 600, false});
  AutoClearSection section(*f.data);
  section.autoClearSwitch()->click();
  EXPECT_EQ(f.data->autoClearOptions(), (AutoClearOptions{false, 600, false}));
}

TEST(AutoClearSection, DurationsReadInHoursMinutesAndSecondsWithoutZeroUnits) {
  // 90 seconds are 0 hours, 1 minute and 30 seconds, and the empty hour is left out. Infinity and
  // NaN cannot be split into units and give an empty text.
  EXPECT_EQ(AutoClearSection::durationText(90), QStringLiteral("1 min, 30 sec"));
  EXPECT_EQ(AutoClearSection::durationText(3600), QStringLiteral("1 hr"));
  EXPECT_EQ(AutoClearSection::durationText(5), QStringLiteral("5 sec"));
  EXPECT_EQ(AutoClearSection::durationText(std::numeric_limits<double>::infinity()), QString());
  EXPECT_EQ(AutoClearSection::durationText(std::nan("")), QString());
}

}  // namespace
}  // namespace quorvel::test
