/*
 * Lets the user edit the auto-clear options kept by the data controller. Each control copies the
 * current options, changes one field and writes the whole set back, and autoClearOptionsChanged
 * then brings refresh(). That rebuilds the duration list each time, so a stored duration outside
 * the standard ones still has a row.
 */
#include "UI/Settings/AutoClearSection.h"

#include "Data/DataController.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Settings/SettingsControls.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

AutoClearSection::AutoClearSection(DataController& dataController, QWidget* parent)
    : QGroupBox(tr("Transcript"), parent), data_(dataController) {
  auto* layout = new QVBoxLayout(this);
  enabled_ = new QCheckBox(tr("Auto Clear"));
  layout->addWidget(enabled_);
  durationRow_ = new QWidget;
  auto* row = new QHBoxLayout(durationRow_);
  row->setContentsMargins(0, 0, 0, 0);
  duration_ = new QComboBox;
  row->addWidget(FormStyle::labelFor(tr("Duration"), duration_));
  row->addWidget(duration_, 1);
  layout->addWidget(durationRow_);
  onlyRead_ = new QCheckBox(tr("Only Clear Read Messages"));
  layout->addWidget(onlyRead_);

  connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
    // A fresh copy is taken on each change, so the other fields keep their latest values.
    auto options = data_.autoClearOptions();
    options.enabled = on;
    data_.setAutoClearOptions(options);
  });
  // Unlike currentIndexChanged, activated fires only on a choice by the user, so refilling the
  // list writes nothing back.
  connect(duration_, &QComboBox::activated, this, [this](int index) {
    auto options = data_.autoClearOptions();
    options.duration = duration_->itemData(index).toDouble();
    data_.setAutoClearOptions(options);
  });
  connect(onlyRead_, &QCheckBox::toggled, this, [this](bool on) {
    auto options = data_.autoClearOptions();
    options.onlyIfRead = on;
    data_.setAutoClearOptions(options);
  });
  connect(&data_, &DataController::autoClearOptionsChanged, this, &AutoClearSection::refresh);
  refresh();
}

QString AutoClearSection::durationText(double seconds) {
  // Keeps llround() away from values it cannot represent; these get an empty text.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e12) return {};
  // Rounded to whole seconds, with zero parts left out: 3725 gives "1 hr, 2 min, 5 sec", while 0.4
  // gives an empty text.
  const auto total = static_cast<long long>(std::llround(seconds));
  const long long hours = total / 3600;
  const long long minutes = (total % 3600) / 60;
  const long long secs = total % 60;
  QStringList parts;
  if (hours) parts.append(QStringLiteral("%1 hr").arg(hours));
  if (minutes) parts.append(QStringLiteral("%1 min").arg(minutes));
  if (secs) parts.append(QStringLiteral("%1 sec").arg(secs));
  return parts.join(QStringLiteral(", "));
}

QList<double> AutoClearSection::durationChoices(double current) {
  QList<double> choices = kStandardDurations;
  // NaN equals nothing, itself included, so it is always appended.
  if (!choices.contains(current)) {
    choices.append(current);
    // A value that is not a number cannot be ordered: it goes last.
    std::stable_sort(choices.begin(), choices.end(), [](double a, double b) {
      if (std::isnan(a)) return false;
      if (std::isnan(b)) return true;
      return a < b;
    });
  }
  return choices;
}

void AutoClearSection::refresh() {
  const auto options = data_.autoClearOptions();
  SettingsControls::setChecked(enabled_, options.enabled);
  SettingsControls::setChecked(onlyRead_, options.onlyIfRead);
  durationRow_->setVisible(options.enabled);
  onlyRead_->setVisible(options.enabled);

  const QSignalBlocker blocker(duration_);
  const auto choices = durationChoices(options.duration);
  duration_->clear();
  // Stays -1 for NaN, which matches no row.
  int current = -1;
  for (int i = 0; i < choices.size(); ++i) {
    duration_->addItem(durationText(choices[i]), choices[i]);
    if (choices[i] == options.duration) current = i;
  }
  // Needed even for -1, because a combo box selects the first item added to an empty list.
  duration_->setCurrentIndex(current);
}

}  // namespace quorvel

#include "moc_AutoClearSection.cpp"
