// Request bodies of the local API as every route decodes them, and WebSocket command
// messages. The first byte picks the record; the rest is the body. A body is refused with
// a 400 answer or read; nothing may crash or throw.
#include "ApplicationAPI/APIBodyDecoder.h"
#include "ApplicationAPI/WebSocketCommand.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quorvel;

namespace {

// A refusal with a status other than 400 aborts, so the fuzzer records it as a crash. An exception
// is not caught here and ends the run too.
template <typename T>
void decodeAs(const std::optional<std::string>& body) {
  const auto record = APIBodyDecoder::decode<T>(body);
  if (!record && record.error().status != 400) std::abort();
}

// Text that does not parse ends here quietly. APIBodyError is the expected refusal of JSON that is
// no string map; an exception of another type escapes and ends the run.
void decodeStringMap(const std::optional<std::string>& body) {
  std::string description;
  const auto json = APIBodyDecoder::parse(*body, &description);
  if (!json) return;
  try {
    (void)readStringMap(*json);
  } catch (const APIBodyError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Built in place, so the optional always holds a string: a one-byte input gives an empty body,
  // not an absent one. The dereferences of body rely on this.
  const std::optional<std::string> body(std::in_place, reinterpret_cast<const char*>(data) + 1, size - 1);
  // The remainder is 0 to 22, and 22 falls to the default: byte 45 gives 22, a WebSocket command,
  // and byte 23 gives 0. A new case needs a larger divisor to be reached.
  switch (data[0] % 23) {
    case 0: decodeAs<APICreateChannel>(body); break;
    case 1: decodeAs<APIUpdateChannel>(body); break;
    case 2: decodeAs<APISendText>(body); break;
    case 3: decodeAs<APICreateGroup>(body); break;
    case 4: decodeAs<APIUpdateGroup>(body); break;
    case 5: decodeAs<APIReorderItems>(body); break;
    case 6: decodeAs<APICreateKeyword>(body); break;
    case 7: decodeAs<APIUpdateKeyword>(body); break;
    case 8: decodeAs<APIAutomationTrigger>(body); break;
    case 9: decodeAs<APIAutomationAction>(body); break;
    case 10: decodeAs<APICreateAutomation>(body); break;
    case 11: decodeAs<APIUpdateAutomation>(body); break;
    case 12: decodeAs<APIConfigurationName>(body); break;
    case 13: decodeAs<APIImportConfiguration>(body); break;
    case 14: decodeAs<APIFlashWindow>(body); break;
    case 15: decodeAs<APIUpdateOSCServer>(body); break;
    case 16: decodeAs<APICreateOSCDestination>(body); break;
    case 17: decodeAs<APIUpdateOSCDestination>(body); break;
    case 18: decodeAs<APIOSCArgument>(body); break;
    case 19: decodeAs<APISendOSC>(body); break;
    case 20: decodeAs<APISendMIDI>(body); break;
    case 21: decodeStringMap(body); break;
    default:
      // A command that decodes must also write back as JSON; dump() throws on a string that is not
      // valid UTF-8.
      if (const auto command = WebSocketCommand::decode(*body)) {
        nlohmann::ordered_json json;
        to_json(json, *command);
        (void)json.dump();
      }
      break;
  }
  return 0;
}
