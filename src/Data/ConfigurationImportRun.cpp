/*
 * Carries an import through decode, prepare and append, one step per call of runSlice. Progress
 * lives in message_ and result_: with neither set the next step decodes, with message_ alone it
 * prepares, with both it appends. The run is a child of the controller and deletes itself when
 * finished or stopped.
 */
#include "Data/ConfigurationImportRun.h"

#include "Data/DataController.h"
#include "Model/ConfigurationConversion.h"

#include <algorithm>

#include <utility>

namespace quorvel {

void ConfigurationImportRun::start(DataController& data, Decode decode, Done done, std::function<void()> stopped) {
  auto* run = new ConfigurationImportRun(data, std::move(decode), std::move(done), std::move(stopped));
  run->work_.start();
}

ConfigurationImportRun::ConfigurationImportRun(DataController& data, Decode decode, Done done,
                                               std::function<void()> stopped)
    : QObject(&data),
      data_(data),
      decode_(std::move(decode)),
      done_(std::move(done)),
      stopped_(std::move(stopped)),
      work_([this] { return runSlice(); }, [this] { return stopRequested(); }, [this] { finish(); }, this) {}

bool ConfigurationImportRun::runSlice() {
  if (!message_) {
    auto decoded = decode_();
    decode_ = {};
    if (!decoded) {
      result_ = tl::unexpected(decoded.error());
      return false;
    }
    message_ = std::move(*decoded);
    return true;
  }
  if (!result_) {
    result_ = ConfigurationImport::prepare(*message_, data_.configurations());
    // Releases the decoded data but keeps message_ set; a reset would send the next slice back to
    // decode_, which is empty by now.
    message_ = QVConfiguration();
    return true;
  }
  // The saved list may have changed since the prepare: ids are fresh against what is saved now.
  const bool idTaken = std::any_of(data_.configurations().begin(), data_.configurations().end(),
                                   [&](const SessionConfiguration& c) { return c.id() == (*result_)->configuration.id(); });
  if (idTaken) {
    const auto dropped = (*result_)->droppedMembers;
    // The second prepare sees just what the first one kept, so the first count is added to its
    // own.
    result_ = ConfigurationImport::prepare(makeConfigurationMessage((*result_)->configuration), data_.configurations());
    (*result_)->droppedMembers += dropped;
  }
  data_.modifyConfigurations([&](QList<SessionConfiguration>& list) { list.append((*result_)->configuration); });
  return false;
}

bool ConfigurationImportRun::stopRequested() {
  if (!data_.quitRequested()) return false;
  if (stopped_) stopped_();
  deleteLater();
  return true;
}

void ConfigurationImportRun::finish() {
  if (done_) done_(*result_);
  // Deferred, because the call comes from work_, a member of this object.
  deleteLater();
}

}  // namespace quorvel
