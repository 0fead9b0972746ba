#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QObject>

namespace quorvel {

// Gives a button a borderless look whose text and symbol take `hoverTint` while the pointer
// is over it and `defaultTint` otherwise.
class HoverTint : public QObject {
  Q_OBJECT

 public:
  HoverTint(QAbstractButton* button, const QColor& hoverTint, const QColor& defaultTint);

  bool isHovering() const { return hovering_; }
  QColor currentTint() const { return hovering_ ? hoverTint_ : defaultTint_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setHovering(bool hovering);
  void applyTint();

  QAbstractButton* button_;
  QColor hoverTint_;
  QColor defaultTint_;
  bool hovering_ = false;
};

// Installs a HoverTint on `button`; it belongs to `button`.
HoverTint* hoverTint(QAbstractButton* button, const QColor& hoverTint, const QColor& defaultTint);

}  // namespace quorvel
