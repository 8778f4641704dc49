#pragma once
// Named physics layers (0..31) and the matrix saying which layers meet. The matrix is
// shared by every physics world of the run; changing it takes effect at the next step.

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace cy {

struct Layers {
    static constexpr int kCount = 32;

    // Fixed layer numbers the engine and the game rely on.
    static constexpr int Default = 0;
    static constexpr int TransparentFX = 1;
    static constexpr int IgnoreRaycast = 2;
    static constexpr int Water = 4;
    static constexpr int UI = 5;
    static constexpr int BodyPlayer = 8;
    static constexpr int BodyAi = 9;
    static constexpr int CollidesWithMapOnly = 10;
    static constexpr int Map = 11;
    static constexpr int Trigger = 12;
    static constexpr int Pickup = 13;
    static constexpr int Prop = 14;
    static constexpr int Debris = 15;
    static constexpr int Projectile = 16;    // the player's (and neutral) projectiles
    static constexpr int ProjectileAi = 17;  // projectiles of a computer-driven war machine

    /// Every layer except "Ignore Raycast": the mask queries use unless told otherwise.
    static constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << IgnoreRaycast);
    static constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

    /// Layer number of a name, or -1 for an unknown or empty name.
    static int NameToLayer(std::string_view name);
    /// Name of a layer, or "" for an unnamed or out-of-range layer.
    static std::string_view LayerToName(int layer);
    /// Bit mask of the named layers; unknown names are skipped.
    static std::uint32_t GetMask(std::initializer_list<std::string_view> names);

    /// Whether colliders on layers `a` and `b` meet (symmetric). Out-of-range layers never meet.
    static bool Collides(int a, int b);
    /// Sets whether layers `a` and `b` meet (both directions).
    static void SetCollision(int a, int b, bool collide);
    /// Bit mask of the layers that `layer` meets.
    static std::uint32_t CollisionMask(int layer);
    /// Restores the built-in matrix (tests).
    static void ResetCollisionMatrix();
    /// Changes whenever the matrix changes; worlds compare it to refresh their filters.
    static std::uint64_t revision();
};

}  // namespace cy
