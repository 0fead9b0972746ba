#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QObject>
#include <QPalette>

#include <functional>

namespace quorvel {

// Gives a button a borderless look whose text and symbol take the hover tint while the pointer
// is over it and the default tint otherwise. Both are taken from the palette around the
// button, again after each change of appearance.
class HoverTint : public QObject {
  Q_OBJECT

 public:
  using Tint = std::function<QColor(const QPalette&)>;

  HoverTint(QAbstractButton* button, Tint hoverTint, Tint defaultTint);

  bool isHovering() const { return hovering_; }
  QColor currentTint() const { return hovering_ ? hoverTint_ : defaultTint_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setHovering(bool hovering);
  void applyTint();
  void updateTints();

  QAbstractButton* button_;
  Tint hoverTintOf_;
  Tint defaultTintOf_;
  QColor hoverTint_;
  QColor defaultTint_;
  bool hovering_ = false;
};

// Installs a HoverTint on `button`; it belongs to `button`.
HoverTint* hoverTint(QAbstractButton* button, HoverTint::Tint hoverTint, HoverTint::Tint defaultTint);

}  // namespace quorvel
