#include "UI/Shell/MainSplitView.h"

#include "Data/DataController.h"
#include "UI/Shell/ItemListPane.h"
#include "UI/Shell/MainWindowViewModel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quorvel {

MainSplitView::MainSplitView(MainWindowContext context, const ShellComponents& components, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), components_(components) {
  setObjectName(QStringLiteral("mainSplitView"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  layout->addWidget(splitter_);

  sidebar_ = components_.sidebar ? components_.sidebar(context_) : new ItemListPane(context_);
  detail_ = components_.transcript ? components_.transcript(context_)
                                   : placeholder(QStringLiteral("Select a channel or group to see its transcript."));
  QWidget* inspectorContent =
      components_.inspector ? components_.inspector(context_) : placeholder(QStringLiteral("No inspector"));
  // The width limits go on this wrapper, so they hold for whatever content the factory returns.
  inspector_ = new QWidget;
  inspector_->setObjectName(QStringLiteral("inspector"));
  auto* inspectorLayout = new QHBoxLayout(inspector_);
  inspectorLayout->setContentsMargins(0, 0, 0, 0);
  inspectorLayout->addWidget(inspectorContent);
  inspector_->setMinimumWidth(kInspectorMinimumWidth);
  inspector_->setMaximumWidth(kInspectorMaximumWidth);

  splitter_->addWidget(sidebar_);
  splitter_->addWidget(detail_);
  splitter_->addWidget(inspector_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setStretchFactor(2, 0);
  splitter_->setSizes({kSidebarIdealWidth, 600, kInspectorIdealWidth});

  auto* viewModel = context_.viewModel;
  connect(viewModel, &MainWindowViewModel::showInspectorChanged, this, &MainSplitView::applyInspectorVisibility);
  connect(viewModel, &MainWindowViewModel::channelConfigurationSheetChanged, this, &MainSplitView::updateSheet);
  // The signal reports changes only, so the initial state has to be applied once by hand.
  applyInspectorVisibility();

  frontmost_ = viewModel->followFrontmostOf(this);
}

MainSplitView::~MainSplitView() = default;

QWidget* MainSplitView::placeholder(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

void MainSplitView::setColumnVisibility(ColumnVisibility visibility) {
  columnVisibility_ = visibility;
  sidebar_->setVisible(visibility != ColumnVisibility::detailOnly);
}

void MainSplitView::applyInspectorVisibility() {
  const bool show = context_.viewModel->showInspector();
  // isHidden() tells whether the pane was hidden explicitly; isVisible() would also be false while
  // the window itself is not yet on screen.
  if (inspector_->isHidden() == !show) return;
  inspector_->setVisible(show);
  if (show) {
    auto sizes = splitter_->sizes();
    // A pane coming back too narrow takes its ideal width from the transcript: 220, 880, 0 becomes
    // 220, 560, 320, and the total stays 1100.
    if (sizes.size() == 3 && sizes[2] < kInspectorMinimumWidth) {
      const int total = sizes[0] + sizes[1] + sizes[2];
      sizes[2] = kInspectorIdealWidth;
      sizes[1] = std::max(0, total - sizes[0] - sizes[2]);
      splitter_->setSizes(sizes);
    }
  }
}

void MainSplitView::updateSheet() {
  const auto& requested = context_.viewModel->channelConfigurationSheet();
  // A request with the id already on screen keeps the open sheet, so input in it is not lost.
  if (sheet_ && (!requested || requested->id() != sheetID_)) {
    QPointer<QDialog> old = sheet_;
    // Cleared before close(), because closing emits finished; the handler below then sees a
    // different sheet_ and does not wipe the request that is replacing this one.
    sheet_ = nullptr;
    old->close();
    old->deleteLater();
  }
  if (!requested || sheet_ || !components_.channelSheet) return;
  QPointer<MainSplitView> self(this);
  auto addItem = [self](const CommunicationItem& item) {
    if (self) self->addItem(item);
  };
  QDialog* dialog = components_.channelSheet(*requested, context_, addItem);
  if (!dialog) return;
  sheetID_ = requested->id();
  sheet_ = dialog;
  dialog->setParent(window(), dialog->windowFlags() | Qt::Sheet | Qt::Dialog);
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QDialog::finished, this, [this, dialog] {
    if (sheet_ != dialog) return;
    // Cleared first, since resetting the request runs updateSheet() again, which must find nothing
    // left to close.
    sheet_ = nullptr;
    dialog->deleteLater();
    context_.viewModel->setChannelConfigurationSheet(std::nullopt);
  });
  dialog->open();
}

void MainSplitView::addItem(const CommunicationItem& item) {
  // The item joins the configuration before it is selected, so the selection never names an item
  // that is not there yet.
  context_.dataController->modifyConfiguration([&item](SessionConfiguration& configuration) {
    if (const auto* channel = item.channel()) configuration.add(*channel);
    else if (const auto* group = item.group()) configuration.add(*group);
  });
  context_.viewModel->setSelection(item.id());
  context_.viewModel->setShowInspector(true);
}

}  // namespace quorvel

#include "moc_MainSplitView.cpp"
