#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace quorvel {

// The symbols the automation pages show: our own symbol when the set has it, else the icon
// theme's equivalent, drawn in the text colour of the appearance of the moment.
struct AutomationIcon {
  static QIcon icon(const QString& symbolName, const QWidget* widget);
};

}  // namespace quorvel
