/*
 * Turns a symbol name into an icon by trying SymbolSet, then the desktop icon theme and, for one
 * name, the widget's style, and returns a null icon when none of them has it.
 */
#include "UI/Automations/AutomationIcon.h"

#include "UI/Icons/SymbolSet.h"

#include <QHash>
#include <QStyle>
#include <QWidget>

namespace quorvel {

QIcon AutomationIcon::icon(const QString& symbolName, const QWidget* widget) {
  // Drawn in the palette of the moment: the symbols follow a change of appearance.
  if (SymbolSet::contains(symbolName)) return SymbolSet::paletteIcon(symbolName, QPalette::WindowText);
  static const QHash<QString, QString> themeNames{
      {QStringLiteral("document.on.document"), QStringLiteral("edit-copy")},
      {QStringLiteral("trash"), QStringLiteral("edit-delete")},
      {QStringLiteral("plus.circle"), QStringLiteral("list-add")},
      {QStringLiteral("ellipsis.circle"), QStringLiteral("view-more")},
      {QStringLiteral("info.circle"), QStringLiteral("help-about")},
      {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
  };
  QIcon themed = QIcon::fromTheme(themeNames.value(symbolName));
  if (!themed.isNull()) return themed;
  // Without a widget there is no style to ask, so the information symbol can then end as a null
  // icon too.
  if (widget && symbolName == QStringLiteral("info.circle"))
    return widget->style()->standardIcon(QStyle::SP_MessageBoxInformation);
  return {};
}

}  // namespace quorvel
