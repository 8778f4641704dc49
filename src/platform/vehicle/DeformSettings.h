#pragma once
// How easily a car's meshes, colliders and wheel/part nodes dent, and how they are repaired.

namespace cy {

struct DeformSettings {
    /// Impacts at or below this speed leave no dent, m/s.
    float minimumImpactVelocity = 1.0f;
    /// Scales the dent: the deformation impulse is impact velocity × multiplier × 0.02, m.
    float multiplier = 1.0f;
    /// Vertices nearer than this to the impact point move, m (fully at the point, less
    /// towards the edge).
    float damageRadius = 0.5f;
    /// Nodes nearer than this to the impact point move and turn, m.
    float nodeDamageRadius = 0.5f;
    /// Farthest a vertex or node may end up from its original place, m.
    float maximumDisplacement = 0.5f;
    /// Largest turn of a node away from its original orientation, degrees.
    float maximumNodeRotation = 10.0f;
    /// While repairing, vertices and nodes move back by this much per second, m/s.
    float repairSpeed = 0.5f;
    /// While repairing, nodes turn back by this much per second, degrees/s.
    float repairRotationSpeed = 20.0f;
};

}  // namespace cy
