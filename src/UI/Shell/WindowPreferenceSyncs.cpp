/*
 * Ties stored preferences to a view model in both directions. Each preference becomes a pair of
 * bindings, one on the store and one on the model, handed to a StorageSync that is told when
 * either side signals a change. Add the preferences first and call `appear` afterwards, since it
 * reaches only the syncs added by then. The bindings hold the store and the model by raw pointer,
 * so both must outlive any use of the syncs.
 */
#include "UI/Shell/WindowPreferenceSyncs.h"

#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/PreferenceStore.h"
#include "UI/Shell/StorageSync.h"

#include <optional>

namespace quorvel {

WindowPreferenceSyncs::WindowPreferenceSyncs(PreferenceStore& store, WindowPreferences keys, MainWindowViewModel& model,
                                             QObject& context)
    : store_(store), keys_(std::move(keys)), model_(model), context_(context) {}

WindowPreferenceSyncs::~WindowPreferenceSyncs() = default;

template <class T>
void WindowPreferenceSyncs::add(Binding<T> storage, Binding<T> viewModel, const QString& key,
                                void (MainWindowViewModel::*changed)()) {
  // The lambdas below share ownership of the sync, so a connection that outlives this object still
  // has a live sync to call.
  auto sync = std::make_shared<StorageSync<T>>(std::move(storage), std::move(viewModel));
  syncs_.push_back(sync);
  appear_.push_back([sync] { sync->appear(); });
  QObject::connect(&model_, changed, &context_, [sync] { sync->viewModelChanged(); });
  // The store has one signal for all keys, so the key is compared first; otherwise a change of one
  // preference would run the syncs of all the others.
  QObject::connect(&store_, &PreferenceStore::valueChanged, &context_, [sync, key](const QString& changedKey) {
    if (changedKey == key) sync->storageChanged();
  });
}

void WindowPreferenceSyncs::addTranscriptPreferences() {
  auto* store = &store_;
  auto* model = &model_;
  addSwitch(WindowPreferences::kFloatingWindow, false, &MainWindowViewModel::floatingWindow,
            &MainWindowViewModel::setFloatingWindow, &MainWindowViewModel::floatingWindowChanged);
  addSwitch(WindowPreferences::kTranslucentWindow, false, &MainWindowViewModel::translucentWindow,
            &MainWindowViewModel::setTranslucentWindow, &MainWindowViewModel::translucentWindowChanged);

  const QString fontSizeKey = keys_.key(WindowPreferences::kFontSize);
  add(Binding<double>(
          [store, fontSizeKey] {
            // Bounded on the way in and on the way out: a stored 200 reaches the model as 64, and
            // a model value of 2 is stored as 8.
            return WindowPreferences::sanitisedFontSize(
                store->doubleValue(fontSizeKey, WindowPreferences::kDefaultFontSize));
          },
          [store, fontSizeKey](const double& value) {
            store->setDouble(fontSizeKey, WindowPreferences::sanitisedFontSize(value));
          }),
      Binding<double>([model] { return model->fontSize(); }, [model](const double& value) { model->setFontSize(value); }),
      fontSizeKey, &MainWindowViewModel::fontSizeChanged);

  // One font for every window: its key has no window prefix.
  const QString fontKey = WindowPreferences::kTranscriptFontKey;
  // Optional on both sides, so an absent font name is passed on as absent and no fallback is put
  // in here.
  add(Binding<std::optional<QString>>([store, fontKey] { return store->stringValue(fontKey); },
                                      [store, fontKey](const std::optional<QString>& value) {
                                        store->setString(fontKey, value);
                                      }),
      Binding<std::optional<QString>>([model] { return model->fontName(); },
                                      [model](const std::optional<QString>& value) { model->setFontName(value); }),
      fontKey, &MainWindowViewModel::fontNameChanged);

  addSwitch(WindowPreferences::kKeepCurrent, true, &MainWindowViewModel::keepCurrent,
            &MainWindowViewModel::setKeepCurrent, &MainWindowViewModel::keepCurrentChanged);
}

void WindowPreferenceSyncs::addSwitch(const QString& suffix, bool fallback, bool (MainWindowViewModel::*get)() const,
                                      void (MainWindowViewModel::*set)(bool),
                                      void (MainWindowViewModel::*changed)()) {
  auto* store = &store_;
  auto* model = &model_;
  const QString key = keys_.key(suffix);
  // The fallback goes to the store with each read. The key and the member pointers are captured by
  // value, so the bindings do not depend on this object or on the arguments of the call.
  add(Binding<bool>([store, key, fallback] { return store->boolValue(key, fallback); },
                    [store, key](const bool& value) { store->setBool(key, value); }),
      Binding<bool>([model, get] { return (model->*get)(); }, [model, set](const bool& value) { (model->*set)(value); }),
      key, changed);
}

void WindowPreferenceSyncs::appear() const {
  for (const auto& sync : appear_) sync();
}

}  // namespace quorvel
