/*
 * Takes an HTTP request, works out what its path and method name, and sends the answer through the
 * respond callback. route splits the target into path segments and query values, answers the
 * documentation addresses itself, and checks the API key for resources other than ping before it
 * calls dispatch. dispatch answers plain reads from the data source's typed records and packs most
 * other work into a call for the resource handlers. The data source may answer after route has
 * returned, so the callbacks given to it own what they use.
 */
#include "ApplicationAPI/APIRouter.h"

#include "ApplicationAPI/APIKeyComparison.h"
#include "ApplicationAPI/APIReferencePage.h"
#include "ApplicationAPI/APIStatusDocument.h"

#include <QString>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quorvel {

namespace {

// The whole file, or none when it cannot be read.
std::optional<std::string> fileBytes(const std::optional<std::string>& path) {
  // Binary mode keeps the bytes unchanged, without line-ending translation on Windows. An empty
  // file gives an empty string and not nullopt: the insertion that copies nothing marks the string
  // stream as failed, not the file.
  if (!path) return std::nullopt;
  std::ifstream file(*path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (!(file.good() || file.eof())) return std::nullopt;
  return bytes.str();
}

// HTTP wants a 401 to name the authentication scheme, so both refusals in authenticate are built
// here.
HTTPResponse unauthorized(std::string_view message) {
  HTTPResponse response = HTTPResponse::error(401, "UNAUTHORIZED", message);
  response.headers.add("WWW-Authenticate", "Bearer");
  return response;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rebuilds each character's code point to judge it. For "ü", the bytes C3 BC, the lead byte gives
// extra = 1 and cp = 3, and the next gives (3 << 6) | 0x3C = 0xFC. Empty input is valid.
bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      // A continuation byte (80 to BF) where a character should start, or a byte from F8 up.
      return false;
    }
    // i + extra is the index of the character's last byte, so this refuses one cut off by the end
    // of the text and keeps the loop below in bounds: C3 alone gives 0 + 1 >= 1.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses values that fit the bit pattern but are not UTF-8: a character spelled with more
    // bytes than it needs (C0 AF gives 0x2F, below 0x80), anything past the last code point, and
    // the surrogates.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// Percent-decodes; none for a malformed escape or bytes that are not UTF-8.
std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must be there: "%41" has size 3 and passes, "%4" has size 2 and fails.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hexValue(s[i + 1]);
    const int lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Checked only once everything is decoded, since one character can span several escapes. A "+"
  // stays a plus, and decoding runs once, so "%2541" ends as "%41".
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

// Leading, trailing and doubled separators leave no piece: "/api//v1/" gives "api" and "v1". After
// a trailing separator start equals s.size(), where find is still allowed and reports no match,
// which ends the loop.
std::vector<std::string> splitDroppingEmpty(std::string_view s, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= s.size()) {
    const std::size_t end = s.find(separator, start);
    const std::size_t stop = end == std::string_view::npos ? s.size() : end;
    if (stop > start) pieces.emplace_back(s.substr(start, stop - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return pieces;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += separator;
    out += pieces[i];
  }
  return out;
}

// The reads answered here take a data source's typed records (or a list of them) and write
// their JSON once, with the records' own to_json.
// Answers a read whose result may be absent: the record, or 404 with `missing`.
auto recordOr404(APIRouter::Respond respond, std::string missing) {
  // The lambda is generic so that one helper fits the callback of each record type. It owns
  // respond and the message, so it can still run after dispatch has returned.
  return [respond = std::move(respond), missing = std::move(missing)](const auto& record) {
    respond(record ? HTTPResponse::json(APIRecord(*record)) : HTTPResponse::notFound(missing));
  };
}

// For results that cannot be absent. A list without entries is answered as a list, not as 404.
auto record200(APIRouter::Respond respond) {
  return [respond = std::move(respond)](const auto& record) { respond(HTTPResponse::json(APIRecord(record))); };
}

}  // namespace

// dataSource must not be null, since dispatch uses it unchecked; null resources are replaced by
// the base handlers. The docs page is rendered once here, from configuration_ and not from the
// parameter, which has been moved from by then; configuration_ must therefore be declared before
// docsPage_ in the class.
APIRouter::APIRouter(std::shared_ptr<APIDataSource> dataSource, APIConfiguration configuration,
                     std::shared_ptr<const APIResourceHandlers> resources)
    : dataSource_(std::move(dataSource)),
      configuration_(std::move(configuration)),
      resources_(resources ? std::move(resources) : std::make_shared<const APIResourceHandlers>()),
      docsPage_(std::make_shared<const std::string>(APIReferencePage::render(fileBytes(configuration_.openAPISpecPath)))) {}

std::pair<std::string, APIQuery> APIRouter::parseQuery(std::string_view target) {
  // At most two pieces; a leading empty piece does not count as one.
  std::string path;
  std::optional<std::string_view> query;
  std::string_view rest = target;
  while (!rest.empty() && rest.front() == '?') rest.remove_prefix(1);
  // Only the first remaining "?" divides the target; later ones belong to the query. "/a?b=1?c=2"
  // gives the path "/a" and the value "1?c=2" for b.
  const std::size_t mark = rest.find('?');
  if (mark == std::string_view::npos) {
    path = std::string(rest);
  } else {
    path = std::string(rest.substr(0, mark));
    std::string_view q = rest.substr(mark + 1);
    if (!q.empty()) query = q;
  }

  APIQuery values;
  if (!query) return {path, values};
  for (const std::string& pair : splitDroppingEmpty(*query, '&')) {
    std::optional<std::string> key;
    std::string value;
    std::size_t i = 0;
    // Skips leading "=" signs, takes the text up to the next "=" as the key and all that follows
    // as the value. "a=b=c" gives a and "b=c", "=a=b" gives a and "b", "a" gives a with an empty
    // value, and "==" gives no key, so the pair is dropped.
    while (i <= pair.size()) {
      const std::size_t eq = pair.find('=', i);
      if (eq == std::string::npos) {
        if (i < pair.size()) key = pair.substr(i);
        break;
      }
      if (eq > i) {
        key = pair.substr(i, eq - i);
        value = pair.substr(eq + 1);
        break;
      }
      i = eq + 1;
    }
    if (!key) continue;
    // A value that does not decode is kept as it was sent, so "100%" stays "100%". Keys are not
    // decoded, and a repeated key keeps its last value.
    if (auto decoded = percentDecode(value)) value = std::move(*decoded);
    values[*key] = std::move(value);
  }
  return {path, values};
}

// Replaces the value of each query pair named exactly "key" and copies the rest unchanged, empty
// pairs included: "/x?a=1&key=abc&b" becomes "/x?a=1&key=<private>&b".
std::string APIRouter::redactedTarget(const std::string& target) {
  const std::size_t mark = target.find('?');
  if (mark == std::string::npos) return target;
  std::string out = target.substr(0, mark + 1);
  std::size_t start = mark + 1;
  while (start <= target.size()) {
    // With no further "&" find returns npos, and min turns that into the end of the target.
    const std::size_t end = std::min(target.find('&', start), target.size());
    const std::string_view pair = std::string_view(target).substr(start, end - start);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == "key") {
      out += "key=<private>";
    } else {
      out += pair;
    }
    if (end >= target.size()) break;
    out += '&';
    start = end + 1;
  }
  return out;
}

std::vector<std::string> APIRouter::segments(std::string_view path) { return splitDroppingEmpty(path, '/'); }

// nullopt means the request may go on, which is also the result when no key is configured. Only
// the first Authorization header counts.
std::optional<HTTPResponse> APIRouter::authenticate(const HTTPHeaders& headers) const {
  if (!configuration_.apiKey) return std::nullopt;
  const auto values = headers.values("Authorization");
  if (values.empty()) {
    return unauthorized("Authentication required. Provide an Authorization: Bearer <key> header.");
  }
  constexpr std::string_view kPrefix = "Bearer ";
  const std::string_view value = values.front();
  // The prefix is compared with its case and its single space. The second substr runs only after
  // the prefix has matched, so its start cannot lie past the end of a short value, which would
  // throw.
  if (value.substr(0, kPrefix.size()) == kPrefix &&
      APIKeyComparison::matches(value.substr(kPrefix.size()), *configuration_.apiKey)) {
    return std::nullopt;
  }
  return unauthorized("Invalid API key.");
}

// An empty result means no CORS headers, so a browser keeps the answer from the page that asked.
HTTPHeaders APIRouter::corsHeaders(const std::optional<std::string>& origin) const {
  const auto& allowed = configuration_.corsAllowedOrigins;
  if (allowed.empty() || !origin) return {};
  std::string allowOrigin;
  // A "*" anywhere in the list wins over an exact entry. Otherwise the origin must equal an entry
  // character for character, and it is sent back itself, since the header can carry only one
  // origin.
  if (std::find(allowed.begin(), allowed.end(), "*") != allowed.end()) {
    allowOrigin = "*";
  } else if (std::find(allowed.begin(), allowed.end(), *origin) != allowed.end()) {
    allowOrigin = *origin;
  } else {
    return {};
  }
  return {{"Access-Control-Allow-Origin", allowOrigin},
          {"Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS"},
          {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
          {"Access-Control-Max-Age", "86400"}};
}

HTTPResponse APIRouter::serveDocs() const {
  HTTPResponse response;
  response.headers.add("Content-Type", "text/html; charset=utf-8");
  response.body = *docsPage_;
  return response;
}

HTTPResponse APIRouter::serveOpenAPISpec() const {
  // Read anew for each request, so a changed file shows up here while the docs page keeps the text
  // it was rendered with. An unset path and an unreadable file both end in the 500.
  auto bytes = fileBytes(configuration_.openAPISpecPath);
  if (!bytes) return HTTPResponse::error(500, "INTERNAL_ERROR", "OpenAPI spec not found");
  HTTPResponse response;
  response.headers.add("Content-Type", "text/yaml; charset=utf-8");
  response.headers.add("Cache-Control", "public, max-age=3600");
  response.body = std::move(*bytes);
  return response;
}

void APIRouter::route(const APIRequest& request, Respond respond) const {
  auto [path, query] = parseQuery(request.target);
  std::vector<std::string> parts = segments(path);

  // The docs page, the API description and ping are answered before or without the key check, so a
  // client can reach them without a key.
  if (parts.empty() || (parts.size() == 1 && parts[0] == "docs")) {
    respond(request.method == "GET" ? serveDocs() : HTTPResponse::methodNotAllowed());
    return;
  }
  // A resource name is needed as the third segment, so "/api/v1" alone is 404.
  if (parts.size() < 3 || parts[0] != "api" || parts[1] != "v1") {
    respond(HTTPResponse::notFound("Unknown path: " + path));
    return;
  }
  if (parts[2] == "openapi.yaml") {
    respond(request.method == "GET" ? serveOpenAPISpec() : HTTPResponse::methodNotAllowed());
    return;
  }
  const std::string resource = parts[2];
  if (resource != "ping") {
    // The check comes before the resource name is looked up: without a valid key an unknown
    // resource answers 401, not 404.
    if (auto refusal = authenticate(request.headers)) {
      respond(std::move(*refusal));
      return;
    }
  }
  std::vector<std::string> rest(parts.begin() + 3, parts.end());
  dispatch(resource, request.method, std::move(rest), std::move(query), request.body, std::move(respond));
}

void APIRouter::handOn(APIResourceRoute route, const std::string& method, std::vector<std::string> segments,
                       APIQuery query, std::optional<std::string> body, Respond respond) const {
  // call lives only until handle returns, so work that goes on later must not keep a reference to
  // it. The data source is passed by reference and stays owned by the router's shared pointer.
  APIResourceCall call{route, method, std::move(segments), std::move(query), std::move(body)};
  resources_->handle(call, *dataSource_, std::move(respond));
}

// Each branch either answers or moves respond and the request's parts onward, and nothing may use
// them after that. Where a resource is handed on without a method test here, the handlers have to
// judge the method and the remaining segments.
void APIRouter::dispatch(const std::string& resource, const std::string& method, std::vector<std::string> seg,
                         APIQuery query, std::optional<std::string> body, Respond respond) const {
  using R = APIResourceRoute;
  const bool get = method == "GET";
  const bool post = method == "POST";

  if (resource == "ping") {
    respond(get ? HTTPResponse::json({{"pong", true}}) : HTTPResponse::methodNotAllowed());
  } else if (resource == "status") {
    if (!get) return respond(HTTPResponse::methodNotAllowed());
    // A published status already carries its finished response, so getStatus is asked only when
    // there is none.
    if (const auto published = dataSource_->publishedStatus()) return respond(published->response());
    dataSource_->getStatus(record200(std::move(respond)));
  } else if (resource == "items") {
    handOn(R::items, method, std::move(seg), std::move(query), std::move(body), std::move(respond));
  } else if (resource == "channels") {
    handOn(R::channels, method, std::move(seg), std::move(query), std::move(body), std::move(respond));
  } else if (resource == "groups" || resource == "keywords") {
    // Groups and keywords share one address scheme: the bare name lists or creates, one further
    // segment is the id to read, update or delete.
    const bool groups = resource == "groups";
    if (seg.empty()) {
      if (post) {
        return handOn(groups ? R::createGroup : R::createKeyword, method, std::move(seg), std::move(query),
                      std::move(body), std::move(respond));
      }
      if (!get) return respond(HTTPResponse::methodNotAllowed());
      if (groups) return dataSource_->listGroups(record200(std::move(respond)));
      return dataSource_->listKeywords(record200(std::move(respond)));
    }
    // Tested before the method, so a deeper path is 404 whatever the method, while a wrong method
    // on a single id is 405.
    if (seg.size() > 1) return respond(HTTPResponse::resourceNotFound());
    const std::string id = seg[0];
    if (get) {
      if (groups) return dataSource_->getGroup(id, recordOr404(std::move(respond), "Group '" + id + "' not found"));
      return dataSource_->getKeyword(id, recordOr404(std::move(respond), "Keyword '" + id + "' not found"));
    }
    if (method == "PUT") {
      return handOn(groups ? R::updateGroup : R::updateKeyword, method, std::move(seg), std::move(query),
                    std::move(body), std::move(respond));
    }
    if (method == "DELETE") {
      return handOn(groups ? R::deleteGroup : R::deleteKeyword, method, std::move(seg), std::move(query),
                    std::move(body), std::move(respond));
    }
    respond(HTTPResponse::methodNotAllowed());
  } else if (resource == "transcript") {
    if (seg.empty()) {
      if (!get) return respond(HTTPResponse::methodNotAllowed());
      return handOn(R::listTranscript, method, std::move(seg), std::move(query), std::move(body),
                    std::move(respond));
    }
    if (seg.size() == 1 && seg[0] == "clear" && post) {
      return handOn(R::clearTranscript, method, std::move(seg), std::move(query), std::move(body),
                    std::move(respond));
    }
    if (seg.size() == 1 && seg[0] == "mark-read" && post) {
      return handOn(R::markTranscriptRead, method, std::move(seg), std::move(query), std::move(body),
                    std::move(respond));
    }
    // Has to stand before the id lookup below, which would otherwise search for an entry called
    // "stream". A GET for "clear" or "mark-read" does reach that lookup as an id.
    if (seg.size() == 1 && seg[0] == "stream" && get) return respond(HTTPResponse::sse());
    if (seg.size() == 1 && get) {
      const std::string id = seg[0];
      return dataSource_->getTranscriptEntry(
          id, recordOr404(std::move(respond), "Transcript entry '" + id + "' not found"));
    }
    // Below /transcript a wrong method also ends here: DELETE on an entry answers 404, not 405.
    respond(HTTPResponse::resourceNotFound());
  } else if (resource == "automations") {
    handOn(R::automations, method, std::move(seg), std::move(query), std::move(body), std::move(respond));
  } else if (resource == "configurations") {
    handOn(R::configurations, method, std::move(seg), std::move(query), std::move(body), std::move(respond));
  } else if (resource == "audio") {
    // Refused here for audio, network and activity alike, so their handlers receive GET only.
    if (!get) return respond(HTTPResponse::methodNotAllowed());
    handOn(R::audio, method, std::move(seg), std::move(query), std::move(body), std::move(respond));
  } else if (resource == "window") {
    handOn(R::window, method, std::move(seg), std::move(query), std::move(body), std::move(respond));
  } else if (resource == "font") {
    handOn(R::font, method, std::move(seg), std::move(query), std::move(body), std::move(respond));
  } else if (resource == "scroll") {
    handOn(R::scroll, method, std::move(seg), std::move(query), std::move(body), std::move(respond));
  } else if (resource == "osc") {
    handOn(R::osc, method, std::move(seg), std::move(query), std::move(body), std::move(respond));
  } else if (resource == "midi") {
    // Only /midi itself answers 405 to another method; every other mismatch below it is 404.
    if (seg.empty()) {
      if (!get) return respond(HTTPResponse::methodNotAllowed());
      return dataSource_->listMIDIDevices(record200(std::move(respond)));
    }
    if (seg.size() == 1 && seg[0] == "devices" && get) return dataSource_->listMIDIDevices(record200(std::move(respond)));
    if (seg.size() == 1 && seg[0] == "send" && post) {
      return handOn(R::sendMIDI, method, std::move(seg), std::move(query), std::move(body), std::move(respond));
    }
    respond(HTTPResponse::resourceNotFound());
  } else if (resource == "network") {
    if (!get) return respond(HTTPResponse::methodNotAllowed());
    handOn(R::network, method, std::move(seg), std::move(query), std::move(body), std::move(respond));
  } else if (resource == "activity") {
    if (!get) return respond(HTTPResponse::methodNotAllowed());
    handOn(R::activity, method, std::move(seg), std::move(query), std::move(body), std::move(respond));
  } else if (resource == "webhooks") {
    if (!post) return respond(HTTPResponse::methodNotAllowed());
    if (seg.empty()) return respond(HTTPResponse::notFound("Webhook path required"));
    // Clients escape what a path cannot hold ("door%20bell", "t%C3%BCr"): each segment is
    // decoded on its own. A stored path's segments never hold a slash, so a segment that
    // decodes to one ("a%2Fb") names no webhook.
    std::vector<std::string> decoded;
    for (const auto& segment : seg) {
      auto text = percentDecode(segment);
      if (!text) {
        return respond(
            HTTPResponse::fromAPIError(APIError::badRequest("Webhook path is not valid percent-encoded UTF-8")));
      }
      if (text->find('/') != std::string::npos)
        return respond(HTTPResponse::notFound("No automation registered for webhook path: " + joined(seg, "/")));
      decoded.push_back(std::move(*text));
    }
    // Bytes that are not UTF-8 become replacement characters, so the webhook gets valid text. A
    // request without a body stays nullopt, apart from an empty one.
    std::optional<std::string> text;
    if (body) text = QString::fromUtf8(body->data(), static_cast<qsizetype>(body->size())).toStdString();
    // Joining is unambiguous because no decoded segment holds a slash:
    // "/webhooks//hall/door%20bell" triggers "hall/door bell".
    dataSource_->triggerWebhook(joined(decoded, "/"), text, method, query,
                                [respond = std::move(respond)](APIResult<void> result) {
                                  respond(result ? HTTPResponse::json({{"triggered", true}})
                                                 : HTTPResponse::fromAPIError(result.error()));
                                });
  } else {
    respond(HTTPResponse::notFound("Unknown resource: " + resource));
  }
}

}  // namespace quorvel
