/*
 * Tests how LocaleReservationManager counts reservations per locale on top of an asset inventory
 * that holds each locale once. A fake inventory records the calls that reach it and can be made to
 * park or fail, and a fake installation runs until a test ends it. The fixture joins both to a
 * real manager on a two-thread runtime and captures its log. Tests drive the manager through
 * blocking calls, then compare its counts with the inventory's call counters and the logged lines.
 */
#include "Logging/Logging.h"
#include "SpeechRecognition/LocaleReservationManager.h"
#include "SpeechTestSupport.h"
#include "support/TestSupport.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace quorvel;
using namespace quorvel::test;
namespace asio = boost::asio;

namespace {

class FakeInstallation : public SpeechAssetInstallationRequest {
 public:
  asio::awaitable<tl::expected<void, SpeechAssetInventoryError>> downloadAndInstall() override {
    // Finishes when the test says so.
    asio::steady_timer timer(co_await asio::this_coro::executor);
    // Polls the flag every 5 ms. Each wait suspends the coroutine instead of blocking, so the
    // runtime's threads stay free for the manager's other work.
    while (!finished) {
      timer.expires_after(std::chrono::milliseconds(5));
      boost::system::error_code ec;
      // The wait's error goes into ec instead of being thrown, and is then ignored: whatever ended
      // the wait, the loop just looks at the flag again.
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    co_return tl::expected<void, SpeechAssetInventoryError>{};
  }
  bool isFinished() const override { return finished; }
  double fractionCompleted() const override { return fraction; }
  std::atomic<bool> finished{false};
  std::atomic<double> fraction{0};
};

// The inventory as the manager sees it; `holdReserve` parks reserve() until opened.
class FakeInventory : public SpeechAssetInventory {
 public:
  asio::awaitable<std::vector<QString>> reservedLocales() override {
    std::lock_guard lock(mutex);
    co_return std::vector<QString>(reserved.begin(), reserved.end());
  }
  int maximumReservedLocales() const override { return 3; }
  asio::awaitable<tl::expected<void, SpeechAssetInventoryError>> reserve(QString locale) override {
    // Counted before the hold, so a test can see that a call has arrived while it is still parked.
    ++reserveCalls;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (holdReserve) {
      timer.expires_after(std::chrono::milliseconds(5));
      boost::system::error_code ec;
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    // Decided after the hold and before the set is touched, so a failed call leaves `reserved` as
    // it was.
    if (failReserve) co_return tl::unexpected(SpeechAssetInventoryError{SpeechAssetInventoryError::Kind::reservationLimit, "full"});
    // Locked only after the last co_await: a coroutine may resume on another thread, and a mutex
    // must be unlocked by the thread that locked it.
    std::lock_guard lock(mutex);
    reserved.insert(locale);
    co_return tl::expected<void, SpeechAssetInventoryError>{};
  }
  asio::awaitable<void> release(QString locale) override {
    ++releaseCalls;
    std::lock_guard lock(mutex);
    reserved.erase(locale);
    co_return;
  }
  asio::awaitable<std::optional<SpeechAssetStatus>> status(QString) override { co_return SpeechAssetStatus::installed; }
  asio::awaitable<tl::expected<std::shared_ptr<SpeechAssetInstallationRequest>, SpeechAssetInventoryError>>
  assetInstallationRequest(QString) override {
    ++installationQueries;
    co_return installation;
  }
  asio::awaitable<std::vector<QString>> supportedLocales() override { co_return std::vector<QString>{"de_DE", "en_US"}; }

  // Guards `reserved`, which the coroutines reach from the runtime's threads; the counters and
  // switches are atomic instead.
  std::mutex mutex;
  std::set<QString> reserved;
  std::atomic<int> reserveCalls{0}, releaseCalls{0}, installationQueries{0};
  std::atomic<bool> holdReserve{false}, failReserve{false};
  // Null unless a test sets it, in which case the query still succeeds but carries no request. One
  // object serves every locale asked for.
  std::shared_ptr<FakeInstallation> installation;
};

// Member order matters: the manager is built from the runtime and the inventory, so both come
// before it, and the runtime, declared first, is destroyed last.
struct Fixture {
  ActorRuntime runtime{2};
  std::shared_ptr<FakeInventory> inventory = std::make_shared<FakeInventory>();
  std::shared_ptr<LocaleReservationManager> manager = LocaleReservationManager::create(runtime, inventory);
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> lines = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(200);

  Fixture() { Logging::logger("LocaleReservationManager")->sinks().push_back(lines); }
  // The logger is looked up by name and is not owned by the fixture, so the sink has to be taken
  // out again or it would go on collecting lines from later tests.
  ~Fixture() {
    auto& sinks = Logging::logger("LocaleReservationManager")->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), lines), sinks.end());
  }
  bool logged(const std::string& text) {
    for (const auto& line : lines->last_formatted()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // An empty optional means that the manager has no entry for the locale, which the tests tell
  // apart from a count.
  std::optional<int> count(const QString& locale) { return await(runtime, manager->reservationCount(locale)); }
  bool reserve(const QString& locale) { return await(runtime, manager->reserve(locale)).has_value(); }
  void release(const QString& locale) { await(runtime, manager->release(locale)); }
};

}  // namespace

TEST(LocaleReservationManager, CountsReservationsAndReleasesAtTheLast) {
  Fixture f;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.reserve("en_US"));
  // Only the first of the three reservations reaches the inventory. Two releases then bring the
  // count from 3 to 1 without a call, and the third makes the single release call.
  EXPECT_EQ(f.inventory->reserveCalls.load(), 1);
  f.release("en_US");
  f.release("en_US");
  EXPECT_EQ(f.count("en_US"), 1);
  EXPECT_EQ(f.inventory->releaseCalls.load(), 0);
  f.release("en_US");
  EXPECT_EQ(f.count("en_US"), std::nullopt);
  EXPECT_EQ(f.inventory->releaseCalls.load(), 1);
  EXPECT_TRUE(f.logged("Last release for locale: en_US"));

  // Releasing a locale that was never reserved is only logged; the inventory's counter stays at 1
  // from the release above.
  f.release("fr_FR");
  EXPECT_TRUE(f.logged("Attempted to release locale with no active reservations: fr_FR"));
  EXPECT_EQ(f.inventory->releaseCalls.load(), 1);
}

TEST(LocaleReservationManager, FirstReservationOfALocaleTheSystemHoldsTakesItOver) {
  Fixture f;
  f.inventory->reserved = {"en_US"};
  ASSERT_TRUE(f.reserve("en_US"));
  EXPECT_EQ(f.count("en_US"), 1);
  EXPECT_EQ(f.inventory->reserveCalls.load(), 0);
  EXPECT_EQ(f.inventory->installationQueries.load(), 0);
}

TEST(LocaleReservationManager, FailedReservationRecordsNothing) {
  Fixture f;
  f.inventory->failReserve = true;
  // Awaited directly because the fixture's reserve() keeps only success or failure, and the kind
  // of error matters here.
  auto result = await(f.runtime, f.manager->reserve("en_US"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, SpeechAssetInventoryError::Kind::reservationLimit);
  EXPECT_EQ(f.count("en_US"), std::nullopt);
}

TEST(LocaleReservationManager, ConcurrentFirstReservationsCountOnce) {
  Fixture f;
  f.inventory->holdReserve = true;
  auto first = asio::co_spawn(f.runtime.executor(), f.manager->reserve("en_US"), asio::use_future);
  // Waits until the first call is parked inside the inventory, so that the second reservation is
  // sure to overlap with it.
  ASSERT_TRUE(waitUntil([&] { return f.inventory->reserveCalls.load() == 1; }));
  auto second = asio::co_spawn(f.runtime.executor(), f.manager->reserve("en_US"), asio::use_future);
  // A release while the first is pending cannot free it.
  f.release("en_US");
  EXPECT_EQ(f.inventory->releaseCalls.load(), 0);
  f.inventory->holdReserve = false;
  EXPECT_TRUE(first.get().has_value());
  EXPECT_TRUE(second.get().has_value());
  EXPECT_EQ(f.inventory->reserveCalls.load(), 1);
  // Both callers hold a reservation although the inventory was asked once, and the release made in
  // between took nothing off the count.
  EXPECT_EQ(f.count("en_US"), 2);
}

TEST(LocaleReservationManager, PrepareReleasesOnlyUnneededLocalesNotInUse) {
  Fixture f;
  // The inventory holds nothing yet, so there is nothing to release.
  await(f.runtime, f.manager->prepare({"en_US"}));
  EXPECT_TRUE(f.logged("No unnecessary locales to release"));

  f.inventory->reserved = {"de_DE", "fr_FR", "en_US"};
  // Takes over the locale already held by the system and raises its count to 2, which is what
  // protects it from prepare() below.
  ASSERT_TRUE(f.reserve("fr_FR"));
  ASSERT_TRUE(f.reserve("fr_FR"));
  await(f.runtime, f.manager->prepare({"en_US"}));
  // de_DE is held by the system for nobody: released. fr_FR is in use: kept with its count.
  EXPECT_EQ(f.inventory->reserved, (std::set<QString>{"en_US", "fr_FR"}));
  EXPECT_EQ(f.count("fr_FR"), 2);
  EXPECT_TRUE(f.logged("System supports up to 3 concurrent locale reservations"));
}

TEST(LocaleReservationManager, StatusesAndInstallation) {
  Fixture f;
  // Set before reserve(), which returns while this installation is still running.
  f.inventory->installation = std::make_shared<FakeInstallation>();
  ASSERT_TRUE(f.reserve("de_DE"));
  EXPECT_EQ(await(f.runtime, f.manager->installingLocales()), (std::vector<QString>{"de_DE"}));

  const auto statuses = await(f.runtime, f.manager->supportedLocaleStatuses());
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], (LocaleAssetStatus{"de_DE", true, 1, true, LocaleAssetStatus::AssetStatus::installed}));
  // The fake answers `installed` for any locale, so `unknown` here shows that its answer is not
  // used for a locale without a reservation.
  EXPECT_EQ(statuses[1], (LocaleAssetStatus{"en_US", false, 0, false, LocaleAssetStatus::AssetStatus::unknown}));
  EXPECT_EQ(await(f.runtime, f.manager->reservedLocaleStatuses()).size(), 1u);

  // The log gives the fraction as a percentage with six decimals, so 0.42 appears as 42.000000%.
  f.inventory->installation->fraction = 0.42;
  EXPECT_TRUE(waitUntil([&] { return f.logged("Installation progress for de_DE: 42.000000%"); }));
  f.inventory->installation->finished = true;
  EXPECT_TRUE(waitUntil([&] { return await(f.runtime, f.manager->installingLocales()).empty(); }));
  // The end of an installation clears only the installing state; the reservation keeps its count.
  EXPECT_EQ(f.count("de_DE"), 1);
}

TEST(LocaleReservationManager, LastReleaseForgetsARunningInstallation) {
  Fixture f;
  f.inventory->installation = std::make_shared<FakeInstallation>();
  ASSERT_TRUE(f.reserve("de_DE"));
  f.release("de_DE");
  // The fake is still unfinished at this point, so the empty list comes from the release and not
  // from the installation ending.
  EXPECT_TRUE(await(f.runtime, f.manager->installingLocales()).empty());
  // Lets the fake's polling loop come to its end.
  f.inventory->installation->finished = true;
}
