#pragma once

namespace quorvel {

// How a window flash ends: after its flashes (`timed`) or when the user clicks it.
enum class WindowFlashMode { timed, untilAcknowledged };

}  // namespace quorvel
