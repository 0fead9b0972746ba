#include "UI/Helpers/LinkLabel.h"

#include <QFocusEvent>
#include <QTextDocumentFragment>

namespace quorvel {

LinkLabel::LinkLabel(const QString& html, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::RichText);
  setText(html);
  setOpenExternalLinks(true);
  // Also gives the label a place in the Tab order.
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
}

void LinkLabel::focusInEvent(QFocusEvent* event) {
  QLabel::focusInEvent(event);
  const bool forward = event->reason() == Qt::TabFocusReason;
  if ((!forward && event->reason() != Qt::BacktabFocusReason) || !text().contains(QLatin1String("<a "))) return;
  // A label by itself stops at its links only after a first Tab inside it: arriving is already
  // being at a link, so each Tab reaches something that Return opens.
  setSelection(forward ? 0 : static_cast<int>(QTextDocumentFragment::fromHtml(text()).toPlainText().size()), 0);
  QLabel::focusNextPrevChild(forward);
}

void LinkLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() != QEvent::PaletteChange || text().isEmpty()) return;
  // Rich text takes the link colour when it is read: read again in the new palette.
  const QString html = text();
  setText(QString());
  setText(html);
}

}  // namespace quorvel

#include "moc_LinkLabel.cpp"
