/*
 * Checks the activity log: how entries are made, shortened, capped in number, frozen by a pause,
 * filtered and turned into text. An appended entry goes into the live list and is announced
 * through entryAdded, paused or not. Filtered views read the picture taken by pause() while there
 * is one, and otherwise the live list.
 */
#include "Control/ActivityLog.h"

#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

namespace quorvel {
namespace {

using Category = ActivityLogEntry::Category;
using Direction = ActivityLogEntry::Direction;

// Summaries are consecutive numbers from start, so the first entry left in a full log tells how
// many older ones were dropped.
void appendNumbered(ActivityLog& log, int count, int start = 0) {
  for (int i = 0; i < count; ++i) log.append(Category::osc, Direction::receive, QString::number(start + i));
}

TEST(ActivityLogEntry, EveryEntryGetsItsOwnRandomId) {
  QSet<QUuid> seen;
  for (int i = 0; i < 20'000; ++i) {
    const ActivityLogEntry entry = ActivityLogEntry::make(Category::system, Direction::receive, QStringLiteral("x"));
    // Random UUIDs carry fixed version and variant bits; an id filled with plain random bits would
    // fail here even if it were unique.
    ASSERT_EQ(entry.id.version(), QUuid::Random);
    ASSERT_EQ(entry.id.variant(), QUuid::DCE);
    seen.insert(entry.id);
  }
  EXPECT_EQ(seen.size(), 20'000);
}

// Every way into the log keeps a long summary cut to the limit, ending in its full length, and
// keeps none of the long text's memory.
TEST(ActivityLog, LongSummariesAreKeptCutWithTheirLength) {
  constexpr auto kLimit = ActivityLogEntry::kSummaryLimit;
  const QString limit(kLimit, QLatin1Char('a'));
  const QString emoji = QString::fromUtf8("\U0001F600");  // two UTF-16 units
  // Builds the expected text. The note counts towards the limit: for 301 characters it takes 18
  // units, so 282 of the 300 are left for the beginning.
  const auto cut = [&](const QString& head, qsizetype characters) {
    const QString note = QStringLiteral("\u2026 (%1 characters)").arg(characters);
    return head.left(kLimit - note.size()) + note;
  };
  struct Case {
    QString summary;
    QString kept;
  };
  // Where the note of a three-digit length leaves the last unit of the beginning.
  const qsizetype beforeEmoji = kLimit - QStringLiteral("\u2026 (999 characters)").size() - 1;
  // In the last case 282 units are free and the emoji's two units start after 281, so only half of
  // it would fit and the text ends before it. The length in the note counts characters, with the
  // emoji as one: 281 + 1 + 300 = 582.
  const Case cases[] = {
      {QString(), QString()},
      {limit, limit},
      {limit + "b", cut(limit, 301)},
      {QString(60'000, QLatin1Char('x')), cut(QString(kLimit, QLatin1Char('x')), 60'000)},
      // A character that would be cut in half is left out whole.
      {limit.left(beforeEmoji) + emoji + limit, limit.left(beforeEmoji) + QStringLiteral("\u2026 (%1 characters)").arg(beforeEmoji + 1 + kLimit)},
  };
  using Route = std::function<void(ActivityLog&, const QString&)>;
  const std::pair<const char*, Route> routes[] = {
      {"append(category, direction, summary)",
       [](ActivityLog& log, const QString& text) { log.append(Category::osc, Direction::receive, text); }},
      {"append(make(...))",
       [](ActivityLog& log, const QString& text) { log.append(ActivityLogEntry::make(Category::system, Direction::internal, text)); }},
      {"append(an entry filled in by hand)",
       [](ActivityLog& log, const QString& text) {
         // This entry never passes through make(), so append() has to do the cutting itself.
         ActivityLogEntry entry;
         entry.summary = text;
         log.append(entry);
       }},
  };
  for (const auto& [name, route] : routes) {
    for (const auto& c : cases) {
      ActivityLog log;
      QStringList added;
      // Listeners receive the entry as it is kept, not the long text that was passed in.
      QObject::connect(&log, &ActivityLog::entryAdded, [&](const ActivityLogEntry& entry) { added << entry.summary; });
      route(log, c.summary);
      ASSERT_EQ(log.entries().size(), 1) << name;
      const QString& kept = log.entries().first().summary;
      EXPECT_EQ(kept.toStdString(), c.kept.toStdString()) << name << " " << c.summary.size();
      EXPECT_LE(kept.size(), kLimit);
      // A shortened QString can keep its old buffer. A capacity near 60,000 here would mean that
      // the log still holds the long text's memory.
      EXPECT_LT(kept.capacity(), 2 * kLimit) << name << " " << c.summary.size();
      EXPECT_EQ(added, QStringList{c.kept}) << name;
    }
  }
}

TEST(ActivityLog, KeepsTheNewestTenThousand) {
  ActivityLog log;
  appendNumbered(log, ActivityLog::kMaxEntries);
  ASSERT_EQ(log.entries().size(), ActivityLog::kMaxEntries);
  EXPECT_EQ(log.entries().first().summary, "0");
  // The log is exactly full, so this append pushes out "0" and leaves "1" as the oldest.
  log.append(Category::osc, Direction::receive, "newest");
  ASSERT_EQ(log.entries().size(), ActivityLog::kMaxEntries);
  EXPECT_EQ(log.entries().first().summary, "1");
  EXPECT_EQ(log.entries().last().summary, "newest");
  appendNumbered(log, 500);
  EXPECT_EQ(log.entries().size(), ActivityLog::kMaxEntries);
}

TEST(ActivityLog, PauseFreezesTheFilteredPictureOnly) {
  ActivityLog log;
  QSignalSpy added(&log, &ActivityLog::entryAdded);
  appendNumbered(log, 2);
  log.pause();
  log.append(Category::midi, Direction::send, "while paused");
  EXPECT_EQ(log.entries().size(), 3);
  EXPECT_EQ(added.count(), 3);
  // The picture still has the two entries from before the pause, while the live list has three and
  // the signal was sent three times.
  EXPECT_EQ(log.filteredEntries(std::nullopt, std::nullopt, "").size(), 2);
  // Adds a single entry "10", the fourth in the live list, which the second pause then takes into
  // its picture.
  appendNumbered(log, 1, 10);
  log.pause();  // a second pause takes a fresh picture
  EXPECT_EQ(log.filteredEntries(std::nullopt, std::nullopt, "").size(), 4);
  log.resume();
  EXPECT_FALSE(log.isPaused());
  EXPECT_FALSE(log.pausedSnapshot().has_value());
  EXPECT_EQ(log.filteredEntries(std::nullopt, std::nullopt, "").size(), 4);
}

TEST(ActivityLog, ClearWhilePausedShowsTheLiveList) {
  ActivityLog log;
  appendNumbered(log, 3);
  log.pause();
  log.clear();
  EXPECT_TRUE(log.entries().isEmpty());
  EXPECT_FALSE(log.pausedSnapshot().has_value());
  // clear() discards the picture but not the paused state. With no picture left, the filtered view
  // follows the live list, so the entry appended next is visible.
  EXPECT_TRUE(log.isPaused());
  log.append(Category::system, Direction::internal, "after");
  EXPECT_EQ(log.filteredEntries(std::nullopt, std::nullopt, "").size(), 1);
}

TEST(ActivityLog, Filters) {
  ActivityLog log;
  log.append(Category::osc, Direction::receive, "Native: /quorvel/PING");
  log.append(Category::midi, Direction::send, "Keys (1) Note On");
  log.append(Category::system, Direction::internal, "OSC server stopped");
  struct Case {
    std::optional<std::set<Category>> categories;
    std::optional<std::set<Direction>> directions;
    QString search;
    QStringList summaries;
  };
  // No value means no filtering, while an empty set lets nothing through. The search ignores
  // letter case, so "ping" finds "PING".
  const Case cases[] = {
      {std::nullopt, std::nullopt, "", {"Native: /quorvel/PING", "Keys (1) Note On", "OSC server stopped"}},
      {std::set<Category>{}, std::nullopt, "", {}},
      {std::set<Category>{Category::midi}, std::nullopt, "", {"Keys (1) Note On"}},
      {std::nullopt, std::set<Direction>{Direction::internal}, "", {"OSC server stopped"}},
      {std::nullopt, std::nullopt, "ping", {"Native: /quorvel/PING"}},
      {std::nullopt, std::nullopt, "MIDI", {}},  // labels are not searched
  };
  for (const auto& c : cases) {
    QStringList summaries;
    for (const auto& entry : log.filteredEntries(c.categories, c.directions, c.search)) summaries << entry.summary;
    EXPECT_EQ(summaries, c.summaries) << c.search.toStdString();
  }
}

TEST(ActivityLog, RawValuesAndText) {
  // Directions are read back from their arrow characters and categories from their short labels,
  // not from the enumerators' names.
  EXPECT_EQ(activityDirection(QString(QChar(0x2192))), Direction::send);
  EXPECT_FALSE(activityDirection("send").has_value());
  EXPECT_EQ(activityCategory("Auto"), Category::automation);
  EXPECT_FALSE(activityCategory("automation").has_value());
  auto entry = ActivityLogEntry::make(Category::osc, Direction::receive, "hello");
  EXPECT_TRUE(entry.description().endsWith(QString("  ") + QChar(0x2190) + " OSC  hello"));
  // The time takes 12 characters (2+1+2+1+2+1+3), so the first double space comes right after it.
  EXPECT_EQ(entry.description().indexOf("  "), 12);  // HH:mm:ss.SSS
  EXPECT_NE(ActivityLogEntry::make(Category::osc, Direction::receive, "x").id,
            ActivityLogEntry::make(Category::osc, Direction::receive, "x").id);
}

}  // namespace
}  // namespace quorvel
