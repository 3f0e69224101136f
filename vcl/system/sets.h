/*
 * Keeps a set of enumeration members in one 64-bit mask, the member with ordinal n at bit n, so
 * that union, difference and intersection are single bit operations. Members 0 and 3 give 1 | 8 =
 * 9.
 */
#pragma once
// Delphi-style sets over a small enumeration (at most 64 members).

#include <cstdint>
#include <initializer_list>

template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E m : members) Include(m);
  }
  // Takes the bits as they are, including those that match no member.
  static constexpr TSet FromMask(std::uint64_t mask) {
    TSet s;
    s.mask_ = mask;
    return s;
  }

  constexpr bool Contains(E m) const { return (mask_ & Bit(m)) != 0; }
  constexpr TSet& Include(E m) {
    mask_ |= Bit(m);
    return *this;
  }
  constexpr TSet& Exclude(E m) {
    mask_ &= ~Bit(m);
    return *this;
  }
  constexpr bool Empty() const { return mask_ == 0; }
  constexpr std::uint64_t Mask() const { return mask_; }

  friend constexpr TSet operator+(TSet a, TSet b) { return FromMask(a.mask_ | b.mask_); }
  friend constexpr TSet operator-(TSet a, TSet b) { return FromMask(a.mask_ & ~b.mask_); }
  friend constexpr TSet operator*(TSet a, TSet b) { return FromMask(a.mask_ & b.mask_); }
  friend constexpr bool operator==(TSet a, TSet b) = default;

 private:
  // Ordinals must lie in 0 to 63; shifting by more is undefined.
  static constexpr std::uint64_t Bit(E m) { return std::uint64_t{1} << static_cast<unsigned>(m); }
  std::uint64_t mask_ = 0;
};
