#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Text that came from another machine, made safe for one log line: control characters
// become '?', and it is cut at 200 bytes.
std::string remoteLogText(std::string_view text);

}  // namespace quorvel
