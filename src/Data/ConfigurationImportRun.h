#pragma once

#include "CommonHelpers/SlicedWork.h"
#include "Data/ConfigurationImport.h"

#include <QObject>

#include <functional>
#include <optional>

namespace quorvel {

class DataController;

// Imports one configuration in slices of its own turn of the event loop (decode, prepare,
// append), so a quit waits for one slice at most. All or nothing: the configuration is appended
// in the last slice only, and a quit before it leaves the saved list as it was.
class ConfigurationImportRun : public QObject {
 public:
  using Decode = std::function<tl::expected<QVConfiguration, ConfigurationImportError>()>;
  using Result = tl::expected<ConfigurationImport::Prepared, ConfigurationImportError>;
  // After the append, or after a decode error (nothing appended).
  using Done = std::function<void(const Result&)>;

  // Deletes itself after `done`, or after a quit stopped it (`stopped` runs then).
  static void start(DataController& data, Decode decode, Done done, std::function<void()> stopped = {});

 private:
  ConfigurationImportRun(DataController& data, Decode decode, Done done, std::function<void()> stopped);
  bool runSlice();
  bool stopRequested();
  void finish();

  DataController& data_;
  Decode decode_;
  Done done_;
  std::function<void()> stopped_;
  std::optional<QVConfiguration> message_;
  std::optional<Result> result_;
  SlicedWork work_;
};

}  // namespace quorvel
