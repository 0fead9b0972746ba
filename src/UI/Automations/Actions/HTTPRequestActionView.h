#pragma once

#include "Automation/AutomationAction.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace quorvel {

class AddHeaderButton;

// The settings of an HTTP request action: method, URL, headers (sorted by name, each with a
// remove button, then "Add Header"), a body for every method but GET, the timeout in seconds
// and a line about placeholders. Texts are stored exactly as typed.
// Value passing: reads `payload` on refresh() and writes it through the binding on every edit.
class HTTPRequestActionView : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kURLPrompt = "https://api.example.com/v1/events";

  explicit HTTPRequestActionView(Binding<HTTPRequestPayload> payload, QWidget* parent = nullptr);

  void refresh();

  // What a header row's remove button does.
  void removeHeader(const QString& name);

  QComboBox* methodPicker() const { return method_; }
  QLineEdit* urlField() const { return url_; }
  QGroupBox* headersSection() const { return headers_; }
  // The header names of the rows, top to bottom.
  const QStringList& headerNames() const { return shownHeaders_.names; }
  QWidget* headerRow(int index) const;
  QToolButton* removeHeaderButton(int index) const;
  AddHeaderButton* addHeader() const { return addHeader_; }
  QGroupBox* bodySection() const { return body_; }
  QPlainTextEdit* bodyEditor() const { return bodyEditor_; }
  QLineEdit* timeoutField() const { return timeout_; }
  QLabel* helpText() const { return help_; }

 private:
  struct ShownHeaders {
    QStringList names;
    QStringList values;
    bool operator==(const ShownHeaders&) const = default;
  };
  void write(const std::function<void(HTTPRequestPayload&)>& change);
  void refreshHeaders(const HTTPRequestPayload& payload);
  void timeoutEdited(const QString& text);

  Binding<HTTPRequestPayload> payload_;
  QComboBox* method_;
  QLineEdit* url_;
  QGroupBox* headers_;
  QVBoxLayout* headerRows_;
  ShownHeaders shownHeaders_;
  QList<QWidget*> rows_;
  AddHeaderButton* addHeader_;
  QGroupBox* body_;
  QPlainTextEdit* bodyEditor_;
  QLineEdit* timeout_;
  QLabel* help_;
};

}  // namespace quorvel
