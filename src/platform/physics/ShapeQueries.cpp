/*
 * Finds the point of a single Bullet shape nearest to a query point, and from that tells whether a
 * sphere touches the shape. ClosestPoint picks its method by shape kind: boxes, spheres and
 * capsules are worked out directly, other convex shapes go through GJK against a sphere of radius
 * zero, and concave shapes pass their triangles to a callback that keeps the nearest. Box, capsule
 * and triangle work is done in the shape's local space and carried back by the pose, which must be
 * rotation plus translation, since invXform inverts the basis by transposing it.
 */
#include "platform/physics/ShapeQueries.h"

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "platform/physics/GjkPairDetector.h"

namespace cy::bt {

namespace {

btVector3 ClosestOnSegment(const btVector3& a, const btVector3& b, const btVector3& p) {
    const btVector3 ab = b - a;
    const btScalar len2 = ab.length2();
    // Avoids dividing by a zero length; a capsule whose half height is 0 takes this path and so
    // behaves as a sphere.
    if (len2 <= SIMD_EPSILON) return a;
    btScalar t = (p - a).dot(ab) / len2;
    // Keeps the result on the segment: from x = 0 to x = 4 with p at x = 6, t is 24 / 16 = 1.5,
    // cut to 1, which gives b.
    t = btClamped(t, btScalar(0), btScalar(1));
    return a + ab * t;
}

// Closest point of triangle abc to p (Voronoi-region walk).
btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    const btVector3 ab = b - a, ac = c - a, ap = p - a;
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const btVector3 bp = p - b;
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const btScalar vc = d1 * d4 - d3 * d2;
    // d1 - d3 equals the squared length of ab, so the quotient is p's projection along the edge:
    // length 4 with p a quarter of the way gives 4 / (4 + 12) = 0.25.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - c;
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const btScalar denom = btScalar(1) / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Keeps the nearest triangle point seen so far; p must be set, in the mesh's local space, before
// the walk starts. On equal distances the earlier triangle stays.
struct NearestTriangle final : btTriangleCallback {
    btVector3 p;
    btScalar best2 = SIMD_INFINITY;
    btVector3 bestPoint{0, 0, 0};
    bool found = false;
    void processTriangle(btVector3* tri, int, int) override {
        const btVector3 q = ClosestOnTriangle(p, tri[0], tri[1], tri[2]);
        const btScalar d2 = (q - p).length2();
        if (d2 < best2) {
            best2 = d2;
            bestPoint = q;
            found = true;
        }
    }
};

}  // namespace

bool ClosestPoint(const btCollisionShape& shape, const btTransform& pose, const btVector3& point,
                  float searchRadius, btVector3& closest, bool& inside) {
    inside = false;
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 half = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
            const btVector3 local = pose.invXform(point);
            btVector3 c = local;
            for (int i = 0; i < 3; ++i) c[i] = btClamped(c[i], -half[i], half[i]);
            // Clamping changes nothing when the point is within the box or on its surface, so
            // equality is the inside test.
            inside = c == local;
            closest = inside ? point : pose(c);
            return true;
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            const btScalar r = static_cast<const btSphereShape&>(shape).getRadius();
            const btVector3 d = point - pose.getOrigin();
            const btScalar len = d.length();
            inside = len <= r;
            // The division is reached only with len > r, so len cannot be zero here.
            closest = inside ? point : pose.getOrigin() + d * (r / len);
            return true;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& cap = static_cast<const btCapsuleShape&>(shape);
            const int up = cap.getUpAxis();
            const btScalar r = cap.getRadius();
            btVector3 a(0, 0, 0), b(0, 0, 0);
            a[up] = -cap.getHalfHeight();
            b[up] = cap.getHalfHeight();
            const btVector3 local = pose.invXform(point);
            const btVector3 s = ClosestOnSegment(a, b, local);
            const btVector3 d = local - s;
            const btScalar len = d.length();
            inside = len <= r;
            closest = inside ? point : pose(s + d * (r / len));
            return true;
        }
        default:
            break;
    }
    if (shape.isConvex()) {
        const auto& convex = static_cast<const btConvexShape&>(shape);
        btSphereShape pointShape(0.f);
        btVoronoiSimplexSolver simplex;
        // Our copy of Bullet's detector gives Bullet's closest points bit for bit (the same
        // defaults: margins kept, no penetration solver, the normal check on), with the faster
        // support search for our hulls.
        detail::GjkPairDetector gjk(&convex, &pointShape, &simplex, nullptr);
        btDiscreteCollisionDetectorInterface::ClosestPointInput in;
        in.m_transformA = pose;
        in.m_transformB.setIdentity();
        in.m_transformB.setOrigin(point);
        btPointCollector out;
        gjk.GetClosestPoints(in, out, nullptr);
        // No penetration solver is given, so a missing result is read as overlap, just like a
        // distance of zero or less.
        if (!out.m_hasResult || out.m_distance <= 0) {
            inside = true;
            closest = point;
        } else {
            // The collector holds the point on B, the query point, and a normal from B towards A;
            // going the distance along it lands on the shape.
            closest = out.m_pointInWorld + out.m_normalOnBInWorld * out.m_distance;
        }
        return true;
    }
    if (shape.isConcave() && searchRadius >= 0.f) {
        NearestTriangle cb;
        cb.p = pose.invXform(point);
        const btVector3 ext(searchRadius, searchRadius, searchRadius);
        // The search region is a cube, so a triangle beyond the radius can still be found: with
        // radius 1, one at offset (0.9, 0.9, 0) is about 1.27 away. SphereTouches therefore
        // compares the distance itself.
        static_cast<const btConcaveShape&>(shape).processAllTriangles(&cb, cb.p - ext, cb.p + ext);
        if (!cb.found) return false;
        closest = pose(cb.bestPoint);
        return true;
    }
    return false;
}

bool SphereTouches(const btCollisionShape& shape, const btTransform& pose, const btVector3& center, float radius) {
    btVector3 cp;
    bool inside = false;
    if (!ClosestPoint(shape, pose, center, radius, cp, inside)) return false;
    return inside || (cp - center).length2() <= btScalar(radius) * btScalar(radius);
}

}  // namespace cy::bt
