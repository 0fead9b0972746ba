#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

namespace quorvel {

// Whether the user is scrolling a view by hand (wheel, touchpad, dragging the scroll bar).
struct ScrollContext {
  bool isDragging = false;
  bool operator==(const ScrollContext&) const = default;
};

// Ties a transcript view to its scroll area: reports live scrolling by hand through
// `contextChanged` and pages the content up and down with a short animation. Main thread only.
class NativeScrollCoordinator : public QObject {
  Q_OBJECT

 public:
  // How long after the last plain wheel step (one without scroll phases) live scrolling ends.
  static constexpr int kWheelQuietMs = 250;
  static constexpr int kAnimationMs = 200;

  explicit NativeScrollCoordinator(QObject* parent = nullptr);
  ~NativeScrollCoordinator() override;

  // Watches `area` (replacing an earlier one); may be called again with the same area.
  // Does not change `isDragging`.
  void configure(QAbstractScrollArea* area);
  QAbstractScrollArea* scrollArea() const { return area_; }

  ScrollContext context() const { return context_; }

  // Each does nothing before a scroll area is configured; page down and bottom also do
  // nothing when a QScrollArea has no content widget. The horizontal offset returns to the start.
  void scrollPageUp();
  void scrollPageDown();
  void scrollToBottom();

 signals:
  // Emitted only when `isDragging` actually changes.
  void contextChanged(quorvel::ScrollContext context);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool hasDocument() const;
  void animateTo(int y);
  void updateDragging();

  QPointer<QAbstractScrollArea> area_;
  QList<QMetaObject::Connection> connections_;
  QList<QPointer<QObject>> filtered_;
  QTimer wheelQuiet_;
  QPointer<QVariantAnimation> animation_;
  bool sliderHeld_ = false;
  bool wheelScrolling_ = false;
  bool kineticScrolling_ = false;
  ScrollContext context_;
};

}  // namespace quorvel
