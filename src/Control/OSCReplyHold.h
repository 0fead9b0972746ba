#pragma once

#include <memory>

namespace quorvel {

// Held while a received message may still be answered. A TCP peer that has finished sending keeps
// its connection open for the answers until every hold of the messages it sent is released and
// what was queued for it is written. Empty for UDP, where nothing waits. Copies share one hold.
using OSCReplyHold = std::shared_ptr<const void>;

}  // namespace quorvel
