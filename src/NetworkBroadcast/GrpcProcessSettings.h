#pragma once

namespace quorvel {

// What gRPC needs set once per process, before a sharing server or channel is made.
struct GrpcProcessSettings {
  // Any thread, any number of times.
  static void apply();
};

}  // namespace quorvel
