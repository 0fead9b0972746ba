#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace quorvel {

// A dimmed text laid over a widget's trailing edge while `shown` is set (for example an
// example value over an empty editor). It takes no mouse input.
class PlaceholderOverlay : public QObject {
  Q_OBJECT

 public:
  PlaceholderOverlay(QWidget* target, const QString& text, bool shown);

  void setText(const QString& text);
  void setShown(bool shown);
  bool isShown() const { return shown_; }

  QLabel* label() const { return label_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QPointer<QWidget> target_;
  QLabel* label_;
  bool shown_ = false;
};

// Lays `text` over `target` while `shown` is set; the overlay belongs to `target`.
PlaceholderOverlay* placeholder(QWidget* target, const QString& text, bool shown);

// `transform(value)` when `condition` holds, the value unchanged otherwise.
template <typename T, typename Transform>
T applyIf(T value, bool condition, Transform&& transform) {
  return condition ? std::forward<Transform>(transform)(std::move(value)) : std::move(value);
}

// `whenTrue(value)` when `condition` holds, `whenFalse(value)` otherwise.
template <typename T, typename TrueTransform, typename FalseTransform>
auto applyIfElse(T value, bool condition, TrueTransform&& whenTrue, FalseTransform&& whenFalse) {
  return condition ? std::forward<TrueTransform>(whenTrue)(std::move(value))
                   : std::forward<FalseTransform>(whenFalse)(std::move(value));
}

}  // namespace quorvel
