#pragma once

#include <QIcon>
#include <QObject>
#include <QVariant>

class QComboBox;

namespace quorvel {

// Menus fit the page they are on, in every window: a combo box asks only for room for a short
// text, shrinks with its page and shows a long choice cut with an ellipsis, and while its
// choice is cut its tooltip says it whole. One filter on the application serves every window.
class ComboBoxFitting : public QObject {
  Q_OBJECT

 public:
  // The fewest characters a menu keeps room for.
  static constexpr int kMinimumCharacters = 12;

  // Installs the filter on the running application, once.
  static void install();
  // A menu that asks for room for its whole choice, yet shrinks with its page down to room for
  // a short text like every other menu.
  static void askForWholeChoice(QComboBox* combo);
  // Sets the tooltip of a menu whose choice does not fit, and clears the one it set when it fits.
  static void updateToolTip(QComboBox* combo);

  // How wide a name someone gave may be in a menu: a longer one is cut with "…", so the list
  // the menu opens stays a usual width, and its entry says it whole in a tooltip.
  static constexpr int kNameWidth = 320;
  // Adds an entry showing `name`, cut to fit kNameWidth.
  static void addName(QComboBox* combo, const QString& name, const QVariant& data = {}, const QIcon& icon = {});
  // The whole text of entry `index`, as it was added.
  static QString wholeText(const QComboBox* combo, int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ComboBoxFitting(QObject* parent);
};

}  // namespace quorvel
