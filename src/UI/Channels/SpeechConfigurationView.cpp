#include "UI/Channels/SpeechConfigurationView.h"

#include "Data/DataController.h"
#include "UI/Channels/FormStyle.h"

#include <QDesktopServices>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLocale>
#include <QSignalBlocker>

namespace quorvel {

namespace {

QString link(const QString& text, const QUrl& url) {
  return QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                                     text.toHtmlEscaped());
}

// The locale the system runs in, as a recognition locale identifier ("en_US").
LocaleIdentifier systemLocale() { return LocaleIdentifier{QLocale::system().name()}; }

}  // namespace

QUrl SpeechConfigurationView::onDeviceLanguagesUrl() {
  return QUrl(QStringLiteral("https://quorvel.com/macos/feature-availability/#on-device-dictation"));
}

QUrl SpeechConfigurationView::languageSetupGuideUrl() {
  return QUrl(QStringLiteral("https://quorvel.com/kb/macos_language_download.html"));
}

SpeechConfigurationView::SpeechConfigurationView(bool isGlobal, Binding<std::optional<LocaleIdentifier>> locale,
                                                 DataController& data, std::function<void(const QUrl&)> openUrl,
                                                 QWidget* parent)
    : QGroupBox(tr("Speech Processing"), parent),
      isGlobal_(isGlobal),
      locale_(std::move(locale)),
      data_(&data),
      openUrl_(openUrl ? std::move(openUrl) : [](const QUrl& url) { QDesktopServices::openUrl(url); }) {
  setObjectName(QStringLiteral("speechSection"));
  auto* layout = new QVBoxLayout(this);
  leading_ = new QVBoxLayout;
  leading_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(leading_);
  auto* row = new QHBoxLayout;
  menuLabel_ = FormStyle::plainLabel(isGlobal_ ? tr("Default Language") : tr("Language"));
  row->addWidget(menuLabel_);
  menu_ = new QComboBox;
  menu_->setObjectName(QStringLiteral("speechLanguage"));
  menu_->setAccessibleName(menuLabel_->text());
  row->addWidget(menu_, 1);
  layout->addLayout(row);
  notice_ = new QLabel;
  notice_->setObjectName(QStringLiteral("speechLanguageNotice"));
  notice_->setTextFormat(Qt::RichText);
  notice_->setWordWrap(true);
  notice_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  notice_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  QFont caption = notice_->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  notice_->setFont(caption);
  layout->addWidget(notice_);
  trailing_ = new QVBoxLayout;
  trailing_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(trailing_);

  connect(menu_, &QComboBox::activated, this, &SpeechConfigurationView::chosen);
  connect(notice_, &QLabel::linkActivated, this, [this](const QString& url) { openUrl_(QUrl(url)); });
  connect(data_, &DataController::speechEngineChanged, this, &SpeechConfigurationView::updateNotice);

  lastBound_ = locale_.get();
  auto* watcher = new QFutureWatcher<QList<LocaleIdentifier>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    QList<LocaleIdentifier> locales;
    if (watcher->future().resultCount() > 0) locales = watcher->future().result();
    watcher->deleteLater();
    languagesArrived(std::move(locales));
  });
  watcher->setFuture(data_->availableLocales());
  rebuildMenu();
  updateNotice();
}

void SpeechConfigurationView::addLeadingRow(QWidget* row) { leading_->addWidget(row); }
void SpeechConfigurationView::addTrailingRow(QWidget* row) { trailing_->addWidget(row); }

void SpeechConfigurationView::languagesArrived(QList<LocaleIdentifier> locales) {
  available_ = std::move(locales);
  loaded_ = true;
  rebuildMenu();
  updateLanguageSupport(locale_.get());
}

void SpeechConfigurationView::chosen(int index) {
  const QString identifier = menu_->itemData(index).toString();
  locale_.set(identifier.isEmpty() ? std::nullopt : std::optional<LocaleIdentifier>(LocaleIdentifier{identifier}));
  refresh();
}

void SpeechConfigurationView::refresh() {
  const auto bound = locale_.get();
  rebuildMenu();
  if (bound != lastBound_) {
    lastBound_ = bound;
    updateLanguageSupport(bound);
  }
  updateNotice();
}

void SpeechConfigurationView::rebuildMenu() {
  const auto current = locale_.get();
  const QSignalBlocker blocker(menu_);
  menu_->clear();
  const bool offered = current && std::any_of(available_.begin(), available_.end(), [&](const LocaleIdentifier& l) {
                         return l.identifier == current->identifier;
                       });
  if (current && !offered) {
    menu_->addItem(FormStyle::localeDisplayName(current->identifier) + tr(" (Not Available)"), current->identifier);
  }
  menu_->addItem(isGlobal_ ? QStringLiteral("System Setting") : QStringLiteral("Application Setting"), QString());
  menu_->insertSeparator(menu_->count());
  for (const auto& locale : available_) {
    menu_->addItem(FormStyle::localeDisplayName(locale.identifier), locale.identifier);
  }
  menu_->setCurrentIndex(menu_->findData(current ? current->identifier : QString()));
}

void SpeechConfigurationView::updateLanguageSupport(const std::optional<LocaleIdentifier>& locale) {
  // Only the helper engine needs the language installed on this machine.
  if (!data_ || data_->speechEngine().isApple26()) return;
  const LocaleIdentifier target = locale ? *locale : data_->speechLocale().value_or(systemLocale());
  const std::uint64_t generation = ++checkGeneration_;
  checking_ = true;
  auto* watcher = new QFutureWatcher<QList<LocaleIdentifier>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, target, generation] {
    QList<LocaleIdentifier> installed;
    if (watcher->future().resultCount() > 0) installed = watcher->future().result();
    watcher->deleteLater();
    // A later check (another language) has taken over.
    if (generation != checkGeneration_) return;
    checking_ = false;
    languageSupported_ = std::any_of(installed.begin(), installed.end(),
                                     [&](const LocaleIdentifier& l) { return l.identifier == target.identifier; });
    updateNotice();
  });
  // The helper engine recognises exactly the languages whose models are installed.
  watcher->setFuture(data_->availableLocales());
}

void SpeechConfigurationView::updateNotice() {
  const bool helperEngine = data_ && !data_->speechEngine().isApple26();
  notice_->setVisible(helperEngine);
  if (!helperEngine) return;
  QPalette palette = notice_->palette();
  if (languageSupported_) {
    notice_->setText(link(tr("Languages Supporting On-Device Dictation"), onDeviceLanguagesUrl()));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    palette.setColor(QPalette::Link, palette.color(QPalette::Disabled, QPalette::WindowText));
  } else {
    notice_->setText(QStringLiteral("<b>%1</b><br>%2 %3 %4")
                         .arg(tr("Important").toHtmlEscaped(),
                              tr("The speech processing language needs to be downloaded. The app will not function "
                                 "properly until the language assets have been downloaded. View the")
                                  .toHtmlEscaped(),
                              link(tr("Language Setup Guide"), languageSetupGuideUrl()),
                              tr("for step by step instructions.").toHtmlEscaped()));
    palette.setColor(QPalette::WindowText, Qt::red);
    palette.setColor(QPalette::Link, Qt::red);
  }
  notice_->setPalette(palette);
}

}  // namespace quorvel

#include "moc_SpeechConfigurationView.cpp"
