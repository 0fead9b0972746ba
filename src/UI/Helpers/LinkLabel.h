#pragma once

#include <QLabel>

namespace quorvel {

// A label of our own rich text whose links open in the desktop's browser or mail program, by
// a click or from the keyboard: Tab arrives at its first link (Shift+Tab at its last), goes on
// to each next one and then leaves; Return or Space opens the link it is at. Its links take
// the link colour of the appearance of the moment.
class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit LinkLabel(const QString& html = {}, QWidget* parent = nullptr);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
};

}  // namespace quorvel
