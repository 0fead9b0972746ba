/*
 * Builds the keyword list page and the editor of one keyword over the active configuration. The
 * bindings made here hold no keywords: a read asks the DataController, and a write copies the
 * whole configuration, changes the keyword list in the copy and hands it back.
 * configurationChanged then refreshes the widgets. The controller and the view model are captured
 * by reference or pointer, so both must outlive the widgets.
 */
#include "UI/Settings/KeywordPages.h"

#include "Data/DataController.h"
#include "UI/Channels/KeywordEditors.h"
#include "UI/Settings/SettingsViewModel.h"

#include <QVBoxLayout>

namespace quorvel {

namespace {

// Writes the global keyword list back through the active configuration.
Binding<QList<Keyword>> globalKeywords(DataController& data) {
  return Binding<QList<Keyword>>([&data] { return data.configuration().keywords(); },
                                 [&data](const QList<Keyword>& keywords) {
                                   SessionConfiguration configuration = data.configuration();
                                   configuration.setKeywords(keywords);
                                   data.setConfiguration(configuration);
                                 });
}

}  // namespace

QWidget* KeywordPages::makeKeywordsPage(DataController& dataController, SettingsViewModel& viewModel) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* editor = new KeywordListEditor(globalKeywords(dataController), false, [&viewModel](const QUuid& id) {
    viewModel.setCurrentPage(SettingsPage::keywordPage(id));
  });
  editor->setObjectName(QStringLiteral("keyword-list"));
  layout->addWidget(editor);
  layout->addStretch();
  QObject::connect(&dataController, &DataController::configurationChanged, editor, &KeywordListEditor::refresh);
  return page;
}

QWidget* KeywordPages::makeKeywordEditor(DataController& dataController, const QUuid& keywordID) {
  DataController* data = &dataController;
  // Looks the keyword up by id on each call, so the editor keeps to its keyword when the list is
  // reordered or replaced.
  const auto find = [data, keywordID]() -> std::optional<Keyword> {
    for (const auto& keyword : data->configuration().keywords()) {
      if (keyword.id == keywordID) return keyword;
    }
    return std::nullopt;
  };
  // An unknown id ends here, before a widget is made, so callers must expect null.
  if (!find()) return nullptr;
  Binding<Keyword> keyword(
      [find] { return find().value_or(Keyword{}); },
      [data, keywordID](const Keyword& value) {
        SessionConfiguration configuration = data->configuration();
        auto keywords = configuration.keywords();
        for (auto& existing : keywords) {
          if (existing.id == keywordID) {
            existing = value;
            configuration.setKeywords(keywords);
            data->setConfiguration(configuration);
            return;
          }
        }
        // Gone: the edit is dropped.
      });
  auto validate = [data](const QString& text, const Keyword& edited) {
    return validateKeywordText(text, edited.id, data->configuration().keywords(), QLocale());
  };
  // Removing an id that is already gone leaves the list as it was, but the configuration is still
  // stored again.
  auto remove = [data](const Keyword& gone) {
    SessionConfiguration configuration = data->configuration();
    auto keywords = configuration.keywords();
    keywords.removeIf([&gone](const Keyword& k) { return k.id == gone.id; });
    configuration.setKeywords(keywords);
    data->setConfiguration(configuration);
  };
  auto* view = new KeywordDetailsView(keyword, validate, remove);
  QObject::connect(data, &DataController::configurationChanged, view, [view, find] {
    // Once the keyword is gone the getter would return a default Keyword, and refreshing would
    // replace the shown values with that.
    if (find()) view->refresh();
  });
  return view;
}

}  // namespace quorvel
