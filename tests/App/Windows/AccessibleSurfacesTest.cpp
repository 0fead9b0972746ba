// What a screen reader reads in every window, page, sheet and editor: Qt's accessible tree,
// which its AT-SPI bridge passes on as it is.
#include "ApplicationFixture.h"
#include "EveryAppearance.h"
#include "SurfaceTour.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QDialog>
#include <QWidget>

#include <iostream>
#include <map>
#include <tuple>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// A view's cells beyond these are walked no further: the first ones show whether its rows have names.
constexpr int kCellsPerView = 60;

// How the bridge names a role (what a tester's AT-SPI client showed).
QString roleName(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Window: return QStringLiteral("frame");
    case QAccessible::Dialog: return QStringLiteral("dialog");
    case QAccessible::Client: return QStringLiteral("filler");
    default: return QStringLiteral("role %1").arg(static_cast<int>(role));
  }
}

QString describe(QAccessibleInterface* node) {
  QString path;
  for (QAccessibleInterface* up = node; up; up = up->parent()) {
    const QObject* object = up->object();
    const QString name = object ? QString::fromLatin1(object->metaObject()->className()) : roleName(up->role());
    path = path.isEmpty() ? name : name + QStringLiteral(" > ") + path;
    if (object && object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow()) break;
  }
  return QStringLiteral("%1 (%2, value \"%3\")").arg(path, roleName(node->role()), node->text(QAccessible::Value).left(40));
}

// How a menu (combo box) is named. Qt names one by its value here, which its AT-SPI bridge
// passes on; a screen reader then says what names it through the label it is labelled by.
enum class Menus { byQtName, byLabel };

// What a screen reader says for `node`.
QString nameOf(QAccessibleInterface* node, Menus menus) {
  if (node->role() != QAccessible::ComboBox || menus == Menus::byQtName) return node->text(QAccessible::Name);
  for (const auto& [label, relation] : node->relations(QAccessible::Label))
    if (label && !label->text(QAccessible::Name).trimmed().isEmpty()) return label->text(QAccessible::Name);
  return {};
}

struct Walk {
  Menus menus;
  QStringList unnamed;
  int checked = 0;

  // Every focusable, visible, enabled control below `node` says a name.
  void below(QAccessibleInterface* node, int depth) {
    if (depth > 60) return;
    const bool view = qobject_cast<QAbstractItemView*>(node->object()) != nullptr;
    const int count = node->childCount();
    int cells = 0;
    for (int i = 0; i < count; ++i) {
      QAccessibleInterface* child = node->child(i);
      if (!child) continue;
      const QAccessible::State state = child->state();
      if (state.invisible || state.offscreen) continue;
      // A view's own cells have no object of their own.
      if (view && !child->object() && ++cells > kCellsPerView) break;
      if (state.focusable && !state.disabled) {
        ++checked;
        if (nameOf(child, menus).trimmed().isEmpty()) unnamed.append(describe(child));
      }
      below(child, depth + 1);
    }
  }
};

// Every surface is a window (a dialog for a dialog) with a title, and every control a person can
// reach in it by keyboard has a name: its own, its label's, or the text it shows; in every appearance.
class AccessibleSurfaces : public ::testing::TestWithParam<std::tuple<Menus, Appearance>> {};

TEST_P(AccessibleSurfaces, EveryWindowIsAWindowAndEveryControlInItHasAName) {
  const auto [menus, appearance] = GetParam();
  Application a;
  SurfaceTour tour(a);
  tour.furnish();
  wear(a, appearance);
  int checked = 0;
  std::map<QString, QString> unnamed;  // what, and the first surface it was seen on
  const QStringList visited = tour.visitAll([&](const QString& surface, QWidget* window) {
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(root, nullptr) << surface.toStdString();
    const QAccessible::Role expected = qobject_cast<QDialog*>(window) ? QAccessible::Dialog : QAccessible::Window;
    EXPECT_EQ(roleName(root->role()).toStdString(), roleName(expected).toStdString())
        << surface.toStdString() << ": " << window->metaObject()->className() << " is no window to a screen reader";
    EXPECT_FALSE(root->text(QAccessible::Name).isEmpty()) << surface.toStdString() << ": the window has no title";
    Walk walk{menus, {}};
    walk.below(root, 0);
    checked += walk.checked;
    for (const QString& what : walk.unnamed) unnamed.emplace(what, surface);
  });
  for (const auto& [what, surface] : unnamed)
    ADD_FAILURE() << surface.toStdString() << ": a focusable control without a name: " << what.toStdString();
  EXPECT_GT(visited.size(), 20);
  EXPECT_GT(checked, 300);
  std::cout << description(appearance).toStdString() << ": " << visited.size() << " surfaces, " << checked << " focusable controls checked\n";
}

const auto kTitle = [](const ::testing::TestParamInfo<std::tuple<Menus, Appearance>>& info) {
  const auto [menus, appearance] = info.param;
  return (menus == Menus::byQtName ? std::string("MenusNamedAsQtNamesThem") : std::string("MenusNamedByTheirLabels")) +
         "In" + appearanceTitle({appearance, info.index});
};
INSTANTIATE_TEST_SUITE_P(SurfaceSweep, AccessibleSurfaces,
                         ::testing::Combine(::testing::Values(Menus::byQtName, Menus::byLabel), everyAppearance()), kTitle);

}  // namespace
}  // namespace quorvel::test
