#include "APIBridge/BridgeKeywords.h"

#include "APIBridge/APIDataSourceBridge.h"
#include "APIBridge/RequestBody.h"
#include "Data/DataController.h"
#include "DocumentSchema/PlatformConversions.h"

namespace quorvel {

namespace {

QVColor colorMessage(const RgbaColor& color) {
  QVColor message;
  message.set_red(color.red);
  message.set_green(color.green);
  message.set_blue(color.blue);
  message.set_alpha(color.alpha);
  return message;
}

// A keyword made from a create request, or an edited copy of `keyword` for an update.
APIResult<Keyword> keywordFromBody(const APIRecord& json, Keyword keyword, bool requireText) {
  RequestBody body(json);
  const auto keywordText = body.string("text");
  const auto highlight = body.boolean("shouldHighlight");
  const auto color = body.string("highlightColor");
  const auto replacement = body.string("replacementText");
  const auto sensitive = body.boolean("isSensitive");
  if (body.error()) return BridgeContext::refused(*body.error());
  if (requireText && !keywordText) return BridgeContext::refused(APIError::badRequest("'text' is required"));
  if (keywordText) keyword.text = QString::fromStdString(*keywordText);
  if (highlight) keyword.shouldHighlight = *highlight;
  if (color) {
    if (const auto parsed = APIDataSourceBridge::colorFromHex(*color)) keyword.highlightColor = colorMessage(*parsed);
  }
  if (replacement) keyword.replacementText = QString::fromStdString(*replacement);
  if (sensitive) keyword.isSensitive = *sensitive;
  return keyword;
}

}  // namespace

APIResult<APIRecord> BridgeKeywords::createKeyword(const APIRecord& json) const {
  auto keyword = keywordFromBody(json, Keyword(), true);
  if (!keyword) return BridgeContext::refused(keyword.error());
  auto copy = context_.data().configuration();
  auto keywords = copy.keywords();
  keywords.append(*keyword);
  copy.setKeywords(std::move(keywords));
  context_.data().setConfiguration(std::move(copy));
  return APIDataSourceBridge::makeAPIKeyword(*keyword);
}

APIResult<APIRecord> BridgeKeywords::updateKeyword(const std::string& id, const APIRecord& json) const {
  return context_.edit(BridgeContext::keywords, BridgeContext::parseID(id),
                       [&](QList<Keyword>& keywords, qsizetype index) -> APIResult<APIRecord> {
                         auto changed = keywordFromBody(json, keywords[index], false);
                         if (!changed) return BridgeContext::refused(changed.error());
                         keywords[index] = *changed;
                         return APIDataSourceBridge::makeAPIKeyword(*changed);
                       });
}

APIResult<void> BridgeKeywords::deleteKeyword(const std::string& id) const {
  return context_.edit(BridgeContext::keywords, BridgeContext::parseID(id),
                       [](QList<Keyword>& keywords, qsizetype index) -> APIResult<void> {
                         keywords.removeAt(index);
                         return {};
                       });
}

APIResult<APIRecord> BridgeKeywords::addChannelKeyword(const std::string& channelId, const APIRecord& json) const {
  return context_.edit(BridgeContext::channels, context_.resolveChannel(channelId),
                       [&](QList<CommunicationItem>& items, qsizetype index) -> APIResult<APIRecord> {
                         auto keyword = keywordFromBody(json, Keyword(), true);
                         if (!keyword) return BridgeContext::refused(keyword.error());
                         items[index].channel()->keywords.append(*keyword);
                         return APIDataSourceBridge::makeAPIKeyword(*keyword);
                       });
}

APIResult<void> BridgeKeywords::removeChannelKeyword(const std::string& channelId, const std::string& keywordId) const {
  const auto resolved = context_.resolveChannel(channelId);
  if (!resolved) return BridgeContext::notFound();
  const auto wanted = BridgeContext::parseID(keywordId);
  if (!wanted) return BridgeContext::notFound();
  return context_.edit(BridgeContext::channels, resolved,
                       [&](QList<CommunicationItem>& items, qsizetype index) -> APIResult<void> {
                         auto& keywords = items[index].channel()->keywords;
                         if (keywords.removeIf([&](const Keyword& k) { return k.id == *wanted; }) == 0) {
                           return BridgeContext::notFound();
                         }
                         return {};
                       });
}

}  // namespace quorvel
