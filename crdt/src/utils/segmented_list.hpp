#pragma once
// A list that grows at its end in segments of fixed size; past the first segment it never
// moves what it holds. Large updates decode hundreds of thousands of records: one contiguous
// buffer of them outgrows what malloc ever serves from its heap, is mapped afresh each time
// and first-touched page by page, while segments of some hundred kilobytes come from memory
// the heap already holds, freed by the updates before. The first segment starts small and
// doubles, so that the many small updates take little room.
#include <algorithm>
#include <bit>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace crdt {

template <typename T>
class SegmentedList {
  static constexpr std::size_t kSegmentBytes = std::size_t{512} << 10;
  static constexpr std::size_t kFirstCapacity = 4;
  static constexpr std::size_t kPerSegment = std::bit_floor(std::max<std::size_t>(kSegmentBytes / sizeof(T), 1));
  static constexpr std::size_t kShift = std::countr_zero(kPerSegment);
  static constexpr std::size_t kMask = kPerSegment - 1;

  template <bool Const>
  class Iterator {
    using List = std::conditional_t<Const, const SegmentedList, SegmentedList>;

   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const T&, T&>;
    using pointer = std::conditional_t<Const, const T*, T*>;

    Iterator() = default;
    Iterator(List* list, std::size_t index) : list_(list), index_(index) {}
    operator Iterator<true>() const { return {list_, index_}; }  // NOLINT: as a pointer converts to const

    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    reference operator[](difference_type n) const { return (*list_)[index_ + static_cast<std::size_t>(n)]; }

    Iterator& operator++() { return ++index_, *this; }
    Iterator operator++(int) { return {list_, index_++}; }
    Iterator& operator--() { return --index_, *this; }
    Iterator operator--(int) { return {list_, index_--}; }
    Iterator& operator+=(difference_type n) { return index_ += static_cast<std::size_t>(n), *this; }
    Iterator& operator-=(difference_type n) { return index_ -= static_cast<std::size_t>(n), *this; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

   private:
    List* list_ = nullptr;
    std::size_t index_ = 0;
  };

 public:
  using value_type = T;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  SegmentedList() = default;
  SegmentedList(const SegmentedList& other) {
    for (const T& value : other) push_back(value);
  }
  SegmentedList(SegmentedList&& other) noexcept
      : segments_(std::move(other.segments_)),
        size_(std::exchange(other.size_, 0)),
        first_capacity_(std::exchange(other.first_capacity_, 0)) {}
  SegmentedList& operator=(const SegmentedList& other) {
    if (this != &other) *this = SegmentedList(other);
    return *this;
  }
  SegmentedList& operator=(SegmentedList&& other) noexcept {
    if (this != &other) {
      clear();
      segments_ = std::move(other.segments_);
      size_ = std::exchange(other.size_, 0);
      first_capacity_ = std::exchange(other.first_capacity_, 0);
    }
    return *this;
  }
  ~SegmentedList() { clear(); }

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  [[nodiscard]] T& operator[](std::size_t index) { return segments_[index >> kShift][index & kMask]; }
  [[nodiscard]] const T& operator[](std::size_t index) const { return segments_[index >> kShift][index & kMask]; }
  [[nodiscard]] T& front() { return (*this)[0]; }
  [[nodiscard]] const T& front() const { return (*this)[0]; }
  [[nodiscard]] T& back() { return (*this)[size_ - 1]; }
  [[nodiscard]] const T& back() const { return (*this)[size_ - 1]; }

  [[nodiscard]] iterator begin() { return {this, 0}; }
  [[nodiscard]] iterator end() { return {this, size_}; }
  [[nodiscard]] const_iterator begin() const { return {this, 0}; }
  [[nodiscard]] const_iterator end() const { return {this, size_}; }

  // The arguments never refer into the list: growing the first segment moves its values.
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (size_ < kPerSegment) {
      if (size_ == first_capacity_) grow_first();
    } else if ((size_ & kMask) == 0 && (size_ >> kShift) == segments_.size()) {
      segments_.push_back(std::allocator<T>().allocate(kPerSegment));
    }
    T* slot = &segments_[size_ >> kShift][size_ & kMask];
    std::construct_at(slot, std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }
  // Room in the first segment for as many values as are expected, at most a segment's, made
  // before the first arrives: a list whose size is known is then not moved as it grows.
  void reserve(std::size_t count) {
    if (!segments_.empty() || count == 0) return;
    first_capacity_ = std::min(count, kPerSegment);
    segments_.push_back(std::allocator<T>().allocate(first_capacity_));
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  // Drops the values from the given index on.
  void truncate(std::size_t count) {
    while (size_ > count) {
      // The values from count on in the last segment still held, destroyed in one run.
      const std::size_t first = std::max(count, (size_ - 1) & ~kMask);
      std::destroy(&(*this)[first], &(*this)[size_ - 1] + 1);
      size_ = first;
    }
    const std::size_t kept = (size_ + kMask) >> kShift;
    while (segments_.size() > kept) {
      std::allocator<T>().deallocate(segments_.back(), segments_.size() == 1 ? first_capacity_ : kPerSegment);
      segments_.pop_back();
    }
    if (segments_.empty()) first_capacity_ = 0;
  }
  void clear() { truncate(0); }

 private:
  void grow_first() {
    const std::size_t capacity = first_capacity_ == 0 ? std::min(kFirstCapacity, kPerSegment)
                                                      : std::min(first_capacity_ * 2, kPerSegment);
    T* grown = std::allocator<T>().allocate(capacity);
    if (segments_.empty()) {
      segments_.push_back(grown);
    } else {
      std::uninitialized_move(segments_[0], segments_[0] + size_, grown);
      std::destroy(segments_[0], segments_[0] + size_);
      std::allocator<T>().deallocate(segments_[0], first_capacity_);
      segments_[0] = grown;
    }
    first_capacity_ = capacity;
  }

  std::vector<T*> segments_;
  std::size_t size_ = 0;
  // The room of the first segment, which grows up to a whole segment's.
  std::size_t first_capacity_ = 0;
};

}  // namespace crdt
