/*
 * Exercises the dialogs that create channels and groups, the level indicator, the icon picker and
 * the installer that hands such views to the main window. The sheets are driven through their
 * widgets and report through a callback, so the tests collect what comes back and compare it with
 * what was entered. For meters the tests count starts and stops and call the report callback
 * themselves, which lets them feed in levels. The installer tests build the views through the
 * factories it fills in, passing a window context.
 */
#include "UI/Channels/AudioLevelIndicatorView.h"
#include "UI/Channels/AudioSourceOptionsView.h"
#include "UI/Channels/ChannelViewsInstaller.h"
#include "UI/Channels/GroupMembers.h"
#include "UI/Channels/IconPickerView.h"
#include "UI/Channels/LocalAudioSourceOptionsView.h"
#include "UI/Channels/InspectorContainerView.h"
#include "UI/Channels/NetworkGroupSubscriptionView.h"
#include "UI/Channels/NewChannelSheetView.h"
#include "UI/Channels/NewGroupSheetView.h"
#include "UI/Helpers/ElidedLabel.h"
#include "UI/Channels/StockIcons.h"
#include "UI/Channels/ChannelViewsTestSupport.h"

#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::ChannelViewsFixture;
using test::comboTexts;
using test::device;
using test::input;

TEST(NewChannelSheet, AddHandsOverTheChannelAsTypedAndCancelNothing) {
  ChannelViewsFixture f;
  QList<CommunicationChannel> created;
  {
    // This sheet is cancelled and destroyed before the next one opens; the name typed here must
    // neither reach the callback nor turn up in the new sheet.
    NewChannelSheetView sheet([&](const CommunicationChannel& c) { created.append(c); }, f.data.get(), f.services());
    sheet.show();
    QTest::keyClicks(sheet.nameField(), QStringLiteral("  Front <i>"));
    sheet.cancelButton()->click();
  }
  EXPECT_TRUE(created.isEmpty());
  NewChannelSheetView sheet([&](const CommunicationChannel& c) { created.append(c); }, f.data.get(), f.services());
  sheet.show();
  EXPECT_TRUE(sheet.nameField()->text().isEmpty());
  QTest::keyClicks(sheet.nameField(), QStringLiteral("  Front <i>"));
  sheet.addButton()->click();
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(created[0].name, QStringLiteral("  Front <i>"));
  EXPECT_EQ(created[0].image, ImageRepresentable::system(QStringLiteral("person")));
  EXPECT_FALSE(std::get<LocalAudioSource>(created[0].source).device.has_value());
  // The sheet itself stores nothing; adding the channel to the configuration is left to whoever
  // receives the callback.
  EXPECT_TRUE(f.data->configuration().channels().isEmpty());
}

TEST(NewChannelSheet, TheRememberedDeviceIsFilledAndTheLevelRowFollowsTheSource) {
  ChannelViewsFixture f;
  const auto desk = device(QStringLiteral("d"), QStringLiteral("Desk"), {input(0), input(1)});
  f.devices->change({desk});
  // Written before the sheet exists, because the sheet looks for the remembered device by itself.
  // The device is filled in through the event loop, hence the wait after show.
  f.settings->setValue(QStringLiteral("last-selected-audio-device"), QStringLiteral("d"));
  NewChannelSheetView sheet([](const CommunicationChannel&) {}, f.data.get(), f.services());
  sheet.show();
  ASSERT_TRUE(test::waitUntil([&] { return std::get<LocalAudioSource>(sheet.channel().source).device.has_value(); }));
  // A device without a chosen channel gives nothing to meter, so the level row does not exist yet,
  // not even hidden.
  EXPECT_EQ(sheet.levelIndicator(), nullptr);
  auto* picker = sheet.sourceOptions()->sourcePicker();
  EXPECT_EQ(picker->currentText(), QStringLiteral("Desk"));
  sheet.sourceOptions()->localOptions()->show();
  // Row 0 is the prompt, row 1 stands for input 0 and row 2 for input 1, so choosing row 2 must
  // start the meter on channel 1.
  emit sheet.sourceOptions()->localOptions()->channelPicker()->activated(2);  // "2" after "Select Channel"
  ASSERT_NE(sheet.levelIndicator(), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return f.meterStarts == 1; }));
  EXPECT_EQ(f.meteredChannel, 1);
}

TEST(NewGroupSheet, MembersInSwitchOrderAndAnEmptyConfiguration) {
  ChannelViewsFixture f;
  QList<CommunicationGroup> created;
  {
    NewGroupSheetView empty([&](const CommunicationGroup& g) { created.append(g); }, f.data.get());
    empty.show();
    EXPECT_TRUE(empty.members()->emptyLabel()->isVisibleTo(&empty));
    EXPECT_EQ(empty.members()->emptyLabel()->text(), QStringLiteral("No channels available"));
    EXPECT_FALSE(empty.members()->selectAllButton()->isEnabled());
    EXPECT_FALSE(empty.members()->selectNoneButton()->isEnabled());
    // Add works without a name and without members; the group is handed over with both empty.
    empty.addButton()->click();
  }
  ASSERT_EQ(created.size(), 1);
  EXPECT_TRUE(created[0].name.isEmpty());
  EXPECT_TRUE(created[0].channels.isEmpty());
  EXPECT_EQ(created[0].image, ImageRepresentable::system(QStringLiteral("person.2")));

  const auto a = test::localChannel(QStringLiteral("A"));
  const auto b = test::localChannel(QStringLiteral("B"));
  f.setItems({a, b});
  NewGroupSheetView sheet([&](const CommunicationGroup& g) { created.append(g); }, f.data.get());
  sheet.show();
  // The row pointers are kept across the clicks, so a click must not rebuild the rows. If a switch
  // appends or removes its channel, the list goes B; then B, A; then A; then A, B, the order
  // expected after the fourth click.
  auto rows = sheet.members()->rows();
  ASSERT_EQ(rows.size(), 2);
  rows[1]->toggle()->click();
  rows[0]->toggle()->click();
  rows[1]->toggle()->click();
  rows[1]->toggle()->click();
  EXPECT_EQ(sheet.selectedChannelIDs(), (QList<QUuid>{a.id, b.id}));
  EXPECT_FALSE(sheet.members()->selectAllButton()->isEnabled());
  sheet.members()->selectNoneButton()->click();
  sheet.members()->selectAllButton()->click();
  EXPECT_EQ(sheet.selectedChannelIDs(), (QList<QUuid>{a.id, b.id}));
  sheet.nameField()->setText(QStringLiteral(" Crew "));
  sheet.addButton()->click();
  ASSERT_EQ(created.size(), 2);
  EXPECT_EQ(created[1].name, QStringLiteral(" Crew "));
  EXPECT_EQ(created[1].channels, (QList<QUuid>{a.id, b.id}));
}

// A channel named at length is cut with "…" and said whole in its tooltip, without widening
// the sheet; an unnamed one reads "Untitled" in the placeholder's italics, never as a blank row.
TEST(NewGroupSheet, ALongNameIsCutInsideTheSheetAndAMissingOneReadsUntitled) {
  ChannelViewsFixture f;
  QString longName = QStringLiteral("Presenter");
  while (longName.size() < 200) longName += QStringLiteral(" lavalier on the left of the stage");
  longName.truncate(200);
  const auto named = test::localChannel(longName);
  const auto unnamed = test::localChannel(QString());
  f.setItems({named, unnamed});
  NewGroupSheetView sheet([](const CommunicationGroup&) {}, f.data.get());
  sheet.show();
  // What fits depends on the laid-out width, so the window has to be on screen before the cut text
  // is measured.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  EXPECT_LT(sheet.width(), 600);
  const auto rows = sheet.members()->rows();
  ASSERT_EQ(rows.size(), 2);
  ElidedLabel* cut = rows[0]->nameLabel();
  EXPECT_TRUE(cut->text().endsWith(QChar(0x2026))) << cut->text().toStdString();
  // The cut text is measured with the label's own font and must fit its label; the switch beside
  // it must still end inside the row, not be pushed out by the name.
  EXPECT_LE(cut->fontMetrics().horizontalAdvance(cut->text()), cut->contentsRect().width());
  EXPECT_EQ(cut->toolTip(), longName);
  EXPECT_LE(rows[0]->toggle()->geometry().right(), rows[0]->width());
  ElidedLabel* untitled = rows[1]->nameLabel();
  EXPECT_EQ(untitled->text(), QStringLiteral("Untitled"));
  EXPECT_TRUE(untitled->font().italic());
  EXPECT_NE(untitled->palette().color(QPalette::WindowText), sheet.palette().color(QPalette::WindowText));
}

TEST(LevelIndicator, TextsPositionsAndMarks) {
  struct Case {
    float rms;
    const char* text;
  };
  // -60 is the floor: at it and below the text is "-∞", while -59.9 already shows as a number.
  // Numbers carry one decimal, and a level above 0 gets no plus sign.
  for (const auto& c : {Case{-100, "-∞ dBFS"}, Case{-60, "-∞ dBFS"}, Case{-59.9f, "-59.9 dBFS"}, Case{-30, "-30.0 dBFS"},
                        Case{2.5f, "2.5 dBFS"}}) {
    EXPECT_EQ(AudioLevelIndicatorView::levelText(c.rms), QString::fromUtf8(c.text)) << c.rms;
  }
  // The scale is linear from -60 to 0 over the width: -30 lands at (60 - 30) / 60 * 120 = 60.
  // Values above 0 are held at the right end, so 3 gives 120.
  EXPECT_DOUBLE_EQ(AudioLevelMeterBar::position(-60, 120), 0);
  EXPECT_DOUBLE_EQ(AudioLevelMeterBar::position(-30, 120), 60);
  EXPECT_DOUBLE_EQ(AudioLevelMeterBar::position(3, 120), 120);
  // At the floor there is no peak mark at all. -10 gives 50 / 60 * 120 = 100, but 0 gives 118 and
  // not 120, so the mark stays 2 short of the edge.
  EXPECT_FALSE(AudioLevelMeterBar::peakMarkPosition(-60, 120).has_value());
  EXPECT_NEAR(*AudioLevelMeterBar::peakMarkPosition(-10, 120), 100, 1e-4);
  EXPECT_DOUBLE_EQ(*AudioLevelMeterBar::peakMarkPosition(0, 120), 118);
  const QColor fg(Qt::black);
  // -3 is not yet red and -2 is, so the change of colour lies between them.
  EXPECT_NE(AudioLevelMeterBar::peakMarkColor(-3, fg), QColor(Qt::red));
  EXPECT_EQ(AudioLevelMeterBar::peakMarkColor(-2, fg), QColor(Qt::red));
  EXPECT_NEAR(MeterRangeLabels::boundary(600), 230, 1e-4);
}

TEST(LevelIndicator, MetersWhileShownAndRestartsSilentForANewInput) {
  ChannelViewsFixture f;
  AudioLevelIndicatorView view(QStringLiteral("dev"), 0, f.services().meters);
  // Construction alone must not start a meter; that begins with show.
  EXPECT_EQ(f.meterStarts, 0);
  view.resize(300, 30);
  view.show();
  EXPECT_EQ(f.meterStarts, 1);
  EXPECT_EQ(view.levelLabel()->text(), QStringLiteral("-∞ dBFS"));
  EXPECT_EQ(view.accessibleName(), QStringLiteral("Audio signal: No Signal, -∞ dBFS"));
  f.meterCallback(LevelSnapshot{-20, -6, -5, SignalStatus::optimal});
  EXPECT_EQ(view.levelLabel()->text(), QStringLiteral("-20.0 dBFS"));
  EXPECT_EQ(view.accessibleName(), QStringLiteral("Audio signal: Optimal, -20.0 dBFS"));
  // The bar shows the level: its left part is painted, its right end only the track.
  const QImage image = view.bar()->grab().toImage();
  const int y = image.height() / 2;
  // On the linear scale -20 reaches two thirds of the width, so the point a quarter in is covered
  // by the level and the one 4 pixels from the end is not.
  EXPECT_NE(image.pixelColor(image.width() / 4, y), image.pixelColor(image.width() - 4, y));

  // Copied because setInput puts a new callback in its place; the copy stands for the meter that
  // is about to be stopped.
  const auto old = f.meterCallback;
  view.setInput(QStringLiteral("dev"), 1);
  // Another channel of the same device counts as a new input: one stop, a second start, and the
  // text falls back to "-∞" instead of keeping the old level.
  EXPECT_EQ(f.meterStops, 1);
  EXPECT_EQ(f.meterStarts, 2);
  EXPECT_EQ(f.meteredChannel, 1);
  EXPECT_EQ(view.levelLabel()->text(), QStringLiteral("-∞ dBFS"));
  old(LevelSnapshot{-10, -1, -1, SignalStatus::clipping});  // a late report of the stopped meter
  EXPECT_EQ(view.levelLabel()->text(), QStringLiteral("-∞ dBFS"));
  view.hide();
  EXPECT_EQ(f.meterStops, 2);
}

// The strongest colour drawn: an emoji glyph has some, the empty box of a missing glyph (in
// the grey text colour) has none.
int strongestSaturation(const QImage& image) {
  // hsvSaturation runs from 0 for greys to 255 for full colour; an image without pixels yields 0
  // as well.
  int strongest = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) strongest = std::max(strongest, image.pixelColor(x, y).hsvSaturation());
  }
  return strongest;
}

TEST(IconPicker, EmojiAreDrawnInColourNotAsEmptyBoxes) {
  ImageRepresentable image = ImageRepresentable::system(QStringLiteral("person"));
  IconPickerView picker(Binding<ImageRepresentable>([&] { return image; }, [&](const ImageRepresentable& v) { image = v; }),
                        std::nullopt);
  picker.show();
  picker.tabBar()->setCurrentIndex(1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  int drawn = 0;
  const QStringList samples{QString::fromStdU16String(u"\U0001F4FB"), QString::fromStdU16String(u"\U0001F3A4")};
  for (auto* cell : picker.emojiCells()) {
    if (!samples.contains(cell->accessibleName())) continue;
    EXPECT_GT(strongestSaturation(cell->grab().toImage()), 40) << cell->accessibleName().toStdString();
    ++drawn;
  }
  // Cells with other names are skipped, so without this count the test would pass even if neither
  // sample were found.
  EXPECT_GE(drawn, 2);
}

TEST(IconPicker, TablesAndMarks) {
  int symbols = 0;
  // The totals are compared with fixed numbers, so whoever adds or removes a table entry has to
  // change them here too.
  for (const auto& category : StockIcons::symbolCategories()) symbols += static_cast<int>(category.symbols.size());
  int emoji = 0;
  for (const auto& category : StockIcons::emojiCategories()) emoji += static_cast<int>(category.emojis.size());
  EXPECT_EQ(StockIcons::symbolCategories().size(), 6u);
  EXPECT_EQ(StockIcons::emojiCategories().size(), 8u);
  EXPECT_EQ(symbols, 109);
  EXPECT_EQ(emoji, 232);
  EXPECT_EQ(IconPickerView::tab(QStringLiteral("Emoji")), IconPickerView::IconTab::emoji);
  // Tab names are matched by exact case; another spelling gives no tab rather than a default one.
  EXPECT_EQ(IconPickerView::tab(QStringLiteral("emoji")), std::nullopt);

  // The heart is stored without U+FE0F, while the cell clicked at the end of this test holds it
  // with that selector. The strings differ, so no cell is marked, and the picker opens on the
  // icons tab although the image is an emoji.
  ImageRepresentable image = ImageRepresentable::emoji(QStringLiteral("\u2764"));  // without the selector
  IconPickerView picker(Binding<ImageRepresentable>([&] { return image; }, [&](const ImageRepresentable& v) { image = v; }),
                        std::nullopt);
  picker.show();
  EXPECT_EQ(picker.selectedTab(), IconPickerView::IconTab::icons);
  EXPECT_EQ(picker.tabBar()->tabText(0), QStringLiteral("Icons"));
  EXPECT_EQ(picker.tabBar()->tabText(1), QStringLiteral("Emoji"));
  auto marked = [&] {
    int n = 0;
    for (auto* cell : picker.symbolCells()) n += cell->isSelected();
    for (auto* cell : picker.emojiCells()) n += cell->isSelected();
    return n;
  };
  EXPECT_EQ(marked(), 0);
  picker.tabBar()->setCurrentIndex(1);
  EXPECT_EQ(picker.selectedTab(), IconPickerView::IconTab::emoji);
  const QString radio = QString::fromStdU16String(u"\U0001F4FB");
  for (auto* cell : picker.emojiCells()) {
    if (cell->accessibleName() == radio) {
      cell->click();
      // One click is enough, so the loop stops at the first match. Two cells hold the radio and
      // both carry the mark afterwards, which is why marked is expected to be 2.
      break;
    }
  }
  EXPECT_EQ(image, ImageRepresentable::emoji(radio));
  EXPECT_EQ(marked(), 2);
  EXPECT_EQ(picker.selectedTab(), IconPickerView::IconTab::emoji);
  const QString heart = QString::fromStdU16String(u"\u2764\uFE0F");
  for (auto* cell : picker.emojiCells()) {
    if (cell->accessibleName() == heart) cell->click();
  }
  EXPECT_EQ(image, ImageRepresentable::emoji(heart));
  EXPECT_FALSE(picker.grab().isNull());
}

TEST(Installer, FillsTheInspectorAndEverySheet) {
  ChannelViewsFixture f;
  ShellComponents components;
  installChannelViews(components, f.services());
  ASSERT_TRUE(components.inspector);
  ASSERT_TRUE(components.channelSheet);
  MainWindowContext context{f.data.get(), &f.viewModel, {}};
  // The factory returns a bare pointer, so the result goes into a unique_ptr to be destroyed with
  // the test; the sheets are held the same way.
  std::unique_ptr<QWidget> inspector(components.inspector(context));
  EXPECT_NE(qobject_cast<InspectorContainerView*>(inspector.get()), nullptr);

  QList<CommunicationItem> added;
  auto addItem = [&](const CommunicationItem& item) { added.append(item); };
  std::unique_ptr<QDialog> channel(components.channelSheet(ChannelConfigurationSheet::newChannel(), context, addItem));
  ASSERT_NE(qobject_cast<NewChannelSheetView*>(channel.get()), nullptr);
  // The qobject_cast has already proved the type, which the static_cast relies on. Nothing was
  // entered, so an untouched sheet must hand over an item too.
  static_cast<NewChannelSheetView*>(channel.get())->addButton()->click();
  std::unique_ptr<QDialog> group(components.channelSheet(ChannelConfigurationSheet::newGroup(), context, addItem));
  ASSERT_NE(qobject_cast<NewGroupSheetView*>(group.get()), nullptr);
  static_cast<NewGroupSheetView*>(group.get())->addButton()->click();
  ASSERT_EQ(added.size(), 2);
  EXPECT_TRUE(added[0].isChannel());
  EXPECT_TRUE(added[1].isGroup());

  // The flag picks the button's text: true gives "Create", false gives "Done".
  std::unique_ptr<QDialog> create(components.channelSheet(ChannelConfigurationSheet::networkGroup(true), context, addItem));
  auto* subscription = qobject_cast<NetworkGroupSubscriptionView*>(create.get());
  ASSERT_NE(subscription, nullptr);
  EXPECT_EQ(subscription->confirmButton()->text(), QStringLiteral("Create"));
  std::unique_ptr<QDialog> edit(components.channelSheet(ChannelConfigurationSheet::networkGroup(false), context, addItem));
  EXPECT_EQ(static_cast<NetworkGroupSubscriptionView*>(edit.get())->confirmButton()->text(), QStringLiteral("Done"));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST(Installer, ApplicationSourcesAreAskedForWhenTheFirstWindowIsBuilt) {
  ChannelViewsFixture f;
  ShellComponents components;
  int asked = 0;
  ChannelViewsSources sources;
  // devices is a function so that the watcher is fetched late. The count must stay 0 through
  // installation and be 1 after both a sheet and an inspector were built: the first of them asks,
  // the second reuses the result.
  sources.devices = [&] {
    ++asked;
    return static_cast<AudioDeviceWatching*>(f.devices);
  };
  sources.settings = f.settings;
  installChannelViews(components, sources);
  EXPECT_EQ(asked, 0);
  // Changed after installation but before the first view is built, the device list must still
  // reach the picker.
  f.devices->change({device(QStringLiteral("d"), QStringLiteral("Desk"), {input(0)})});
  MainWindowContext context{f.data.get(), &f.viewModel, {}};
  // No callback is passed, which will do here because Add is not clicked.
  std::unique_ptr<QDialog> sheet(components.channelSheet(ChannelConfigurationSheet::newChannel(), context, {}));
  std::unique_ptr<QWidget> inspector(components.inspector(context));
  EXPECT_EQ(asked, 1);
  auto* picker = static_cast<NewChannelSheetView*>(sheet.get())->sourceOptions()->sourcePicker();
  EXPECT_EQ(comboTexts(picker), (QStringList{QStringLiteral("No Input"), QStringLiteral("Desk")}));
}

}  // namespace
}  // namespace quorvel
