/*
 * Turns the OpenAPI description's YAML into one HTML page with a sidebar. render() parses the text
 * and hands a usable tree to renderDescription(), which gathers the operations by tag and builds
 * two strings side by side, the navigation links and the main content, for page() to wrap.
 * typeOf(), fieldsOf() and contentOf() return finished HTML with the YAML text already escaped, so
 * their results are inserted as they are. Links to operations and schemas work because both ends
 * build the id with anchorOf() from the same arguments. A yaml-cpp exception along the way
 * abandons the page and gives the short notice instead.
 */
#include "ApplicationAPI/APIReferencePage.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <set>
#include <vector>

namespace quorvel {

namespace {

constexpr std::string_view kDescriptionPath = "/api/v1/openapi.yaml";
// Lower case as in the YAML keys and the style sheet's class names; the order here is the order of
// one path's operations within a tag. Other keys of a path item, such as parameters, are not taken
// for operations.
constexpr std::array<std::string_view, 5> kMethods = {"get", "put", "post", "delete", "patch"};

constexpr std::string_view kStyle = R"(
body { margin: 0; padding: 0; background: #0d0d0d; color: #c8c8c8;
  font: 15px/1.5 system-ui, -apple-system, sans-serif; }
nav { position: fixed; top: 0; bottom: 0; left: 0; width: 270px; overflow-y: auto; background: #0a0a0a;
  border-right: 1px solid #1e1e1e; padding: 16px 0; }
nav a { display: block; padding: 3px 20px; color: rgba(255,255,255,0.72); text-decoration: none;
  white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
nav a:hover { color: #fff; }
nav h2 { margin: 16px 20px 4px; font-size: 0.75rem; text-transform: uppercase; color: #a0a0a0; }
main { margin-left: 270px; padding: 24px 40px; background: #111; min-height: 100vh; }
h1, h2, h3, h4 { color: #f0f0f0; font-weight: 600; }
a { color: #00d9ff; }
section.operation { border-top: 1px solid #2a2a2a; padding: 12px 0; }
code, .path { font-family: 'SF Mono', 'Fira Code', 'Menlo', monospace; font-size: 13px; background: #1a1a1a;
  color: #e0e0e0; padding: 1px 4px; border-radius: 3px; }
table { border-collapse: collapse; margin: 6px 0 12px; }
th, td { border: 1px solid #2a2a2a; padding: 4px 10px; text-align: left; vertical-align: top; }
th { color: #f0f0f0; }
.verb { display: inline-block; min-width: 52px; padding: 2px 8px; border-radius: 4px; font-weight: 750;
  font-size: 0.75rem; text-align: center; color: #0d0d0d; margin-right: 8px; }
.get { background: #61affe; } .post { background: #49cc90; } .put { background: #fca130; }
.delete { background: #f93e3e; } .patch { background: #50e3c2; }
)";

// Handles one character at a time, so the ampersands it writes are not escaped again. Both kinds
// of quote are replaced because results also go into quoted attributes such as title. Text must
// pass through once: a second pass would show the entities to the reader.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A missing key and a list or map value both give an empty string, which callers take as nothing
// to show.
std::string text(const YAML::Node& node, const char* key) {
  const YAML::Node value = node[key];
  return value && value.IsScalar() ? value.as<std::string>() : std::string();
}

// Makes an id from kind and name: get and /api/v1/channels become get--api-v1-channels. Link and
// target must pass the same two texts, or the link leads nowhere.
std::string anchorOf(std::string_view kind, std::string_view name) {
  std::string out(kind);
  out += '-';
  // The cast matters: isalnum on a negative char, as UTF-8 text can hold, is undefined behaviour.
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  return out;
}

// Takes what follows the last slash: #/components/schemas/Channel gives Channel. Without a slash
// the whole text is the name.
std::string schemaName(const std::string& ref) {
  const auto slash = ref.rfind('/');
  return slash == std::string::npos ? ref : ref.substr(slash + 1);
}

// How a value of this schema looks, in words, with links to named schemas.
std::string typeOf(const YAML::Node& schema) {
  if (!schema || !schema.IsMap()) return "any value";
  // A reference becomes a link and is not followed, which is what lets a schema that refers to
  // itself come to an end here.
  if (const std::string ref = text(schema, "$ref"); !ref.empty()) {
    const std::string name = schemaName(ref);
    return "<a href=\"#" + anchorOf("schema", name) + "\">" + escaped(name) + "</a>";
  }
  std::string type = text(schema, "type");
  std::string out;
  if (type == "array") {
    out = "list of " + typeOf(schema["items"]);
  } else if (type == "object" && schema["additionalProperties"] && schema["additionalProperties"].IsMap()) {
    out = "map of text to " + typeOf(schema["additionalProperties"]);
  } else if (type == "object" && schema["properties"] && schema["properties"].IsMap()) {
    out = "object of ";
    bool first = true;
    for (const auto& member : schema["properties"]) {
      out += (first ? "" : ", ") + std::string("<code>") + escaped(member.first.as<std::string>()) + "</code> " +
             typeOf(member.second);
      first = false;
    }
  } else {
    out = escaped(type.empty() ? "any value" : type);
    if (const std::string format = text(schema, "format"); !format.empty()) out += " (" + escaped(format) + ")";
  }
  // The parts from here on are added to the type in turn: an integer of format int32 with bounds 1
  // and 65535 and nullable true reads "integer (int32), 1 to 65535 or null".
  if (const YAML::Node values = schema["enum"]; values && values.IsSequence()) {
    out += ": one of ";
    for (std::size_t i = 0; i < values.size(); ++i) {
      out += (i ? ", " : "") + std::string("<code>") + escaped(values[i].as<std::string>()) + "</code>";
    }
  }
  // A range is shown only when both ends are given.
  if (schema["minimum"] && schema["maximum"]) {
    out += ", " + escaped(schema["minimum"].as<std::string>()) + " to " + escaped(schema["maximum"].as<std::string>());
  }
  // The false passed to as() is what a non-boolean value yields in place of an exception.
  if (schema["nullable"] && schema["nullable"].as<bool>(false)) out += " or null";
  return out;
}

// The members of an object schema as a table; other schemas as one line.
std::string fieldsOf(const YAML::Node& schema) {
  // A bare reference has no properties of its own and ends up here as a link, so contentOf()
  // resolves a schema before asking for its table.
  if (!schema || !schema.IsMap() || !schema["properties"] || !schema["properties"].IsMap()) {
    return "<p>" + typeOf(schema) + "</p>\n";
  }
  // OpenAPI lists required members beside the properties, not inside them, so the names are
  // gathered first for the lookup in each row.
  std::set<std::string> required;
  if (const YAML::Node list = schema["required"]; list && list.IsSequence()) {
    for (const auto& name : list) required.insert(name.as<std::string>());
  }
  std::string out = "<table><tr><th>Field</th><th>Type</th><th>Required</th><th>Description</th></tr>\n";
  for (const auto& member : schema["properties"]) {
    const std::string name = member.first.as<std::string>();
    out += "<tr><td><code>" + escaped(name) + "</code></td><td>" + typeOf(member.second) + "</td><td>" +
           (required.count(name) ? "yes" : "no") + "</td><td>" + escaped(text(member.second, "description")) +
           "</td></tr>\n";
  }
  return out + "</table>\n";
}

// A component reference ("#/components/responses/NotFound") made into the thing it names.
YAML::Node resolved(const YAML::Node& root, const YAML::Node& start) {
  // A valid node of undefined type tests false but can still be indexed, whereas the result of a
  // failed const lookup throws when indexed. renderOperation() relies on this when it reads a
  // response whose reference leads nowhere.
  const YAML::Node missing(YAML::NodeType::Undefined);
  if (!start) return missing;
  // reset() points a node elsewhere; assigning would overwrite what it points at.
  YAML::Node node;
  node.reset(start);
  // At most eight references are followed, so a circle of them ends; a reference outside this
  // document stops the walk at the node that holds it.
  for (int hops = 0; hops < 8 && node.IsMap() && node["$ref"]; ++hops) {
    const std::string ref = node["$ref"].as<std::string>();
    if (!ref.starts_with("#/")) break;
    YAML::Node target;
    target.reset(root);
    // Walks the segments after "#/". For #/components/responses/NotFound, from runs 2, 13, 23 and
    // then 32, past the size of 31, which ends the loop after the last segment.
    for (std::size_t from = 2; from <= ref.size();) {
      const std::size_t slash = std::min(ref.find('/', from), ref.size());
      // The const lookup leaves the tree untouched; on a non-const node operator[] could insert
      // the missing key.
      const YAML::Node next = std::as_const(target)[ref.substr(from, slash - from)];
      if (!next) return missing;
      target.reset(next);
      from = slash + 1;
    }
    node.reset(target);
  }
  return node;
}

std::string upperCase(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A response or request body: each content type with what it holds.
std::string contentOf(const YAML::Node& root, const YAML::Node& content) {
  std::string out;
  if (!content || !content.IsMap()) return out;
  for (const auto& type : content) {
    const YAML::Node schema = type.second["schema"];
    out += "<p>As <code>" + escaped(type.first.as<std::string>()) + "</code>: " + typeOf(schema) + "</p>\n";
    // typeOf() showed a reference as a bare link, so the table of fields is added for it; an
    // inline schema is already spelled out in that line.
    if (schema && schema["$ref"]) out += fieldsOf(resolved(root, schema));
  }
  return out;
}

// One method of one path. The nodes are handles into the parsed tree, not copies of it; pathItem
// is kept because parameters, servers and x-ignores-further-segments may sit on the path.
struct Operation {
  std::string method;
  std::string path;
  YAML::Node node;
  YAML::Node pathItem;
};

std::string prefixOf(const YAML::Node& root, const YAML::Node& pathItem) {
  // Servers given on the path replace those of the whole document, and the first entry counts.
  const YAML::Node servers = pathItem["servers"] ? pathItem["servers"] : root["servers"];
  std::string prefix = servers && servers.IsSequence() && servers.size() > 0 ? text(servers[0], "url") : "";
  // Paths begin with a slash, so /api/v1/ and /channels join as /api/v1/channels instead of with
  // two slashes.
  if (prefix.ends_with('/')) prefix.pop_back();
  return prefix;
}

std::string renderOperation(const YAML::Node& root, const Operation& op) {
  const std::string fullPath = prefixOf(root, op.pathItem) + op.path;
  std::string out = "<section class=\"operation\" id=\"" + anchorOf(op.method, fullPath) +
                    "\">\n<h3><span class=\"verb " + op.method + "\">" + escaped(upperCase(op.method)) +
                    "</span><span class=\"path\">" + escaped(fullPath) + "</span></h3>\n";
  if (const std::string summary = text(op.node, "summary"); !summary.empty()) out += "<p>" + escaped(summary) + "</p>\n";
  if (const std::string description = text(op.node, "description"); !description.empty()) {
    out += "<p>" + escaped(description) + "</p>\n";
  }
  if (op.pathItem["x-ignores-further-segments"] && op.pathItem["x-ignores-further-segments"].as<bool>(false)) {
    out += "<p>Path segments after this path are ignored.</p>\n";
  }
  // An empty list is OpenAPI's way to lift the document-wide requirement; a missing one inherits
  // it, so no line is printed.
  if (op.node["security"] && op.node["security"].IsSequence() && op.node["security"].size() == 0) {
    out += "<p>Needs no key.</p>\n";
  }

  std::vector<YAML::Node> parameters;
  // Parameters shared by the path come first, then the operation's own; entries may be references,
  // hence resolved().
  for (const YAML::Node& list : {op.pathItem["parameters"], op.node["parameters"]}) {
    if (list && list.IsSequence()) {
      for (const auto& parameter : list) parameters.push_back(resolved(root, parameter));
    }
  }
  if (!parameters.empty()) {
    out += "<h4>Parameters</h4>\n<table><tr><th>Name</th><th>In</th><th>Type</th><th>Required</th>"
           "<th>Description</th></tr>\n";
    for (const auto& p : parameters) {
      out += "<tr><td><code>" + escaped(text(p, "name")) + "</code></td><td>" + escaped(text(p, "in")) + "</td><td>" +
             typeOf(p["schema"]) + "</td><td>" + (p["required"] && p["required"].as<bool>(false) ? "yes" : "no") +
             "</td><td>" + escaped(text(p, "description")) + "</td></tr>\n";
    }
    out += "</table>\n";
  }

  // resolved() gives a false node for an operation without a body, which skips the section.
  if (const YAML::Node body = resolved(root, op.node["requestBody"])) {
    out += std::string("<h4>Request body") + (body["required"] && body["required"].as<bool>(false) ? "" : " (optional)") +
           "</h4>\n";
    if (const std::string description = text(body, "description"); !description.empty()) {
      out += "<p>" + escaped(description) + "</p>\n";
    }
    out += contentOf(root, body["content"]);
  }

  if (const YAML::Node responses = op.node["responses"]; responses && responses.IsMap()) {
    out += "<h4>Responses</h4>\n<table><tr><th>Status</th><th>Meaning</th><th>Body</th></tr>\n";
    for (const auto& entry : responses) {
      const YAML::Node response = resolved(root, entry.second);
      std::string body;
      if (const YAML::Node content = response["content"]; content && content.IsMap()) {
        for (const auto& type : content) {
          const YAML::Node schema = type.second["schema"];
          // Where the inline schema has a data property, the type of that alone is shown, so the
          // wrapper's other members stay out of the table. A schema that is only a reference has
          // no properties here and is shown as a link.
          const YAML::Node data = schema && schema["properties"] ? schema["properties"]["data"]
                                                                 : YAML::Node(YAML::NodeType::Undefined);
          body += (body.empty() ? "" : "<br>") + escaped(type.first.as<std::string>()) + ": " +
                  (data ? "data: " + typeOf(data) : typeOf(schema));
        }
      }
      out += "<tr><td>" + escaped(entry.first.as<std::string>()) + "</td><td>" + escaped(text(response, "description")) +
             "</td><td>" + body + "</td></tr>\n";
    }
    out += "</table>\n";
  }
  return out + "</section>\n";
}

// A table of the entries of one list of the live-events description.
std::string liveTable(const YAML::Node& list, const std::vector<std::pair<const char*, const char*>>& columns) {
  // Each pair in columns holds the YAML key and the heading; an entry without that key gets an
  // empty cell.
  if (!list || !list.IsSequence()) return {};
  std::string out = "<table><tr>";
  for (const auto& column : columns) out += std::string("<th>") + column.second + "</th>";
  out += "</tr>\n";
  for (const auto& entry : list) {
    out += "<tr>";
    for (const auto& column : columns) {
      const std::string value = text(entry, column.first);
      const bool code = std::string_view(column.first) != "description" && std::string_view(column.first) != "stream";
      out += "<td>" + (code && !value.empty() ? "<code>" + escaped(value) + "</code>" : escaped(value)) + "</td>";
    }
    out += "</tr>\n";
  }
  return out + "</table>\n";
}

// The WebSocket channel and the event stream: what is sent either way, with message shapes.
void renderLiveEvents(const YAML::Node& live, std::string& navigation, std::string& content) {
  // Adds to both strings in step; without this node the page has no such heading, and either of
  // the two parts below may be missing on its own.
  if (!live || !live.IsMap()) return;
  navigation += "<h2>Live events</h2>\n";
  content += "<h2 id=\"live-events\">Live events</h2>\n";
  if (const YAML::Node ws = live["websocket"]; ws && ws.IsMap()) {
    navigation += "<a href=\"#live-websocket\" title=\"WebSocket\">WebSocket " + escaped(text(ws, "path")) + "</a>\n";
    content += "<section class=\"operation\" id=\"live-websocket\">\n<h3>WebSocket <span class=\"path\">" +
               escaped(text(ws, "path")) + "</span></h3>\n<p>" + escaped(text(ws, "description")) + "</p>\n";
    content += "<h4>Actions (client to server)</h4>\n" +
               liveTable(ws["actions"], {{"name", "Action"}, {"description", "Meaning"}, {"message", "Message"},
                                         {"answer", "Answer"}});
    content += "<h4>Server messages</h4>\n" +
               liveTable(ws["serverMessages"], {{"name", "Type"}, {"description", "Meaning"}, {"message", "Message"}});
    content += "<h4>Streams</h4>\n" + liveTable(ws["streams"], {{"name", "Stream"}, {"description", "Events"}});
    content += "<h4>Events</h4>\n<p>Every event: <code>" + escaped(text(ws, "eventShape")) + "</code></p>\n" +
               liveTable(ws["events"], {{"name", "Event"}, {"stream", "Stream"}, {"data", "data"}, {"description", "Notes"}});
    content += "</section>\n";
  }
  if (const YAML::Node sse = live["serverSentEvents"]; sse && sse.IsMap()) {
    navigation += "<a href=\"#live-sse\" title=\"Server-Sent Events\">Event stream " + escaped(text(sse, "path")) +
                  "</a>\n";
    content += "<section class=\"operation\" id=\"live-sse\">\n<h3>Server-Sent Events <span class=\"path\">" +
               escaped(text(sse, "path")) + "</span></h3>\n<p>" + escaped(text(sse, "description")) + "</p>\n" +
               liveTable(sse["events"], {{"name", "Event"}, {"data", "data"}}) + "</section>\n";
  }
}

// heading is plain text and is escaped here; navigation and content must be finished HTML.
std::string page(std::string_view heading, const std::string& navigation, const std::string& content) {
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>" + escaped(APIReferencePage::kTitle) + "</title>\n";
  out += "<meta name=\"description\" content=\"" + escaped(APIReferencePage::kDescription) + "\">\n";
  out += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
  out += "<nav>" + navigation + "</nav>\n<main>\n<h1>" + escaped(heading) + "</h1>\n" + content;
  out += "<p>The description in OpenAPI form: <a href=\"" + std::string(kDescriptionPath) + "\">" +
         std::string(kDescriptionPath) + "</a></p>\n</main>\n</body>\n</html>\n";
  return out;
}

// Works in two passes: the first files each operation under its first tag, or Other, and the
// second writes the groups. tags keeps the order of first appearance, and an operation with
// several tags is shown once.
std::string renderDescription(const YAML::Node& root) {
  std::vector<std::string> tags;
  std::vector<std::pair<std::string, Operation>> operations;
  for (const auto& path : root["paths"]) {
    for (std::string_view method : kMethods) {
      const YAML::Node node = path.second[std::string(method)];
      if (!node) continue;
      std::string tag = node["tags"] && node["tags"].IsSequence() && node["tags"].size() > 0
                            ? node["tags"][0].as<std::string>()
                            : std::string("Other");
      if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
      operations.push_back({tag, Operation{std::string(method), path.first.as<std::string>(), node, path.second}});
    }
  }

  std::string navigation;
  std::string content;
  const YAML::Node info = root["info"];
  if (const std::string description = text(info, "description"); !description.empty()) {
    content += "<p>" + escaped(description) + "</p>\n";
  }
  for (const std::string& tag : tags) {
    navigation += "<h2>" + escaped(tag) + "</h2>\n";
    content += "<h2 id=\"" + anchorOf("tag", tag) + "\">" + escaped(tag) + "</h2>\n";
    for (const auto& [operationTag, op] : operations) {
      if (operationTag != tag) continue;
      const std::string upper = upperCase(op.method);
      // Has to be built exactly as in renderOperation(), whose section id the link must match.
      const std::string fullPath = prefixOf(root, op.pathItem) + op.path;
      // A path too long for the sidebar ends in "…"; the whole of it shows on hover.
      navigation += "<a href=\"#" + anchorOf(op.method, fullPath) + "\" title=\"" + escaped(upper + " " + fullPath) +
                    "\">" + escaped(upper + " " + fullPath) + "</a>\n";
      content += renderOperation(root, op);
    }
  }
  renderLiveEvents(root["x-live-events"], navigation, content);
  if (const YAML::Node schemas = root["components"]["schemas"]; schemas && schemas.IsMap()) {
    navigation += "<h2>Schemas</h2>\n";
    content += "<h2 id=\"schemas\">Schemas</h2>\n";
    for (const auto& schema : schemas) {
      const std::string name = schema.first.as<std::string>();
      navigation += "<a href=\"#" + anchorOf("schema", name) + "\">" + escaped(name) + "</a>\n";
      content += "<section class=\"operation\" id=\"" + anchorOf("schema", name) + "\">\n<h3>" + escaped(name) + "</h3>\n";
      if (const std::string description = text(schema.second, "description"); !description.empty()) {
        content += "<p>" + escaped(description) + "</p>\n";
      }
      content += fieldsOf(schema.second) + "</section>\n";
    }
  }
  const std::string version = text(info, "version");
  return page(APIReferencePage::kTitle, navigation,
              (version.empty() ? "" : "<p>Version " + escaped(version) + "</p>\n") + content);
}

}  // namespace

std::string APIReferencePage::render(const std::optional<std::string>& descriptionYaml) {
  if (descriptionYaml) {
    // Bad syntax and unexpected node types both surface as YAML::Exception. The strings under
    // construction are local, so a failure halfway leaves nothing of them in the answer.
    try {
      const YAML::Node root = YAML::Load(*descriptionYaml);
      // Empty text parses to a null node, which fails IsMap() and falls through to the notice.
      if (root.IsMap() && root["paths"] && root["paths"].IsMap()) return renderDescription(root);
    } catch (const YAML::Exception&) {
    }
  }
  return page(kTitle, "",
              "<p>The API description is not installed with this copy of Quorvel, so this page cannot list the "
              "routes.</p>\n");
}

}  // namespace quorvel
