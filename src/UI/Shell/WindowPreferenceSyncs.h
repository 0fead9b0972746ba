#pragma once

#include "UI/Helpers/Binding.h"
#include "UI/Shell/WindowPreferences.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace quorvel {

class MainWindowViewModel;
class PreferenceStore;

// A transcript window's stored preferences kept equal to its view model, one StorageSync per
// preference, under the window's keys. The connections live as long as `context` (the window).
class WindowPreferenceSyncs {
 public:
  WindowPreferenceSyncs(PreferenceStore& store, WindowPreferences keys, MainWindowViewModel& model, QObject& context);
  ~WindowPreferenceSyncs();

  // What every transcript window keeps: floating, translucent, font size, the shared
  // transcript font and keep-current.
  void addTranscriptPreferences();
  // One more switch of the window's own, stored under the window's key for `suffix`.
  void addSwitch(const QString& suffix, bool fallback, bool (MainWindowViewModel::*get)() const,
                 void (MainWindowViewModel::*set)(bool), void (MainWindowViewModel::*changed)());

  // The window is being shown: the stored values win, in the order they were added.
  void appear() const;

 private:
  template <class T>
  void add(Binding<T> storage, Binding<T> viewModel, const QString& key, void (MainWindowViewModel::*changed)());

  PreferenceStore& store_;
  WindowPreferences keys_;
  MainWindowViewModel& model_;
  QObject& context_;
  std::vector<std::function<void()>> appear_;
  std::vector<std::shared_ptr<void>> syncs_;
};

}  // namespace quorvel
