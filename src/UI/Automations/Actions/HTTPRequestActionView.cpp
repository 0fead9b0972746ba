/*
 * Edits one HTTP request payload that lives behind a binding, not in the widget. An edit that
 * yields a value goes to write(), which changes a fresh copy of the payload, stores it and calls
 * refresh() to bring the controls in line with what was stored. Since edits come straight back
 * this way, refresh() leaves the body, the timeout and the header rows alone when they already
 * match. It also blocks signals where a change made in code would count as an edit.
 */
#include "UI/Automations/Actions/HTTPRequestActionView.h"

#include "UI/Helpers/StatusColors.h"

#include "UI/Automations/Actions/AddHeaderButton.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Icons/SymbolSet.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QSignalBlocker>

#include <cmath>

namespace quorvel {

namespace {

// Fifteen significant digits hide binary rounding noise, so 0.1 reads as 0.1, and without group
// separators 1500 stays 1500 instead of becoming 1,500.
QString timeoutText(double seconds) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(seconds, 'g', 15);
}

// The timeout a typed text stands for in the user's locale; none for text that is no finite
// number (a timeout of "inf" or "nan" would never end or never start a request).
std::optional<double> parseTimeout(const QString& text) {
  bool ok = false;
  const double value = QLocale().toDouble(text.trimmed(), &ok);
  // Empty text fails here too, so clearing the field gives no value rather than 0.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

HTTPRequestActionView::HTTPRequestActionView(Binding<HTTPRequestPayload> payload, QWidget* parent)
    : QWidget(parent), payload_(std::move(payload)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* form = new QFormLayout;
  method_ = new QComboBox;
  method_->setObjectName(QStringLiteral("httpMethodPicker"));
  method_->setAccessibleName(QStringLiteral("Method"));
  for (HTTPMethod method : kAllHTTPMethods) method_->addItem(rawValue(method));
  FormStyle::addLabelledRow(form, QStringLiteral("Method"), method_);
  // activated fires only for a choice made by the user, so setCurrentIndex() in refresh() does not
  // come back here. The index is looked up in kAllHTTPMethods, so the items must keep that array's
  // order.
  connect(method_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= int(kAllHTTPMethods.size())) return;
    write([index](HTTPRequestPayload& p) { p.method = kAllHTTPMethods[index]; });
  });

  url_ = new QLineEdit;
  url_->setObjectName(QStringLiteral("httpURLField"));
  url_->setAccessibleName(QStringLiteral("URL"));
  url_->setPlaceholderText(QString::fromLatin1(kURLPrompt));
  form->addRow(FormStyle::plainLabel(QStringLiteral("URL")), url_);
  // textEdited, unlike textChanged, stays silent when code sets the text, so refresh() can fill
  // the field without causing a write.
  connect(url_, &QLineEdit::textEdited, this,
          [this](const QString& text) { write([text](HTTPRequestPayload& p) { p.url = text; }); });
  layout->addLayout(form);

  headers_ = FormStyle::section(QStringLiteral("Headers"));
  headers_->setObjectName(QStringLiteral("httpHeadersSection"));
  auto* headersLayout = new QVBoxLayout(headers_);
  headerRows_ = new QVBoxLayout;
  headerRows_->setContentsMargins(0, 0, 0, 0);
  headersLayout->addLayout(headerRows_);
  // The button is given only the headers, but its setter goes through write(), so a header added
  // there reaches the payload and gets its row in the same pass. Capturing by reference works
  // because write() runs the change before it returns.
  addHeader_ = new AddHeaderButton(Binding<AddHeaderButton::Headers>(
      [this] { return payload_.get().headers; },
      [this](const AddHeaderButton::Headers& headers) {
        write([&headers](HTTPRequestPayload& p) { p.headers = headers; });
      }));
  headersLayout->addWidget(addHeader_);
  layout->addWidget(headers_);

  body_ = FormStyle::section(QStringLiteral("Body"));
  body_->setObjectName(QStringLiteral("httpBodySection"));
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyEditor_ = new QPlainTextEdit;
  bodyEditor_->setObjectName(QStringLiteral("httpBodyEditor"));
  bodyEditor_->setAccessibleName(QStringLiteral("Body"));
  bodyEditor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  bodyEditor_->setMinimumHeight(60);
  // Tab moves on to the next field, as everywhere else in the form, instead of typing a tab.
  bodyEditor_->setTabChangesFocus(true);
  bodyLayout->addWidget(bodyEditor_);
  layout->addWidget(body_);
  // QPlainTextEdit has no signal for user edits alone: textChanged also fires for setPlainText(),
  // which is why refresh() blocks the editor's signals.
  connect(bodyEditor_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = bodyEditor_->toPlainText();
    write([&text](HTTPRequestPayload& p) { p.body = text; });
  });

  auto* timeoutRow = new QHBoxLayout;
  auto* timeoutLabel = FormStyle::plainLabel(QStringLiteral("Timeout"));
  timeout_ = new QLineEdit;
  timeout_->setObjectName(QStringLiteral("httpTimeoutField"));
  timeout_->setAccessibleName(QStringLiteral("Seconds"));
  timeout_->setPlaceholderText(QStringLiteral("Seconds"));
  timeout_->setFixedWidth(60);
  timeout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  timeoutLabel->setBuddy(timeout_);
  auto* unit = FormStyle::plainLabel(QStringLiteral("seconds"));
  unit->setForegroundRole(QPalette::PlaceholderText);
  timeoutRow->addWidget(timeoutLabel);
  timeoutRow->addWidget(timeout_);
  timeoutRow->addWidget(unit);
  timeoutRow->addStretch(1);
  layout->addLayout(timeoutRow);
  connect(timeout_, &QLineEdit::textEdited, this, &HTTPRequestActionView::timeoutEdited);
  // Leaving the field shows the stored timeout in its own form again.
  connect(timeout_, &QLineEdit::editingFinished, this,
          [this] { FormStyle::setText(timeout_, timeoutText(payload_.get().timeout)); });

  // Only placeholders some trigger fills; the scheme and host take none.
  help_ = FormStyle::caption(
      QStringLiteral("Use {value}, {raw} and the trigger's placeholders (such as {source.channel} or {path}) in the "
                     "URL path and query, headers, and body."));
  help_->setObjectName(QStringLiteral("httpHelpText"));
  layout->addWidget(help_);

  // Must come after the controls are built, since refresh() fills them through their pointers.
  refresh();
}

// Text that gives no number writes nothing, so the stored timeout stays while a number is half
// typed.
void HTTPRequestActionView::timeoutEdited(const QString& text) {
  if (const auto value = parseTimeout(text)) write([value](HTTPRequestPayload& p) { p.timeout = *value; });
}

void HTTPRequestActionView::removeHeader(const QString& name) {
  write([&name](HTTPRequestPayload& p) { p.headers.erase(name); });
}

// Starts from the payload as stored now, so a change to one field keeps the current values of the
// others.
void HTTPRequestActionView::write(const std::function<void(HTTPRequestPayload&)>& change) {
  HTTPRequestPayload payload = payload_.get();
  change(payload);
  // Storing runs the binding's setter, which may destroy this view; the guarded pointer is then
  // null and refresh() is skipped.
  QPointer<HTTPRequestActionView> self(this);
  payload_.set(payload);
  if (self) refresh();
}

QWidget* HTTPRequestActionView::headerRow(int index) const {
  return index >= 0 && index < rows_.size() ? rows_[index] : nullptr;
}

QToolButton* HTTPRequestActionView::removeHeaderButton(int index) const {
  QWidget* row = headerRow(index);
  // The remove button is the row's only QToolButton, so a search by type finds it; a second one in
  // the row would make the result ambiguous.
  return row ? row->findChild<QToolButton*>() : nullptr;
}

void HTTPRequestActionView::refresh() {
  const HTTPRequestPayload payload = payload_.get();
  {
    const QSignalBlocker blocker(method_);
    const auto it = std::find(kAllHTTPMethods.begin(), kAllHTTPMethods.end(), payload.method);
    method_->setCurrentIndex(int(it - kAllHTTPMethods.begin()));
  }
  FormStyle::setText(url_, payload.url);
  refreshHeaders(payload);
  // setPlainText() puts the cursor back at the start and drops the undo history, so text that
  // already matches is left alone.
  if (bodyEditor_->toPlainText() != payload.body) {
    const QSignalBlocker blocker(bodyEditor_);
    bodyEditor_->setPlainText(payload.body);
  }
  // For GET the body is only hidden: its text stays in the payload and shows again once another
  // method is picked.
  body_->setVisible(payload.method != HTTPMethod::get);
  // Text being typed that already reads as the stored number stays as typed ("1." while
  // typing "1.5").
  const auto shown = parseTimeout(timeout_->text());
  if (!shown || *shown != payload.timeout) FormStyle::setText(timeout_, timeoutText(payload.timeout));
}

void HTTPRequestActionView::refreshHeaders(const HTTPRequestPayload& payload) {
  // std::map orders names by UTF-16 code units: case-sensitive, upper case first.
  ShownHeaders wanted;
  for (const auto& [name, value] : payload.headers) {
    wanted.names.append(name);
    wanted.values.append(value);
  }
  // Equal lists keep the rows in place, so typing in the URL or body does not recreate the header
  // rows on every key.
  if (wanted == shownHeaders_ && rows_.size() == wanted.names.size()) return;
  for (QWidget* row : rows_) {
    headerRows_->removeWidget(row);
    row->hide();
    // This may run inside the clicked signal of the row's own remove button, so deletion waits for
    // the event loop; hiding the row takes it off the screen at once.
    row->deleteLater();
  }
  rows_.clear();
  for (int i = 0; i < wanted.names.size(); ++i) {
    const QString name = wanted.names[i];
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("httpHeaderRow"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* nameLabel = FormStyle::plainLabel(name);
    nameLabel->setForegroundRole(QPalette::PlaceholderText);
    nameLabel->setObjectName(QStringLiteral("headerName"));
    auto* valueLabel = FormStyle::plainLabel(wanted.values[i]);
    valueLabel->setForegroundRole(QPalette::PlaceholderText);
    valueLabel->setObjectName(QStringLiteral("headerValue"));
    auto* remove = new QToolButton;
    remove->setAutoRaise(true);
    remove->setIcon(SymbolSet::icon(QStringLiteral("minus.circle"), StatusColors::color(Tone::error, palette())));
    remove->setToolTip(QStringLiteral("Remove Header"));
    remove->setAccessibleName(QStringLiteral("Remove header ") + name);
    rowLayout->addWidget(nameLabel);
    rowLayout->addStretch(1);
    rowLayout->addWidget(valueLabel);
    rowLayout->addWidget(remove);
    // Captures the name by value, because the click comes long after this loop's variable is gone.
    connect(remove, &QToolButton::clicked, this, [this, name] { removeHeader(name); });
    headerRows_->addWidget(row);
    row->show();
    rows_.append(row);
  }
  shownHeaders_ = wanted;
}

}  // namespace quorvel

#include "moc_HTTPRequestActionView.cpp"
