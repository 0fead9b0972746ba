/*
 * Draws one row for a locale's asset status: name on the left, then a symbol or busy indicator and
 * the state text. The row is filled once in the constructor and has no way to update, so a new
 * status needs a new row. Symbol, text and colour are chosen from the same status value by three
 * separate switches, which must be kept in step when a status is added.
 */
#include "UI/Settings/LocaleStatusView.h"

#include "UI/Helpers/StatusColors.h"

#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/BusyIndicator.h"
#include "UI/Icons/SymbolSet.h"
#include "UI/Settings/SettingsControls.h"

#include <QHBoxLayout>

namespace quorvel {

namespace {

// An empty name means no symbol, which is the case while downloading.
QString symbolName(LocaleAssetStatus::AssetStatus status) {
  using S = LocaleAssetStatus::AssetStatus;
  switch (status) {
    case S::supported:
    case S::installed: return QStringLiteral("checkmark.circle");
    case S::unknown: return QStringLiteral("exclamationmark.triangle");
    case S::unsupported: return QStringLiteral("xmark.circle");
    case S::downloading: break;
  }
  // Reached by downloading, which leaves the switch through break.
  return {};
}

}  // namespace

QString LocaleStatusView::stateText(LocaleAssetStatus::AssetStatus status) {
  using S = LocaleAssetStatus::AssetStatus;
  switch (status) {
    case S::supported: return tr("Ready");
    case S::downloading: return tr("Downloading…");
    case S::installed: return tr("Downloaded");
    case S::unknown: return tr("Unknown");
    case S::unsupported: return tr("Unsupported");
  }
  return {};
}

QColor LocaleStatusView::stateColor(LocaleAssetStatus::AssetStatus status, const QPalette& palette) {
  using S = LocaleAssetStatus::AssetStatus;
  switch (status) {
    case S::supported:
    case S::installed: return StatusColors::color(Tone::success, palette);
    case S::unknown: return StatusColors::color(Tone::warning, palette);
    case S::unsupported: return StatusColors::color(Tone::error, palette);
    case S::downloading: break;
  }
  // Downloading gets the secondary tone, since it is neither a success nor a problem.
  return StatusColors::color(Tone::secondary, palette);
}


LocaleStatusView::LocaleStatusView(const LocaleAssetStatus& status, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(20, 0, 0, 0);
  QFont caption = font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  setFont(caption);
  name_ = SettingsControls::plainLabel(FormStyle::localeDisplayName(status.locale));
  SettingsControls::makeSecondary(name_);
  layout->addWidget(name_);
  layout->addStretch(1);
  icon_ = new QLabel;
  layout->addWidget(icon_);
  // For other states progress_ stays null, so users of progress() must check it.
  if (status.assetStatus == LocaleAssetStatus::AssetStatus::downloading) {
    progress_ = new BusyIndicator;
    layout->addWidget(progress_);
  }
  state_ = SettingsControls::plainLabel(stateText(status.assetStatus));
  // The symbol is painted once in this colour, taken from the palette as it is during
  // construction.
  const QColor color = stateColor(status.assetStatus, palette());
  SettingsControls::setTextColor(state_, color);
  layout->addWidget(state_);
  const QString symbol = symbolName(status.assetStatus);
  if (!symbol.isEmpty() && SymbolSet::contains(symbol)) icon_->setPixmap(SymbolSet::icon(symbol, color, 12).pixmap(12, 12));
  // Hides the empty label while downloading, so that only the busy indicator stands beside the
  // text. The label already belongs to the row through the layout, so showing it cannot open a
  // separate window.
  icon_->setVisible(!symbol.isEmpty());
}

}  // namespace quorvel

#include "moc_LocaleStatusView.cpp"
