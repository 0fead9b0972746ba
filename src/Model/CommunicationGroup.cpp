/*
 * Duplicates a group under another ID, giving its keywords new IDs and leaving the member list
 * unchanged.
 */
#include "Model/CommunicationGroup.h"

#include "Model/CommunicationChannel.h"

namespace quorvel {

CommunicationGroup CommunicationGroup::copy(QUuid newID) const {
  CommunicationGroup result = *this;
  result.id = newID;
  result.keywords = keywordsWithNewIDs(keywords);
  return result;
}

}  // namespace quorvel
