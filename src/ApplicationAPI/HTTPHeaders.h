#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct HTTPHeader {
  std::string name;
  std::string value;
  bool operator==(const HTTPHeader&) const = default;
};

// Ordered header pairs; names compare without regard to ASCII case.
class HTTPHeaders {
 public:
  HTTPHeaders() = default;
  HTTPHeaders(std::initializer_list<HTTPHeader> headers) : items_(headers) {}

  static bool namesEqual(std::string_view a, std::string_view b);

  // Appends, keeping any pair of the same name.
  void add(std::string name, std::string value);
  // Removes every pair of that name, then appends.
  void replaceOrAdd(std::string name, std::string value);
  void remove(std::string_view name);

  std::vector<std::string> values(std::string_view name) const;
  std::optional<std::string> first(std::string_view name) const;
  bool contains(std::string_view name) const { return first(name).has_value(); }

  const std::vector<HTTPHeader>& items() const { return items_; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  bool operator==(const HTTPHeaders&) const = default;

 private:
  std::vector<HTTPHeader> items_;
};

}  // namespace quorvel
