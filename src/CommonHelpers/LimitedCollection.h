#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

// An ordered collection (oldest first) that keeps at most maxCapacity elements:
// appending beyond the capacity drops the oldest ones and hands them back.
template <typename T>
class LimitedCollection {
 public:
  using value_type = T;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  LimitedCollection() = default;
  // The capacity is the length of the list it starts from.
  explicit LimitedCollection(std::vector<T> elements)
      : elements_(std::move(elements)), maxCapacity_(elements_.size()) {}
  LimitedCollection(std::initializer_list<T> elements)
      : LimitedCollection(std::vector<T>(elements)) {}

  // An empty collection with room for `capacity` elements.
  static LimitedCollection withCapacity(std::size_t capacity) {
    LimitedCollection result;
    result.maxCapacity_ = capacity;
    return result;
  }

  const std::vector<T>& elements() const { return elements_; }
  std::size_t maxCapacity() const { return maxCapacity_; }
  std::size_t size() const { return elements_.size(); }
  bool empty() const { return elements_.empty(); }

  T& operator[](std::size_t position) { return elements_[position]; }
  const T& operator[](std::size_t position) const { return elements_[position]; }
  iterator begin() { return elements_.begin(); }
  iterator end() { return elements_.end(); }
  const_iterator begin() const { return elements_.begin(); }
  const_iterator end() const { return elements_.end(); }

  // Adds at the end; returns the dropped oldest elements (oldest first), or
  // nothing when none had to go.
  std::optional<std::vector<T>> append(T element) {
    elements_.push_back(std::move(element));
    if (elements_.size() <= maxCapacity_) return std::nullopt;
    const auto excess = static_cast<std::ptrdiff_t>(elements_.size() - maxCapacity_);
    std::vector<T> removed(std::make_move_iterator(elements_.begin()),
                           std::make_move_iterator(elements_.begin() + excess));
    elements_.erase(elements_.begin(), elements_.begin() + excess);
    return removed;
  }

  void removeAll(bool keepingCapacity = false) {
    elements_.clear();
    if (!keepingCapacity) elements_.shrink_to_fit();
  }

  T remove(std::size_t position) {
    T element = std::move(elements_.at(position));
    elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(position));
    return element;
  }

  template <typename Predicate>
  void removeAllWhere(Predicate&& shouldRemove) {
    std::erase_if(elements_, std::forward<Predicate>(shouldRemove));
  }

  template <typename Predicate>
  std::vector<T> filter(Predicate&& isIncluded) const {
    std::vector<T> result;
    std::copy_if(elements_.begin(), elements_.end(), std::back_inserter(result),
                 std::forward<Predicate>(isIncluded));
    return result;
  }

  friend bool operator==(const LimitedCollection& a, const LimitedCollection& b) = default;

 private:
  std::vector<T> elements_;
  std::size_t maxCapacity_ = 0;
};

}  // namespace quorvel
