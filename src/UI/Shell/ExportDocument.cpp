#include "UI/Shell/ExportDocument.h"

#include "Data/DataController.h"
#include "Data/SafeName.h"
#include "Diagnostics/LogExport.h"
#include "Model/ConfigurationConversion.h"

namespace quorvel {

ExportDocument::ExportDocument(ExportFormat format, std::optional<QUuid> selectedItem,
                               const DataController* dataController)
    : format_(format), selectedItem_(std::move(selectedItem)) {
  switch (format_) {
    case ExportFormat::json:
    case ExportFormat::plainText:
    case ExportFormat::richText: {
      QString itemName = QStringLiteral("Item");
      if (dataController && selectedItem_) {
        for (const auto& item : dataController->configuration().channels()) {
          if (item.id() == *selectedItem_) {
            itemName = item.name();
            break;
          }
        }
      }
      // Names may come from other machines: keep path separators out of the proposed name.
      defaultFileName_ = QStringLiteral("Transcript ") + safeName(itemName);
      if (dataController) {
        jsonData_ = dataController->jsonTranscript(selectedItem_);
        richText_ = dataController->richTextTranscript(selectedItem_);
      }
      break;
    }
    case ExportFormat::sessionConfiguration: {
      SessionConfiguration configuration;
      if (dataController) configuration = dataController->configuration();
      configuration_ = makeConfigurationMessage(configuration);
      defaultFileName_ = dataController ? safeName(configuration.name()) : QStringLiteral("Session Configuration");
      break;
    }
    case ExportFormat::log:
      defaultFileName_ = Diagnostics::logFileName();
      break;
  }
}

}  // namespace quorvel
