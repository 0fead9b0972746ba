#pragma once

#include <QLabel>

namespace quorvel {

// A one-line plain-text label that shows as much of its text as its width allows, marking a
// cut with "…" and saying the whole text in its tooltip and to screen readers. It asks its layout for the whole
// text's width but accepts less, and cuts again whenever its width or font changes.
// `text()` is what is shown; `fullText()` is what was set.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(const QString& text = {}, Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  bool isElided() const { return text() != full_; }
  // Selectable by mouse while shown whole; a shortened text is not, since a copy of it would
  // not be the text.
  void setSelectable(bool selectable);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();

  QString full_;
  QString spokenName_;  // the accessible name this label gave itself
  Qt::TextElideMode mode_;
  bool selectable_ = false;
};

}  // namespace quorvel
