/*
 * Creates, changes and removes keywords, both those of the configuration and those kept inside a
 * single channel. Create and update requests share withFields, which lays the given fields over a
 * keyword, and both kinds of creation start from newKeyword. Each change is carried out by the
 * context's append, edit or remove; the callbacks given to edit work directly on the list they
 * receive and return the answer.
 */
#include "APIBridge/BridgeKeywords.h"

#include "APIBridge/APIDataSourceBridge.h"
#include "Data/DataController.h"
#include "DocumentSchema/PlatformConversions.h"
#include "Model/ColorHex.h"

namespace quorvel {

namespace {

// The fields a create or update request gives, applied to `keyword`; the rest is kept.
template <typename Body>
Keyword withFields(Keyword keyword, const Body& body) {
  // Body may be either request type, as both have these optional fields. The text is left to the
  // callers, since a create request must give it and an update may omit it.
  if (body.shouldHighlight) keyword.shouldHighlight = *body.shouldHighlight;
  if (body.highlightColor) {
    // A colour that cannot be parsed is ignored, so an update keeps the previous colour and a new
    // keyword its default one.
    if (const auto parsed = ColorHex::parse(qtext(*body.highlightColor))) {
      keyword.highlightColor = makeColor(*parsed);
    }
  }
  if (body.replacementText) keyword.replacementText = QString::fromStdString(*body.replacementText);
  if (body.isSensitive) keyword.isSensitive = *body.isSensitive;
  return keyword;
}

Keyword newKeyword(const APICreateKeyword& body) {
  Keyword keyword;
  keyword.text = QString::fromStdString(body.text);
  return withFields(std::move(keyword), body);
}

}  // namespace

// The stored keyword and the answer come from the same object, so the client gets the id under
// which the keyword can later be changed.
APIResult<APIKeyword> BridgeKeywords::createKeyword(const APICreateKeyword& body) const {
  const Keyword keyword = newKeyword(body);
  context_.append(BridgeContext::keywords, keyword);
  return APIDataSourceBridge::makeAPIKeyword(keyword);
}

APIResult<APIKeyword> BridgeKeywords::updateKeyword(const std::string& id, const APIUpdateKeyword& body) const {
  return context_.edit(BridgeContext::keywords, BridgeContext::parseID(id),
                       [&](QList<Keyword>& keywords, qsizetype index) -> APIResult<APIKeyword> {
                         auto& keyword = keywords[index];
                         if (body.text) keyword.text = QString::fromStdString(*body.text);
                         // withFields works on a copy and its result is assigned back over the
                         // list's element, so the new text set just before is carried along.
                         keyword = withFields(keyword, body);
                         return APIDataSourceBridge::makeAPIKeyword(keyword);
                       });
}

APIResult<void> BridgeKeywords::deleteKeyword(const std::string& id) const {
  return context_.remove(BridgeContext::keywords, BridgeContext::parseID(id));
}

// The keyword is built inside the callback, so it comes into being only once edit has a channel to
// put it in. It goes into that channel's own list, not the configuration's.
APIResult<APIKeyword> BridgeKeywords::addChannelKeyword(const std::string& channelId,
                                                       const APICreateKeyword& body) const {
  return context_.edit(BridgeContext::channels, context_.resolveChannel(channelId),
                       [&](QList<CommunicationItem>& items, qsizetype index) -> APIResult<APIKeyword> {
                         const Keyword keyword = newKeyword(body);
                         items[index].channel()->keywords.append(keyword);
                         return APIDataSourceBridge::makeAPIKeyword(keyword);
                       });
}

// Both ids are settled before the edit starts, since the callback dereferences the keyword's id
// without a further test.
APIResult<void> BridgeKeywords::removeChannelKeyword(const std::string& channelId, const std::string& keywordId) const {
  const auto resolved = context_.resolveChannel(channelId);
  if (!resolved) return BridgeContext::notFound();
  const auto wanted = BridgeContext::parseID(keywordId);
  if (!wanted) return BridgeContext::notFound();
  return context_.edit(BridgeContext::channels, resolved,
                       [&](QList<CommunicationItem>& items, qsizetype index) -> APIResult<void> {
                         auto& keywords = items[index].channel()->keywords;
                         // removeIf returns how many keywords it removed; without the test for 0,
                         // deleting a keyword the channel does not have would be answered as a
                         // success.
                         if (keywords.removeIf([&](const Keyword& k) { return k.id == *wanted; }) == 0) {
                           return BridgeContext::notFound();
                         }
                         return {};
                       });
}

}  // namespace quorvel
