/*
 * Watches one scroll area for user scrolling and pages it with an animation. Three sources, a held
 * slider, the wheel and a QScroller, each set their own flag, and updateDragging merges them into
 * context_.isDragging, emitting contextChanged only when the merged value flips. configure
 * attaches to an area and first undoes everything tied to the previous one. The paging calls
 * compute a target from the vertical bar and pass it to animateTo; without an area they do
 * nothing.
 */
#include "UI/Helpers/NativeScrollCoordinator.h"

#include "UI/Helpers/ScrollTargets.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QThread>
#include <QWheelEvent>

namespace quorvel {

NativeScrollCoordinator::NativeScrollCoordinator(QObject* parent) : QObject(parent) {
  Q_ASSERT(QThread::currentThread() == thread());
  wheelQuiet_.setSingleShot(true);
  wheelQuiet_.setInterval(kWheelQuietMs);
  connect(&wheelQuiet_, &QTimer::timeout, this, [this] {
    wheelScrolling_ = false;
    updateDragging();
  });
}

// Detaching removes the event filters and stops a running animation.
NativeScrollCoordinator::~NativeScrollCoordinator() { configure(nullptr); }

void NativeScrollCoordinator::configure(QAbstractScrollArea* area) {
  Q_ASSERT(QThread::currentThread() == thread());
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  for (const auto& object : filtered_) {
    if (object) object->removeEventFilter(this);
  }
  filtered_.clear();
  if (animation_) animation_->stop();
  // Whatever was in progress on the old area can no longer end through its signals.
  sliderHeld_ = wheelScrolling_ = kineticScrolling_ = false;
  wheelQuiet_.stop();

  area_ = area;
  if (!area) return;

  for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
    if (!bar) continue;
    connections_ << connect(bar, &QAbstractSlider::sliderPressed, this, [this] {
      sliderHeld_ = true;
      updateDragging();
    });
    connections_ << connect(bar, &QAbstractSlider::sliderReleased, this, [this] {
      sliderHeld_ = false;
      updateDragging();
    });
    // The bars are filtered as well as the viewport, because the wheel can also turn while the
    // pointer is over a bar.
    bar->installEventFilter(this);
    filtered_ << bar;
  }
  area->viewport()->installEventFilter(this);
  filtered_ << area->viewport();
  // Asked first because QScroller::scroller would create a scroller for a viewport that has none.
  if (QScroller::hasScroller(area->viewport())) {
    connections_ << connect(QScroller::scroller(area->viewport()), &QScroller::stateChanged, this,
                            [this](QScroller::State state) {
                              // A mere press does not count yet; the flag is set once the content
                              // is dragged or coasts on.
                              kineticScrolling_ = state == QScroller::Dragging || state == QScroller::Scrolling;
                              updateDragging();
                            });
  }
}

bool NativeScrollCoordinator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    switch (wheel->phase()) {
      case Qt::ScrollBegin:
      case Qt::ScrollUpdate:
      case Qt::ScrollMomentum:
        // A device that reports phases announces its own end, so a pause timer left from a plain
        // wheel must not cut the scroll short.
        wheelQuiet_.stop();
        wheelScrolling_ = true;
        break;
      case Qt::ScrollEnd:
        wheelQuiet_.stop();
        wheelScrolling_ = false;
        break;
      case Qt::NoScrollPhase:
        // A plain wheel says nothing about its end: it ends after a short pause.
        wheelScrolling_ = true;
        // Restarting replaces the pending timeout, so notches less than kWheelQuietMs apart count
        // as one scroll.
        wheelQuiet_.start();
        break;
    }
    updateDragging();
  }
  // Wheel events are only observed here and go on to scroll the area as usual.
  return QObject::eventFilter(watched, event);
}

void NativeScrollCoordinator::updateDragging() {
  // If the wheel pause runs out while the slider is still held, the result stays true and nothing
  // is emitted.
  const bool dragging = sliderHeld_ || wheelScrolling_ || kineticScrolling_;
  if (dragging == context_.isDragging) return;
  context_.isDragging = dragging;
  emit contextChanged(context_);
}

bool NativeScrollCoordinator::hasDocument() const {
  // A QScrollArea can exist before its content widget is set; other scroll areas are taken to have
  // content.
  if (auto* scrollArea = qobject_cast<QScrollArea*>(area_.data())) return scrollArea->widget() != nullptr;
  return true;
}

namespace {

ScrollPosition positionOf(const QScrollBar* bar) {
  return ScrollPosition{bar->value(), bar->pageStep(), bar->minimum(), bar->maximum()};
}

}  // namespace

void NativeScrollCoordinator::scrollPageUp() {
  if (!area_) return;
  animateTo(pageUpTarget(positionOf(area_->verticalScrollBar())));
}

void NativeScrollCoordinator::scrollPageDown() {
  if (!area_ || !hasDocument()) return;
  animateTo(pageDownTarget(positionOf(area_->verticalScrollBar())));
}

void NativeScrollCoordinator::scrollToBottom() {
  if (!area_ || !hasDocument()) return;
  animateTo(bottomTarget(positionOf(area_->verticalScrollBar())));
}

void NativeScrollCoordinator::animateTo(int y) {
  Q_ASSERT(QThread::currentThread() == thread());
  // A new paging call starts from wherever the running animation has got to.
  if (animation_) animation_->stop();
  QScrollBar* vertical = area_->verticalScrollBar();
  QScrollBar* horizontal = area_->horizontalScrollBar();
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(kAnimationMs);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  animation->setStartValue(QPointF(horizontal->value(), vertical->value()));
  // Paging also brings the view back to its horizontal start. Going from 400 to 1000 vertically,
  // the eased value is 700 at half time.
  animation->setEndValue(QPointF(horizontal->minimum(), y));
  connect(animation, &QVariantAnimation::valueChanged, this,
          [vertical = QPointer(vertical), horizontal = QPointer(horizontal)](const QVariant& value) {
            const QPointF point = value.toPointF();
            if (horizontal) horizontal->setValue(qRound(point.x()));
            if (vertical) vertical->setValue(qRound(point.y()));
          });
  animation_ = animation;
  // The animation deletes itself when it ends or is stopped, so each paging call creates a new
  // one.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace quorvel

#include "moc_NativeScrollCoordinator.cpp"
