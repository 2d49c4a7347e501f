#pragma once
// Values numbered in the order they are first met, found again by their number or by
// themselves.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

namespace crdt {

template <typename T>
class Numbering {
 public:
  [[nodiscard]] const T& at(std::uint32_t number) const { return values_[number]; }
  [[nodiscard]] std::size_t size() const { return values_.size(); }
  [[nodiscard]] bool contains(const T& value) const {
    return index_.empty() ? std::ranges::find(values_, value) != values_.end() : index_.contains(value);
  }
  // The value's number, the next one when it is new. Values mostly come in runs of one.
  [[nodiscard]] std::uint32_t number(const T& value) {
    if (last_ < values_.size() && values_[last_] == value) return last_;
    return last_ = find_or_add(value);
  }
  // Forgets every value but keeps the room, for a table used again.
  void clear() {
    values_.clear();
    index_.clear();
    last_ = 0;
  }

 private:
  // Up to this many values a scan finds one sooner than the hash, and a small table (most
  // documents have few clients, most transactions change few types) makes none: building
  // it costs more than the scans.
  static constexpr std::size_t kScanned = 16;

  std::uint32_t find_or_add(const T& value) {
    const auto next = static_cast<std::uint32_t>(values_.size());
    if (index_.empty()) {
      if (const auto it = std::ranges::find(values_, value); it != values_.end()) {
        return static_cast<std::uint32_t>(it - values_.begin());
      }
      values_.push_back(value);
      if (values_.size() <= kScanned) return next;
      for (std::uint32_t i = 0; i < values_.size(); ++i) index_.emplace(values_[i], i);
      return next;
    }
    const auto [it, added] = index_.try_emplace(value, next);
    if (added) values_.push_back(value);
    return it->second;
  }

  std::vector<T> values_;
  boost::unordered_flat_map<T, std::uint32_t> index_;
  std::uint32_t last_ = 0;
};

}  // namespace crdt
