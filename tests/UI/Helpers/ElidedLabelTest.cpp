#include "UI/Helpers/ComboBoxFitting.h"
#include "UI/Helpers/ElidedLabel.h"
#include "UI/Helpers/ShownName.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

const QChar kEllipsis(0x2026);

// A label in a row whose width the test sets, as a window's layout gives it room.
struct ElidingRow {
  QWidget window;
  ElidedLabel* label;

  ElidingRow(const QString& text, Qt::TextElideMode mode) : label(new ElidedLabel(text, mode)) {
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void setWidth(int width) {
    window.resize(width, window.height());
    QCoreApplication::processEvents();
  }
  int shownWidth() const { return label->fontMetrics().horizontalAdvance(label->text()); }
};

TEST(ElidedLabel, ShowsWhatFitsEndingInAnEllipsisWithTheWholeTextInItsTooltip) {
  const QString text = QStringLiteral("Flash window Once with color: #FFFFFF after 0.5 s, then send /light 42");
  struct Case {
    Qt::TextElideMode mode;
    bool keepsStart;
    bool keepsEnd;
  };
  for (const Case& c : {Case{Qt::ElideRight, true, false}, Case{Qt::ElideMiddle, true, true}}) {
    ElidingRow row(text, c.mode);
    const int whole = row.label->fontMetrics().horizontalAdvance(text);
    // The layout gives it all it asks for.
    EXPECT_GE(row.window.sizeHint().width(), whole);

    for (int width : {whole / 2, whole / 5, 3 * whole / 4}) {
      row.setWidth(width);
      SCOPED_TRACE(width);
      EXPECT_TRUE(row.label->isElided());
      EXPECT_TRUE(row.label->text().contains(kEllipsis)) << row.label->text().toStdString();
      EXPECT_LE(row.shownWidth(), row.label->contentsRect().width());
      EXPECT_EQ(row.label->toolTip(), text);
      EXPECT_EQ(row.label->fullText(), text);
      EXPECT_EQ(text.startsWith(row.label->text().section(kEllipsis, 0, 0)), c.keepsStart);
      EXPECT_EQ(text.endsWith(row.label->text().section(kEllipsis, 1)) && !row.label->text().endsWith(kEllipsis),
                c.keepsEnd);
    }
    // Room again: the whole text, and no tooltip repeating it.
    row.setWidth(whole + 40);
    EXPECT_EQ(row.label->text(), text);
    EXPECT_FALSE(row.label->isElided());
    EXPECT_TRUE(row.label->toolTip().isEmpty());
  }
}

// A screen reader reads the whole text however much of it is shown, and follows a new text; a
// name the label's owner gave it is kept.
TEST(ElidedLabel, IsReadWholeWhileCut) {
  const QString text = QStringLiteral("Failed to refresh channels: Machine not found on the network");
  ElidingRow row(text, Qt::ElideRight);
  const auto spoken = [&] { return QAccessible::queryAccessibleInterface(row.label)->text(QAccessible::Name); };
  const int whole = row.label->fontMetrics().horizontalAdvance(text);
  for (int width : {whole / 3, whole + 40}) {
    row.setWidth(width);
    EXPECT_EQ(spoken(), text) << width;
  }
  row.setWidth(whole / 3);
  const QString next = QStringLiteral("No answer from 127.0.0.1:9 (timed out), retrying");
  row.label->setFullText(next);
  ASSERT_TRUE(row.label->isElided());
  EXPECT_EQ(spoken(), next);

  row.label->setAccessibleName(QStringLiteral("Status"));
  row.label->setFullText(text);
  EXPECT_EQ(spoken(), QStringLiteral("Status"));
}

// One rule for names wherever they are cut: whole where they fit, else ending in "…" within the
// room and said whole in the tooltip; an empty or blank name reads "Untitled".
TEST(ShownName, CutsANameThatDoesNotFitAndNamesAMissingOne) {
  const QFontMetrics metrics(QApplication::font());
  const QString longName = QString(QStringLiteral("Stage left ")).repeated(20).left(200);
  struct Case { QString name; int width; bool cut; };
  const Case cases[] = {{QStringLiteral("Desk"), 200, false}, {longName, 200, true}, {longName, 40, true},
                        {longName, metrics.horizontalAdvance(longName), false}};
  for (const auto& c : cases) {
    const QString shown = ShownName::elided(c.name, metrics, c.width);
    EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
    EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.cut) << shown.toStdString();
    EXPECT_EQ(shown == c.name, !c.cut);
    EXPECT_EQ(ShownName::toolTip(c.name, metrics, c.width), c.cut ? c.name : QString());
  }
  for (const QString& missing : {QString(), QStringLiteral("  ")}) {
    EXPECT_TRUE(ShownName::isUntitled(missing));
    EXPECT_EQ(ShownName::orUntitled(missing), QStringLiteral("Untitled"));
  }
  EXPECT_EQ(ShownName::orUntitled(QStringLiteral("Desk")), QStringLiteral("Desk"));
}

TEST(ElidedLabel, CutsAgainWhenItsTextOrFontChanges) {
  ElidingRow row(QStringLiteral("Short"), Qt::ElideRight);
  row.setWidth(row.label->fontMetrics().horizontalAdvance(QStringLiteral("Short")) + 30);
  EXPECT_EQ(row.label->text(), QStringLiteral("Short"));

  const QString longer = QStringLiteral("Message received on Main Bridge with keywords \"fire\"");
  row.label->setFullText(longer);
  EXPECT_TRUE(row.label->isElided());
  EXPECT_EQ(row.label->toolTip(), longer);

  row.label->setFullText(QStringLiteral("Short"));
  QFont font = row.label->font();
  font.setPointSizeF(font.pointSizeF() * 3);
  row.label->setFont(font);
  QCoreApplication::processEvents();
  EXPECT_TRUE(row.label->text().endsWith(kEllipsis)) << row.label->text().toStdString();
  EXPECT_LE(row.shownWidth(), row.label->contentsRect().width());
  EXPECT_EQ(row.label->toolTip(), QStringLiteral("Short"));
}

// A menu that asks for its whole choice shows a short one whole, and with a long one shrinks
// with its page instead of widening it, cut and said whole in its tooltip.
TEST(ComboBoxFitting, AMenuAskingForItsWholeChoiceShrinksWithItsPage) {
  ComboBoxFitting::install();
  const QString longName = QStringLiteral("Lighting console ").repeated(12).left(200);
  for (const QString& name : {QStringLiteral("Console"), longName}) {
    SCOPED_TRACE(name.left(20).toStdString());
    QWidget page;
    auto* layout = new QHBoxLayout(&page);
    layout->addWidget(new QLabel(QStringLiteral("Destination")));
    layout->addStretch(1);
    auto* menu = new QComboBox;
    ComboBoxFitting::askForWholeChoice(menu);
    menu->addItem(name);
    layout->addWidget(menu);
    page.resize(400, 60);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_LE(page.minimumSizeHint().width(), 400);
    EXPECT_LE(menu->geometry().right(), page.width());
    const bool cut = name == longName;
    if (!cut) EXPECT_GE(menu->width(), menu->sizeHint().width());
    EXPECT_EQ(menu->toolTip(), cut ? name : QString());
  }
}

}  // namespace
}  // namespace quorvel
