#pragma once

#include "Model/CommunicationItem.h"
#include "UI/Shell/ShellComponents.h"

#include <QPointer>
#include <QSplitter>
#include <QWidget>

#include <memory>

namespace quorvel {

class FrontmostWindowObserver;

// Which columns of a main window are shown.
enum class ColumnVisibility { automatic, all, doubleColumn, detailOnly };

// The content of a main window: the sidebar of channels and groups, the transcript of the
// selected item and the inspector. Presents the channel and group sheets, adds what a
// creation sheet returns, and keeps the view model told whether its window is frontmost.
class MainSplitView : public QWidget {
  Q_OBJECT

 public:
  // The sidebar's width in a new window.
  static constexpr int kSidebarIdealWidth = 220;
  static constexpr int kInspectorMinimumWidth = 250;
  static constexpr int kInspectorIdealWidth = 320;
  static constexpr int kInspectorMaximumWidth = 450;

  MainSplitView(MainWindowContext context, const ShellComponents& components, QWidget* parent = nullptr);
  ~MainSplitView() override;

  QWidget* sidebar() const { return sidebar_; }
  QWidget* detail() const { return detail_; }
  QWidget* inspector() const { return inspector_; }
  QSplitter* splitter() const { return splitter_; }
  // The channel or group sheet while it is presented.
  QDialog* presentedSheet() const { return sheet_; }

  void setColumnVisibility(ColumnVisibility visibility);
  ColumnVisibility columnVisibility() const { return columnVisibility_; }

  // Appends the created item to the active configuration, selects it and opens the inspector.
  void addItem(const CommunicationItem& item);

 private:
  void applyInspectorVisibility();
  void updateSheet();
  QWidget* placeholder(const QString& text);

  MainWindowContext context_;
  ShellComponents components_;
  QSplitter* splitter_ = nullptr;
  QWidget* sidebar_ = nullptr;
  QWidget* detail_ = nullptr;
  QWidget* inspector_ = nullptr;
  QPointer<QDialog> sheet_;
  QString sheetID_;
  ColumnVisibility columnVisibility_ = ColumnVisibility::automatic;
  FrontmostWindowObserver* frontmost_ = nullptr;
};

}  // namespace quorvel
