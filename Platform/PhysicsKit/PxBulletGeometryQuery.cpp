/*
 * Answers sweep and bounds queries on single geometries without a scene, and works out a rigid
 * body's mass frame from its shapes. The queries build temporary Bullet shapes with
 * CreateBulletShape and drop them on return. For the mass, PartOf turns each shape into a volume,
 * centre and inertia; PartTensor adds these up afresh, while SummedTensor uses running sums kept
 * in the actor's core for bodies with many shapes. Both give a tensor about the centre of mass,
 * which setMassAndUpdateInertia splits into principal axes and moments and stores on the body. The
 * running sums hold only if whoever changes or removes a shape clears them.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    namespace
    {
        // Keeps the nearest hit. The base class starts the fraction at 1 and hasHit() means it has
        // dropped below that; until then normal and point are unset and must not be read.
        struct GeometrySweepResult : btCollisionWorld::ConvexResultCallback
        {
            btVector3 normal;
            btVector3 point;
            btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override
            {
                if (result.m_hitFraction > m_closestHitFraction)
                    return m_closestHitFraction;
                m_closestHitFraction = result.m_hitFraction;
                normal = result.m_hitNormalLocal;
                point = result.m_hitPointLocal;
                // Bullet goes on with the returned fraction, so anything farther away than this
                // hit can be skipped.
                return result.m_hitFraction;
            }
        };

        bool GeometryQueryInputIsValid(const PxGeometry& geometry, const PxTransform& pose)
        {
            return IsValidGeometry(geometry) && pose.isValid();
        }
    }

    // Moves geometry0 from pose0 along unitDir against a resting geometry1. Returns false for bad
    // input, for a moving shape that is not convex, and for a miss.
    bool PxGeometryQuery::sweep(const PxVec3& unitDir, PxReal distance, const PxGeometry& geometry0,
        const PxTransform& pose0, const PxGeometry& geometry1, const PxTransform& pose1, PxSweepHit& hit,
        PxU32 hitFlags)
    {
        // Writing !(distance >= 0) also refuses NaN, and infinity is tested separately. The
        // direction may be off unit length by just under 0.001: 1.0005 passes, 1.002 does not.
        if (!GeometryQueryInputIsValid(geometry0, pose0) || !GeometryQueryInputIsValid(geometry1, pose1) ||
            !unitDir.isFinite() || std::fabs(unitDir.magnitude() - 1.0f) >= 1e-3f || !(distance >= 0.0f) ||
            !std::isfinite(distance))
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxGeometryQuery::sweep: the sweep is not valid.");
            return false;
        }
        std::unique_ptr<btCollisionShape> cast(CreateBulletShape(geometry0));
        std::unique_ptr<btCollisionShape> target(CreateBulletShape(geometry1));
        // Bullet casts only convex shapes, and the casts to btConvexShape below depend on this
        // test. A triangle mesh or height field can be the target but not the moving shape.
        if (!cast || !target || !cast->isConvex())
            return false;
        btCollisionObject object;
        object.setCollisionShape(target.get());
        object.setWorldTransform(ToBt(pose1));
        const btTransform from = ToBt(pose0);
        btTransform to = from;
        // Only the origin moves; the rotation stays that of pose0 throughout the sweep.
        to.setOrigin(from.getOrigin() + ToBt(unitDir * distance));
        // From here on the caller's hit is overwritten, even when the sweep then misses.
        hit = PxSweepHit();
        hit.flags = hitFlags;
        // Starting in contact: distance 0 (a cast does not report penetration).
        if (target->isConvex())
        {
            // GJK alone gives no depth once the shapes overlap, so the EPA solver is passed in to
            // supply it. Targets that are not convex skip this block and go straight to the cast.
            btVoronoiSimplexSolver simplex;
            btGjkEpaPenetrationDepthSolver penetration;
            btGjkPairDetector detector(static_cast<btConvexShape*>(cast.get()),
                static_cast<btConvexShape*>(target.get()), &simplex, &penetration);
            btDiscreteCollisionDetectorInterface::ClosestPointInput input;
            input.m_transformA = from;
            input.m_transformB = object.getWorldTransform();
            btPointCollector closest;
            detector.getClosestPoints(input, closest, nullptr);
            if (closest.m_hasResult && closest.m_distance <= 0)
            {
                // The answer for plain contact: the moving shape's own position and a normal
                // straight against the sweep. It is replaced below when the penetration was asked
                // for and found.
                hit.position = pose0.p;
                hit.normal = -unitDir;
                // Bullet's normal on the target points from it towards the swept shape.
                const btVector3 out = closest.m_normalOnBInWorld;
                // With eMTD the distance is negative: -0.2 with normal (0, 1, 0) means that moving
                // the swept shape 0.2 up ends the overlap. The other tests keep out an unusable
                // depth and a zero normal, which normalizing would turn into NaN.
                if ((hitFlags & PxHitFlag::eMTD) && closest.m_distance < 0 && std::isfinite(closest.m_distance) &&
                    out.length2() > 0)
                {
                    hit.distance = closest.m_distance;
                    hit.normal = ToPx(out.normalized());
                    hit.position = ToPx(closest.m_pointInWorld);
                }
                return true;
            }
        }
        GeometrySweepResult result;
        btCollisionWorld::objectQuerySingle(static_cast<btConvexShape*>(cast.get()), from, to, &object, target.get(),
            object.getWorldTransform(), result, 0.0f);
        if (!result.hasHit())
            return false;
        // Bullet reports a fraction of the path, so 0.25 on a sweep of 8 is a distance of 2.
        hit.distance = result.m_closestHitFraction * distance;
        hit.position = ToPx(result.point);
        // A zero normal is left as it is, since normalizing it would divide by zero.
        btVector3 normal = result.normal.length2() > 0 ? result.normal.normalized() : result.normal;
        // The normal faces back along the sweep.
        if (normal.dot(ToBt(unitDir)) > 0)
            normal = -normal;
        hit.normal = ToPx(normal);
        return true;
    }

    // Gives the box around the placed geometry, scaled about its centre by inflation. If the input
    // is refused or no shape can be made, the result is the single point pose.p.
    PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation)
    {
        PxBounds3 bounds;
        bounds.minimum = bounds.maximum = pose.p;
        if (!GeometryQueryInputIsValid(geometry, pose) || !std::isfinite(inflation))
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "PxGeometryQuery::getWorldBounds: the geometry is not valid.");
            return bounds;
        }
        std::unique_ptr<btCollisionShape> shape(CreateBulletShape(geometry));
        if (!shape)
            return bounds;
        btVector3 low, high;
        shape->getAabb(ToBt(pose), low, high);
        const btVector3 centre = (low + high) * 0.5f;
        // Inflation is a factor, not a margin: an extent from 0 to 4 with 1.5 has centre 2 and
        // half size 3, so it becomes -1 to 5. A factor of 1 changes nothing.
        const btVector3 half = (high - low) * 0.5f * inflation;
        bounds.minimum = ToPx(centre - half);
        bounds.maximum = ToPx(centre + half);
        return bounds;
    }

    void PxRigidBodyExt::addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& position,
        PxForceMode::Enum mode, bool wakeup)
    {
        // The centre of mass in world space: its local pose carried through the body's pose.
        const PxTransform centre = Multiply(body.getGlobalPose(), body.getCMassLocalPose());
        body.addForce(force, mode, wakeup);
        // The lever arm crossed with the force. A force of (0, 10, 0) applied 1 along x from the
        // centre gives a torque of (0, 0, 10); at the centre itself it gives none.
        body.addTorque((position - centre.p).cross(force), mode, wakeup);
    }

    namespace
    {
        // One shape's share of a body: its centre and axes in the actor's frame, its volume and its
        // inertia per unit mass about its own centre.
        struct MassPart
        {
            btVector3 centre;
            btMatrix3x3 axes;
            btScalar volume;
            btVector3 inertiaPerMass;
        };

        // Exact for boxes, spheres and capsules; other kinds count as the box around them in their
        // own frame. Volumes serve as weights, so they decide how the mass is shared among the
        // shapes of a body.
        btScalar VolumeOf(const PxGeometry& geometry, const btCollisionShape& shape)
        {
            const btScalar pi = btScalar(3.14159265358979);
            switch (geometry.type)
            {
                case PxGeometryType::eBOX:
                    return 8 * geometry.halfExtents.x * geometry.halfExtents.y * geometry.halfExtents.z;
                case PxGeometryType::eSPHERE: return 4 * pi * geometry.radius * geometry.radius * geometry.radius / 3;
                case PxGeometryType::eCAPSULE:
                    // A cylinder plus the two caps, which make one sphere: radius 1 and half
                    // height 1 give pi * (2 + 4/3), about 10.47.
                    return pi * geometry.radius * geometry.radius * (2 * geometry.halfHeight + 4 * geometry.radius / 3);
                default:
                {
                    btVector3 low, high;
                    shape.getAabb(btTransform::getIdentity(), low, high);
                    const btVector3 size = high - low;
                    return size.x() * size.y() * size.z();
                }
            }
        }

        // The shape's part of the body's mass, or false when it has none (a shape left out, or no volume).
        bool PartOf(const PxShape& shape, bool includeNonSimShapes, MassPart& part)
        {
            if (!includeNonSimShapes && (shape.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) == 0)
                return false;
            std::unique_ptr<btCollisionShape> bullet(CreateBulletShape(shape.getGeometry()));
            if (!bullet)
                return false;
            const PxTransform pose = shape.getLocalPose();
            part.centre = ToBt(pose.p);
            // Turns vectors from the shape's axes into the actor's, which the tensor sums below
            // rely on.
            part.axes = btMatrix3x3(ToBt(pose.q));
            part.volume = VolumeOf(shape.getGeometry(), *bullet);
            // Asking for the inertia at mass 1 gives it per unit mass, so it can later be
            // multiplied by whatever share the shape gets.
            bullet->calculateLocalInertia(1, part.inertiaPerMass);
            // Every part that is let through has a positive, finite volume, so the divisions by
            // the total further on don't meet a zero once there is a part.
            return part.volume > 0 && std::isfinite(part.volume);
        }

        std::vector<MassPart> MassPartsOf(const PxRigidBody& body, bool includeNonSimShapes)
        {
            std::vector<MassPart> parts;
            std::vector<PxShape*> shapes(body.getNbShapes());
            body.getShapes(shapes.data(), PxU32(shapes.size()));
            for (const PxShape* shape : shapes)
            {
                MassPart part;
                if (PartOf(*shape, includeNonSimShapes, part))
                    parts.push_back(part);
            }
            return parts;
        }

        // The identity matrix times scale.
        btMatrix3x3 Identity(btScalar scale)
        {
            return btMatrix3x3(scale, 0, 0, 0, scale, 0, 0, 0, scale);
        }

        // The matrix whose entry in row i, column j is a[i] * b[j].
        btMatrix3x3 Outer(const btVector3& a, const btVector3& b)
        {
            return btMatrix3x3(a.x() * b.x(), a.x() * b.y(), a.x() * b.z(), a.y() * b.x(), a.y() * b.y(), a.y() * b.z(),
                a.z() * b.x(), a.z() * b.y(), a.z() * b.z());
        }

        // Brings the sums up to the body's shapes: the shapes attached since fold in, any other change
        // (which clears the sums) sums them all again.
        const BtMassSums& UpdateMassSums(BtActorCore& core, bool includeNonSimShapes)
        {
            BtMassSums& sums = core.massSums;
            // Starts over when the sums were cleared, were made with the other choice of shapes,
            // or cover more shapes than the body now has. Shapes already folded in are not looked
            // at again, so new ones must be added at the end of core.shapes.
            if (!sums.valid || sums.includeNonSimShapes != includeNonSimShapes || sums.shapes > core.shapes.size())
            {
                sums = BtMassSums();
                sums.valid = true;
                sums.includeNonSimShapes = includeNonSimShapes;
            }
            for (; sums.shapes < core.shapes.size(); ++sums.shapes)
            {
                MassPart part;
                // A shape without a part is skipped but still counted in sums.shapes, so it isn't
                // tried again at the next call; sums.parts counts just those that contributed.
                if (!PartOf(*core.shapes[sums.shapes], includeNonSimShapes, part))
                    continue;
                const btVector3& c = part.centre;
                ++sums.parts;
                sums.volume += part.volume;
                sums.weighted += c * part.volume;
                // Scaling the columns of the axes by the moments and multiplying by the transpose
                // turns the diagonal inertia into the actor's axes.
                const btMatrix3x3 own = part.axes.scaled(part.inertiaPerMass) * part.axes.transpose();
                // Moves the tensor from the part's centre to the actor's origin. A centre at (2,
                // 0, 0) adds 4 about y and z and nothing about x. The weight is the volume, so the
                // sums don't depend on the mass and can be reused when it changes.
                sums.tensor = sums.tensor + (own + Identity(c.dot(c)) - Outer(c, c)) * part.volume;
            }
            return sums;
        }

        // The tensor about the centre of mass from the sums of a body of many shapes: each part's tensor
        // about the origin, moved to the centre (the parallel axis rule over the sums).
        bool SummedTensor(const PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose, bool includeNonSimShapes,
            btVector3& centre, btMatrix3x3& tensor)
        {
            const BtMassSums& sums = UpdateMassSums(*CoreOf(&body), includeNonSimShapes);
            // Nothing to spread the mass over, or a mass that is zero, negative, NaN or infinite.
            // This comes before the division by the volume.
            if (sums.parts == 0 || !(mass > 0) || !std::isfinite(mass))
                return false;
            const btScalar volume = sums.volume;
            const btVector3& w = sums.weighted;
            // A centre given by the caller is used in place of the volume-weighted mean, and the
            // tensor is then taken about that point.
            centre = massLocalPose ? ToBt(*massLocalPose) : w / volume;
            const btVector3& c = centre;
            // Shifts all parts at once, using only the sums. Two point-like parts of volume 1 at x
            // = 0 and x = 2 have w = 2, volume 2 and centre 1; their y moment of 4 about the
            // origin becomes 4 - 4 + 2 = 2, the same as 1 + 1 taken part by part.
            const btMatrix3x3 moved = sums.tensor - Identity(2 * c.dot(w)) + Outer(c, w) + Outer(w, c) +
                (Identity(c.dot(c)) - Outer(c, c)) * volume;
            // One density for the whole body turns the volume-weighted tensor into one for the
            // given mass.
            tensor = moved * (mass / volume);
            return true;
        }

        // The tensor about the centre of mass, part by part.
        bool PartTensor(const PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose, bool includeNonSimShapes,
            btVector3& centre, btMatrix3x3& tensor)
        {
            // Works from the body's present shapes and stores nothing, so its result does not
            // depend on the running sums being up to date.
            const std::vector<MassPart> parts = MassPartsOf(body, includeNonSimShapes);
            btScalar volume = 0;
            btVector3 weighted(0, 0, 0);
            for (const MassPart& part : parts)
            {
                volume += part.volume;
                weighted += part.centre * part.volume;
            }
            if (parts.empty() || !(mass > 0) || !std::isfinite(mass))
                return false;
            centre = massLocalPose ? ToBt(*massLocalPose) : weighted / volume;
            // Each shape's tensor turned into the actor's axes and moved to the centre of mass.
            tensor = btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0);
            for (const MassPart& part : parts)
            {
                // Mass is shared by volume: 10 over volumes 1 and 4 gives 2 and 8.
                const btScalar share = mass * part.volume / volume;
                const btVector3 moments = part.inertiaPerMass * share;
                btMatrix3x3 local = part.axes.scaled(moments) * part.axes.transpose();
                const btVector3 d = part.centre - centre;
                const btScalar dd = d.dot(d);
                // The parallel axis rule, entry by entry: the squared distance on the diagonal,
                // less the product of the offsets.
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        local[r][c] += share * ((r == c ? dd : 0) - d[r] * d[c]);
                tensor = tensor + local;
            }
            return true;
        }
    }

    // Spreads the mass over the shapes at one density and sets the body's centre of mass, inertia
    // and mass from that. On false these three stay as they were. Later changes to the shapes need
    // another call.
    bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose,
        bool includeNonSimShapes)
    {
        // A body of many shapes sums its parts as they come, instead of going over all of them at each call.
        btVector3 centre;
        btMatrix3x3 tensor;
        const bool summed = CoreOf(&body)->shapes.size() > kBulkShapeCount;
        // Both functions have the same signature, so the choice is made here and the arguments are
        // written once.
        if (!(summed ? SummedTensor : PartTensor)(body, mass, massLocalPose, includeNonSimShapes, centre, tensor))
            return false;
        btMatrix3x3 principalAxes;
        // Rotates the tensor until it is diagonal, to a tolerance of 1e-7 or for at most 32 steps.
        // Afterwards tensor holds the principal moments and principalAxes the rotation from those
        // axes to the actor's.
        tensor.diagonalize(principalAxes, btScalar(1e-7), 32);
        btQuaternion rotation;
        principalAxes.getRotation(rotation);
        // Removes the rounding error of the conversion, so that the pose gets a unit quaternion.
        rotation.normalize();
        body.setCMassLocalPose(PxTransform(ToPx(centre), ToPx(rotation)));
        // Moments can't be negative, but rounding may leave one slightly below 0, so each is held
        // at 0 or above. They refer to the axes of the mass pose set just before, so the two must
        // be changed together.
        body.setMassSpaceInertiaTensor(PxVec3(std::max(tensor[0][0], btScalar(0)), std::max(tensor[1][1], btScalar(0)),
            std::max(tensor[2][2], btScalar(0))));
        body.setMass(mass);
        return true;
    }
}
