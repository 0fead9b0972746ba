/*
 * Runs the message entry as one row: a channel menu, a growing text field and a send button. Each
 * edit passes through textChanged to the send button's state and the field's height, while Return
 * or a click ends in sendMessage(), which hands the text and channel to the submit handler. The
 * chosen channel's id is the state the parts share, and a change of it or of the list is followed
 * by refreshChannels(), which brings menu, button and placeholder in step. The first show settles
 * a default choice, and reset() lets the next show do so again.
 */
#include "UI/Transcript/ChannelTextEntryView.h"

#include "UI/Helpers/ShownName.h"

#include "UI/Icons/AppColors.h"
#include "UI/Icons/ChannelIcon.h"
#include "UI/Icons/SymbolSet.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

constexpr int kIconSize = 16;
constexpr int kSendIconSize = 22;
constexpr double kCornerRadius = 12;

// Names are the user's own text: an ampersand is shown, not taken as a shortcut mark.
QString literal(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// The pixmap is sized in device pixels and then told its ratio, so painting stays in 16 by 16
// logical units: at ratio 2 it holds 32 by 32 pixels and the icon stays sharp.
QIcon channelIcon(const CommunicationChannel& channel, qreal pixelRatio) {
  QPixmap pixmap(QSize(kIconSize, kIconSize) * pixelRatio);
  pixmap.setDevicePixelRatio(pixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  ChannelIcon::paintTile(painter, QRectF(0, 0, kIconSize, kIconSize), channel.color, channel.image);
  return QIcon(pixmap);
}

// The height that shows the document's first `lines` lines in full.
double heightOfLines(QTextDocument* document, int lines) {
  // Counts lines as laid out, not paragraphs: with a first block wrapped to four lines and a limit
  // of six, the second line of the next block is the last one measured.
  double bottom = 0;
  int counted = 0;
  for (QTextBlock block = document->begin(); block.isValid() && counted < lines; block = block.next()) {
    const QRectF blockRect = document->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    for (int i = 0; layout && i < layout->lineCount() && counted < lines; ++i, ++counted) {
      // A line's rectangle is relative to its block, so the block's top is added to get a document
      // position.
      bottom = blockRect.top() + layout->lineAt(i).rect().bottom();
    }
  }
  return bottom + document->documentMargin();
}

}  // namespace

// Nothing may put text into the field before sendButton_ exists, since textChanged leads to
// refreshSendButton(), which uses it. The refresh calls come last because they need all three
// widgets.
ChannelTextEntryView::ChannelTextEntryView(QList<CommunicationChannel> typingChannels, SubmitHandler onSubmit,
                                           QWidget* parent)
    : QWidget(parent), typingChannels_(std::move(typingChannels)), onSubmit_(std::move(onSubmit)) {
  setObjectName(QStringLiteral("channelTextEntry"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);

  menuButton_ = new QToolButton(this);
  menuButton_->setObjectName(QStringLiteral("channelMenu"));
  menuButton_->setAutoRaise(true);
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  menuButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  menuButton_->setIconSize(QSize(kIconSize, kIconSize));
  menuButton_->setAccessibleName(QStringLiteral("Channel"));
  menu_ = new QMenu(menuButton_);
  menuButton_->setMenu(menu_);
  row->addWidget(menuButton_, 0, Qt::AlignVCenter);

  field_ = new QTextEdit(this);
  field_->setObjectName(QStringLiteral("messageField"));
  field_->setAcceptRichText(false);
  field_->setFrameShape(QFrame::NoFrame);
  // Tab moves the focus on instead of typing a tab into the message.
  field_->setTabChangesFocus(true);
  field_->setLineWrapMode(QTextEdit::WidgetWidth);
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  field_->setAccessibleName(QStringLiteral("Message"));
  // The field sits on the entry's own surface.
  QPalette transparent = field_->palette();
  transparent.setColor(QPalette::Base, Qt::transparent);
  field_->setPalette(transparent);
  field_->document()->setDocumentMargin(2);
  field_->installEventFilter(this);
  // The height is not left to the layout: updateFieldHeight() sets it.
  field_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(field_, 1, Qt::AlignVCenter);
  connect(field_, &QTextEdit::textChanged, this, [this] {
    refreshSendButton();
    updateFieldHeight();
  });
  // Catches changes of height that come without an edit, such as text wrapping anew at another
  // width.
  connect(field_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &ChannelTextEntryView::updateFieldHeight);

  sendButton_ = new QToolButton(this);
  sendButton_->setObjectName(QStringLiteral("sendButton"));
  sendButton_->setAutoRaise(true);
  sendButton_->setIconSize(QSize(kSendIconSize, kSendIconSize));
  sendButton_->setAccessibleName(QStringLiteral("Send"));
  sendButton_->setToolTip(QStringLiteral("Send"));
  connect(sendButton_, &QToolButton::clicked, this, &ChannelTextEntryView::sendMessage);
  row->addWidget(sendButton_, 0, Qt::AlignVCenter);

  refreshChannels();
  refreshSendButton();
  updateFieldHeight();
}

void ChannelTextEntryView::setTypingChannels(const QList<CommunicationChannel>& channels) {
  auto ids = [](const QList<CommunicationChannel>& list) {
    QList<QUuid> result;
    for (const auto& channel : list) result << channel.id;
    return result;
  };
  // Compares ids in order, so a reordered list counts as changed while a renamed channel does not.
  // It has to run before typingChannels_ is replaced.
  const bool idsChanged = ids(channels) != ids(typingChannels_);
  if (channels == typingChannels_) return;
  typingChannels_ = channels;
  // With B chosen from A and B, a new list of A and C moves the choice to A. Before the first
  // show, or after reset(), the choice is left as it is.
  if (idsChanged && displayed_) reconcileSelection();
  refreshChannels();
}

void ChannelTextEntryView::selectChannel(const QUuid& channelID) {
  // An unset choice is unequal to any id, so picking the first channel still stores it although it
  // was already the one in effect.
  if (selectedChannelID_ == channelID) return;
  selectedChannelID_ = channelID;
  refreshChannels();
}

std::optional<CommunicationChannel> ChannelTextEntryView::selectedChannel() const {
  if (!selectedChannelID_) {
    if (typingChannels_.isEmpty()) return std::nullopt;
    return typingChannels_.first();
  }
  for (const auto& channel : typingChannels_) {
    if (channel.id == *selectedChannelID_) return channel;
  }
  // A chosen id that is not in the list gives no channel rather than the first one, so
  // sendMessage() then keeps the text and sends nothing.
  return std::nullopt;
}

QString ChannelTextEntryView::placeholder() const {
  const auto channel = selectedChannel();
  return channel ? QStringLiteral("Send message as ") + channel->name : QStringLiteral("Send message");
}

QString ChannelTextEntryView::text() const { return field_->toPlainText(); }

QString ChannelTextEntryView::trimmedText() const { return text().trimmed(); }

void ChannelTextEntryView::sendMessage() {
  const QString message = trimmedText();
  if (message.isEmpty()) return;
  const auto channel = selectedChannel();
  if (!channel) return;
  // The handler gets local copies, so it may change the channel list or the field without
  // disturbing its arguments.
  if (onSubmit_) onSubmit_(message, *channel);
  // Clearing fires textChanged, which disables the send button and shrinks the field back to one
  // line.
  field_->clear();
}

void ChannelTextEntryView::reset() {
  field_->clear();
  selectedChannelID_.reset();
  // Makes the next showEvent() choose a default channel again, from the list as it is then.
  displayed_ = false;
  refreshChannels();
}

void ChannelTextEntryView::selectDefaultChannel() {
  if (!selectedChannelID_ && !typingChannels_.isEmpty()) selectedChannelID_ = typingChannels_.first().id;
}

void ChannelTextEntryView::reconcileSelection() {
  // No choice stays no choice: selectedChannel() already falls back to the first channel.
  if (!selectedChannelID_) return;
  for (const auto& channel : typingChannels_) {
    if (channel.id == *selectedChannelID_) return;
  }
  selectedChannelID_ = typingChannels_.isEmpty() ? std::nullopt : std::optional<QUuid>(typingChannels_.first().id);
}

void ChannelTextEntryView::refreshChannels() {
  const qreal ratio = devicePixelRatioF();
  menu_->clear();
  for (const auto& channel : typingChannels_) {
    const QString title = channel.name.isEmpty() ? QStringLiteral("Unnamed") : channel.name;
    QAction* action = menu_->addAction(channelIcon(channel, ratio), literal(title));
    // The action keeps the id by value, because the loop's reference into typingChannels_ does not
    // outlive a new list.
    const QUuid id = channel.id;
    connect(action, &QAction::triggered, this, [this, id] { selectChannel(id); });
  }
  const auto selected = selectedChannel();
  // A long name is cut so the field keeps its room.
  constexpr int kMenuNameWidth = 160;
  const QString name = selected ? selected->name : QString();
  menuButton_->setText(literal(ShownName::elided(name, menuButton_->fontMetrics(), kMenuNameWidth)));
  menuButton_->setToolTip(ShownName::toolTip(name, menuButton_->fontMetrics(), kMenuNameWidth));
  if (selected) {
    menuButton_->setIcon(channelIcon(*selected, ratio));
  } else {
    menuButton_->setIcon(SymbolSet::icon(QStringLiteral("person"), palette().color(QPalette::Text), kIconSize));
  }
  // With one channel or none there is nothing to choose, so the button is hidden.
  menuButton_->setVisible(typingChannels_.size() >= 2);
  refreshPlaceholder();
}

void ChannelTextEntryView::refreshPlaceholder() {
  // Drawn on one line: a name too long for the field is cut with "…", and said whole in the
  // field's tooltip. Before the field is laid out its width says nothing.
  const auto channel = selectedChannel();
  QString shown = placeholder();
  QString tip;
  if (channel && field_->isVisible()) {
    const QString prefix = QStringLiteral("Send message as ");
    const QFontMetrics metrics(field_->font());
    // What remains for the name: in a field 300 wide with a margin of 2 and a prefix 110 wide, 300
    // - 4 - 110 = 186.
    const int margin = static_cast<int>(std::ceil(field_->document()->documentMargin()));
    // The field's own rectangle: at its resize its viewport still has the old width.
    const int room = field_->contentsRect().width() - 2 * margin - metrics.horizontalAdvance(prefix);
    shown = prefix + ShownName::elided(channel->name, metrics, room);
    tip = ShownName::toolTip(channel->name, metrics, room);
  }
  if (field_->placeholderText() != shown) field_->setPlaceholderText(shown);
  if (field_->toolTip() != tip) field_->setToolTip(tip);
}

// The icon is drawn in a fixed colour, so it is made anew whenever the text changes between blank
// and sendable or the palette changes.
void ChannelTextEntryView::refreshSendButton() {
  const bool sendable = !trimmedText().isEmpty();
  const QColor color = sendable ? AppColors::accent() : palette().color(QPalette::PlaceholderText);
  sendButton_->setIcon(SymbolSet::icon(QStringLiteral("arrow.up.circle.fill"), color, kSendIconSize));
  sendButton_->setEnabled(sendable);
}

void ChannelTextEntryView::updateFieldHeight() {
  QTextDocument* document = field_->document();
  // The text has to be wrapped at the current width before its height is read, or the height would
  // belong to the old wrapping.
  document->setTextWidth(field_->viewport()->width());
  const QFontMetricsF metrics(field_->font());
  const double oneLine = metrics.lineSpacing() + 2 * document->documentMargin();
  const double content = document->size().height();
  const double most = heightOfLines(document, kMaximumVisibleLines);
  const double shown = std::max(oneLine, std::min(content, std::max(most, oneLine)));
  const int frame = 2 * field_->frameWidth();
  const int height = static_cast<int>(std::ceil(shown)) + frame;
  // Setting the height causes a Resize that comes back here through eventFilter(), and the
  // comparison ends that round. The minimum is checked too, as a height may match before it was
  // ever fixed.
  if (field_->height() != height || field_->minimumHeight() != height) field_->setFixedHeight(height);
}

bool ChannelTextEntryView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Shift+Return is the field's own: a new line of the message.
        if (key->modifiers().testFlag(Qt::ShiftModifier)) return false;
        // The key is consumed even when the text is blank and nothing is sent, so the field never
        // adds a line break for it.
        sendMessage();
        return true;
      }
    } else if (event->type() == QEvent::Resize) {
      updateFieldHeight();
      refreshPlaceholder();
    } else if (event->type() == QEvent::Show) {
      // Only now does the field count as visible, so the name can be cut to its width.
      refreshPlaceholder();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ChannelTextEntryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!displayed_) {
    displayed_ = true;
    // This only stores the id, so refreshChannels() has to follow for the menu button and
    // placeholder to show it.
    selectDefaultChannel();
    refreshChannels();
  }
  updateFieldHeight();
}

void ChannelTextEntryView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a unit inward on each side keeps the whole one-wide outline inside the widget.
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(area, kCornerRadius, kCornerRadius);
  // A translucent surface with a faint outline, over whatever is behind the pane.
  QColor fill = palette().color(QPalette::Base);
  fill.setAlphaF(0.75);
  QColor outline = palette().color(QPalette::WindowText);
  outline.setAlphaF(0.12);
  painter.fillPath(shape, fill);
  QPen pen(outline, 1);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.drawPath(shape);
}

void ChannelTextEntryView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Change events can arrive while the constructor is still running. The send button is made last,
  // so once it exists the other widgets do too.
  if (sendButton_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) {
    refreshSendButton();
    refreshChannels();
  }
}

}  // namespace quorvel

#include "moc_ChannelTextEntryView.cpp"
