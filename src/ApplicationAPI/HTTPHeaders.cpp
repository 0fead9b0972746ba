/*
 * Keeps header pairs in one vector in the order they were added and answers lookups by scanning
 * it. Repeated names stay separate pairs, and removal and both lookups match through namesEqual.
 */
#include "ApplicationAPI/HTTPHeaders.h"

#include <algorithm>

namespace quorvel {

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool HTTPHeaders::namesEqual(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

void HTTPHeaders::add(std::string name, std::string value) {
  items_.push_back({std::move(name), std::move(value)});
}

void HTTPHeaders::replaceOrAdd(std::string name, std::string value) {
  // Must run before the move below, which empties name. The new pair goes to the end, not to the
  // old position.
  remove(name);
  add(std::move(name), std::move(value));
}

void HTTPHeaders::remove(std::string_view name) {
  std::erase_if(items_, [&](const HTTPHeader& h) { return namesEqual(h.name, name); });
}

std::vector<std::string> HTTPHeaders::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& h : items_) {
    if (namesEqual(h.name, name)) out.push_back(h.value);
  }
  return out;
}

std::optional<std::string> HTTPHeaders::first(std::string_view name) const {
  for (const auto& h : items_) {
    if (namesEqual(h.name, name)) return h.value;
  }
  return std::nullopt;
}

}  // namespace quorvel
