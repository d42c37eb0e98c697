/*
 * Moves upright capsule characters through a scene by sweeping their shape and placing them where
 * the sweeps allow, without using the simulation's own contact response. A manager creates the
 * controllers and holds them in a list that each controller also refers to, so that one can
 * recognise another among its hits and remove itself on release. A move is split into up, sideways
 * and down sweeps, each run by Slide, which updates the position, tells the host's callback of
 * hits and hands back the normals that become the collision flags. Where a walk has climbed ground
 * too steep to stand on, the move is rolled back and repeated without the step offset.
 */
#include <algorithm>
#include <vector>

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    namespace
    {
        // Upper bound on the sweeps of one sideways move. Each surface hit uses up one, and any
        // movement still left after the last is dropped.
        const int kControllerSlideIterations = 4;

        // The controller whose actor that is, or null.
        const PxController* ControllerOfActor(const std::vector<PxController*>& controllers, const PxRigidActor* actor)
        {
            for (const PxController* controller : controllers)
                if (controller->getActor() == actor)
                    return controller;
            return nullptr;
        }

        // Sweeps of a controller skip its own actor; other controllers are asked of the controller
        // filter, everything else of the host's shape filter.
        class ControllerSweepFilter : public PxQueryFilterCallback
        {
        public:
            // Keeps references only, so the controller list and the filters must outlive it. It is
            // built on the stack for the length of one query.
            ControllerSweepFilter(const PxController& self, const std::vector<PxController*>& controllers,
                const PxControllerFilters& filters)
                : m_Self(self), m_Controllers(controllers), m_Filters(filters)
            {
            }
            PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor,
                PxU32& flags) override
            {
                // The capsule starts inside its own shape, so without the first test a sweep would
                // be stopped by the controller itself. Triggers are skipped here too, before the
                // host is asked.
                if (actor == m_Self.getActor() || (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE))
                    return PxQueryHitType::eNONE;
                // With no controller filter installed, controllers block each other.
                if (const PxController* other = ControllerOfActor(m_Controllers, actor))
                    return !m_Filters.mCCTFilterCallback || m_Filters.mCCTFilterCallback->filter(m_Self, *other)
                        ? PxQueryHitType::eBLOCK
                        : PxQueryHitType::eNONE;
                // The host's own flags are tested, not those of the query: the queries below
                // always switch prefiltering on for this class's sake, which must not call a host
                // filter that was not asked for.
                if (m_Filters.mFilterCallback && (m_Filters.mFilterFlags & PxQueryFlag::ePREFILTER))
                    return m_Filters.mFilterCallback->preFilter(data, shape, actor, flags);
                return PxQueryHitType::eBLOCK;
            }
            PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override
            {
                return PxQueryHitType::eBLOCK;
            }

        private:
            const PxController& m_Self;
            const std::vector<PxController*>& m_Controllers;
            const PxControllerFilters& m_Filters;
        };

        // A vector too short to give a direction yields PxVec3() instead of a division by almost
        // zero; callers look for a zero magnitude to detect that case.
        PxVec3 Normalised(const PxVec3& v)
        {
            const PxReal length = v.magnitude();
            return length > 1e-12f ? v * (1.0f / length) : PxVec3();
        }

        // Expects a unit vector. With t the angle between x and up, s is 2cos(t/2), so the cross
        // product over s has length sin(t/2) and s/2 is cos(t/2). For up = (0,1,0): c = 0, s =
        // 1.414, giving (0, 0, 0.707, 0.707), a quarter turn about z.
        PxQuat UprightRotation(const PxVec3& up)
        {
            // The kit's capsules lie along x; turn x onto the up direction.
            const PxVec3 x(1, 0, 0);
            const PxVec3 axis = x.cross(up);
            const PxReal c = x.dot(up);
            // Up lies along x, where the cross product gives no axis. Pointing along +x needs no
            // turn; pointing along -x would make s zero below, so a half turn about y is used.
            if (axis.magnitude() < 1e-6f)
                return c > 0 ? PxQuat() : PxQuat(0, 1, 0, 0);
            const PxReal s = std::sqrt((1.0f + c) * 2.0f);
            const PxVec3 v = axis * (1.0f / s);
            return PxQuat(v.x, v.y, v.z, s * 0.5f);
        }

        // The position held here is the one that counts, and the actor's pose follows it through
        // SetCentre. It is stored in extended precision, but sweeps and moves work on the single
        // precision value from Centre.
        class BtCapsuleController : public PxController
        {
        public:
            BtCapsuleController(PxScene& scene, const PxCapsuleControllerDesc& desc,
                std::vector<PxController*>& registry);
            void release() override;
            PxU32 move(const PxVec3& displacement, PxReal minDist, PxReal elapsedTime,
                const PxControllerFilters& filters) override;
            bool setPosition(const PxExtendedVec3& position) override;
            const PxExtendedVec3& getPosition() const override { return m_Position; }
            bool setFootPosition(const PxExtendedVec3& position) override;
            PxExtendedVec3 getFootPosition() const override;
            PxRigidDynamic* getActor() const override { return m_Actor; }
            // The order of the arguments matters: std::max returns its first when the comparison
            // fails, so a NaN becomes 0 just as a negative offset does.
            void setStepOffset(PxReal offset) override { m_Desc.stepOffset = std::max(0.0f, offset); }
            PxReal getStepOffset() const override { return m_Desc.stepOffset; }
            void setSlopeLimit(PxReal slopeLimit) override { m_Desc.slopeLimit = std::max(0.0f, slopeLimit); }
            PxReal getSlopeLimit() const override { return m_Desc.slopeLimit; }
            void setContactOffset(PxReal offset) override
            {
                // Zero, negative and NaN values leave the old offset in place, since Slide relies
                // on a positive gap to stop short of surfaces.
                if (offset > 0)
                    m_Desc.contactOffset = offset;
            }
            PxReal getContactOffset() const override { return m_Desc.contactOffset; }
            void setUpDirection(const PxVec3& up) override;
            PxVec3 getUpDirection() const override { return m_Desc.upDirection; }
            bool setRadius(PxReal radius) override;
            PxReal getRadius() const override { return m_Desc.radius; }
            bool setHeight(PxReal height) override;
            PxReal getHeight() const override { return m_Desc.height; }
            void setNonWalkableMode(PxControllerNonWalkableMode::Enum mode) override { m_Desc.nonWalkableMode = mode; }
            PxControllerNonWalkableMode::Enum getNonWalkableMode() const override { return m_Desc.nonWalkableMode; }
            ~BtCapsuleController() override = default;

        private:
            // The height is that of the straight part only, so the capsule measures height + 2 *
            // radius from end to end: height 1 and radius 0.5 stand 2 tall.
            PxCapsuleGeometry Geometry() const { return PxCapsuleGeometry(m_Desc.radius, m_Desc.height * 0.5f); }
            PxVec3 Centre() const { return PxVec3(PxReal(m_Position.x), PxReal(m_Position.y), PxReal(m_Position.z)); }
            void SetCentre(const PxVec3& centre);
            // Moves along the displacement, sliding along what is hit (with noClimbing, never up a
            // slope too steep to stand on); answers the hits' normals.
            void Slide(PxVec3 displacement, const PxControllerFilters& filters, std::vector<PxVec3>& normals,
                int iterations, bool noClimbing = false, std::vector<PxVec3>* points = nullptr);
            // Whether the surface just past a slanted ground contact, in the walking direction, is too
            // steep to stand on: the top of a step is not, a slope is (nothing there: it is).
            bool GroundPastContactIsSteep(const PxVec3& contact, const PxVec3& walk,
                const PxControllerFilters& filters) const;
            // A surface facing up but too steep to stand on.
            bool IsSteep(const PxVec3& normal) const
            {
                // The slope limit is the cosine of the steepest walkable angle. With a limit of
                // 0.707 (45 degrees), a 60 degree slope gives c = 0.5 and is steep, while a 30
                // degree one gives 0.87 and is not. Walls (c near 0) and ceilings (c below 0) do
                // not count, and a limit of 0 makes nothing steep.
                const PxReal c = normal.dot(m_Desc.upDirection);
                return c > 1e-3f && c < m_Desc.slopeLimit;
            }
            void ReportHit(const PxSweepHit& hit, const PxVec3& dir, PxReal length);
            void RefreshShape();

            PxScene& m_Scene;
            // The manager's own list, not a copy, so the manager has to outlive its controllers.
            std::vector<PxController*>& m_Registry;
            // A private copy that the setters edit. Its up direction is kept at unit length, as
            // the dot products and UprightRotation need.
            PxCapsuleControllerDesc m_Desc;
            PxRigidDynamic* m_Actor = nullptr;
            PxShape* m_Shape = nullptr;
            PxExtendedVec3 m_Position;
        };

        BtCapsuleController::BtCapsuleController(PxScene& scene, const PxCapsuleControllerDesc& desc,
            std::vector<PxController*>& registry)
            : m_Scene(scene), m_Registry(registry), m_Desc(desc), m_Position(desc.position)
        {
            // Normalised before the actor is created, because the actor's first rotation is
            // computed from it. A zero direction falls back to y.
            m_Desc.upDirection = Normalised(desc.upDirection);
            if (m_Desc.upDirection.magnitude() == 0)
                m_Desc.upDirection = PxVec3(0, 1, 0);
            userData = desc.userData;
            PxPhysics& physics = scene.getPhysics();
            m_Actor = physics.createRigidDynamic(PxTransform(Centre(), UprightRotation(m_Desc.upDirection)));
            // A null actor is the sign of failure that createController checks for.
            if (!m_Actor)
                return;
            // Kinematic, so gravity and contacts do not move the actor; its pose changes only when
            // it is set.
            m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
            // The last argument makes the shape exclusive to this actor, so RefreshShape can
            // change its geometry while it is attached.
            m_Shape = physics.createShape(Geometry(), *desc.material, true);
            if (m_Shape)
            {
                m_Actor->attachShape(*m_Shape);
                // Gives up the reference from creation; the actor's own reference keeps the shape
                // alive from here on.
                m_Shape->release();
            }
            scene.addActor(*m_Actor);
        }

        void BtCapsuleController::release()
        {
            // Leaves the list first, so that no later lookup or manager release meets a dead
            // pointer. After KitDelete no member may be touched.
            m_Registry.erase(std::remove(m_Registry.begin(), m_Registry.end(), this), m_Registry.end());
            if (m_Actor)
                m_Actor->release();
            KitDelete(this);
        }

        // Writes the position and the actor's pose together, so that other controllers' sweeps
        // meet this one where it now stands. The pose is set directly, with no sweep of its own.
        void BtCapsuleController::SetCentre(const PxVec3& centre)
        {
            m_Position = PxExtendedVec3(centre.x, centre.y, centre.z);
            if (m_Actor)
                m_Actor->setGlobalPose(PxTransform(centre, UprightRotation(m_Desc.upDirection)));
        }

        bool BtCapsuleController::setPosition(const PxExtendedVec3& position)
        {
            // Checked after narrowing, so a coordinate too large for single precision is refused
            // along with NaN and infinity. The controller is placed there without looking for
            // obstacles.
            const PxVec3 centre(PxReal(position.x), PxReal(position.y), PxReal(position.z));
            if (!centre.isFinite())
                return false;
            SetCentre(centre);
            return true;
        }

        PxExtendedVec3 BtCapsuleController::getFootPosition() const
        {
            // The contact offset is included because a resting capsule hovers that far above the
            // ground, which puts the foot on the ground itself. Height 1, radius 0.5 and offset
            // 0.1 put it 1.1 below the centre.
            const PxReal drop = m_Desc.height * 0.5f + m_Desc.radius + m_Desc.contactOffset;
            const PxVec3 foot = Centre() - m_Desc.upDirection * drop;
            return PxExtendedVec3(foot.x, foot.y, foot.z);
        }

        bool BtCapsuleController::setFootPosition(const PxExtendedVec3& position)
        {
            // Must stay the same sum as in getFootPosition, or setting a foot position and reading
            // it back would disagree.
            const PxReal lift = m_Desc.height * 0.5f + m_Desc.radius + m_Desc.contactOffset;
            return setPosition(PxExtendedVec3(position.x + m_Desc.upDirection.x * lift,
                position.y + m_Desc.upDirection.y * lift, position.z + m_Desc.upDirection.z * lift));
        }

        void BtCapsuleController::setUpDirection(const PxVec3& up)
        {
            const PxVec3 unit = Normalised(up);
            // A direction with no length is ignored and the old one stays.
            if (unit.magnitude() == 0)
                return;
            m_Desc.upDirection = unit;
            // Sets the same centre again to give the actor its new rotation; the capsule turns
            // about its centre, so the foot moves.
            SetCentre(Centre());
        }

        void BtCapsuleController::RefreshShape()
        {
            if (m_Shape)
                m_Shape->setGeometry(Geometry());
        }

        bool BtCapsuleController::setRadius(PxReal radius)
        {
            // Written as a negated comparison so that NaN is refused too. The centre stays put, so
            // a larger radius lowers the foot by the difference.
            if (!(radius > 0) || !std::isfinite(radius))
                return false;
            m_Desc.radius = radius;
            RefreshShape();
            return true;
        }

        bool BtCapsuleController::setHeight(PxReal height)
        {
            // Zero is allowed and leaves a sphere. The centre stays put: going from height 1 to 2
            // lowers the foot by 0.5, so a caller who wants the feet to stay must read the foot
            // position first and set it again afterwards.
            if (!(height >= 0) || !std::isfinite(height))
                return false;
            m_Desc.height = height;
            RefreshShape();
            return true;
        }

        void BtCapsuleController::ReportHit(const PxSweepHit& hit, const PxVec3& dir, PxReal length)
        {
            if (!m_Desc.reportCallback)
                return;
            // The lookup returns a const pointer, but the list holds non-const controllers, so the
            // cast is valid.
            if (PxController* other = const_cast<PxController*>(ControllerOfActor(m_Registry, hit.actor)))
            {
                PxControllersHit report;
                report.controller = this;
                report.worldPos = PxExtendedVec3(hit.position.x, hit.position.y, hit.position.z);
                report.worldNormal = hit.normal;
                report.dir = dir;
                // The length asked of this sweep, not the distance covered before the hit.
                report.length = length;
                report.other = other;
                m_Desc.reportCallback->onControllerHit(report);
                return;
            }
            PxControllerShapeHit report;
            report.controller = this;
            report.worldPos = PxExtendedVec3(hit.position.x, hit.position.y, hit.position.z);
            report.worldNormal = hit.normal;
            report.dir = dir;
            report.length = length;
            report.shape = hit.shape;
            report.actor = hit.actor;
            report.triangleIndex = hit.faceIndex;
            m_Desc.reportCallback->onShapeHit(report);
        }

        void BtCapsuleController::Slide(PxVec3 displacement, const PxControllerFilters& filters,
            std::vector<PxVec3>& normals, int iterations, bool noClimbing, std::vector<PxVec3>* points)
        {
            ControllerSweepFilter filter(*this, m_Registry, filters);
            // Of the host's flags only the choice of static and dynamic objects is kept.
            // Prefiltering is always on, since it is what excludes the controller's own actor.
            PxQueryFilterData data(filters.mFilterData ? *filters.mFilterData : PxFilterData(),
                (filters.mFilterFlags & (PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC)) | PxQueryFlag::ePREFILTER);
            // Taken once, so a resize made from a hit callback takes effect at the next Slide.
            const PxCapsuleGeometry geometry = Geometry();
            for (int i = 0; i < iterations; ++i)
            {
                const PxReal length = displacement.magnitude();
                // Ends the slide once nothing is left to move, and keeps the division below away
                // from zero.
                if (length < 1e-6f)
                    return;
                const PxVec3 dir = displacement * (1.0f / length);
                PxSweepBuffer hit;
                const PxTransform pose(Centre(), UprightRotation(m_Desc.upDirection));
                // Looks further than the movement by the contact offset, so that a surface just
                // past the end point still stops the capsule early enough to keep the gap.
                if (!m_Scene.sweep(geometry, pose, dir, length + m_Desc.contactOffset, hit, PxHitFlag::eDEFAULT, data,
                        &filter) ||
                    !hit.hasBlock)
                {
                    SetCentre(Centre() + displacement);
                    return;
                }
                // With length 1, offset 0.1 and a hit at 0.5, the capsule travels 0.4 and 0.6 is
                // left to slide. If it already stands closer than the offset, it stays where it is
                // and is not pushed back.
                const PxReal travel = std::max(0.0f, hit.block.distance - m_Desc.contactOffset);
                SetCentre(Centre() + dir * std::min(travel, length));
                normals.push_back(hit.block.normal);
                // Pushed together with the normal, so that the same index in both lists means the
                // same hit.
                if (points != nullptr)
                    points->push_back(hit.block.position);
                // Called in the middle of the move, with the controller already standing at the
                // contact.
                ReportHit(hit.block, dir, length);
                // What is left slides along the surface, never up a slope too steep to walk.
                PxVec3 left = dir * std::max(0.0f, length - travel);
                // Takes out the part that points into the surface: (0.6, 0, 0.3) against a wall
                // with normal (-1, 0, 0) becomes (0, 0, 0.3).
                left = left - hit.block.normal * left.dot(hit.block.normal);
                if (noClimbing && IsSteep(hit.block.normal))
                {
                    const PxVec3 up = m_Desc.upDirection;
                    // Only an upward part is removed; sliding down a steep slope remains possible.
                    left = left - up * std::max(0.0f, left.dot(up));
                }
                displacement = left;
            }
        }

        bool BtCapsuleController::GroundPastContactIsSteep(const PxVec3& contact, const PxVec3& walk,
            const PxControllerFilters& filters) const
        {
            ControllerSweepFilter filter(*this, m_Registry, filters);
            PxQueryFilterData data(filters.mFilterData ? *filters.mFilterData : PxFilterData(),
                (filters.mFilterFlags & (PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC)) | PxQueryFlag::ePREFILTER);
            const PxReal length = walk.magnitude();
            // Without a walking direction there is no place to probe, and the ground is not
            // treated as steep.
            if (length < 1e-6f)
                return false;
            const PxVec3 up = m_Desc.upDirection;
            // A little forward, and from high enough above that a slope of up to about 80 degrees
            // rising over that distance is still below the ray's start.
            const PxReal forward = 0.05f;
            // With a step offset of 0.3 the ray starts 0.35 above the contact and 0.05 ahead of
            // it, which clears slopes up to about 82 degrees. Its length of twice that height lets
            // it reach 0.35 below the contact.
            const PxReal above = m_Desc.stepOffset + forward;
            const PxVec3 origin = contact + walk * (forward / length) + up * above;
            PxRaycastBuffer hit;
            if (!m_Scene.raycast(origin, -up, 2.0f * above, hit, PxHitFlag::eDEFAULT, data, &filter) || !hit.hasBlock)
                return true;
            return IsSteep(hit.block.normal);
        }

        // The elapsed time is not used; the displacement is the whole movement for this call. The
        // flags returned describe the sweeps that led to the final position.
        PxU32 BtCapsuleController::move(const PxVec3& displacement, PxReal minDist, PxReal,
            const PxControllerFilters& filters)
        {
            if (!displacement.isFinite() || !m_Actor)
            {
                PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxController::move: the displacement is not valid.");
                return 0;
            }
            // A movement shorter than minDist is skipped entirely: no sweep, no callback, no
            // flags.
            if (displacement.magnitude() < std::max(minDist, 0.0f))
                return 0;
            const PxVec3 up = m_Desc.upDirection;
            const PxReal upAmount = displacement.dot(up);
            const PxVec3 side = displacement - up * upAmount;
            const bool walking = side.magnitude() > 1e-6f;
            // Only a walk that does not rise gets the step offset. With up = y, offset 0.3 and
            // displacement (0.1, -0.05, 0), the sweeps are 0.3 up, 0.1 sideways and 0.35 down.
            const PxReal stepUp = walking && upAmount <= 0 ? m_Desc.stepOffset : 0.0f;
            PxU32 collisions = 0;
            std::vector<PxVec3> normals;
            // Kept to measure the climb and to go back to if the walk has to be repeated.
            const PxVec3 start = Centre();
            // Up: the step offset (when walking) and any upward part.
            Slide(up * (std::max(upAmount, 0.0f) + stepUp), filters, normals, 1);
            for (const PxVec3& n : normals)
                if (n.dot(up) < -0.5f)
                    collisions |= PxControllerCollisionFlag::eCOLLISION_UP;
            // Slide appends to the list, so it is emptied between phases; otherwise a ceiling hit
            // would be judged again as a side hit.
            normals.clear();
            // Sideways, sliding.
            Slide(side, filters, normals, kControllerSlideIterations, m_Desc.slopeLimit > 0);
            for (const PxVec3& n : normals)
                if (n.dot(up) < m_Desc.slopeLimit)
                    collisions |= PxControllerCollisionFlag::eCOLLISION_SIDES;
            normals.clear();
            // Down: the step back and any downward part.
            bool steepGround = false;
            std::vector<PxVec3> points;
            // A single iteration stops at the first contact and drops the rest, so a capsule
            // pressed onto a slope does not creep downhill.
            Slide(up * (std::min(upAmount, 0.0f) - stepUp), filters, normals, 1, false, &points);
            for (size_t k = 0; k < normals.size(); ++k)
                if (normals[k].dot(up) > 0.0f)
                {
                    collisions |= PxControllerCollisionFlag::eCOLLISION_DOWN;
                    steepGround = steepGround ||
                        (IsSteep(normals[k]) && GroundPastContactIsSteep(points[k], side, filters));
                }
            // A walk that ends higher, standing on a slope too steep to stand on, is done again
            // without the step offset, sliding along the slope instead of up it. The capsule's round
            // bottom meets the edge of a step at a slant, so the surface just past the contact is
            // asked for its own face: walkable ground there is a step up.
            const PxReal rise = (Centre() - start).dot(up) - std::max(upAmount, 0.0f);
            if (walking && rise > 1e-4f && steepGround)
            {
                // Position and flags start afresh, but hits already reported stay reported, so a
                // callback can hear of the same surface in both passes.
                SetCentre(start);
                collisions = 0;
                normals.clear();
                Slide(up * std::max(upAmount, 0.0f), filters, normals, 1);
                for (const PxVec3& n : normals)
                    if (n.dot(up) < -0.5f)
                        collisions |= PxControllerCollisionFlag::eCOLLISION_UP;
                normals.clear();
                Slide(side, filters, normals, kControllerSlideIterations, true);
                for (const PxVec3& n : normals)
                    if (n.dot(up) < m_Desc.slopeLimit)
                        collisions |= PxControllerCollisionFlag::eCOLLISION_SIDES;
                normals.clear();
                // There is no step offset to undo in this pass, so only the downward part that was
                // asked for remains.
                Slide(up * std::min(upAmount, 0.0f), filters, normals, 1);
                for (const PxVec3& n : normals)
                    if (n.dot(up) > 0.0f)
                        collisions |= PxControllerCollisionFlag::eCOLLISION_DOWN;
            }
            return collisions;
        }

        class BtControllerManager : public PxControllerManager
        {
        public:
            explicit BtControllerManager(PxScene& scene) : m_Scene(scene) {}
            void release() override
            {
                // Loops over a copy, because each release erases the controller from m_Controllers
                // and would invalidate the iteration.
                for (PxController* controller : std::vector<PxController*>(m_Controllers))
                    controller->release();
                KitDelete(this);
            }
            PxScene& getScene() const override { return m_Scene; }
            PxU32 getNbControllers() const override { return PxU32(m_Controllers.size()); }
            PxController* createController(const PxCapsuleControllerDesc& desc) override
            {
                if (!desc.isValid())
                {
                    PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                        "PxControllerManager::createController: the descriptor is not valid.");
                    return nullptr;
                }
                BtCapsuleController* controller = KitNew<BtCapsuleController>(m_Scene, desc, m_Controllers);
                // Listed before the actor is checked, so a failed controller goes through the same
                // release as any other, which takes it off the list again.
                if (controller)
                    m_Controllers.push_back(controller);
                if (controller && !controller->getActor())
                {
                    controller->release();
                    return nullptr;
                }
                return controller;
            }
            ~BtControllerManager() override = default;

        private:
            PxScene& m_Scene;
            // Owned by the manager: controllers still listed are released with it, and pointers to
            // them are dead afterwards.
            std::vector<PxController*> m_Controllers;
        };
    }

    // The flag has no effect here. The manager is freed through its release method.
    PxControllerManager* PxCreateControllerManager(PxScene& scene, bool)
    {
        return KitNew<BtControllerManager>(scene);
    }
}
