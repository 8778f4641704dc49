#pragma once
// Bullet's sequential-impulse solver with the per-row work of its set-up and iterations done in
// line.

#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

namespace cy::detail {

/// btSequentialImpulseConstraintSolver, row for row: the same rows in the same order through
/// the same float operations, so every impulse and velocity comes out bit-identical. Only the
/// iterations differ in form: Bullet solves each row through a function pointer (a call per
/// row, ten iterations of every contact and friction row per step); here its scalar rows are
/// inlined into the loops, with their vector arithmetic done lane by lane in SSE registers
/// where the CPU has them. Where Bullet would not use its scalar rows (randomised row order, a
/// row solver set from outside), Bullet's own iteration runs. The set-up of bodies and contact
/// rows is Bullet's statement for statement without its calls per body and per row, and without
/// the products of a body-less side of a contact (all +0: it is the pool's fixed body).
class Solver final : public btSequentialImpulseConstraintSolver {
public:
    Solver();

protected:
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                  int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                  const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                          int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;
    void solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies,
                                                       btPersistentManifold** manifolds, int numManifolds,
                                                       btTypedConstraint** constraints, int numConstraints,
                                                       const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;
    /// Bullet's body and contact set-up with its per-body and per-contact functions in line
    /// (SolverContacts.cpp).
    void convertBodies(btCollisionObject** bodies, int numBodies, const btContactSolverInfo& info) override;
    void convertContacts(btPersistentManifold** manifolds, int numManifolds, const btContactSolverInfo& info) override;

private:
    int SolverBodyId(btCollisionObject& body, btScalar timeStep);
    int NewSolverBody(btCollisionObject& body, btScalar timeStep);
    void ConvertContact(btPersistentManifold* manifold, const btContactSolverInfo& info);
    void SetupContact(btSolverConstraint& c, btSolverBody& bodyA, btSolverBody& bodyB, btManifoldPoint& cp,
                      const btContactSolverInfo& info, const btVector3& relPos1, const btVector3& relPos2);
    void SetupFriction(btSolverConstraint& c, const btVector3& normalAxis, int idA, int idB, const btSolverBody& bodyA,
                       const btSolverBody& bodyB, const btManifoldPoint& cp, const btVector3& relPos1, const btVector3& relPos2,
                       btScalar relaxation, const btContactSolverInfo& info, btScalar desiredVelocity, btScalar cfmSlip);

    /// Whether the rows Bullet would solve are its scalar reference rows (the ones inlined here).
    bool ScalarRows() const;
    /// One iteration of the joint, contact and friction rows. `kUnit`: every body in the pool
    /// has linear and angular factors of exactly 1.
    template <bool kUnit>
    btScalar Iterate(int iteration, btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info);
    template <bool kUnit>
    btScalar SolveContacts(btScalar leastSquaresResidual, const btContactSolverInfo& info);
    template <bool kUnit>
    void SplitImpulse(const btContactSolverInfo& info);

    /// Each row's 1. / m_jacDiagABInv (the factor of its residual), by pool index.
    static void Scales(const btConstraintArray& rows, btAlignedObjectArray<double>& scales);

    btAlignedObjectArray<double> jointScale_, contactScale_, frictionScale_, rollingScale_;  // see Scales
    btSingleConstraintRowSolver scalarSplit_;  // Bullet's scalar split-impulse row, as the base set it up
    bool unit_ = false;                        // the pool's bodies all have unit factors
    int unitBodies_ = 0;                       // how many of the pool's bodies unit_ covers
};

}  // namespace cy::detail
