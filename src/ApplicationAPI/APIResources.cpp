/*
 * Turns a routed resource call into one data source call and its result into an HTTP response. A
 * handler built for the single call branches on route, path segments and method, runs a JSON body
 * through the decoder where one is expected, and passes the data source a reply closure that picks
 * the status and writes the JSON. The respond callback moves from the handler into that closure,
 * so each path uses it once and must not touch it afterwards. Closures own what they need, because
 * the handler is gone when a late result arrives.
 */
#include "ApplicationAPI/APIResources.h"

#include "ApplicationAPI/APIBodyDecoder.h"
#include "ApplicationAPI/APIExportRedaction.h"
#include "ApplicationAPI/APIJSON.h"
#include "ApplicationAPI/APITextRules.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace quorvel {

namespace {

using Respond = std::function<void(HTTPResponse)>;
using Segments = std::vector<std::string>;
using Body = std::optional<std::string>;

constexpr std::int64_t kDefaultPageSize = 50;
constexpr std::int64_t kMaxPageSize = 200;
// The refusal text in channelOfBody spells this number out, so the two have to change together.
constexpr std::size_t kMaxReferenceBytes = 1024;

// The size test has to come first: this form of std::equal reads as many elements from `expected`
// as the path has, and would run past the end of a shorter list.
bool is(const Segments& s, std::initializer_list<std::string_view> expected) {
  return s.size() == expected.size() && std::equal(s.begin(), s.end(), expected.begin());
}

// The answers below take a data source's typed records (or a list of them) and write their
// JSON here, once, with the records' own to_json.
template <typename Record>
APIRecord toJSON(const Record& record) {
  return APIRecord(record);
}

// Serves results that can be neither missing nor failed, so it has no error branch. Besides lists
// it also carries single records, such as the network status, the active configuration and the OSC
// server. The generic parameter lets one closure fit each of these callback types.
auto listReply(Respond respond) {
  return [respond = std::move(respond)](const auto& list) { respond(HTTPResponse::json(toJSON(list))); };
}

// An empty optional becomes a 404 with the given text. The text is built before the call and owned
// by the closure, so it may name an id without depending on the request still existing. An
// optional holding an empty list still counts as found and answers 200.
auto optionalReply(Respond respond, std::string missing) {
  return [respond = std::move(respond), missing = std::move(missing)](const auto& record) {
    respond(record ? HTTPResponse::json(toJSON(*record)) : HTTPResponse::notFound(missing));
  };
}

// For results that carry either a record or an APIError. Create routes pass 201, and the status
// applies to success alone, since a failure takes its status from the error.
auto recordReply(Respond respond, int status = 200) {
  return [respond = std::move(respond), status](const auto& result) {
    respond(result ? HTTPResponse::json(toJSON(*result), status) : HTTPResponse::fromAPIError(result.error()));
  };
}

// A successful result here has no value to write, so the confirmation body is fixed before the
// call and sent only if the operation succeeds.
APIDataSource::Done doneReply(Respond respond, APIRecord confirmation) {
  return [respond = std::move(respond), confirmation = std::move(confirmation)](APIResult<void> result) {
    respond(result ? HTTPResponse::json(confirmation) : HTTPResponse::fromAPIError(result.error()));
  };
}

// The result nests an optional inside an expected, which gives three outcomes: an error is
// translated, a success without a record is a 404, and a success with one is written. Hence the
// double dereference, first through the expected and then through the optional.
auto selectionReply(Respond respond) {
  return [respond = std::move(respond)](const auto& result) {
    if (!result) return respond(HTTPResponse::fromAPIError(result.error()));
    respond(*result ? HTTPResponse::json(toJSON(**result)) : HTTPResponse::notFound("No item to select"));
  };
}

// The offset reported is the clamped one that was given to the data source, not the raw query
// text, so the page description matches the items returned.
auto pageReply(Respond respond, std::int64_t offset) {
  return [respond = std::move(respond), offset](const auto& page) {
    respond(HTTPResponse::paged(toJSON(page.items), offset, page.totalCount));
  };
}

// Runs `then` with the checked record, or answers the refusal.
template <typename T, typename Then>
void withBody(const Body& body, Respond& respond, Then then) {
  // `respond` is a reference to the handler's own callback, which `then` usually moves into a
  // reply closure. A refusal is therefore sent before `then` runs, and nothing here may use
  // `respond` after it. Because `then` runs before this function returns, the lambdas passed in
  // can capture locals by reference.
  auto record = APIBodyDecoder::decode<T>(body);
  if (!record) return respond(std::move(record.error()));
  then(*record);
}

struct Page {
  int limit = 0;
  int offset = 0;
};

// "limit" defaults to 50 and is held to 0..200; "offset" defaults to 0 and is never negative.
Page pageFrom(const APIQuery& query) {
  // Gives nothing both for a missing key and for text that parseInt64 yields no number for, so
  // either case falls back to the default instead of refusing the request.
  auto value = [&](const char* key) -> std::optional<std::int64_t> {
    const auto found = query.find(key);
    if (found == query.end()) return std::nullopt;
    return APITextRules::parseInt64(found->second);
  };
  // Clamping happens in 64 bits, before the narrowing casts below. A limit of 500 becomes 200 and
  // -3 becomes 0, while an offset beyond the int range is held at the largest int instead of
  // wrapping to a negative number.
  const std::int64_t limit = std::clamp<std::int64_t>(value("limit").value_or(kDefaultPageSize), 0, kMaxPageSize);
  const std::int64_t offset =
      std::clamp<std::int64_t>(value("offset").value_or(0), 0, std::numeric_limits<int>::max());
  return {static_cast<int>(limit), static_cast<int>(offset)};
}

// Accepts ASCII digits only, whatever the locale, and refuses an empty slice.
bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An internet date-time: YYYY-MM-DDTHH:MM:SS with Z or a +hh:mm / -hh:mm offset, no fraction.
std::optional<APIDataSource::Time> parseSince(std::string_view text) {
  // Twenty is the 19-character stamp plus the shortest zone, "Z"; a numeric zone such as +02:00
  // makes 25. This check also keeps the fixed positions indexed below within the text.
  if (text.size() < 20) return std::nullopt;
  const std::string_view stamp = text.substr(0, 19);
  const std::string_view zone = text.substr(19);
  const bool shape = isDigits(stamp.substr(0, 4)) && stamp[4] == '-' && isDigits(stamp.substr(5, 2)) &&
                     stamp[7] == '-' && isDigits(stamp.substr(8, 2)) && stamp[10] == 'T' &&
                     isDigits(stamp.substr(11, 2)) && stamp[13] == ':' && isDigits(stamp.substr(14, 2)) &&
                     stamp[16] == ':' && isDigits(stamp.substr(17, 2));
  // The length test precedes the indexing, so zone[0] and zone[3] are read only when six
  // characters exist. A fraction lands in this part: ".5Z" is neither "Z" nor six characters long,
  // so it is refused.
  const bool zoneShape = zone == "Z" || (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') &&
                                         isDigits(zone.substr(1, 2)) && zone[3] == ':' && isDigits(zone.substr(4, 2)));
  if (!shape || !zoneShape) return std::nullopt;
  // Only the layout has been checked so far. A month of 13 passes the digit tests, so whether the
  // values form a real time is left to parseTimestamp.
  return APIJSON::parseTimestamp(text);
}

// The channel named by a clear or mark-read body: none for no body; the refusal for a body
// that is not an object of texts.
tl::expected<std::optional<std::string>, HTTPResponse> channelOfBody(const Body& body) {
  // An absent body and a zero-length one are treated alike and succeed with no channel, so the
  // inner optional is empty while the outer expected holds a value.
  if (!body || body->empty()) return std::optional<std::string>();
  std::string description;
  auto json = APIBodyDecoder::parse(*body, &description);
  if (!json) return tl::make_unexpected(APIBodyDecoder::badRequest("Invalid JSON: " + description));
  APIStringMap members;
  try {
    // Every member has to be text, not just the one used: {"channelId": "a", "n": 1} is refused
    // because of "n".
    members = readStringMap(*json);
  } catch (const APIBodyError& e) {
    return tl::make_unexpected(APIBodyDecoder::badRequest(std::string("Invalid JSON: ") + e.what()));
  }
  const auto found = members.find("channelId");
  if (found == members.end()) return std::optional<std::string>();
  // Counts bytes, not characters, so non-ASCII text reaches the limit sooner. Exactly 1024 bytes
  // still passes.
  if (found->second.size() > kMaxReferenceBytes) {
    return tl::make_unexpected(APIBodyDecoder::badRequest("'channelId' must be at most 1024 bytes"));
  }
  return std::optional<std::string>(found->second);
}

// Lives only for the duration of run(). It holds references into the call, so a closure handed to
// the data source must not capture `this` or those references; it takes the moved callback and its
// own strings instead. Lambdas given to withBody may capture by reference because they finish
// before run() returns.
class Handler {
 public:
  Handler(const APIResourceCall& call, APIDataSource& data, Respond respond, bool keepSecrets)
      : call_(call),
        data_(data),
        respond_(std::move(respond)),
        seg_(call.segments),
        method_(call.method),
        keepSecrets_(keepSecrets) {}

  void run() {
    using R = APIResourceRoute;
    // Routes that already name an operation, such as createGroup, go straight to the data source
    // without looking at the method. The resource-wide routes, such as channels and automations,
    // sort out method and segments in their own functions. There is no default case, so compilers
    // that check enum switches can report a new route that was not added.
    switch (call_.route) {
      case R::items: return items();
      case R::channels: return channels();
      case R::createGroup:
        return withBody<APICreateGroup>(call_.body, respond_, [&](const auto& g) {
          data_.createGroup(g, recordReply(std::move(respond_), 201));
        });
      case R::updateGroup:
        return withBody<APIUpdateGroup>(call_.body, respond_, [&](const auto& g) {
          data_.updateGroup(id(), g, recordReply(std::move(respond_)));
        });
      case R::deleteGroup: return data_.deleteGroup(id(), doneReply(std::move(respond_), {{"deleted", true}}));
      case R::listTranscript: return listTranscript();
      case R::clearTranscript: return clearOrMark(true);
      case R::markTranscriptRead: return clearOrMark(false);
      case R::createKeyword:
        return withBody<APICreateKeyword>(call_.body, respond_, [&](const auto& k) {
          data_.createKeyword(k, recordReply(std::move(respond_), 201));
        });
      case R::updateKeyword:
        return withBody<APIUpdateKeyword>(call_.body, respond_, [&](const auto& k) {
          data_.updateKeyword(id(), k, recordReply(std::move(respond_)));
        });
      case R::deleteKeyword: return data_.deleteKeyword(id(), doneReply(std::move(respond_), {{"deleted", true}}));
      case R::automations: return automations();
      case R::configurations: return configurations();
      case R::audio: return audio();
      case R::window: return action({{"show", "showWindow"}, {"hide", "hideWindow"}, {"flash", "flashWindow"}});
      case R::font: return action({{"increase", "increaseFontSize"}, {"decrease", "decreaseFontSize"}});
      case R::scroll:
        return action({{"up", "scrollUp"}, {"down", "scrollDown"}, {"current", "scrollToCurrent"}});
      case R::osc: return osc();
      case R::sendMIDI:
        return withBody<APISendMIDI>(call_.body, respond_, [&](const auto& m) {
          data_.sendMIDI(m, doneReply(std::move(respond_), {{"sent", true}}));
        });
      case R::network:
        if (!seg_.empty()) return respond_(HTTPResponse::resourceNotFound());
        return data_.getNetworkStatus(listReply(std::move(respond_)));
      case R::activity: {
        if (!seg_.empty()) return respond_(HTTPResponse::resourceNotFound());
        const Page page = pageFrom(call_.query);
        return data_.listActivity(page.limit, page.offset, pageReply(std::move(respond_), page.offset));
      }
    }
    // Reached only when the route holds a value outside the enumerators listed above.
    respond_(HTTPResponse::resourceNotFound());
  }

 private:
  // Needs at least one segment, since front() on an empty vector is undefined. The resource
  // functions test for an empty path first, and handle() does so for the group and keyword routes.
  const std::string& id() const { return seg_.front(); }
  bool method(std::string_view m) const { return method_ == m; }

  void items() {
    if (seg_.empty()) {
      if (!method("GET")) return respond_(HTTPResponse::methodNotAllowed());
      return data_.listItems(listReply(std::move(respond_)));
    }
    // Fixed words are tried before the one-segment lookup below, so GET on "selected" asks for the
    // selection and not for an item with that id. The match includes the method: GET on "reorder"
    // does fall through and is looked up as an item id.
    if (is(seg_, {"selected"}) && method("GET")) {
      return data_.getSelectedItem(optionalReply(std::move(respond_), "No item is currently selected"));
    }
    if (is(seg_, {"reorder"}) && method("PUT")) {
      return withBody<APIReorderItems>(call_.body, respond_, [&](const APIReorderItems& r) {
        data_.reorderItems(r.ids, doneReply(std::move(respond_), {{"reordered", true}}));
      });
    }
    if (seg_.size() == 1 && method("GET")) {
      return data_.getItem(id(), optionalReply(std::move(respond_), "Item '" + id() + "' not found"));
    }
    respond_(HTTPResponse::resourceNotFound());
  }

  void channels() {
    if (seg_.empty()) {
      if (method("POST")) {
        return withBody<APICreateChannel>(call_.body, respond_, [&](const auto& c) {
          data_.createChannel(c, recordReply(std::move(respond_), 201));
        });
      }
      if (!method("GET")) return respond_(HTTPResponse::methodNotAllowed());
      return data_.listChannels(listReply(std::move(respond_)));
    }
    if (is(seg_, {"selected"}) && method("GET")) {
      return data_.getSelectedChannel(optionalReply(std::move(respond_), "No channel is currently selected"));
    }
    // Has to precede the general channel handling, which would read this path as a channel called
    // "select" with the unknown verb "next" and answer 404.
    if (is(seg_, {"select", "next"}) && method("POST")) {
      return data_.selectNextChannel(selectionReply(std::move(respond_)));
    }
    if (is(seg_, {"select", "previous"}) && method("POST")) {
      return data_.selectPreviousChannel(selectionReply(std::move(respond_)));
    }
    const std::string channel = id();
    if (seg_.size() == 1) {
      if (method("DELETE")) return data_.deleteChannel(channel, doneReply(std::move(respond_), {{"deleted", true}}));
      if (method("PUT")) {
        return withBody<APIUpdateChannel>(call_.body, respond_, [&](const auto& c) {
          data_.updateChannel(channel, c, recordReply(std::move(respond_)));
        });
      }
      if (method("GET")) {
        return data_.getChannel(channel, optionalReply(std::move(respond_), "Channel '" + channel + "' not found"));
      }
      // Other methods on a single channel answer 404, whereas the bare collection above answers
      // 405.
      return respond_(HTTPResponse::resourceNotFound());
    }
    // At least two segments exist here, because the empty and one-segment paths have both
    // returned.
    const std::string& verb = seg_[1];
    if (method("POST")) {
      if (verb == "select") {
        return data_.selectChannel(channel, doneReply(std::move(respond_), {{"selected", channel}}));
      }
      if (verb == "send") {
        return withBody<APISendText>(call_.body, respond_, [&](const APISendText& t) {
          data_.sendText(channel, t.text, doneReply(std::move(respond_), {{"sent", true}}));
        });
      }
      if (verb == "clear") {
        // Makes the same data source call as clearOrMark, but with the channel taken from the
        // path, so it is always given.
        return data_.clearTranscript(channel, doneReply(std::move(respond_), {{"cleared", true}}));
      }
      if (verb == "mark-read") {
        return data_.markTranscriptRead(channel, doneReply(std::move(respond_), {{"marked", true}}));
      }
    }
    if (verb == "keywords" && seg_.size() == 2) {
      if (method("GET")) {
        // An empty optional means the channel itself was not found; a channel without keywords can
        // still answer 200 with an empty list.
        return data_.listChannelKeywords(channel,
                                         optionalReply(std::move(respond_), "Channel '" + channel + "' not found"));
      }
      if (method("POST")) {
        return withBody<APICreateKeyword>(call_.body, respond_, [&](const auto& k) {
          data_.addChannelKeyword(channel, k, recordReply(std::move(respond_), 201));
        });
      }
    }
    // The size test guards seg_[2], which names the keyword to remove.
    if (verb == "keywords" && seg_.size() >= 3 && method("DELETE")) {
      return data_.removeChannelKeyword(channel, seg_[2], doneReply(std::move(respond_), {{"deleted", true}}));
    }
    respond_(HTTPResponse::resourceNotFound());
  }

  void listTranscript() {
    std::optional<std::string> channel;
    if (auto found = call_.query.find("channelId"); found != call_.query.end()) channel = found->second;
    std::optional<APIDataSource::Time> since;
    // Text that parseSince refuses leaves `since` empty, so the listing goes ahead as if the
    // parameter had not been sent.
    if (auto found = call_.query.find("since"); found != call_.query.end()) since = parseSince(found->second);
    const Page page = pageFrom(call_.query);
    data_.listTranscript(channel, since, page.limit, page.offset, pageReply(std::move(respond_), page.offset));
  }

  void clearOrMark(bool clear) {
    auto channel = channelOfBody(call_.body);
    // Tests for a refused body, not for a missing channel. A body that names no channel passes
    // this line, and the empty optional goes on to the data source.
    if (!channel) return respond_(std::move(channel.error()));
    if (clear) return data_.clearTranscript(*channel, doneReply(std::move(respond_), {{"cleared", true}}));
    data_.markTranscriptRead(*channel, doneReply(std::move(respond_), {{"marked", true}}));
  }

  void automations() {
    if (seg_.empty()) {
      if (method("POST")) {
        return withBody<APICreateAutomation>(call_.body, respond_, [&](const auto& a) {
          data_.createAutomation(a, recordReply(std::move(respond_), 201));
        });
      }
      if (!method("GET")) return respond_(HTTPResponse::methodNotAllowed());
      return data_.listAutomations(listReply(std::move(respond_)));
    }
    const std::string automation = id();
    if (seg_.size() == 1) {
      if (method("DELETE")) {
        return data_.deleteAutomation(automation, doneReply(std::move(respond_), {{"deleted", true}}));
      }
      if (method("PUT")) {
        return withBody<APIUpdateAutomation>(call_.body, respond_, [&](const auto& a) {
          data_.updateAutomation(automation, a, recordReply(std::move(respond_)));
        });
      }
      if (method("GET")) {
        return data_.getAutomation(automation,
                                   optionalReply(std::move(respond_), "Automation '" + automation + "' not found"));
      }
      // Unlike a channel, an existing-automation path answers an unsupported method with 405;
      // longer paths that match nothing get 404.
      return respond_(HTTPResponse::methodNotAllowed());
    }
    if (seg_.size() == 2) {
      const std::string& verb = seg_[1];
      if (verb == "trigger" && method("POST")) {
        return data_.triggerAutomation(automation, doneReply(std::move(respond_), {{"triggered", true}}));
      }
      if ((verb == "enable" || verb == "disable") && method("PUT")) {
        // One call covers both verbs: the comparison gives true for "enable" and, as the condition
        // above admits just two words, false means "disable".
        return data_.setAutomationEnabled(automation, verb == "enable", recordReply(std::move(respond_)));
      }
    }
    respond_(HTTPResponse::resourceNotFound());
  }

  void configurations() {
    if (seg_.empty()) {
      if (method("POST")) {
        return withBody<APICreateConfiguration>(call_.body, respond_, [&](const auto& c) {
          data_.createConfiguration(c.name, recordReply(std::move(respond_), 201));
        });
      }
      if (!method("GET")) return respond_(HTTPResponse::methodNotAllowed());
      return data_.listConfigurations(listReply(std::move(respond_)));
    }
    // These words are reserved only for the method they are paired with. DELETE on "active", for
    // instance, passes both tests and is handled below as a configuration id.
    if (is(seg_, {"active"}) && method("GET")) return data_.getActiveConfiguration(listReply(std::move(respond_)));
    if (is(seg_, {"import"}) && method("POST")) {
      return withBody<APIImportConfiguration>(call_.body, respond_, [&](const APIImportConfiguration& i) {
        data_.importConfiguration(i.data, i.name, recordReply(std::move(respond_), 201));
      });
    }
    const std::string configuration = id();
    if (seg_.size() == 2 && seg_[1] == "activate" && method("POST")) {
      return data_.activateConfiguration(configuration, recordReply(std::move(respond_)));
    }
    if (seg_.size() == 2 && seg_[1] == "export" && method("GET")) {
      if (keepSecrets_) return data_.exportConfiguration(configuration, recordReply(std::move(respond_)));
      // Without keepSecrets_ the reply cannot be a plain recordReply, as the exported data must be
      // rewritten before it is serialized. The closure captures just the callback, since the
      // handler may no longer exist when the export arrives.
      return data_.exportConfiguration(
          configuration, [respond = std::move(respond_)](APIResult<APIExportConfiguration> result) {
            if (!result) return respond(HTTPResponse::fromAPIError(result.error()));
            APIExportConfiguration exported = std::move(*result);
            const auto redacted = APIExportRedaction::withoutSecrets(exported.data);
            // If redaction yields nothing, the request ends in a 500 and the exported data is
            // dropped, so unredacted text is never sent as a fallback.
            if (!redacted) {
              return respond(HTTPResponse::error(500, "INTERNAL_ERROR", "The configuration could not be exported"));
            }
            exported.data = *redacted;
            // Tells the receiver that this export differs from the stored configuration; the
            // unredacted path above leaves the note as the data source set it.
            exported.note = APIExportRedaction::kNote;
            respond(HTTPResponse::json(toJSON(exported)));
          });
    }
    if (seg_.size() == 1 && method("DELETE")) {
      return data_.deleteConfiguration(configuration, doneReply(std::move(respond_), {{"deleted", true}}));
    }
    if (seg_.size() == 1 && method("PUT")) {
      return withBody<APIUpdateConfiguration>(call_.body, respond_, [&](const auto& c) {
        data_.updateConfiguration(configuration, c.name, recordReply(std::move(respond_)));
      });
    }
    respond_(HTTPResponse::resourceNotFound());
  }

  void audio() {
    // The bare resource and "devices" are two spellings of the same listing.
    if (seg_.empty() || is(seg_, {"devices"})) return data_.listAudioDevices(listReply(std::move(respond_)));
    if (seg_.size() == 3 && seg_[0] == "devices" && seg_[2] == "channels") {
      const std::string device = seg_[1];
      return data_.listAudioChannels(device,
                                     optionalReply(std::move(respond_), "Audio device '" + device + "' not found"));
    }
    respond_(HTTPResponse::resourceNotFound());
  }

  // Maps the one path word to the action name the data source expects: POST on window/show
  // performs "showWindow". The method is judged before the path, so GET on window/show is a 405,
  // while POST with a word not in the table is a 404.
  void action(std::initializer_list<std::pair<std::string_view, const char*>> words) {
    if (!method("POST")) return respond_(HTTPResponse::methodNotAllowed());
    if (seg_.size() != 1) return respond_(HTTPResponse::resourceNotFound());
    const auto found = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.first == seg_[0]; });
    if (found == words.end()) return respond_(HTTPResponse::resourceNotFound());
    const std::string name = found->second;
    // Flashing is set apart because it alone among these actions takes parameters from the body.
    if (name != "flashWindow") return data_.performAction(name, doneReply(std::move(respond_), {{"ok", true}}));
    // The flash always happens: a body that cannot be read flashes with the defaults.
    APIFlashWindow flash;
    if (call_.body && !call_.body->empty()) {
      // Uses read and not withBody, which would answer a refusal. A failed read leaves `flash` as
      // constructed, with duration, text and repeats all absent.
      if (auto decoded = APIBodyDecoder::read<APIFlashWindow>(call_.body)) flash = *decoded;
    }
    data_.performFlashWindow(flash, doneReply(std::move(respond_), {{"ok", true}}));
  }

  void osc() {
    if (is(seg_, {"server"}) && method("GET")) return data_.getOSCServer(listReply(std::move(respond_)));
    if (is(seg_, {"server"}) && method("PUT")) {
      return withBody<APIUpdateOSCServer>(call_.body, respond_, [&](const auto& s) {
        data_.updateOSCServer(s, recordReply(std::move(respond_)));
      });
    }
    if (is(seg_, {"send"}) && method("POST")) {
      return withBody<APISendOSC>(call_.body, respond_, [&](const auto& s) {
        data_.sendOSC(s, doneReply(std::move(respond_), {{"sent", true}}));
      });
    }
    if (is(seg_, {"destinations"}) && method("GET")) return data_.listOSCDestinations(listReply(std::move(respond_)));
    if (is(seg_, {"destinations"}) && method("POST")) {
      return withBody<APICreateOSCDestination>(call_.body, respond_, [&](const auto& d) {
        data_.createOSCDestination(d, recordReply(std::move(respond_), 201));
      });
    }
    // Only a path naming one destination answers 405 for an unsupported method. The fixed paths
    // above test word and method together, so DELETE on "server" drops to the final 404.
    if (seg_.size() == 2 && seg_[0] == "destinations") {
      const std::string destination = seg_[1];
      if (method("DELETE")) {
        return data_.deleteOSCDestination(destination, doneReply(std::move(respond_), {{"deleted", true}}));
      }
      if (method("PUT")) {
        return withBody<APIUpdateOSCDestination>(call_.body, respond_, [&](const auto& d) {
          data_.updateOSCDestination(destination, d, recordReply(std::move(respond_)));
        });
      }
      if (method("GET")) {
        return data_.getOSCDestination(
            destination, optionalReply(std::move(respond_), "OSC destination '" + destination + "' not found"));
      }
      return respond_(HTTPResponse::methodNotAllowed());
    }
    respond_(HTTPResponse::resourceNotFound());
  }

  const APIResourceCall& call_;
  APIDataSource& data_;
  // Empty or unspecified once moved into a reply closure, so no path may call it after that.
  Respond respond_;
  const Segments& seg_;
  const std::string& method_;
  // Decides whether configuration exports skip redaction; nothing else here reads it.
  bool keepSecrets_;
};

}  // namespace

// Looks beside the running executable, not in the working directory, and does not check that the
// file exists.
std::string APIResources::bundledOpenAPISpecPath() {
  return (QCoreApplication::applicationDirPath() + QStringLiteral("/openapi.yaml")).toStdString();
}

void APIResources::handle(const APIResourceCall& call, APIDataSource& dataSource,
                          std::function<void(HTTPResponse)> respond) const {
  // Routes that need an id get at least one segment from the router; anything else is refused
  // before the handler reads one.
  const bool needsId = call.route == APIResourceRoute::updateGroup || call.route == APIResourceRoute::deleteGroup ||
                       call.route == APIResourceRoute::updateKeyword ||
                       call.route == APIResourceRoute::deleteKeyword;
  if (needsId && call.segments.empty()) return respond(HTTPResponse::resourceNotFound());
  // The handler is a temporary destroyed at the end of this statement, possibly before the data
  // source replies. The authentication option is passed as keepSecrets, so exports stay whole only
  // when callers are authenticated.
  Handler(call, dataSource, std::move(respond), options_.callersAuthenticated).run();
}

}  // namespace quorvel
