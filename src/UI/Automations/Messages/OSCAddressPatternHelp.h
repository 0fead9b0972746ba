#pragma once

#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QUrl>

#include <functional>

namespace quorvel {

// The small "i" button beside an OSC address field. A click opens a popover that explains
// OSC addresses and the pattern syntax with examples and links to the OSC documentation; a
// second click, a click outside it or Escape closes it.
class OSCAddressPatternHelp : public QToolButton {
  Q_OBJECT

 public:
  // `openUrl`: hands the documentation address to the desktop; none: the default browser.
  explicit OSCAddressPatternHelp(std::function<void(const QUrl&)> openUrl = {}, QWidget* parent = nullptr);

  bool isPresented() const;
  void setPresented(bool presented);
  // Null until first presented.
  QFrame* popover() const { return popover_; }

 signals:
  void presentedChanged(bool presented);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildPopover();
  void updateIcon();

  std::function<void(const QUrl&)> openUrl_;
  QPointer<QFrame> popover_;
};

}  // namespace quorvel
