/*
 * Checks the HTML reference page that is rendered from an OpenAPI description. A small description
 * written here covers routes, references, escaping and unreadable input with known text. The
 * shipped openapi.yaml is then rendered to check that real routes and the live event names are
 * shown and that the page pulls in nothing from outside. The checks search the finished page for
 * exact fragments, so a change to the page's markup or wording can break them.
 */
#include "ApplicationAPI/APIReferencePage.h"
#include "ApplicationAPI/WebSocketNames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quorvel {
namespace {

// Small, but it holds the cases that need resolving: a path with its own server entry, a parameter
// declared on the path instead of the operation, and a schema and a response reached through $ref.
// The title and summary texts carry markup characters on purpose, for the escaping checks.
constexpr const char* kDescription = R"(openapi: 3.0.3
info:
  title: T
  version: '1.0'
  description: Local <b>API</b> & more
servers:
- url: /api/v1
paths:
  /:
    servers:
    - url: /
    get:
      summary: The page
      tags: [Reference]
      security: []
      responses:
        '200':
          description: Page
  /things/{id}:
    parameters:
    - name: id
      in: path
      required: true
      schema: {type: string}
      description: which thing
    put:
      summary: Changes <one> thing
      tags: [Things]
      requestBody:
        required: true
        content:
          application/json:
            schema: {$ref: '#/components/schemas/Thing'}
      responses:
        '200':
          description: Changed
          content:
            application/json:
              schema:
                type: object
                properties:
                  data: {$ref: '#/components/schemas/Thing'}
        '404': {$ref: '#/components/responses/NotFound'}
components:
  responses:
    NotFound:
      description: No such thing
  schemas:
    Thing:
      type: object
      required: [name]
      properties:
        name: {type: string, description: what it is called}
        kind: {type: string, enum: [big, small]}
        tags: {type: array, items: {type: string}}
)";

TEST(APIReferencePage, ListsEveryRouteWithItsParametersBodyAndResponses) {
  const std::string page = APIReferencePage::render(std::string(kDescription));
  for (const char* shown : {
           "<title>Quorvel API Reference</title>",
           R"(<meta name="description" content="Interactive API reference for the Quorvel Application API.">)",
           "GET /", "PUT /api/v1/things/{id}",                          // routes, outside the base and in it
           "<code>id</code></td><td>path</td><td>string</td><td>yes</td><td>which thing",  // a parameter
           "<h4>Request body</h4>", R"(<a href="#schema-Thing">Thing</a>)",                 // the body
           "<td>404</td><td>No such thing</td>",                                           // a shared response
           "<code>name</code></td><td>string</td><td>yes</td><td>what it is called",       // a schema's field
           "string: one of <code>big</code>, <code>small</code>", "list of string",
           "Needs no key.",
       }) {
    // PUT shows /api/v1 because the top-level server entry is put before its path, while GET / has
    // a server entry of its own that replaces it. The 404 text is found by following the reference
    // to the shared response, and the empty security list becomes "Needs no key."
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  }
  // Text of the description is shown, never interpreted.
  EXPECT_NE(page.find("Local &lt;b&gt;API&lt;/b&gt; &amp; more"), std::string::npos);
  EXPECT_NE(page.find("Changes &lt;one&gt; thing"), std::string::npos);
  // This searches the whole page, so the page's own markup cannot use a plain b element either.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST(APIReferencePage, WithoutAReadableDescriptionItSaysSo) {
  // Three ways to have no usable description: none at all, YAML that does not parse, and YAML that
  // parses to a plain string instead of a mapping. Each must still give a titled page.
  for (const auto& description : {std::optional<std::string>(), std::optional<std::string>("paths: [unclosed"),
                                  std::optional<std::string>("just text")}) {
    const std::string page = APIReferencePage::render(description);
    EXPECT_NE(page.find("<title>Quorvel API Reference</title>"), std::string::npos);
    EXPECT_NE(page.find("The API description is not installed"), std::string::npos);
  }
}

TEST(APIReferencePage, ShowsEveryOperationOfTheShippedDescriptionAndLoadsNothing) {
  // QUORVEL_BIN_DIR is a string literal joined to the file name at compile time. If the file
  // cannot be opened, the text stays empty and the route checks below fail.
  std::ifstream file(QUORVEL_BIN_DIR "/openapi.yaml", std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  const std::string page = APIReferencePage::render(bytes.str());
  EXPECT_EQ(page.find("The API description is not installed"), std::string::npos);
  for (const char* route : {"GET /api/v1/openapi.yaml", "DELETE /api/v1/channels/{id}/keywords/{keywordId}",
                            "POST /api/v1/webhooks/{path}", "GET /docs"}) {
    EXPECT_NE(page.find(route), std::string::npos) << route;
  }
  // The search covers text as well as markup, so even an http address quoted in the description
  // would fail here.
  for (const char* external : {"<script", "<link", "src=", "@import", "url(", "http://", "https://"}) {
    EXPECT_EQ(page.find(external), std::string::npos) << external;
  }
}

std::string shippedPage() {
  std::ifstream file(QUORVEL_BIN_DIR "/openapi.yaml", std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return APIReferencePage::render(bytes.str());
}

// Everything the event channel and the event stream understand or send is on the page.
TEST(APIReferencePage, DescribesTheLiveEventsTheServerSends) {
  const std::string page = shippedPage();
  const auto live = page.find("id=\"live-websocket\"");
  const auto sse = page.find("id=\"live-sse\"");
  ASSERT_NE(live, std::string::npos);
  ASSERT_NE(sse, std::string::npos);
  // The page is cut in two so that a name found in one section cannot stand in for the other. This
  // relies on the WebSocket section coming before the event stream section; the second cut ends at
  // the first closing section tag after its start.
  const std::string websocket = page.substr(live, sse - live);
  const std::string stream = page.substr(sse, page.find("</section>", sse) - sse);
  // The stream names are taken from the complete list in the code, so a new stream is checked
  // without a change here. Actions and event names are listed by hand, and a new one has to be
  // added below.
  std::vector<std::string_view> names(WebSocketStream::all.begin(), WebSocketStream::all.end());
  for (const auto name : {WebSocketAction::subscribe, WebSocketAction::unsubscribe, WebSocketAction::filter,
                          WebSocketAction::pong, WebSocketEventName::transcriptAdded,
                          WebSocketEventName::transcriptUpdated, WebSocketEventName::transcriptCleared,
                          WebSocketEventName::channelSelected, WebSocketEventName::configurationChanged,
                          WebSocketEventName::channelStateChanged, WebSocketEventName::automationTriggered,
                          WebSocketEventName::automationCompleted, WebSocketEventName::activityAdded}) {
    names.push_back(name);
  }
  for (const auto name : names) {
    // The code tags are part of the search because a word such as "filter" could also occur in
    // ordinary prose.
    EXPECT_NE(websocket.find("<code>" + std::string(name) + "</code>"), std::string::npos) << name;
  }
  // Message shapes, both ways.
  for (const char* shape : {"{&quot;action&quot;: &quot;subscribe&quot;", "{&quot;type&quot;: &quot;welcome&quot;",
                            "{&quot;type&quot;: &quot;ping&quot;}", "&quot;timestamp&quot;"}) {
    // The shapes are displayed as text, so their quotes appear in the page as &quot; and are
    // searched for in that form.
    EXPECT_NE(websocket.find(shape), std::string::npos) << shape;
  }
  for (const char* name : {"transcript.added", "transcript.updated", "transcript.cleared"}) {
    EXPECT_NE(stream.find("<code>" + std::string(name) + "</code>"), std::string::npos) << name;
  }
}

TEST(APIReferencePage, TheSidebarEndsLongPathsWithAnEllipsisAndShowsThemWholeOnHover) {
  const std::string page = shippedPage();
  EXPECT_NE(page.find("text-overflow: ellipsis"), std::string::npos);
  const std::string route = "DELETE /api/v1/channels/{id}/keywords/{keywordId}";
  // The link text holds the whole route and CSS does the shortening, so the same string must
  // appear both in the title attribute and between the tags.
  EXPECT_NE(page.find("title=\"" + route + "\">" + route + "</a>"), std::string::npos);
}

}  // namespace
}  // namespace quorvel
