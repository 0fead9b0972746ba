#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The page a person gets at / and /docs: a readable reference of every route (method, path,
// parameters, request body, responses) and of every schema, made from the API description
// itself so that the two cannot disagree. Self-contained: no script, style sheet, font or
// image is loaded from anywhere.
struct APIReferencePage {
  static constexpr std::string_view kTitle = "Quorvel API Reference";
  static constexpr std::string_view kDescription = "Interactive API reference for the Quorvel Application API.";

  // The page for the description's YAML text; without one, or when it cannot be read, a page
  // that says so and points at the description's address.
  static std::string render(const std::optional<std::string>& descriptionYaml);
};

}  // namespace quorvel
