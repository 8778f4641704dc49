#pragma once
// Dents a car's vertex arrays (its drawn meshes and its collider hulls, car frame) and moves
// and turns its nodes (wheels, parts) from processed impacts, and relaxes them back while
// repairing.
//
// Set-up copies each array once (original and current), all arrays of a car into one pair of
// buffers (Reserve sizes them up front). After that an impact or a repair step only walks the
// arrays that the impact can reach (bounds test per array) and never allocates. Users of an
// array (the renderer, the collider) re-read it when its version changes; a span from
// Vertices() holds until the next AddMesh.

#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/vehicle/DeformSettings.h"
#include "platform/vehicle/EventList.h"
#include "platform/vehicle/VehicleImpact.h"

namespace cy {

enum class DeformMeshKind { Visual, Collider };

class MeshDeformer {
public:
    DeformSettings settings;
    /// Set by StartRepair; while set, Update moves everything back. The game clears it to end
    /// the repair; whatever has not relaxed by then keeps its dent.
    bool repairing = false;

    /// Room for this many more arrays, vertices and nodes, so that adding them allocates once.
    void Reserve(std::size_t meshes, std::size_t vertices, std::size_t nodes);
    /// Adds a vertex array in the car frame, m; returns its index.
    int AddMesh(std::span<const glm::vec3> vertices, DeformMeshKind kind = DeformMeshKind::Visual);
    /// Adds a vertex array given in another frame, each vertex taken through `toCar` (that
    /// frame -> car frame); returns its index.
    int AddMesh(std::span<const glm::vec3> vertices, const glm::mat4& toCar, DeformMeshKind kind);
    /// Adds a node pose in the car frame (m); returns its index.
    int AddNode(const glm::vec3& position, const glm::quat& rotation = glm::quat(1, 0, 0, 0));
    /// Forgets all arrays and nodes.
    void Clear();

    int MeshCount() const { return static_cast<int>(meshes_.size()); }
    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    DeformMeshKind Kind(int mesh) const { return meshes_[mesh].kind; }
    /// Current vertices of an array, car frame, m.
    std::span<const glm::vec3> Vertices(int mesh) const {
        return {current_.data() + meshes_[mesh].first, meshes_[mesh].count};
    }
    std::span<const glm::vec3> OriginalVertices(int mesh) const {
        return {original_.data() + meshes_[mesh].first, meshes_[mesh].count};
    }
    /// Grows each time the array's vertices move.
    std::uint32_t Version(int mesh) const { return meshes_[mesh].version; }
    /// The part of an array (first index within it, count) that holds every vertex moved
    /// since the last TakeChanged of that array; empty when none moved. Lets the one writer of
    /// an array copy out only what moved.
    struct Range {
        std::size_t first = 0, count = 0;
    };
    Range TakeChanged(int mesh);
    glm::vec3 NodePosition(int node) const { return nodes_[node].position; }
    glm::quat NodeRotation(int node) const { return nodes_[node].rotation; }
    /// Grows each time the node moves or turns.
    std::uint32_t NodeVersion(int node) const { return nodes_[node].version; }
    /// Grows each time any array or node version grows.
    std::uint64_t ChangeCount() const { return changes_; }

    /// Dents from one processed impact. The impact counts only when its speed is above
    /// `minimumImpactVelocity`; its deformation impulse is then localVelocity × multiplier ×
    /// 0.02 (car frame, m). Returns that impulse, or zero when the impact left no dent; a
    /// non-zero impulse is also told to onDeformed.
    glm::vec3 ProcessImpact(const ProcessedImpact& impact);
    /// Moves vertices within `damageRadius` and nodes within `nodeDamageRadius` of `localPoint`
    /// by `impulse` (m, car frame), fading to nothing at the radius; displacements are kept
    /// within `maximumDisplacement` and node turns within `maximumNodeRotation`.
    void Deform(const glm::vec3& localPoint, const glm::vec3& impulse);

    /// Starts relaxing the dents (sets `repairing`).
    void StartRepair() { repairing = true; }
    /// Advances the repair by `dt` seconds while `repairing` is set.
    void Update(float dt);
    /// Puts every vertex and node back at once.
    void RestoreAll();
    /// Something is away from its original place.
    bool IsDeformed() const;

    /// Each impact that dented: the impact and its deformation impulse (car frame, m).
    EventList<const ProcessedImpact&, const glm::vec3&> onDeformed;

private:
    struct Mesh {
        std::size_t first = 0, count = 0;            // range in original_ and current_
        glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};  // of the originals
        std::size_t changedFirst = 0, changedEnd = 0;  // in current_: moved since TakeChanged
        std::uint32_t version = 0;
        bool displaced = false;
        DeformMeshKind kind = DeformMeshKind::Visual;
    };
    struct Node {
        glm::vec3 originalPosition{0.0f}, position{0.0f};
        glm::quat originalRotation{1, 0, 0, 0}, rotation{1, 0, 0, 0};
        std::uint32_t version = 0;
        bool displaced = false;
    };

    glm::vec3 ClampOffset(const glm::vec3& original, const glm::vec3& moved) const;
    int FinishMesh(std::size_t first, DeformMeshKind kind);
    /// Widens the array's changed part to hold [first, end) (indices in current_).
    static void NoteChanged(Mesh& m, std::size_t first, std::size_t end);

    std::vector<glm::vec3> original_;  // every array's vertices, one after another
    std::vector<glm::vec3> current_;
    std::vector<Mesh> meshes_;
    std::vector<Node> nodes_;
    std::uint64_t changes_ = 0;
};

}  // namespace cy
