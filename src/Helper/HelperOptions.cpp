/*
 * Turns the helper's argument list into checked options or an exit status, using CLI11. The range
 * and process id checks run inside the parse, so a value that reaches HelperOptions has already
 * passed them. Usage errors and a help request both leave the parse as a CLI::ParseError, and main
 * ends with the status made from it.
 */
#include "Helper/HelperOptions.h"

#include <CLI/CLI.hpp>

#include <limits>

namespace quorvel {

namespace {

// A helper watching parent 0 or a negative id would watch its own process group
// or end at once, so only a real process id is taken.
CLI::Validator processIdValidator() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::int64_t value = 0;
        // An empty result means accepted, any other text is the error. "0" converts but fails the
        // lower bound; "abc" fails the conversion.
        if (!CLI::detail::lexical_cast(text, value) || value < 1 ||
            value > std::numeric_limits<pid_t>::max()) {
          return "the parent must be the positive process id of the application, got " + text;
        }
        return {};
      },
      "PID");
}

std::string failureMessage(const CLI::App*, const CLI::Error& error) {
  return std::string("Error: ") + error.what() + "\nRun with --help for more information.\n";
}

}  // namespace

std::variant<HelperOptions, HelperExit> parseHelperCommandLine(int argc, const char* const* argv) {
  CLI::App app{"", "helper"};
  app.failure_message(failureMessage);
  std::int64_t port = 0;
  std::int64_t parent = 0;
  std::string speechEngine;
  app.add_option("--port", port, "The port number for the server")
      ->required()
      ->check(CLI::Range(std::int64_t{0}, std::int64_t{65535}));
  app.add_option("--parent", parent, "The parent process ID")->required()->check(processIdValidator());
  app.add_option("--speech-engine", speechEngine, "The identifier of the speech engine")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return HelperExit{app.exit(error)};
  }
  // The cast cannot lose digits, because the validator has held parent to the range of pid_t.
  return HelperOptions{port, static_cast<pid_t>(parent), speechEngine};
}

}  // namespace quorvel
