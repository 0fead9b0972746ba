#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Text from outside (another machine, a network packet), made safe for one log line:
// control characters become '?', and it is cut at 200 bytes.
std::string remoteLogText(std::string_view text);

}  // namespace quorvel
