#include "platform/physics/Layers.h"

#include <array>

namespace cy {

namespace {

constexpr std::array<std::string_view, Layers::kCount> kNames = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "",
    "BodyPlayer", "BodyAi", "CollidesWithMapOnly", "Map", "Trigger", "Pickup", "Prop", "Debris",
    "Projectile", "ProjectileAi", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "",
};

struct Matrix {
    std::array<std::uint32_t, Layers::kCount> rows{};
    std::uint64_t revision = 1;

    Matrix() { Reset(); }

    void Set(int a, int b, bool on) {
        if (on) {
            rows[a] |= 1u << b;
            rows[b] |= 1u << a;
        } else {
            rows[a] &= ~(1u << b);
            rows[b] &= ~(1u << a);
        }
    }

    void Reset() {
        rows.fill(Layers::kAllLayers);
        // Broken-off parts fall onto the arena and tumble there, but never hit cars again,
        // nor each other (a pile of loose panels would only cost solver time).
        for (int l = 0; l < Layers::kCount; ++l) Set(Layers::CollidesWithMapOnly, l, false);
        Set(Layers::CollidesWithMapOnly, Layers::Default, true);
        Set(Layers::CollidesWithMapOnly, Layers::Map, true);
        // Only the player's machine fires on layer 16, so its shots pass through the player's
        // own body. The computer's war machine (layer 17) fires on the player and on other
        // cars alike; its launcher keeps shots off its own colliders with IgnoreCollision.
        // Projectiles never shoot each other down.
        Set(Layers::Projectile, Layers::BodyPlayer, false);
        Set(Layers::Projectile, Layers::Projectile, false);
        Set(Layers::ProjectileAi, Layers::ProjectileAi, false);
        Set(Layers::Projectile, Layers::ProjectileAi, false);
        ++revision;
    }
};

Matrix& TheMatrix() {
    static Matrix m;
    return m;
}

bool InRange(int l) { return l >= 0 && l < Layers::kCount; }

}  // namespace

int Layers::NameToLayer(std::string_view name) {
    if (name.empty()) return -1;
    for (int i = 0; i < kCount; ++i)
        if (kNames[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::string_view Layers::LayerToName(int layer) {
    return InRange(layer) ? kNames[static_cast<std::size_t>(layer)] : std::string_view{};
}

std::uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) {
    std::uint32_t mask = 0;
    for (std::string_view n : names)
        if (int l = NameToLayer(n); l >= 0) mask |= 1u << l;
    return mask;
}

bool Layers::Collides(int a, int b) {
    if (!InRange(a) || !InRange(b)) return false;
    return (TheMatrix().rows[static_cast<std::size_t>(a)] >> b) & 1u;
}

void Layers::SetCollision(int a, int b, bool collide) {
    if (!InRange(a) || !InRange(b)) return;
    Matrix& m = TheMatrix();
    m.Set(a, b, collide);
    ++m.revision;
}

std::uint32_t Layers::CollisionMask(int layer) {
    return InRange(layer) ? TheMatrix().rows[static_cast<std::size_t>(layer)] : 0u;
}

void Layers::ResetCollisionMatrix() { TheMatrix().Reset(); }

std::uint64_t Layers::revision() { return TheMatrix().revision; }

}  // namespace cy
