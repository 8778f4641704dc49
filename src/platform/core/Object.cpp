#include "platform/core/Object.h"

#include <cstddef>
#include <new>

namespace cy {

namespace {
std::uint64_t g_nextId = 1;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolAnchors = false;  // let the address checker see every anchor
#else
constexpr bool kPoolAnchors = true;
#endif

// Every object has an anchor, and copying or retiring a car makes or drops about a thousand
// of them at once. They are all one size, so a free list of blocks cut from larger chunks
// serves them instead of the general heap. Objects live on the engine's one thread.
class AnchorBlocks {
public:
    static constexpr std::size_t kBlockBytes = 32;

    void* Take() {
        if (!free_) Grow();
        Block* b = free_;
        free_ = b->next;
        return b;
    }
    void Give(void* p) {
        auto* b = static_cast<Block*>(p);
        b->next = free_;
        free_ = b;
    }

private:
    union Block {
        Block* next;
        alignas(std::max_align_t) unsigned char bytes[kBlockBytes];
    };
    static constexpr std::size_t kBlocksPerChunk = 1024;

    void Grow() {
        auto* chunk = static_cast<Block*>(::operator new(sizeof(Block) * kBlocksPerChunk));
        for (std::size_t i = kBlocksPerChunk; i-- > 0;) Give(&chunk[i]);
    }

    Block* free_ = nullptr;
};

AnchorBlocks& Blocks() {
    // Never freed: handles held by static objects may drop their anchor after everything else.
    static AnchorBlocks* blocks = new AnchorBlocks();
    return *blocks;
}

template <class T> struct AnchorAllocator {
    using value_type = T;
    static constexpr bool kPooled =
        kPoolAnchors && sizeof(T) <= AnchorBlocks::kBlockBytes && alignof(T) <= alignof(std::max_align_t);

    AnchorAllocator() = default;
    template <class U> AnchorAllocator(const AnchorAllocator<U>&) {}

    T* allocate(std::size_t n) {
        if constexpr (kPooled)
            if (n == 1) return static_cast<T*>(Blocks().Take());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) {
        if constexpr (kPooled)
            if (n == 1) return Blocks().Give(p);
        ::operator delete(p);
    }
    template <class U> bool operator==(const AnchorAllocator<U>&) const { return true; }
};
}  // namespace

Object::Object() : anchor_(std::allocate_shared<detail::Anchor>(AnchorAllocator<detail::Anchor>())), id_(g_nextId++) {
    anchor_->target = this;
}

Object::~Object() { anchor_->target = nullptr; }

}  // namespace cy
