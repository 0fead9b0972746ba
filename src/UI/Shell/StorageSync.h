#pragma once

#include "UI/Helpers/Binding.h"

#include <memory>
#include <utility>

namespace quorvel {

// Keeps a stored preference and a view-model property equal. When the window is shown the
// stored value wins; afterwards a change on either side is copied to the other. Each step
// writes only when the sides differ, so a change travels once and stops (stored values are
// sanitised on read, so a value that cannot equal itself never reaches the view model).
// The window calls appear() on showing and the two change functions from the change signals.
template <typename T>
class StorageSync {
 public:
  StorageSync(Binding<T> storage, Binding<T> viewModel)
      : storage_(std::move(storage)), viewModel_(std::move(viewModel)) {}

  void appear() {
    appeared_ = true;
    const T stored = storage_.get();
    if (!(viewModel_.get() == stored)) viewModel_.set(stored);
  }

  void viewModelChanged() {
    if (!appeared_) return;
    const T value = viewModel_.get();
    if (storage_.get() == value) return;
    storage_.set(value);
    // The store keeps only sanitised values: the view model takes what was kept.
    const T kept = storage_.get();
    if (!(kept == value)) viewModel_.set(kept);
  }

  void storageChanged() {
    if (!appeared_) return;
    const T value = storage_.get();
    if (!(viewModel_.get() == value)) viewModel_.set(value);
  }

 private:
  Binding<T> storage_;
  Binding<T> viewModel_;
  bool appeared_ = false;
};

}  // namespace quorvel
