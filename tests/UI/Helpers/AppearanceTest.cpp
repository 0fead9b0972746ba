/*
 * Tests that an appearance setting gets from an INI file through the manager into the application
 * palette, and judges the result by colours read from drawn widgets as well as by stored values.
 * The fixture gives each test a temporary directory, and every store it opens is the same file
 * there, so a second store stands for a later process. The palette belongs to the whole
 * application, so the fixture resets it on both sides of a test. Managers hold on to a store made
 * just before them, which therefore outlives them.
 */
#include "UI/Helpers/Appearance.h"
#include "UI/Helpers/AppearanceManager.h"
#include "UI/Helpers/IdleTimerManager.h"
#include "UI/Helpers/SecondaryText.h"
#include "UI/Helpers/SettingsValues.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quorvel {
namespace {

class AppearanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so no test runs against a missing directory.
    ASSERT_TRUE(dir_.isValid());
    // The palette the platform gives when nothing is forced.
    QApplication::setPalette(QPalette());
    platformWindow_ = QApplication::palette().color(QPalette::Window);
  }
  // Without this a test that ends in the dark palette would pass it on to the next test in the
  // process.
  void TearDown() override { QApplication::setPalette(QPalette()); }

  std::unique_ptr<QSettings> settings() {
    return std::make_unique<QSettings>(dir_.filePath("defaults.ini"), QSettings::IniFormat);
  }

  // The window colour a person sees in a freshly made window.
  static QColor seenWindowColor() {
    QWidget widget;
    widget.setAutoFillBackground(true);
    widget.resize(20, 20);
    // Pixel (10, 10) is well inside the 20 by 20 widget, and grab() paints without showing it. The
    // widget is new on each call, so it takes the palette in force now.
    return widget.grab().toImage().pixelColor(10, 10);
  }

  QTemporaryDir dir_;
  QColor platformWindow_;
};

TEST(Appearance, RawValuesAndDescriptions) {
  struct Case { int raw; std::optional<Appearance> appearance; const char* text; };
  // Raw values 3 and -1 lie just outside the valid range 0 to 2. Their text is null and is read
  // only when an appearance is expected.
  const Case cases[] = {{0, Appearance::system, "System"}, {1, Appearance::dark, "Dark"},
                        {2, Appearance::light, "Light"},   {3, std::nullopt, nullptr},
                        {-1, std::nullopt, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(appearanceFromRawValue(c.raw), c.appearance) << c.raw;
    if (c.appearance) {
      EXPECT_EQ(rawValue(*c.appearance), c.raw);
      EXPECT_EQ(description(*c.appearance), QString::fromLatin1(c.text));
    }
  }
  EXPECT_EQ(kAllAppearances[0], Appearance::system);
  EXPECT_EQ(kAllAppearances[1], Appearance::dark);
  EXPECT_EQ(kAllAppearances[2], Appearance::light);
}

TEST(SettingsValues, IntegersAndBooleansAsTheStoreKeepsThem) {
  // An INI file hands values back as text, so "2" has to read like the number 2.
  EXPECT_EQ(settingsInteger(QVariant(QStringLiteral("2"))), 2);
  EXPECT_EQ(settingsInteger(QVariant(7)), 7);
  EXPECT_EQ(settingsInteger(QVariant(2.0)), 2);
  // A fraction is refused, not rounded or cut to 2.
  EXPECT_EQ(settingsInteger(QVariant(2.5)), std::nullopt);
  EXPECT_EQ(settingsInteger(QVariant(QStringLiteral("dark"))), std::nullopt);
  // QVariant itself would turn true into 1, which would then pass for the dark appearance.
  EXPECT_EQ(settingsInteger(QVariant(true)), std::nullopt);
  EXPECT_EQ(settingsInteger(QVariant()), std::nullopt);
  EXPECT_TRUE(settingsBool(QVariant(QStringLiteral("true"))));
  EXPECT_TRUE(settingsBool(QVariant(true)));
  EXPECT_TRUE(settingsBool(QVariant(QStringLiteral("1"))));
  EXPECT_FALSE(settingsBool(QVariant(QStringLiteral("false"))));
  // QVariant's own toBool() takes such text as true; here unknown text counts as false.
  EXPECT_FALSE(settingsBool(QVariant(QStringLiteral("garbage"))));
  EXPECT_FALSE(settingsBool(QVariant()));
}

TEST_F(AppearanceTest, NothingStoredFollowsThePlatformAndWritesNothing) {
  auto store = settings();
  AppearanceManager manager(*store);
  EXPECT_EQ(manager.appearance(), Appearance::system);
  // Falling back to System must not write it, so the file still shows that nobody has chosen.
  EXPECT_FALSE(store->contains("appearance"));
  EXPECT_EQ(seenWindowColor(), platformWindow_);
}

TEST_F(AppearanceTest, StoredValuesAtCreation) {
  struct Case { QVariant stored; Appearance expected; bool dark; };
  // The value 7 is a number without an appearance and "light" is no number, so both fall back to
  // System. They run after the dark case with no palette reset between, so they also show that
  // nothing dark is left over.
  const Case cases[] = {{2, Appearance::light, false},
                        {1, Appearance::dark, true},
                        {7, Appearance::system, false},
                        {QStringLiteral("light"), Appearance::system, false}};
  for (const auto& c : cases) {
    auto store = settings();
    store->setValue("appearance", c.stored);
    store->sync();
    auto reread = settings();  // as a later process reads the file
    AppearanceManager manager(*reread);
    EXPECT_EQ(manager.appearance(), c.expected) << c.stored.toString().toStdString();
    // The stored value stays as it was, even one the manager does not understand.
    EXPECT_EQ(reread->value("appearance").toString(), c.stored.toString());
    const QColor seen = seenWindowColor();
    // The platform's own window may be light or dark, so System is compared with the exact colour.
    // The fixed appearances only need to fall on the right side of 128, the middle of the 0 to 255
    // lightness range.
    if (c.expected == Appearance::system) {
      EXPECT_EQ(seen, platformWindow_);
    } else {
      EXPECT_EQ(seen.lightness() < 128, c.dark) << seen.name().toStdString();
    }
  }
}

TEST_F(AppearanceTest, ChoosingStoresAndAppliesOnlyChanges) {
  auto store = settings();
  std::vector<Appearance> applied;
  // Records each call and still applies it for real, so both the number of calls and the drawn
  // colour can be checked.
  AppearanceManager manager(*store, [&](Appearance a) {
    applied.push_back(a);
    AppearanceManager::applyToApplication(a);
  });
  ASSERT_EQ(applied, std::vector<Appearance>{Appearance::system});  // once at creation

  manager.setAppearance(Appearance::dark);
  EXPECT_EQ(store->value("appearance").toInt(), 1);
  EXPECT_LT(seenWindowColor().lightness(), 128);

  // With the key gone, a needless second write would show by bringing it back.
  store->remove("appearance");
  manager.setAppearance(Appearance::dark);  // already dark: nothing stored, nothing applied
  EXPECT_FALSE(store->contains("appearance"));
  // One call from creation and one from the first change to dark.
  EXPECT_EQ(applied.size(), 2u);

  manager.setAppearance(Appearance::system);
  EXPECT_EQ(store->value("appearance").toInt(), 0);
  EXPECT_EQ(seenWindowColor(), platformWindow_);
  EXPECT_EQ(applied, (std::vector<Appearance>{Appearance::system, Appearance::dark, Appearance::system}));
}

// How a field's placeholder reads: the commonest colour of its picture is the field, the pixel
// furthest from it in contrast the placeholder's ink.
double placeholderContrast() {
  QLineEdit field;
  field.setPlaceholderText(QStringLiteral("Send message as Desk"));
  field.resize(240, 28);
  const QImage picture = field.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QMap<QRgb, int> counts;
  // Leaves out a 3 pixel edge so the frame's colours are not taken for ink. At one image pixel per
  // unit, x runs from 3 to 236 and y from 3 to 24, both ends included.
  const QRect inside = picture.rect().adjusted(3, 3, -3, -3);
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[picture.pixel(x, y)];
  // Any counted colour will do as a start, since the loop moves to each more frequent one; on a
  // tie the lower key stays.
  QRgb background = counts.firstKey();
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > counts[background]) background = it.key();
  // Smoothed edge pixels lie between ink and field, so the largest contrast found belongs to the
  // solid ink.
  double best = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    best = std::max(best, SecondaryText::contrast(QColor(background), QColor(it.key())));
  return best;
}

// What every new user sees: the platform's own window colours, with placeholders, secondary
// text and links as legible as in the fixed appearances, again after the platform's palette
// turns dark (here a palette set from outside, as the platform's change arrives).
TEST_F(AppearanceTest, SystemKeepsThePlatformColoursWithLegibleTextRolesAndFollowsTheirChanges) {
  QApplication::setPalette(QPalette());
  // Taken before the manager exists, because the manager adjusts the application palette and would
  // spoil the comparison.
  const QPalette platform = QApplication::palette();
  auto store = settings();
  AppearanceManager manager(*store);
  ASSERT_EQ(manager.appearance(), Appearance::system);
  EXPECT_EQ(seenWindowColor(), platformWindow_);
  for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text, QPalette::Button})
    EXPECT_EQ(QApplication::palette().color(role), platform.color(role)) << role;
  const QPalette shown = QApplication::palette();
  // A see-through colour would look fainter on the field than its own contrast value says.
  EXPECT_EQ(shown.color(QPalette::PlaceholderText).alpha(), 255);
  for (auto role : {QPalette::PlaceholderText, QPalette::Link})
    EXPECT_GE(SecondaryText::contrast(shown.color(role), shown.color(QPalette::Base)), SecondaryText::kMinimumContrast) << role;
  EXPECT_GE(placeholderContrast(), SecondaryText::kMinimumContrast);

  QPalette dark = QPalette();
  dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
  dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
  // The palette is read back with no turn of the event loop between, so the manager must have
  // adjusted it by the time this call returns.
  QApplication::setPalette(dark);
  const QPalette followed = QApplication::palette();
  EXPECT_EQ(followed.color(QPalette::Base), QColor(0x20, 0x20, 0x20));
  EXPECT_GT(followed.color(QPalette::PlaceholderText).lightness(), 128);
  for (auto role : {QPalette::PlaceholderText, QPalette::Link})
    EXPECT_GE(SecondaryText::contrast(followed.color(role), followed.color(QPalette::Base)), SecondaryText::kMinimumContrast) << role;
  EXPECT_GE(placeholderContrast(), SecondaryText::kMinimumContrast);

  // Light, then System again: the platform's window colour, not the light appearance's.
  manager.setAppearance(Appearance::light);
  // platformWindow_ was read in SetUp, so the colour expected here is neither the light one nor
  // the 0x303030 set above.
  manager.setAppearance(Appearance::system);
  EXPECT_EQ(seenWindowColor(), platformWindow_);
  EXPECT_GE(placeholderContrast(), SecondaryText::kMinimumContrast);
}

TEST_F(AppearanceTest, PreventDeviceSleepIsStoredForTheNextProcess) {
  {
    // The inner block ends the first process: the manager goes first, then the store, whose
    // destructor writes what is still pending to the file.
    auto store = settings();
    IdleTimerManager manager(*store);
    EXPECT_FALSE(manager.preventDeviceSleep());
    EXPECT_FALSE(store->contains("preventDeviceSleep"));
    int changes = 0;
    QObject::connect(&manager, &IdleTimerManager::preventDeviceSleepChanged, [&] { ++changes; });
    manager.setPreventDeviceSleep(true);
    // Setting the same value again must not signal, so the count stays at 1.
    manager.setPreventDeviceSleep(true);
    EXPECT_EQ(changes, 1);
  }
  auto later = settings();
  IdleTimerManager manager(*later);
  EXPECT_TRUE(manager.preventDeviceSleep());
}

}  // namespace
}  // namespace quorvel
