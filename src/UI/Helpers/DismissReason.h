#pragma once

namespace quorvel {

// Why a sheet was closed.
// `remove` stands for the delete button ("delete" is taken by the language).
enum class DismissReason { ok, cancel, remove };

}  // namespace quorvel
