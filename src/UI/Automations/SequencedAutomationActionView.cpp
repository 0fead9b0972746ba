/*
 * Shows an automation's steps as a column of rows that can be edited, dragged, duplicated and
 * deleted, with the bound list as the source of truth. A list operation reads the list, changes
 * its copy, writes it back and calls refresh(), which matches rows to steps by id. A drag carries
 * the row's position as text, and the drop turns the pointer's height into a destination for
 * moveSteps(). Menus and drops go through later(), because refresh() can discard the very row
 * whose handler is still running.
 */
#include "UI/Automations/SequencedAutomationActionView.h"

#include "Automation/AutomationsManager.h"
#include "UI/Automations/AutomationIcon.h"
#include "UI/Automations/SequencedAutomationStepView.h"
#include "UI/Helpers/KeyboardContextMenu.h"
#include "UI/Settings/SettingsControls.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace quorvel {

namespace {

// A step's row: starts a drag of its position when pressed outside the step's own controls.
class StepRow : public QWidget {
 public:
  // The position is asked for when a drag starts, not when the row is built, so the payload holds
  // the row's place at that moment.
  explicit StepRow(std::function<int()> position) : position_(std::move(position)) {
    setContextMenuPolicy(Qt::CustomContextMenu);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) || !pressedAt_) return;
    if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before exec(), which blocks until the drag ends and can take the release with it, so
    // the next drag needs a new press.
    pressedAt_.reset();
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(SequencedAutomationActionView::kStepMimeType),
                  QByteArray::number(position_()));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(grab().scaledToWidth(std::min(width(), 320), Qt::SmoothTransformation));
    drag->exec(Qt::MoveAction);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    pressedAt_.reset();
    QWidget::mouseReleaseEvent(event);
  }

 private:
  std::function<int()> position_;
  std::optional<QPoint> pressedAt_;
};

}  // namespace

SequencedAutomationActionView::SequencedAutomationActionView(Binding<std::vector<SequencedAutomationAction>> actions,
                                                             AutomationsManager* automationsManager,
                                                             Binding<SessionConfiguration> configuration,
                                                             AutomationEditorEnvironment environment, QWidget* parent)
    : QWidget(parent),
      actions_(std::move(actions)),
      automationsManager_(automationsManager),
      configuration_(std::move(configuration)),
      environment_(std::move(environment)) {
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  empty_ = SettingsControls::plainLabel(tr("No Action Steps Configured"));
  layout->addWidget(empty_);
  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(8);
  layout->addLayout(rowsLayout_);
  refresh();
}

QList<SequencedAutomationStepView*> SequencedAutomationActionView::stepViews() const {
  QList<SequencedAutomationStepView*> views;
  for (const auto& row : rows_) views.append(row.step);
  return views;
}

QList<QLabel*> SequencedAutomationActionView::numberLabels() const {
  QList<QLabel*> labels;
  for (const auto& row : rows_) labels.append(row.number);
  return labels;
}

Binding<SequencedAutomationAction> SequencedAutomationActionView::stepBinding(const SequencedAutomationAction& step) const {
  auto actions = actions_;
  // The last known copy of the step, shared by both closures; its id is what finds the step in the
  // list. The closures capture no pointer to this view.
  auto own = std::make_shared<SequencedAutomationAction>(step);
  return Binding<SequencedAutomationAction>(
      [actions, own] {
        const auto list = actions.get();
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.id == own->id; });
        // An editor may still read after its step was deleted, so it gets the last value seen
        // instead of an empty step.
        if (found == list.end()) return *own;
        *own = *found;
        return *found;
      },
      [actions, own](const SequencedAutomationAction& value) {
        auto list = actions.get();
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.id == own->id; });
        // A step that is gone takes no edits.
        if (found == list.end()) return;
        *found = value;
        // The row's id wins over whatever id the edited value carries; otherwise this binding and
        // the row would lose the step.
        found->id = own->id;
        actions.set(list);
      });
}

SequencedAutomationActionView::Row SequencedAutomationActionView::makeRow(const SequencedAutomationAction& step) {
  Row row;
  row.id = step.id;
  const QUuid id = step.id;
  // Looked up by id on each call because rows_ is reordered after the row is made. A row no longer
  // listed gives -1, which moveSteps() discards.
  auto* widget = new StepRow([this, id] {
    for (int i = 0; i < rows_.size(); ++i) {
      if (rows_[i].id == id) return i;
    }
    return -1;
  });
  auto* h = new QHBoxLayout(widget);
  h->setContentsMargins(0, 0, 0, 0);
  row.number = SettingsControls::plainLabel();
  QFont headline = row.number->font();
  headline.setBold(true);
  row.number->setFont(headline);
  row.number->setAlignment(Qt::AlignCenter);
  row.number->setFixedWidth(kNumberWidth);
  h->addWidget(row.number, 0, Qt::AlignVCenter);
  // The captured step may grow stale while the row lives on, which does no harm because
  // deleteStep() uses only its id. Deferring keeps the step view alive until its own menu action
  // has returned.
  row.step = new SequencedAutomationStepView(stepBinding(step), automationsManager_.data(), configuration_, environment_,
                                             [this, step] { later([this, step] { deleteStep(step); }); });
  h->addWidget(row.step, 1);
  row.widget = widget;
  connect(widget, &QWidget::customContextMenuRequested, this, [this, widget, id](const QPoint& at) {
    for (int i = 0; i < rows_.size(); ++i) {
      if (rows_[i].id != id) continue;
      QMenu* menu = makeRowMenu(i);
      // The popup frees itself on closing; its actions have by then handed copies of the step to
      // later().
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(widget->mapToGlobal(at));
      return;
    }
  });
  KeyboardContextMenu::installOnItem(widget);
  return row;
}

void SequencedAutomationActionView::refresh() {
  const auto steps = actions_.get();
  empty_->setVisible(steps.empty());
  bool same = rows_.size() == qsizetype(steps.size());
  // Indexes the steps only while the sizes match, and stops at the first id out of place.
  for (qsizetype i = 0; same && i < rows_.size(); ++i) same = rows_[i].id == steps[std::size_t(i)].id;
  if (!same) {
    // Rows of steps that stay are kept (with their editors' state); the others go.
    QList<Row> kept;
    QList<Row> old = rows_;
    // Each old row is taken out of the pool once claimed, so what is left afterwards belongs to
    // removed steps. With rows A, B, C and steps C, A, D, the rows C and A are reused, D is built
    // and B is left over.
    for (const auto& step : steps) {
      const auto found = std::find_if(old.begin(), old.end(), [&](const Row& r) { return r.id == step.id; });
      if (found != old.end()) {
        kept.append(*found);
        old.erase(found);
      } else {
        kept.append(makeRow(step));
      }
    }
    for (const auto& gone : old) {
      rowsLayout_->removeWidget(gone.widget);
      // Hidden at once because deleteLater() acts only when control is back in the event loop.
      gone.widget->hide();
      gone.widget->deleteLater();
    }
    // Taking the kept rows out and adding them again puts the layout in the new order;
    // removeWidget() does not delete them. Adding also gives newly made rows their parent.
    for (const auto& row : kept) rowsLayout_->removeWidget(row.widget);
    for (const auto& row : kept) rowsLayout_->addWidget(row.widget);
    rows_ = kept;
  }
  // Runs even when the rows are unchanged: numbers follow position, and a step's content may have
  // changed under the same id.
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    rows_[i].number->setText(QString::number(i + 1));
    rows_[i].step->refresh();
  }
}

QMenu* SequencedAutomationActionView::makeRowMenu(int row) {
  if (row < 0 || row >= rows_.size()) return nullptr;
  const QUuid id = rows_[row].id;
  SequencedAutomationAction step;
  for (const auto& s : actions_.get()) {
    if (s.id == id) {
      step = s;
      break;
    }
  }
  // Set even when the list no longer holds the step, so that Delete still looks for the right id.
  step.id = id;
  auto* menu = new QMenu(this);
  QAction* duplicate = menu->addAction(AutomationIcon::icon(QStringLiteral("document.on.document"), this), tr("Duplicate"));
  QAction* remove = menu->addAction(AutomationIcon::icon(QStringLiteral("trash"), this), tr("Delete"));
  connect(duplicate, &QAction::triggered, this, [this, step] { later([this, step] { duplicateStep(step); }); });
  connect(remove, &QAction::triggered, this, [this, step] { later([this, step] { deleteStep(step); }); });
  return menu;
}

void SequencedAutomationActionView::later(std::function<void()> operation) {
  // After the menu or control that asked has finished; the step is looked up by id then.
  QTimer::singleShot(0, this, std::move(operation));
}

// Splits the list into steps before the destination, moved steps and steps after it, then joins
// the three. Moving position 0 of A, B, C, D to destination 3 gives B, C, A, D, since B and C
// stand before position 3. Moved steps keep their list order, whatever the order of the sources.
void SequencedAutomationActionView::moveSteps(const QList<int>& sources, int destination) {
  const auto steps = actions_.get();
  const int count = int(steps.size());
  QList<int> moving;
  for (int source : sources) {
    // Drops positions outside the list and repeated ones; if none remain, the list is not written.
    if (source >= 0 && source < count && !moving.contains(source)) moving.append(source);
  }
  if (moving.isEmpty()) return;
  destination = std::clamp(destination, 0, count);
  std::vector<SequencedAutomationAction> before, moved, after;
  for (int i = 0; i < count; ++i) {
    if (moving.contains(i)) moved.push_back(steps[std::size_t(i)]);
    else if (i < destination) before.push_back(steps[std::size_t(i)]);
    else after.push_back(steps[std::size_t(i)]);
  }
  before.insert(before.end(), moved.begin(), moved.end());
  before.insert(before.end(), after.begin(), after.end());
  actions_.set(before);
  refresh();
}

// The copy goes in front of its original, so duplicating A in A, B gives the copy, A, B. A step no
// longer in the list is appended as passed in, with its own id.
void SequencedAutomationActionView::duplicateStep(const SequencedAutomationAction& step) {
  auto steps = actions_.get();
  const auto found = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.id == step.id; });
  if (found == steps.end()) {
    steps.push_back(step);
  } else {
    SequencedAutomationAction copy = *found;
    // A fresh id is needed because rows and bindings find steps by id, and two steps sharing one
    // would send edits to the first.
    copy.id = QUuid::createUuid();
    steps.insert(found, copy);
  }
  actions_.set(steps);
  refresh();
}

void SequencedAutomationActionView::deleteStep(const SequencedAutomationAction& step) {
  auto steps = actions_.get();
  std::erase_if(steps, [&](const auto& s) { return s.id == step.id; });
  actions_.set(steps);
  refresh();
}

// Counts the rows whose middle lies above the pointer, giving a destination from 0 to the number
// of rows. With rows 40 high and 8 apart, the middles are at 19, 67 and 115, so a pointer at 70
// gives 2.
int SequencedAutomationActionView::dropPosition(const QPoint& at) const {
  int position = 0;
  for (const auto& row : rows_) {
    const QRect area = row.widget->geometry();
    if (at.y() > area.center().y()) ++position;
  }
  return position;
}

void SequencedAutomationActionView::dragEnterEvent(QDragEnterEvent* event) {
  // Takes only drags that began inside this view, because the payload is a bare position and means
  // nothing in another step list. Drags from other applications have no source object.
  if (event->source() && event->mimeData()->hasFormat(QString::fromLatin1(kStepMimeType)) &&
      isAncestorOf(qobject_cast<QWidget*>(event->source()))) {
    event->acceptProposedAction();
  }
}

void SequencedAutomationActionView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasFormat(QString::fromLatin1(kStepMimeType))) event->acceptProposedAction();
}

void SequencedAutomationActionView::dropEvent(QDropEvent* event) {
  bool ok = false;
  const int source = event->mimeData()->data(QString::fromLatin1(kStepMimeType)).toInt(&ok);
  if (!ok) return;
  const int destination = dropPosition(event->position().toPoint());
  event->acceptProposedAction();
  // Rebuilding rows waits until the drop handler has returned. An out-of-range source is left to
  // moveSteps() to reject.
  later([this, source, destination] { moveSteps({source}, destination); });
}

}  // namespace quorvel

#include "moc_SequencedAutomationActionView.cpp"
