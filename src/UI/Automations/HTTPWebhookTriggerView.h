#pragma once

#include "UI/Helpers/Binding.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace quorvel {

// The path of a webhook trigger, stored normalised (normalizedWebhookPath: "/door" is "door"),
// and the local API path a POST request runs the automation under.
class HTTPWebhookTriggerView : public QWidget {
  Q_OBJECT

 public:
  explicit HTTPWebhookTriggerView(Binding<QString> path, QWidget* parent = nullptr);

  void refresh();

  QLineEdit* pathField() const { return field_; }
  // The "URL" row, shown only while the path is not empty.
  QWidget* urlRow() const { return urlRow_; }
  QLabel* urlText() const { return url_; }

 private:
  Binding<QString> path_;
  QLineEdit* field_;
  QWidget* urlRow_;
  QLabel* url_;
};

}  // namespace quorvel
