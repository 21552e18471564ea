// The generators' random numbers: splitmix64, small, fast, and the same
// sequence on every platform, unlike the standard distributions.
#pragma once

#include <cstdint>
#include <vector>

namespace semantics {

class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    // The next 64 random bits.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, n); n > 0.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // True in `percent` cases out of 100.
    bool chance(int percent) { return below(100) < percent; }
    // One of `items`, which is not empty.
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
    }

  private:
    std::uint64_t state_;
};

} // namespace semantics
