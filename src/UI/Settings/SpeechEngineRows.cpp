/*
 * Builds the engine menu and the options row below it, and ties both to the speech engine held by
 * the data controller. A user's choice is written to the controller by engineChosen or by the
 * checkbox handler. The controller's speechEngineChanged signal then runs refresh, which reads the
 * engine back into the widgets, so a change made elsewhere takes the same way in.
 */
#include "UI/Settings/SpeechEngineRows.h"

#include "Data/DataController.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Settings/HelpText.h"
#include "UI/Settings/SettingsControls.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Menu item data, used to tell the two entries apart whatever their position; engineChosen and
// refresh must agree on them.
constexpr int kHelperEngine = 0;
constexpr int kInProcessEngine = 1;

}  // namespace

SpeechEngineRows::SpeechEngineRows(DataController& dataController, SystemCapabilities system, QWidget* parent)
    : QWidget(parent), data_(dataController) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  engineRow_ = new QWidget;
  auto* row = new QHBoxLayout(engineRow_);
  row->setContentsMargins(0, 0, 0, 0);
  engine_ = new QComboBox;
  row->addWidget(FormStyle::labelFor(tr("Engine"), engine_));
  const auto engines = SpeechEngine::availableEngines(system);
  const bool both = engines.size() >= 2;
  // Named by how they run here; the stored identifiers stay "apple" and "apple-26".
  for (const auto& engine : engines) {
    if (engine.isApple26()) {
      engine_->addItem(tr("On-device"), kInProcessEngine);
    } else {
      engine_->addItem(tr("On-device (separate process)"), kHelperEngine);
    }
  }
  row->addWidget(engine_, 1);
  layout->addWidget(engineRow_);
  // With one engine there is nothing to choose.
  engineRow_->setVisible(both);

  optionsRow_ = new QWidget;
  auto* options = new QVBoxLayout(optionsRow_);
  options->setContentsMargins(0, 0, 0, 0);
  options->setSpacing(8);
  etiquette_ = new QCheckBox(tr("Etiquette Replacements"));
  options->addWidget(etiquette_);
  options->addWidget(HelpText::label(tr("Any phrase recognized as an expletive will be transcribed with asterisks")));
  layout->addWidget(optionsRow_);

  connect(engine_, &QComboBox::activated, this, &SpeechEngineRows::engineChosen);
  // Each toggle writes a new in-process engine value, which also selects that engine. Updating the
  // box from refresh while the other engine is chosen must therefore not reach this handler.
  connect(etiquette_, &QCheckBox::toggled, this, [this](bool on) { data_.setSpeechEngine(SpeechEngine::apple26(on)); });
  connect(&data_, &DataController::speechEngineChanged, this, &SpeechEngineRows::refresh);
  refresh();
}

// Going to the helper engine and back builds the in-process engine anew, with etiquette
// replacements on.
void SpeechEngineRows::engineChosen(int index) {
  if (engine_->itemData(index).toInt() == kHelperEngine) {
    data_.setSpeechEngine(SpeechEngine::apple());
  } else if (!data_.speechEngine().isApple26()) {
    data_.setSpeechEngine(SpeechEngine::apple26(true));
  }
  // Choosing the in-process engine again keeps its options.
}

void SpeechEngineRows::refresh() {
  const auto& engine = data_.speechEngine();
  {
    const QSignalBlocker blocker(engine_);
    // If the current engine has no entry in this menu, findData gives -1 and the menu shows no
    // selection; the stored engine is left as it is.
    engine_->setCurrentIndex(engine_->findData(engine.isApple26() ? kInProcessEngine : kHelperEngine));
  }
  const auto options = engine.apple26Options();
  optionsRow_->setVisible(options.has_value());
  SettingsControls::setChecked(etiquette_, options && options->etiquetteReplacements);
}

}  // namespace quorvel

#include "moc_SpeechEngineRows.cpp"
