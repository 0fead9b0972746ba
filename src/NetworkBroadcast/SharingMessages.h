#pragma once

// The generated transcript-sharing messages under the names the rest of the code uses.
#include "transcript_broadcast.grpc.pb.h"
#include "transcript_broadcast.pb.h"

namespace quorvel {

namespace sharing = ::transcript_broadcast;

}  // namespace quorvel
