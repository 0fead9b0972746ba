#pragma once

#include "UI/Shell/ShellComponents.h"

#include <QListWidget>

namespace quorvel {

// A plain list of the active configuration's channels and groups, used as the sidebar until
// the full outline is plugged in. Selecting a row selects the item in the window.
class ItemListPane : public QListWidget {
  Q_OBJECT

 public:
  explicit ItemListPane(MainWindowContext context, QWidget* parent = nullptr);

 private:
  void reload();
  void followSelection();

  MainWindowContext context_;
  bool updating_ = false;
};

}  // namespace quorvel
