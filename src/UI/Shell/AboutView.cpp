#include "UI/Shell/AboutView.h"

#include "UI/Helpers/AppBundle.h"
#include "UI/Helpers/LinkLabel.h"

#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace quorvel {
namespace {

// Plain text format keeps characters such as "<" or "&" in the supplied values from being read as
// markup. Long texts wrap, as the view cannot grow wider.
QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

AboutView::AboutView(QWidget* parent) : AboutView(BundleInfo::main(), AppBundle::copyright(), parent) {}

AboutView::AboutView(const BundleInfo& bundle, const QString& copyright, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("aboutView"));
  setFixedSize(300, 390);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("appIcon"));
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(AppBundle::appIconImage().pixmap(128, 128));
  layout->addWidget(icon);

  auto* name = plainLabel(bundle.appName(), this);
  name->setObjectName(QStringLiteral("appName"));
  QFont title = name->font();
  // Scaled from the inherited font so the title follows the user's font size: 10 points become 16.
  title.setPointSizeF(title.pointSizeF() * 1.6);
  name->setFont(title);
  layout->addWidget(name);
  auto* version = plainLabel(versionLine(bundle), this);
  version->setObjectName(QStringLiteral("versionLine"));
  layout->addWidget(version);
  layout->addStretch();

  auto* copyrightLabel = plainLabel(copyright, this);
  copyrightLabel->setObjectName(QStringLiteral("copyright"));
  layout->addWidget(copyrightLabel);

  // Fixed text of our own: the only label here that carries links.
  auto* links = new LinkLabel(
      QStringLiteral("<a href=\"%1\">EULA</a> and <a href=\"%2\">Privacy Policy</a>").arg(kEulaAddress, kPrivacyAddress), this);
  links->setObjectName(QStringLiteral("links"));
  links->setAlignment(Qt::AlignCenter);
  QFont footnote = links->font();
  footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
  // The smaller font is derived from the label's own in the same way as the title: 10 points
  // become 8.5.
  links->setFont(footnote);
  links->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(links);
  layout->addStretch();

  // A small window of information: Escape puts it away, as it does a dialog.
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Closes the top-level window that holds this view, not just the view itself.
  connect(close, &QShortcut::activated, this, [this] { window()->close(); });
}

// Version "2.1" with build "345" gives "Version 2.1 (345)".
QString AboutView::versionLine(const BundleInfo& bundle) {
  return QStringLiteral("Version %1 (%2)").arg(bundle.appVersion(), bundle.appBuildNumber());
}

}  // namespace quorvel

#include "moc_AboutView.cpp"
