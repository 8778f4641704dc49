/*
 * Dents vertex arrays and node poses away from stored originals, and moves them back during
 * repair. All arrays share two parallel buffers, original_ and current_, so one index means the
 * same vertex in both and each Mesh is just a range of them. ProcessImpact filters and scales an
 * impact, hands the impulse to Deform, then tells the handlers; Update and RestoreAll undo the
 * result. These paths raise the version counters and widen the changed ranges that TakeChanged
 * reports, so arrays and nodes must be added before impacts can affect them.
 */
#include "platform/vehicle/MeshDeformer.h"

#include <algorithm>
#include <cmath>

namespace cy {

namespace {

constexpr float kImpulsePerVelocity = 0.02f;  // s: one physics step's worth of the impact
constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 1.0f / kRadToDeg;

// Angle of a rotation, radians in [0, π].
float RotationAngle(const glm::quat& q) {
    // q and -q are the same rotation, so abs picks the shorter angle; the clamp keeps a w rounded
    // above 1 from making acos return NaN.
    return 2.0f * std::acos(std::clamp(std::abs(q.w), 0.0f, 1.0f));
}

// Moves `p` towards `target` by at most `step`; true when it arrived.
bool MoveTowards(glm::vec3& p, const glm::vec3& target, float step) {
    const glm::vec3 d = target - p;
    const float len2 = glm::dot(d, d);
    // Testing for arrival first also covers p == target, so the division below never sees a zero
    // length.
    if (len2 <= step * step) {
        p = target;
        return true;
    }
    p += d * (step / std::sqrt(len2));
    return false;
}

}  // namespace

void MeshDeformer::Reserve(std::size_t meshes, std::size_t vertices, std::size_t nodes) {
    meshes_.reserve(meshes_.size() + meshes);
    original_.reserve(original_.size() + vertices);
    current_.reserve(current_.size() + vertices);
    nodes_.reserve(nodes_.size() + nodes);
}

// Expects the new vertices to be at the tail of original_ already, starting at `first`; it copies
// that tail to current_ to keep the buffers parallel.
int MeshDeformer::FinishMesh(std::size_t first, DeformMeshKind kind) {
    Mesh m;
    m.first = first;
    m.count = original_.size() - first;
    m.kind = kind;
    current_.insert(current_.end(), original_.begin() + static_cast<std::ptrdiff_t>(first), original_.end());
    if (m.count > 0) {
        m.boundsMin = m.boundsMax = original_[first];
        for (std::size_t i = first; i < original_.size(); ++i) {
            m.boundsMin = glm::min(m.boundsMin, original_[i]);
            m.boundsMax = glm::max(m.boundsMax, original_[i]);
        }
    }
    meshes_.push_back(m);
    return static_cast<int>(meshes_.size()) - 1;
}

void MeshDeformer::NoteChanged(Mesh& m, std::size_t first, std::size_t end) {
    // An empty range is replaced, not merged: taking the minimum with its 0 would stretch the
    // range back to the start of the shared buffer.
    if (m.changedFirst >= m.changedEnd) {
        m.changedFirst = first;
        m.changedEnd = end;
    } else {
        m.changedFirst = std::min(m.changedFirst, first);
        m.changedEnd = std::max(m.changedEnd, end);
    }
}

MeshDeformer::Range MeshDeformer::TakeChanged(int mesh) {
    Mesh& m = meshes_[mesh];
    Range r;
    // Stored indices count from the start of current_, returned ones from the start of the array:
    // with first = 100, a changed range [120, 135) comes back as {20, 15}.
    if (m.changedFirst < m.changedEnd) r = {m.changedFirst - m.first, m.changedEnd - m.changedFirst};
    m.changedFirst = m.changedEnd = 0;
    return r;
}

// The span must not view original_, as one from OriginalVertices does, because the insert may move
// that buffer while reading from it.
int MeshDeformer::AddMesh(std::span<const glm::vec3> vertices, DeformMeshKind kind) {
    const std::size_t first = original_.size();
    original_.insert(original_.end(), vertices.begin(), vertices.end());
    return FinishMesh(first, kind);
}

int MeshDeformer::AddMesh(std::span<const glm::vec3> vertices, const glm::mat4& toCar, DeformMeshKind kind) {
    const std::size_t first = original_.size();
    for (const glm::vec3& p : vertices) original_.push_back(glm::vec3(toCar * glm::vec4(p, 1.f)));
    return FinishMesh(first, kind);
}

int MeshDeformer::AddNode(const glm::vec3& position, const glm::quat& rotation) {
    Node n;
    n.originalPosition = n.position = position;
    n.originalRotation = n.rotation = glm::normalize(rotation);
    nodes_.push_back(n);
    return static_cast<int>(nodes_.size()) - 1;
}

// Indices handed out earlier become invalid. The settings, `repairing`, changes_ and the
// onDeformed handlers stay as they are.
void MeshDeformer::Clear() {
    original_.clear();
    current_.clear();
    meshes_.clear();
    nodes_.clear();
}

glm::vec3 MeshDeformer::ClampOffset(const glm::vec3& original, const glm::vec3& moved) const {
    const float maxOffset = std::max(0.0f, settings.maximumDisplacement);
    glm::vec3 offset = moved - original;
    const float len2 = glm::dot(offset, offset);
    // The offset is measured from the original place, so repeated hits cannot add up past the
    // limit. With a limit of 0.5, an offset of (0.6, 0, 0.8) has length 1 and shrinks to (0.3, 0,
    // 0.4).
    if (len2 > maxOffset * maxOffset) offset *= maxOffset / std::sqrt(len2);
    return original + offset;
}

glm::vec3 MeshDeformer::ProcessImpact(const ProcessedImpact& impact) {
    const glm::vec3 v = impact.localVelocity;
    const float s = glm::dot(v, v);
    const float minV = settings.minimumImpactVelocity;
    // Written as a negated comparison so that a NaN speed is rejected too.
    if (!(s > minV * minV)) return glm::vec3(0.0f);
    const glm::vec3 impulse = v * (settings.multiplier * kImpulsePerVelocity);
    // The sum is not finite if a component is infinite or NaN, which would otherwise spread into
    // the vertices for good. At multiplier 1, a 10 m/s impact gives a 0.2 m impulse.
    if (impulse == glm::vec3(0.0f) || !std::isfinite(impulse.x + impulse.y + impulse.z)) return glm::vec3(0.0f);
    Deform(impact.localPoint, impulse);
    // Dispatched after Deform, so handlers see the vertices and nodes already moved.
    onDeformed.Dispatch(impact, impulse);
    return impulse;
}

void MeshDeformer::Deform(const glm::vec3& point, const glm::vec3& impulse) {
    const float radius = settings.damageRadius;
    const float reach = std::max(0.0f, settings.maximumDisplacement);
    if (radius > 0.0f) {
        const float r2 = radius * radius;
        for (Mesh& m : meshes_) {
            // Current vertices lie within `reach` of the originals' bounds.
            const glm::vec3 nearest = glm::clamp(point, m.boundsMin - reach, m.boundsMax + reach);
            // Zero when the point is inside the widened box, so such an array is always walked.
            const glm::vec3 gap = nearest - point;
            if (glm::dot(gap, gap) >= r2) continue;
            const std::size_t end = m.first + m.count;
            // Starting with lo at the end and hi at the beginning means "none moved". The final
            // range may also span vertices that stayed put between the first and last moved ones.
            std::size_t lo = end, hi = m.first;  // the vertices that moved
            for (std::size_t i = m.first; i < end; ++i) {
                const glm::vec3 d = current_[i] - point;
                const float d2 = glm::dot(d, d);
                if (d2 >= r2) continue;
                // Distance is taken from the current, possibly dented, position. With a radius of
                // 0.5, a vertex 0.125 away gets 0.75 of the impulse.
                const float fade = 1.0f - std::sqrt(d2) / radius;
                current_[i] = ClampOffset(original_[i], current_[i] + impulse * fade);
                if (lo == end) lo = i;
                hi = i + 1;
            }
            if (hi > lo) {
                NoteChanged(m, lo, hi);
                ++m.version;
                ++changes_;
                m.displaced = true;
            }
        }
    }

    const float nodeRadius = settings.nodeDamageRadius;
    if (nodeRadius <= 0.0f) return;
    const float maxTurn = std::max(0.0f, settings.maximumNodeRotation) * kDegToRad;
    const float impulseLen = glm::length(impulse);
    // Nodes turn about the horizontal axis across the push: a wheel hit from the side cambers,
    // one hit from the front toes.
    glm::vec3 axis = glm::cross(glm::vec3(0, 1, 0), impulse);
    // A vertical impulse has no horizontal axis across it; the fixed x axis avoids normalizing a
    // zero vector.
    axis = glm::dot(axis, axis) > 1e-12f ? glm::normalize(axis) : glm::vec3(1, 0, 0);
    for (Node& n : nodes_) {
        const float d = glm::length(n.position - point);
        if (d >= nodeRadius) continue;
        const float fade = 1.0f - d / nodeRadius;
        n.position = ClampOffset(n.originalPosition, n.position + impulse * fade);
        if (maxTurn > 0.0f && reach > 0.0f) {
            // The turn grows with the local push as a share of `reach`, hence the check that it is
            // above zero: a 0.25 m push with a reach of 0.5 and a limit of 10 degrees turns the
            // node by 5.
            const float turn = maxTurn * std::min(1.0f, impulseLen * fade / reach);
            const glm::quat turned = glm::normalize(glm::angleAxis(turn, axis) * n.rotation);
            // The total turn away from the original, including earlier hits, is what gets limited:
            // 15 degrees against a limit of 10 is cut by a slerp of 2/3 from identity.
            glm::quat rel = turned * glm::inverse(n.originalRotation);
            if (rel.w < 0.0f) rel = -rel;
            const float angle = RotationAngle(rel);
            if (angle > maxTurn) rel = glm::slerp(glm::quat(1, 0, 0, 0), rel, maxTurn / angle);
            n.rotation = glm::normalize(rel * n.originalRotation);
        }
        ++n.version;
        ++changes_;
        n.displaced = true;
    }
}

void MeshDeformer::Update(float dt) {
    // `repairing` stays set once everything is back, so dents made later relax as well until the
    // caller clears it.
    if (!repairing || !(dt > 0.0f)) return;
    const float step = std::max(0.0f, settings.repairSpeed) * dt;
    const float turnStep = std::max(0.0f, settings.repairRotationSpeed) * kDegToRad * dt;
    for (Mesh& m : meshes_) {
        if (!m.displaced || step <= 0.0f) continue;
        bool allBack = true;
        for (std::size_t i = m.first; i < m.first + m.count; ++i)
            if (current_[i] != original_[i]) {
                // MoveTowards must run for each displaced vertex, and &= does not short-circuit.
                // It copies the target exactly on arrival, so the != test above skips that vertex
                // next time. At 0.5 m/s a 0.3 m dent takes 0.6 s.
                allBack &= MoveTowards(current_[i], original_[i], step);
                NoteChanged(m, i, i + 1);
            }
        m.displaced = !allBack;
        ++m.version;
        ++changes_;
    }
    for (Node& n : nodes_) {
        if (!n.displaced) continue;
        const bool placed = MoveTowards(n.position, n.originalPosition, step);
        glm::quat rel = n.rotation * glm::inverse(n.originalRotation);
        if (rel.w < 0.0f) rel = -rel;
        const float angle = RotationAngle(rel);
        bool turned = true;
        if (angle > turnStep) {
            // Slerping towards identity takes turnStep off the remaining angle: 8 degrees off, at
            // 20 degrees/s and dt 0.02, the factor is 0.4 / 8 = 0.05 and 7.6 degrees remain.
            n.rotation = glm::normalize(glm::slerp(rel, glm::quat(1, 0, 0, 0), turnStep / angle) * n.originalRotation);
            turned = false;
        } else {
            n.rotation = n.originalRotation;
        }
        // Position and rotation finish independently; the node counts as displaced until both are
        // back.
        n.displaced = !(placed && turned);
        ++n.version;
        ++changes_;
    }
}

void MeshDeformer::RestoreAll() {
    for (Mesh& m : meshes_) {
        if (!m.displaced) continue;
        std::copy_n(original_.begin() + static_cast<std::ptrdiff_t>(m.first), m.count,
                    current_.begin() + static_cast<std::ptrdiff_t>(m.first));
        // The whole array replaces any pending changed range, since it contains it.
        m.changedFirst = m.first;
        m.changedEnd = m.first + m.count;
        m.displaced = false;
        ++m.version;
        ++changes_;
    }
    for (Node& n : nodes_) {
        if (!n.displaced) continue;
        n.position = n.originalPosition;
        n.rotation = n.originalRotation;
        n.displaced = false;
        ++n.version;
        ++changes_;
    }
}

// Relies on the displaced flags that Deform, Update and RestoreAll maintain, without comparing
// vertices.
bool MeshDeformer::IsDeformed() const {
    return std::any_of(meshes_.begin(), meshes_.end(), [](const Mesh& m) { return m.displaced; }) ||
           std::any_of(nodes_.begin(), nodes_.end(), [](const Node& n) { return n.displaced; });
}

}  // namespace cy
