#include "UI/Settings/AddKeywordSheet.h"

#include "UI/Helpers/ShownName.h"

#include "Data/DataController.h"
#include "Diagnostics/Analytics.h"
#include "UI/Channels/KeywordEditors.h"
#include "UI/Channels/KeywordFieldsForm.h"
#include "UI/Helpers/ButtonBoxTabOrder.h"
#include "UI/Helpers/ComboBoxFitting.h"
#include "UI/Helpers/PaintedIconEngine.h"
#include "UI/Helpers/PrimaryButton.h"
#include "UI/Icons/ChannelIcon.h"
#include "UI/Icons/SymbolSet.h"
#include "UI/Settings/SettingsControls.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// An item's tile, drawn when shown in its colour made legible on the menu's face of the
// moment, as the sidebar's tiles are on theirs: a black channel stays visible in the dark
// appearance, and the tile follows a change of appearance.
class ItemIconEngine : public PaintedIconEngine {
 public:
  ItemIconEngine(std::optional<RgbaColor> color, ImageRepresentable image)
      : color_(std::move(color)), image_(std::move(image)) {}

  QIconEngine* clone() const override { return new ItemIconEngine(color_, image_); }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    // The style draws the menu's face up to about half lighter than a dark button colour.
    const QColor button = QGuiApplication::palette().color(QPalette::Button);
    const bool dark = qGray(button.rgb()) < 128;
    const RgbaColor legible = ChannelIcon::legibleOn(color_, dark ? button.lighter(160) : button);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // On that lighter face even a white symbol's thin strokes, softened at menu size, read
    // too faintly over its tile: the tile sits in a well of the button colour there.
    if (dark) painter->fillPath(ChannelIcon::iconShape(QRectF(rect)), button);
    ChannelIcon::paintTile(*painter, QRectF(rect), legible, image_);
    painter->restore();
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

 private:
  std::optional<RgbaColor> color_;
  ImageRepresentable image_;
};

QIcon itemIcon(const CommunicationItem& item) {
  const auto* channel = item.channel();
  const auto* group = item.group();
  return QIcon(new ItemIconEngine(channel ? channel->color : group->color, channel ? channel->image : group->image));
}

// Characters as a person counts them: one emoji made of several code points is one.
int perceivedLength(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

}  // namespace

AddKeywordSheet::AddKeywordSheet(DataController& dataController, const QString& initialText,
                                 const std::optional<QUuid>& defaultDestination, QWidget* parent)
    : QDialog(parent), data_(dataController) {
  setObjectName(QStringLiteral("addKeywordSheet"));
  setWindowTitle(tr("Add Keyword"));
  setMinimumSize(380, 380);
  resize(420, 440);
  keyword_.text = initialText;
  destination_ = defaultDestination ? KeywordDestination::item(*defaultDestination) : KeywordDestination::global();

  auto* layout = new QVBoxLayout(this);
  fields_ = new KeywordFieldsForm(Binding<Keyword>([this] { return keyword_; },
                                                   [this](const Keyword& keyword) { keyword_ = keyword; }));
  layout->addWidget(fields_);

  auto* destinationSection = SettingsControls::section(tr("Destination"));
  auto* form = new QFormLayout;
  destinationMenu_ = new QComboBox;
  destinationMenu_->setAccessibleName(tr("Add to"));
  // As wide as a usual name: a long one does not widen the sheet.
  destinationMenu_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  destinationMenu_->setMinimumContentsLength(24);
  fillDestinations();
  form->addRow(SettingsControls::plainLabel(tr("Add to")), destinationMenu_);
  destinationError_ = SettingsControls::errorLabel();
  destinationError_->setObjectName(QStringLiteral("destinationError"));
  form->addRow(destinationError_);
  static_cast<QVBoxLayout*>(destinationSection->layout())->addLayout(form);
  layout->addWidget(destinationSection);
  layout->addStretch(1);

  auto* buttons = new QDialogButtonBox;
  cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
  cancel_->setText(tr("Cancel"));
  ok_ = buttons->addButton(QDialogButtonBox::Ok);
  ok_->setText(tr("OK"));
  // Drawn in the palette of the moment: the symbols follow a change of appearance.
  if (SymbolSet::contains(QStringLiteral("xmark.circle"))) cancel_->setIcon(SymbolSet::paletteIcon(QStringLiteral("xmark.circle")));
  if (SymbolSet::contains(QStringLiteral("checkmark.circle"))) ok_->setIcon(SymbolSet::paletteIcon(QStringLiteral("checkmark.circle")));
  layout->addWidget(buttons);
  makePrimaryButton(ok_);
  tabInShownOrder(buttons);

  connect(fields_, &KeywordFieldsForm::textEdited, this, &AddKeywordSheet::validate);
  connect(destinationMenu_, &QComboBox::activated, this, [this](int index) {
    const QString id = destinationMenu_->itemData(index).toString();
    destination_ = id.isEmpty() ? KeywordDestination::global() : KeywordDestination::item(QUuid(id));
    destinationName_ = ComboBoxFitting::wholeText(destinationMenu_, index);
    destinationMenu_->setToolTip(destinationName_);
    validate();
  });
  // Items added, renamed or deleted while the sheet is open show in the menu at once.
  connect(&data_, &DataController::configurationChanged, this, [this] {
    fillDestinations();
    validate();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok_, &QPushButton::clicked, this, &AddKeywordSheet::commit);
  validate();
}

QList<Keyword> AddKeywordSheet::keywordsFor(const SessionConfiguration& configuration,
                                            const KeywordDestination& destination) {
  if (destination.isGlobal()) return configuration.keywords();
  for (const auto& item : configuration.channels()) {
    if (item.id() == *destination.itemID) return item.keywords();
  }
  return {};
}

void AddKeywordSheet::fillDestinations() {
  const QSignalBlocker blocker(destinationMenu_);
  destinationMenu_->clear();
  destinationMenu_->addItem(tr("Global"), QString());
  destinationMenu_->insertSeparator(1);
  // An unnamed item still reads as an item; a long name is said whole in the tooltip.
  for (const auto& item : data_.configuration().channels())
    ComboBoxFitting::addName(destinationMenu_, ShownName::orUntitled(item.name()), item.id().toString(QUuid::WithoutBraces),
                             itemIcon(item));
  // A destination naming no item (deleted meanwhile, or never there) matches no row.
  const int index = destinationMenu_->findData(
      destination_.itemID ? destination_.itemID->toString(QUuid::WithoutBraces) : QString());
  destinationMenu_->setCurrentIndex(index);
  if (index >= 0) destinationName_ = ComboBoxFitting::wholeText(destinationMenu_, index);
  destinationMenu_->setToolTip(index >= 0 ? destinationName_ : QString());
}

bool AddKeywordSheet::destinationExists() const {
  if (destination_.isGlobal()) return true;
  for (const auto& item : data_.configuration().channels()) {
    if (item.id() == *destination_.itemID) return true;
  }
  return false;
}

void AddKeywordSheet::validate() {
  validation_ = validateKeywordText(keyword_.text, std::nullopt, keywordsFor(data_.configuration(), destination_), QLocale());
  fields_->setError(keywordValidationMessage(validation_));
  // The typed keyword stays here until a destination that exists is chosen.
  const bool exists = destinationExists();
  SettingsControls::setError(destinationError_,
                             exists ? QString()
                             : destinationName_.isEmpty()
                                 ? tr("The channel or group this keyword was for no longer exists. Choose where to add it.")
                                 : tr("\u201C%1\u201D no longer exists. Choose where to add the keyword.")
                                       .arg(destinationName_));
  ok_->setEnabled(validation_ == KeywordValidation::valid && exists);
}

bool AddKeywordSheet::add(DataController& dataController, const Keyword& keyword,
                          const KeywordDestination& destination) {
  if (destination.isGlobal()) {
    dataController.modifyConfiguration([&keyword](SessionConfiguration& configuration) {
      auto keywords = configuration.keywords();
      keywords.append(keyword);
      configuration.setKeywords(keywords);
    });
    return true;
  }
  const auto& items = dataController.configuration().channels();
  const auto found = std::find_if(items.begin(), items.end(),
                                  [&destination](const CommunicationItem& item) { return item.id() == *destination.itemID; });
  if (found == items.end()) return false;
  const qsizetype index = found - items.begin();
  CommunicationItem item = *found;
  auto keywords = item.keywords();
  keywords.append(keyword);
  item.setKeywords(keywords);
  dataController.modifyConfiguration(
      [index, &item](SessionConfiguration& configuration) { configuration.replaceItem(index, item); });
  return true;
}

void AddKeywordSheet::commit() {
  // The list may have changed while the sheet was open; a text that no longer passes stays here.
  validate();
  if (!ok_->isEnabled()) return;
  // A destination gone since the check keeps the sheet open with its reason.
  if (!add(data_, keyword_, destination_)) {
    validate();
    return;
  }
  Analytics::track(QStringLiteral("keyword_created_from_selection"),
                   QVariantMap{{QStringLiteral("destination"),
                                destination_.isGlobal() ? QStringLiteral("global") : QStringLiteral("channel")},
                               {QStringLiteral("keyword_length"), QString::number(perceivedLength(keyword_.text))}});
  accept();
}

}  // namespace quorvel

#include "moc_AddKeywordSheet.cpp"
