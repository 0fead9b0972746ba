#pragma once

#include "Automation/Automation.h"
#include "Model/SessionConfiguration.h"
#include "UI/Helpers/Binding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace quorvel {

class PlaceholderOverlay;

// Edits what a message trigger listens for: the channel or group ("Any Channel" for all),
// the keywords as one comma-separated line, and whether words still being recognised count.
// The keywords field keeps its own text while it is shown; the filter gets the parsed list on
// every edit of it, and nothing is written when the editor opens.
class MessageFilterView : public QWidget {
  Q_OBJECT

 public:
  // `configuration` is only read, for the channels and groups offered.
  MessageFilterView(Binding<MessageFilter> filter, Binding<SessionConfiguration> configuration,
                    QString keywordsText = {}, QWidget* parent = nullptr);

  // Re-reads the filter and the configuration (the keywords field keeps its text).
  void refresh();

  // Pieces between commas, trimmed of blanks and tabs (not line breaks); empty ones dropped.
  static QStringList parseKeywords(const QString& text);
  static QString keywordsText(const QStringList& keywords);

  QComboBox* channelPicker() const { return channel_; }
  QLineEdit* keywordsField() const { return keywords_; }
  bool isShowingKeywordsPlaceholder() const;
  QCheckBox* earlyRecognitionSwitch() const { return early_; }

 private:
  void write(const std::function<void(MessageFilter&)>& change);
  void keywordsEdited(const QString& text);

  Binding<MessageFilter> filter_;
  Binding<SessionConfiguration> configuration_;
  QComboBox* channel_;
  QLineEdit* keywords_;
  PlaceholderOverlay* placeholder_;
  QCheckBox* early_;
};

}  // namespace quorvel
