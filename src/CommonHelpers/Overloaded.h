#pragma once

namespace quorvel {

// One visitor for std::visit made of several lambdas, one for each alternative.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Spelt out for compilers without aggregate deduction (clang before 17, used by the fuzz build).
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace quorvel
