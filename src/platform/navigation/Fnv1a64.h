#pragma once
// 64-bit FNV-1a: a small, stable content hash (not for security) used to key caches.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace cy {

class Fnv1a64 {
public:
    /// Mixes `size` bytes into the hash.
    void Add(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            state_ ^= p[i];
            state_ *= 1099511628211ull;
        }
    }
    /// Mixes one trivially copyable value (its bytes as laid out in memory).
    template <class T>
        requires std::is_trivially_copyable_v<T>
    void AddValue(const T& v) {
        Add(&v, sizeof(T));
    }
    std::uint64_t value() const { return state_; }

private:
    std::uint64_t state_ = 14695981039346656037ull;
};

}  // namespace cy
