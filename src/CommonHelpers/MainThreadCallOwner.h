#pragma once

class QObject;

namespace quorvel {

// Calls that postToMain queues from this thread belong to `owner` (a main-thread object) from
// now on, or to nobody again with nullptr: destroying the owner drops those that have not
// run. An actor runtime owns the calls of its threads, so none of them outlives the executors
// it may hold.
void setMainCallOwnerOfThisThread(QObject* owner);

}  // namespace quorvel
