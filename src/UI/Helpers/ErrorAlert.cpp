/*
 * Keeps an optional error and a message box in step: setting an error opens or updates the box,
 * clearing it closes the box, and closing the box clears the error. The box deletes itself on
 * close, and box_ is nulled on either route, so the next error builds a new one.
 */
#include "UI/Helpers/ErrorAlert.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace quorvel {

ErrorAlert::ErrorAlert(QWidget* window, QString buttonTitle, QObject* parent)
    : QObject(parent ? parent : window), window_(window), buttonTitle_(std::move(buttonTitle)) {}

ErrorAlert::~ErrorAlert() {
  // The box is a child of the window, not of this object, so it would otherwise outlive it.
  if (box_) box_->deleteLater();
}

void ErrorAlert::setError(std::optional<AlertError> error) {
  Q_ASSERT(QThread::currentThread() == thread());
  if (error == error_) return;
  error_ = std::move(error);
  if (error_) {
    present();
  } else {
    dismiss();
  }
  // Emitted last, so a listener finds messageBox() already matching the error.
  emit errorChanged();
}

void ErrorAlert::present() {
  if (!box_) {
    box_ = new QMessageBox(window_);
    box_->setAttribute(Qt::WA_DeleteOnClose);
    box_->setIcon(QMessageBox::Warning);
    box_->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    // Error texts carry names from files and other machines: never interpret them.
    box_->setTextFormat(Qt::PlainText);
    auto* button = box_->addButton(buttonTitle_, QMessageBox::AcceptRole);
    box_->setDefaultButton(button);
    box_->setEscapeButton(button);
    // The only way out of the alert, button or Escape, clears the error.
    connect(box_, &QMessageBox::finished, this, [this] {
      box_ = nullptr;
      if (error_) {
        error_.reset();
        emit errorChanged();
      }
    });
  }
  box_->setText(error_->description);
  box_->setInformativeText(error_->recoverySuggestion);
  // The informative text's label is created only when that text is first set, so the format is
  // applied after both texts.
  for (auto* label : box_->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  box_->open();
}

void ErrorAlert::dismiss() {
  if (!box_) return;
  QMessageBox* box = box_;
  box_ = nullptr;
  // close() emits finished, whose handler is meant for the user closing the alert.
  box->disconnect(this);
  box->close();
}

}  // namespace quorvel

#include "moc_ErrorAlert.cpp"
