/*
 * Tests how the state of reserved speech languages is polled, summed up and shown. A fake source
 * hands out statuses set by the test and counts the queries, so the polling can be followed
 * without real downloads. The summary queries only while it is shown, and the statuses it gets
 * decide how soon it asks again. The last test puts the summary into the language section, where
 * the chosen speech engine decides whether it appears at all.
 */
#include "UI/Settings/LocaleStatusSummaryView.h"
#include "UI/Helpers/StatusColors.h"

#include "SettingsTestSupport.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Settings/LocaleStatusView.h"
#include "UI/Settings/SpeechLanguageSection.h"

#include <QProgressBar>

namespace quorvel::test {
namespace {

using S = LocaleAssetStatus::AssetStatus;

// The defaults describe a reserved language that the application is not installing. `installing`
// is independent of the asset state, so a download started by the system can be told from one the
// application asked for.
LocaleAssetStatus status(const QString& locale, S asset, bool installing = false, bool reserved = true) {
  LocaleAssetStatus s;
  s.locale = locale;
  s.isReserved = reserved;
  s.reservationCount = 1;
  s.isInstalling = installing;
  s.assetStatus = asset;
  return s;
}

// Reservations the test sets; every query is counted.
struct FakeReservations {
  std::vector<LocaleAssetStatus> statuses;
  int queries = 0;
  // Both callbacks return at once: the statuses as a finished future, and 20 as the limit. The
  // first one captures this object, so it must outlive the view that polls it and is declared
  // before it in the tests.
  LocaleStatusSource source() {
    return {[this] {
              ++queries;
              return QtFuture::makeReadyFuture(statuses);
            },
            [] { return 20; }};
  }
};

TEST(LocaleStatusSummaryView, PollsWhileShownAndListsTheReservedLanguagesByName) {
  SettingsFixture f;
  FakeReservations reservations;
  reservations.statuses = {status(QStringLiteral("de_DE"), S::installed), status(QStringLiteral("fr_FR"), S::downloading, true)};
  LocaleStatusSummaryView summary(*f.data, reservations.source());
  // Building the view must not query yet. Until the first answer the count reads "0 / 0", even
  // though the source would give 20 as the limit.
  EXPECT_EQ(reservations.queries, 0);
  EXPECT_EQ(summary.countLabel()->text(), QStringLiteral("0 / 0"));

  summary.show();
  // A poll is scheduled once the answer to the previous one has been handled, so this waits for a
  // complete round and not just for its start.
  ASSERT_TRUE(waitUntil([&] { return summary.isPollScheduled(); }));
  EXPECT_EQ(reservations.queries, 1);
  // Two statuses from the fake out of its limit of 20.
  EXPECT_EQ(summary.countLabel()->text(), QStringLiteral("2 / 20"));
  EXPECT_EQ(summary.countIcon()->property("symbol").toString(), QStringLiteral("checkmark.circle"));
  EXPECT_FALSE(summary.content()->isVisible());  // collapsed at first
  summary.disclosure()->click();
  EXPECT_TRUE(summary.content()->isVisible());
  const auto rows = summary.rows();
  ASSERT_EQ(rows.size(), 2);
  // By display name: French before German.
  EXPECT_EQ(rows[0]->nameLabel()->text(), FormStyle::localeDisplayName(QStringLiteral("fr_FR")));
  // The statuses themselves are kept in display order, not only the rows, so the two can be
  // matched by index. The fake gave German first.
  EXPECT_EQ(summary.localeStatuses()[0].locale, QStringLiteral("fr_FR"));
  EXPECT_EQ(summary.localeStatuses()[1].locale, QStringLiteral("de_DE"));
  // An installation the application asked for is polled quickly.
  EXPECT_EQ(summary.nextPollInterval(), LocaleStatusSummaryView::kBusyInterval);

  // Another engine value restarts the polling with one immediate query.
  f.data->setSpeechEngine(SpeechEngine::apple26(false));
  // Waits for the count and the schedule together, because the count already rises when the query
  // is made.
  ASSERT_TRUE(waitUntil([&] { return reservations.queries == 2 && summary.isPollScheduled(); }));

  // Hiding has to end the polling completely, with no timer left that would query for a view
  // nobody sees.
  summary.hide();
  EXPECT_FALSE(summary.isPolling());
  EXPECT_FALSE(summary.isPollScheduled());
}

TEST(LocaleStatusSummaryView, IntervalsAndIssuesFollowTheStatuses) {
  struct Case {
    const char* name;
    std::vector<LocaleAssetStatus> statuses;
    bool issues;
    std::chrono::milliseconds interval;
  };
  // Each row changes one thing from its neighbours. A download counts as busy only when the
  // application started it, so the system's own download stays quiet. An unsupported language is
  // an issue and is polled quickly, but only while it is reserved.
  const std::vector<Case> cases{
      {"none reserved", {}, false, LocaleStatusSummaryView::kQuietInterval},
      {"installed", {status(QStringLiteral("en_US"), S::installed)}, false, LocaleStatusSummaryView::kQuietInterval},
      {"installing", {status(QStringLiteral("en_US"), S::supported, true)}, false, LocaleStatusSummaryView::kBusyInterval},
      {"downloading by the system", {status(QStringLiteral("en_US"), S::downloading)}, false,
       LocaleStatusSummaryView::kQuietInterval},
      {"unsupported", {status(QStringLiteral("en_US"), S::unsupported)}, true, LocaleStatusSummaryView::kBusyInterval},
      {"unsupported, not reserved", {status(QStringLiteral("en_US"), S::unsupported, false, false)}, false,
       LocaleStatusSummaryView::kQuietInterval},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocaleStatusSummaryView::hasIssues(c.statuses), c.issues) << c.name;
    EXPECT_EQ(LocaleStatusSummaryView::interval(c.statuses), c.interval) << c.name;
  }
}

TEST(LocaleStatusView, EachAssetStateHasItsLabel) {
  const std::vector<std::pair<S, QString>> cases{{S::supported, QStringLiteral("Ready")},
                                                 {S::downloading, QStringLiteral("Downloading…")},
                                                 {S::installed, QStringLiteral("Downloaded")},
                                                 {S::unknown, QStringLiteral("Unknown")},
                                                 {S::unsupported, QStringLiteral("Unsupported")}};
  for (const auto& [asset, text] : cases) {
    LocaleStatusView row(status(QStringLiteral("en_US"), asset));
    EXPECT_EQ(row.stateLabel()->text(), text);
    // Only a download has a progress bar; in the other states the pointer is null.
    EXPECT_EQ(row.progress() != nullptr, asset == S::downloading) << text.toStdString();
  }
  LocaleStatusView unsupported(status(QStringLiteral("en_US"), S::unsupported));
  // The expected color is worked out from the row's own palette, so the check holds in light and
  // dark appearance alike.
  EXPECT_EQ(unsupported.stateLabel()->palette().color(QPalette::WindowText),
            StatusColors::color(Tone::error, unsupported.palette()));
}

TEST(SpeechLanguageSection, TheAssetStatusFollowsTheInProcessEngine) {
  SettingsFixture f;
  FakeReservations reservations;
  reservations.statuses = {status(QStringLiteral("en_US"), S::unsupported)};
  auto services = f.services();
  services.system = SystemCapabilities(SystemCapabilities::Overrides{true, std::nullopt, std::nullopt, std::nullopt});
  // source() is called twice, but the query callback refers back to the same `reservations`, so
  // nothing is split between the two calls.
  services.reservedLocaleStatuses = reservations.source().reservedLocaleStatuses;
  services.maximumReservedLocales = reservations.source().maximumReservedLocales;
  f.data->setSpeechEngine(SpeechEngine::apple26(true));
  SpeechLanguageSection section(*f.data, services);
  section.show();
  ASSERT_NE(section.assetStatus(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return section.assetStatus()->isPollScheduled(); }));
  // The one reserved language is unsupported, so the summary shows the warning symbol where the
  // earlier test, without issues, had the check mark.
  EXPECT_EQ(section.assetStatus()->countIcon()->property("symbol").toString(), QStringLiteral("exclamationmark.triangle"));
  EXPECT_FALSE(section.notice()->isVisible());

  // Another engine swaps the two parts: the summary is hidden, which also stops its polling, and
  // the notice takes its place.
  f.data->setSpeechEngine(SpeechEngine::apple());
  EXPECT_FALSE(section.assetStatus()->isVisible());
  EXPECT_FALSE(section.assetStatus()->isPolling());
  EXPECT_TRUE(section.notice()->isVisible());


  // Going back must start the polling again, so stopping it was not final.
  f.data->setSpeechEngine(SpeechEngine::apple26(true));
  ASSERT_TRUE(waitUntil([&] { return section.assetStatus()->isPollScheduled(); }));
}

}  // namespace
}  // namespace quorvel::test
