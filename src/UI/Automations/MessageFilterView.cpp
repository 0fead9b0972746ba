/*
 * Edits a message filter: its channel, its keywords and whether it triggers early. Each control
 * changes one field through write(), which reads the filter, alters it and stores it whole.
 * refresh() goes the other way and brings the channel list and the check box in line with the
 * bindings. The keyword field is left out of refresh(), because its raw text holds more than the
 * parsed list; it is filled once, at the end of the constructor.
 */
#include "UI/Automations/MessageFilterView.h"

#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/ShownName.h"
#include "UI/Helpers/ComboBoxFitting.h"
#include "UI/Helpers/PlaceholderOverlay.h"
#include "UI/Settings/HelpText.h"
#include "UI/Settings/SettingsControls.h"

#include <QFormLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Tabs and Unicode space separators count, the no-break space among them; line breaks do not.
bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

// Text made only of blanks gives an empty string: the first loop runs up to `end` and the second
// has nothing left to do.
QString trimmedOfBlanks(const QString& text) {
  qsizetype start = 0, end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return text.mid(start, end - start);
}

}  // namespace

// " fire, ,red alert ," gives "fire" and "red alert": the blank piece is dropped after trimming
// and the empty one by the split. Inner spaces, upper and lower case and duplicates are kept. A
// keyword cannot contain a comma.
QStringList MessageFilterView::parseKeywords(const QString& text) {
  QStringList keywords;
  for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString keyword = trimmedOfBlanks(piece);
    if (!keyword.isEmpty()) keywords.append(keyword);
  }
  return keywords;
}

QString MessageFilterView::keywordsText(const QStringList& keywords) { return keywords.join(QStringLiteral(", ")); }

MessageFilterView::MessageFilterView(Binding<MessageFilter> filter, Binding<SessionConfiguration> configuration,
                                     QString keywordsText, QWidget* parent)
    : QWidget(parent), filter_(std::move(filter)), configuration_(std::move(configuration)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  channel_ = new QComboBox;
  channel_->setAccessibleName(tr("Filter Channel"));
  FormStyle::addLabelledRow(form, tr("Filter Channel"), channel_);
  keywords_ = new QLineEdit(keywordsText);
  keywords_->setAccessibleName(tr("Filter Keywords"));
  placeholder_ = placeholder(keywords_, tr("Comma separated keywords"), keywords_->text().isEmpty());
  form->addRow(SettingsControls::plainLabel(tr("Filter Keywords")), keywords_);
  layout->addLayout(form);
  early_ = new QCheckBox(tr("Early Recognition"));
  layout->addWidget(early_);
  layout->addWidget(HelpText::label(tr("Trigger automations as soon as a word is detected, instead of waiting for the "
                                       "full phrase. Accuracy may be reduced.")));

  connect(channel_, &QComboBox::activated, this, [this](int index) {
    const QVariant data = channel_->itemData(index);
    // Row 0 is "Any Channel" and is stored as no channel. The data check does the same for a row
    // without an id, such as the separator.
    const std::optional<QUuid> id = index == 0 || !data.isValid() ? std::nullopt : std::optional(data.toUuid());
    write([&id](MessageFilter& f) { f.channelID = id; });
  });
  // textChanged also follows setText, so the placeholder is right after the constructor fills the
  // field. Parsing hangs on textEdited, which only typing emits.
  connect(keywords_, &QLineEdit::textChanged, this,
          [this](const QString& text) { placeholder_->setShown(text.isEmpty()); });
  connect(keywords_, &QLineEdit::textEdited, this, &MessageFilterView::keywordsEdited);
  connect(early_, &QCheckBox::toggled, this, [this](bool on) { write([on](MessageFilter& f) { f.triggerEarly = on; }); });
  refresh();

  // The field shows the stored keywords; opening the editor writes nothing. The stored list is
  // read anew from the field only once the person edits it.
  keywords_->setText(MessageFilterView::keywordsText(filter_.get().keywords));
}

bool MessageFilterView::isShowingKeywordsPlaceholder() const { return placeholder_->isShown(); }

// Starts from the filter as it is stored now, not from a copy kept here, so changing one field
// does not undo a change made elsewhere to another.
void MessageFilterView::write(const std::function<void(MessageFilter&)>& change) {
  MessageFilter filter = filter_.get();
  change(filter);
  filter_.set(filter);
}

// The field is not rewritten from the parsed list. Typing "fire," stores just "fire" while the
// comma stays in place for the next word.
void MessageFilterView::keywordsEdited(const QString& text) {
  const QStringList keywords = parseKeywords(text);
  write([&keywords](MessageFilter& f) { f.keywords = keywords; });
}

void MessageFilterView::refresh() {
  const MessageFilter filter = filter_.get();
  const SessionConfiguration configuration = configuration_.get();

  QList<QPair<QString, QUuid>> entries;
  for (const auto& item : configuration.channels()) entries.append({ShownName::orUntitled(item.name()), item.id()});
  // The two extra rows are "Any Channel" and the separator, so three channels make five rows and
  // channel i sits at row i + 2.
  bool same = channel_->count() == entries.size() + 2;
  for (int i = 0; same && i < entries.size(); ++i) {
    // Names are compared as well as ids, so a rename also rebuilds the list.
    same = ComboBoxFitting::wholeText(channel_, i + 2) == entries[i].first &&
           channel_->itemData(i + 2).toUuid() == entries[i].second;
  }
  // Covers the rebuild and the setCurrentIndex below, both of which change the current index
  // without a choice by the person.
  const QSignalBlocker blocker(channel_);
  if (!same) {
    channel_->clear();
    channel_->addItem(tr("Any Channel"));
    channel_->insertSeparator(1);
    for (const auto& [name, id] : entries) ComboBoxFitting::addName(channel_, name, id);
  }
  int current = -1;  // an id no item has any more: nothing chosen, and the id stays stored
  if (!filter.channelID) {
    current = 0;
  } else {
    for (int i = 0; i < entries.size(); ++i) {
      // The first entry with the id is taken, as AutomationSummary::itemName does, so the picker
      // and the summary agree on duplicates.
      if (entries[i].second == *filter.channelID) {
        current = i + 2;
        break;
      }
    }
  }
  channel_->setCurrentIndex(current);
  SettingsControls::setChecked(early_, filter.triggerEarly);
}

}  // namespace quorvel

#include "moc_MessageFilterView.cpp"
