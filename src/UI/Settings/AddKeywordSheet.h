#pragma once

#include "Model/Keyword.h"
#include "Model/KeywordValidation.h"
#include "Model/SessionConfiguration.h"
#include "UI/Settings/KeywordDestination.h"

#include <QComboBox>
#include <QLabel>
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

class DataController;
class KeywordFieldsForm;

// "Add Keyword": turns a piece of transcript text into a keyword. The user corrects the text,
// sets its display options and picks where it goes (the global keywords or one channel's or
// group's own); "OK", enabled while the text passes the check against that list, appends it to
// the active configuration and reports "keyword_created_from_selection". "Cancel" changes
// nothing.
class AddKeywordSheet : public QDialog {
  Q_OBJECT

 public:
  AddKeywordSheet(DataController& dataController, const QString& initialText,
                  const std::optional<QUuid>& defaultDestination, QWidget* parent = nullptr);

  const Keyword& keyword() const { return keyword_; }
  const KeywordDestination& destination() const { return destination_; }
  KeywordValidation validationResult() const { return validation_; }

  KeywordFieldsForm* fields() const { return fields_; }
  QComboBox* destinationMenu() const { return destinationMenu_; }
  // Why the chosen destination cannot take the keyword (hidden while it can).
  QLabel* destinationError() const { return destinationError_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

  // The list the text is checked against for `destination`: the global keywords, the item's
  // own keywords, or nothing when no item has the id.
  static QList<Keyword> keywordsFor(const SessionConfiguration& configuration, const KeywordDestination& destination);
  // Appends the keyword to the destination's list of the active configuration; false (and
  // nothing changed) when the destination names no item.
  static bool add(DataController& dataController, const Keyword& keyword, const KeywordDestination& destination);

 private:
  void fillDestinations();
  bool destinationExists() const;
  void validate();
  void commit();

  DataController& data_;
  Keyword keyword_;
  KeywordDestination destination_;
  KeywordValidation validation_ = KeywordValidation::valid;
  KeywordFieldsForm* fields_;
  QComboBox* destinationMenu_;
  QLabel* destinationError_;
  QString destinationName_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace quorvel
