/*
 * Assembles the transcript's list, toolbar and jump buttons, and keeps scrolling, row visibility
 * and window state in step. Requests to scroll go into a queue that is processed from showEvent
 * until hideEvent, and Keep Current in the window state decides whether new content sends one.
 * Scrolling, resizing and row changes start a zero-delay timer; its updateVisibility pass tells
 * rows that they appeared or disappeared, stores the geometry in the view model and updates the
 * jump buttons. Reaching the bottom in that pass turns Keep Current on, and dragging turns it off.
 */
#include "UI/Transcript/TranscriptView.h"

#include "Diagnostics/Analytics.h"
#include "UI/Helpers/ToolbarTabStops.h"
#include "UI/Transcript/TranscriptCommandHandler.h"
#include "UI/Transcript/TranscriptCommands.h"

#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace quorvel {

TranscriptView::TranscriptView(TranscriptViewModel* viewModel, TranscriptWindowState* window, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), window_(window) {
  // Held as a function, so the event can be sent somewhere other than Analytics::track.
  analytics_ = [](const QString& event, const QVariantMap& properties) { Analytics::track(event, properties); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 2, 0, 0);
  list_ = new TranscriptListView(this);
  list_->setObjectName(QStringLiteral("transcriptList"));
  list_->setAccessibleName(QStringLiteral("Transcript"));
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list selects no rows of its own; text selection belongs to the TranscriptTextSelector
  // created below.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setResizeMode(QListView::Adjust);
  // Without tracking, moves arrive only while a button is down, and the text selector could not
  // switch to the I-beam cursor on hover.
  list_->setMouseTracking(true);
  list_->setMinimumSize(kMinimumRowsWidth, kMinimumRowsHeight);
  layout->addWidget(list_);

  model_ = new TranscriptListModel(viewModel, this);
  delegate_ = new TranscriptRowDelegate(window, this);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  // Runs before the removal, while rowAt can still give the rows whose ids the delegate has to
  // forget.
  connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, delegate_, [this](const QModelIndex&, int first, int last) {
    for (int row = first; row <= last; ++row) {
      if (const TranscriptRowViewModel* gone = model_->rowAt(row)) delegate_->forget(gone->id());
    }
  });
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, delegate_, [this] { delegate_->invalidate(); });
  textSelector_ = new TranscriptTextSelector(list_, model_, delegate_, this);

  jumpUnread_ = new JumpButton(QStringLiteral("chevron.up"), QStringLiteral("Jump to first unread"), this);
  jumpLatest_ = new JumpButton(QStringLiteral("chevron.down"), QStringLiteral("Jump to latest"), this);
  connect(jumpUnread_, &QAbstractButton::clicked, this, &TranscriptView::jumpToFirstUnread);
  connect(jumpLatest_, &QAbstractButton::clicked, this, &TranscriptView::jumpToLatest);

  coordinator_ = new NativeScrollCoordinator(this);
  coordinator_->configure(list_);
  viewModel->setScrollCoordinator(coordinator_);
  connect(coordinator_, &NativeScrollCoordinator::contextChanged, this, [this](ScrollContext context) {
    // Dragging means the user wants to read elsewhere, so following the newest entry stops;
    // otherwise the next entry would pull the view back down.
    if (context.isDragging && window_->keepCurrent()) window_->setKeepCurrent(false);
  });

  scrollRequests_ = new ScrollRequestQueue(this);
  toolbar_ = new TranscriptToolbar(window, viewModel, this);
  // The transcript's own items above its rows; the window's toolbar already has the inspector.
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("transcriptToolbar"));
  bar->setIconSize(QSize(18, 18));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (QAction* action : toolbar_->actions()) {
    if (action != toolbar_->inspector()) bar->addAction(action);
  }
  // Called after the actions are added, because the toolbar creates its buttons for them at that
  // point.
  giveToolbarButtonsTabStops(bar);
  layout->insertWidget(0, bar);

  // A burst of signals, such as many inserted rows, ends in one updateVisibility call once control
  // returns to the event loop.
  visibilityTimer_.setSingleShot(true);
  visibilityTimer_.setInterval(0);
  connect(&visibilityTimer_, &QTimer::timeout, this, &TranscriptView::updateVisibility);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &TranscriptView::scheduleVisibilityUpdate);
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TranscriptView::scheduleVisibilityUpdate);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &TranscriptView::scheduleVisibilityUpdate);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, &TranscriptView::scheduleVisibilityUpdate);
  connect(model_, &QAbstractItemModel::modelReset, this, &TranscriptView::scheduleVisibilityUpdate);
  connect(model_, &QAbstractItemModel::dataChanged, this, &TranscriptView::scheduleVisibilityUpdate);

  connect(viewModel, &TranscriptViewModel::entryRowsChanged, this, &TranscriptView::rowCountMayHaveChanged);
  connect(viewModel, &TranscriptViewModel::firstUnreadEntryChanged, this, &TranscriptView::updateJumpButtons);
  connect(viewModel, &TranscriptViewModel::bottomIsVisibleChanged, this, &TranscriptView::updateJumpButtons);
  connect(viewModel, &TranscriptViewModel::contentSizeChanged, this, &TranscriptView::updateJumpButtons);
  connect(viewModel, &TranscriptViewModel::viewSizeChanged, this, &TranscriptView::updateJumpButtons);
  // The signal below reports changes only, so the starting value is passed on by hand.
  list_->setStickToBottom(window->keepCurrent());
  connect(window, &TranscriptWindowState::keepCurrentChanged, this, [this] {
    list_->setStickToBottom(window_->keepCurrent());
    updateJumpButtons();
    // Commands and the jump button rely on this: they switch Keep Current on and the scroll
    // follows from here.
    if (window_->keepCurrent()) sendScrollRequest(ScrollRequest::toBottom(true));
  });
  lastFontSize_ = window->fontSize();
  connect(window, &TranscriptWindowState::fontSizeChanged, this, &TranscriptView::fontSizeChanged);
  connect(window, &TranscriptWindowState::fontNameChanged, this, [this] {
    delegate_->invalidate();
    list_->remeasureRows();
  });
  auto watchSource = [this] {
    // Drops the connection to the former source's transcript, whose updates would otherwise go on
    // scrolling this view.
    disconnect(entryUpdates_);
    if (!viewModel_->dataSource()) return;
    entryUpdates_ = connect(&viewModel_->dataSource()->transcript(), &Transcript::entryUpdated, this,
                            [this](const TranscriptEntryPtr& entry) {
                              // An updated entry can grow in place without changing the row count,
                              // which rowCountMayHaveChanged would not notice, so the scroll is
                              // requested here.
                              if (!isVisible() || !window_->keepCurrent()) return;
                              if (viewModel_->containsChannel(entry->channelID())) {
                                sendScrollRequest(ScrollRequest::toBottom(true));
                              }
                            });
  };
  connect(viewModel, &TranscriptViewModel::dataSourceChanged, this, watchSource);
  // Connects to the source that is already set; later ones come through dataSourceChanged.
  watchSource();
  lastRowCount_ = viewModel->entryRows().size();
  updateJumpButtons();
}

TranscriptView::~TranscriptView() {
  // Done while the members are still intact, so rows on screen get their didDisappear.
  clearVisibility();
  // The selector filters the list's events: it goes first, so the list's own teardown does not
  // reach it while the list is half destroyed.
  delete textSelector_;
}

void TranscriptView::setCommands(TranscriptCommandCenter* commands, TranscriptCommandHandler* handler) {
  // Calling this again replaces the former connections, so a command never runs twice; passing
  // null for both just disconnects.
  for (const auto& c : commandConnections_) disconnect(c);
  commandConnections_.clear();
  if (commands) {
    commandConnections_ << connect(commands, &TranscriptCommandCenter::scrollTranscriptUpAction, this,
                                   &TranscriptView::scrollUpCommand);
    commandConnections_ << connect(commands, &TranscriptCommandCenter::scrollTranscriptDownAction, this,
                                   &TranscriptView::scrollDownCommand);
    commandConnections_ << connect(commands, &TranscriptCommandCenter::scrollTranscriptCurrentAction, this,
                                   &TranscriptView::scrollCurrentCommand);
    commandConnections_ << connect(commands, &TranscriptCommandCenter::increaseFontSizeAction, this,
                                   &TranscriptView::increaseFontSizeCommand);
    commandConnections_ << connect(commands, &TranscriptCommandCenter::decreaseFontSizeAction, this,
                                   &TranscriptView::decreaseFontSizeCommand);
  }
  if (handler) {
    commandConnections_ << connect(handler, &TranscriptCommandHandler::transcriptCleared, this, [this] {
      // A hidden view does not rebuild its rows for a cleared transcript.
      if (isVisible()) viewModel_->toggleManualRefreshTrigger();
    });
  }
}

void TranscriptView::scrollUpCommand() {
  // Several views can listen to the same command center; the one in the frontmost window acts.
  if (!window_->isFrontmost()) return;
  // Switched off before the scroll, as the list would otherwise be held at the bottom.
  if (window_->keepCurrent()) window_->setKeepCurrent(false);
  coordinator_->scrollPageUp();
}

void TranscriptView::scrollDownCommand() {
  if (!window_->isFrontmost()) return;
  coordinator_->scrollPageDown();
}

void TranscriptView::scrollCurrentCommand() {
  if (!window_->isFrontmost()) return;
  if (window_->keepCurrent()) {
    // Keep Current is on already, so setting it again would bring no change to react to; the
    // scroll is asked for directly. In the other branch the keepCurrentChanged handler sends it.
    sendScrollRequest(ScrollRequest::toBottom(true));
  } else {
    window_->setKeepCurrent(true);
  }
}

void TranscriptView::increaseFontSizeCommand() {
  if (window_->isFrontmost()) window_->setFontSize(FontSizeSteps::increased(window_->fontSize()));
}

void TranscriptView::decreaseFontSizeCommand() {
  if (window_->isFrontmost()) window_->setFontSize(FontSizeSteps::decreased(window_->fontSize()));
}

void TranscriptView::fontSizeChanged() {
  const double size = window_->fontSize();
  // Row heights depend on the font, so the delegate's stored results go first and the list
  // measures again afterwards.
  delegate_->invalidate();
  list_->remeasureRows();
  // The analytics event is meant for real changes of size; a signal with the same value ends here.
  if (size == lastFontSize_) return;
  lastFontSize_ = size;
  // showEvent sets this flag. The first size change after it clears the flag and is not reported,
  // the next one is.
  if (viewModel_->skipNextFontSizeAnalytics) {
    viewModel_->skipNextFontSizeAnalytics = false;
    return;
  }
  if (analytics_) analytics_(QStringLiteral("set_font_size"), QVariantMap{{QStringLiteral("size"), size}});
}

bool TranscriptView::contentExceedsView() const {
  return viewModel_->contentSize().height() > viewModel_->viewSize().height();
}

bool TranscriptView::showsJumpToLatest() const {
  // Three conditions have to hold: the bottom is out of sight, Keep Current is off and the content
  // is taller than the view.
  return !viewModel_->bottomIsVisible() && !window_->keepCurrent() && contentExceedsView();
}

void TranscriptView::updateJumpButtons() {
  jumpUnread_->setVisible(viewModel_->firstUnreadEntry().has_value());
  jumpLatest_->setVisible(showsJumpToLatest());
  // Positions are set on each update, because the buttons float over the list and are not part of
  // the layout.
  placeJumpButtons();
}

void TranscriptView::placeJumpButtons() {
  const QRect area = list_->geometry();
  const int margin = 8;
  // right() is the last pixel inside the area: for a list 400 wide starting at 0 it is 399, so a
  // button 30 wide lands at x = 361.
  jumpUnread_->move(area.right() - jumpUnread_->width() - margin, area.top() + margin);
  jumpLatest_->move(area.right() - jumpLatest_->width() - margin, area.bottom() - jumpLatest_->height() - margin);
  jumpUnread_->raise();
  jumpLatest_->raise();
}

void TranscriptView::jumpToFirstUnread() {
  const auto target = viewModel_->firstUnreadEntry();
  if (!target) return;
  // Turned off first, so that following the bottom does not undo the jump.
  if (window_->keepCurrent()) window_->setKeepCurrent(false);
  const int row = model_->rowOf(*target);
  // EnsureVisible leaves the list where it is when the row is already in full view.
  if (row >= 0) list_->scrollTo(model_->index(row), QAbstractItemView::EnsureVisible);
}

void TranscriptView::jumpToLatest() {
  // No scroll here: the keepCurrentChanged handler requests it.
  if (!window_->keepCurrent()) window_->setKeepCurrent(true);
}

void TranscriptView::sendScrollRequest(const ScrollRequest& request) { scrollRequests_->send(request); }

void TranscriptView::rowCountMayHaveChanged() {
  const qsizetype count = viewModel_->entryRows().size();
  // A rebuild that keeps the number of rows does not scroll: 12 to 12 ends here, 12 to 13 goes on.
  // Rows that change in place are covered by the entryUpdated connection.
  if (count == lastRowCount_) return;
  lastRowCount_ = count;
  if (window_->keepCurrent()) sendScrollRequest(ScrollRequest::toBottom(true));
}

void TranscriptView::perform(const ScrollRequest& request) {
  ++performedScrolls_;
  if (request.kind == ScrollRequest::Kind::toEntry) {
    const int row = model_->rowOf(request.entryID);
    // An entry without a row in the model is passed over without scrolling.
    if (row >= 0) list_->scrollTo(model_->index(row), QAbstractItemView::PositionAtTop);
    return;
  }
  // The pause after each scroll is as long as a short animation, so the jump is immediate.
  list_->scrollToBottom();
}

void TranscriptView::startScrollProcessing() {
  // The queue asks through the first function whether Keep Current is still on at that moment, and
  // scrolls through the second. The window is checked because it may be gone by then.
  scrollRequests_->start([this] { return window_ && window_->keepCurrent(); },
                         [this](const ScrollRequest& request) { perform(request); });
}

void TranscriptView::stopScrollProcessing() { scrollRequests_->stop(); }

void TranscriptView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  viewModel_->skipNextFontSizeAnalytics = true;
  listShown_ = true;
  if (const auto target = viewModel_->autoScrollEntryID()) {
    // A pending target wins over Keep Current, which would move the list to the bottom again. This
    // happens before the queue starts below.
    if (window_->keepCurrent()) window_->setKeepCurrent(false);
    const int row = model_->rowOf(*target);
    if (row >= 0) {
      // Rows waiting for layout have no final position yet, so the layout is finished before
      // scrolling to one.
      list_->layoutScheduledRows();
      list_->scrollTo(model_->index(row), QAbstractItemView::PositionAtTop);
    }
    // Cleared even if no row was found, so the target is tried once and does not come back on the
    // next show.
    viewModel_->setAutoScrollEntryID(std::nullopt);
  }
  startScrollProcessing();
  scheduleVisibilityUpdate();
}

void TranscriptView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  listShown_ = false;
  stopScrollProcessing();
  // Rows of a hidden view do not count as visible. The next show reports them as appearing again.
  clearVisibility();
}

void TranscriptView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The width available to the text may have changed, and with it the wrapped height of the rows.
  delegate_->invalidate();
  placeJumpButtons();
  scheduleVisibilityUpdate();
}

void TranscriptView::scheduleVisibilityUpdate() {
  // A timer already running covers this change too, so it is not restarted.
  if (!visibilityTimer_.isActive()) visibilityTimer_.start();
}

void TranscriptView::clearVisibility() {
  // Must come before the two clears: shownRows_ holds bare pointers, and shownRowRefs_ is what
  // keeps those rows alive.
  for (TranscriptRowViewModel* row : std::as_const(shownRows_)) row->didDisappear();
  shownRows_.clear();
  shownRowRefs_.clear();
  if (viewModel_) {
    viewModel_->setVisibleEntryIDs({});
    viewModel_->setBottomIsVisible(false);
  }
}

void TranscriptView::updateVisibility() {
  // The timer may fire after the view was hidden; reporting rows then would undo clearVisibility.
  if (!listShown_ || !isVisible()) return;
  // Finishes pending layout first, since the scroll range and row rectangles read below depend on
  // it.
  list_->layoutScheduledRows();
  QScrollBar* bar = list_->verticalScrollBar();
  const QRect viewport = list_->viewport()->rect();
  viewModel_->setViewSize(QSizeF(viewport.size()));
  // The scroll range leaves out one page: a maximum of 700 and a page step of 300 make a content
  // height of 1000.
  viewModel_->setContentSize(QSizeF(viewport.width(), bar->maximum() + bar->pageStep()));

  QSet<TranscriptRowViewModel*> nowShown;
  QList<TranscriptViewModel::RowPtr> refs;
  QSet<QUuid> ids;
  const int count = model_->rowCount();
  if (count > 0) {
    QModelIndex top = list_->indexAt(QPoint(1, viewport.top()));
    // If no row lies at the top edge, the search starts at row 0 and the loop skips what is above
    // the viewport.
    int first = top.isValid() ? top.row() : 0;
    for (int row = first; row < count; ++row) {
      const QRect rect = list_->visualRect(model_->index(row));
      // Rows lie from top to bottom, so the first one below the viewport ends the search; long
      // transcripts are not walked to the end.
      if (rect.top() > viewport.bottom()) break;
      if (rect.bottom() < viewport.top()) continue;
      TranscriptRowViewModel* vm = model_->rowAt(row);
      nowShown.insert(vm);
      ids.insert(vm->id());
      // Keeps the row alive until the next pass, which may still have to call didDisappear on it
      // after it has left the view model.
      refs << viewModel_->entryRows().value(row);
    }
  }
  // Only differences are reported: going from rows 3 to 5 to rows 4 to 6, row 6 appears, row 3
  // disappears, and 4 and 5 hear nothing.
  for (TranscriptRowViewModel* row : nowShown) {
    if (!shownRows_.contains(row)) row->didAppear();
  }
  for (TranscriptRowViewModel* row : std::as_const(shownRows_)) {
    if (!nowShown.contains(row)) row->didDisappear();
  }
  shownRows_ = nowShown;
  // Replaced after the loops above, because releasing the old references earlier could destroy
  // rows that still needed didDisappear.
  shownRowRefs_ = refs;
  viewModel_->setVisibleEntryIDs(ids);

  // One pixel of slack: with a maximum of 700, a value of 699 counts as the bottom. Content that
  // fits the view has a maximum of 0 and is at the bottom too.
  const bool bottom = bar->value() >= bar->maximum() - 1;
  if (bottom && !viewModel_->bottomIsVisible()) {
    viewModel_->setBottomIsVisible(true);
    // Happens only on arriving at the bottom, not while staying there; otherwise a user could not
    // turn Keep Current off with the last row in view.
    if (!window_->keepCurrent()) window_->setKeepCurrent(true);
  } else if (!bottom) {
    viewModel_->setBottomIsVisible(false);
  }
  // Comes last, as the buttons depend on the sizes and the bottom state stored above.
  updateJumpButtons();
}

}  // namespace quorvel

#include "moc_TranscriptView.cpp"
