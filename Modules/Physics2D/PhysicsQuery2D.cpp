/*
 * Answers line, ray, point, circle and layer-touch questions about a 2D physics scene. A world
 * query first goes through PrepareScene, which syncs transforms and drops a scene with nothing in
 * it. A FixtureFilter is then handed to a Box2D callback object that gathers one entry per
 * collider, and the list is sorted afterwards. The 3D ray runs the same line query on its xy
 * shadow, then tests each candidate again at that collider's depth. IsTouchingLayers stands apart:
 * it reads contact pairs the scene already holds and neither syncs nor searches the world.
 */
#include "Modules/Physics2D/PhysicsQuery2D.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Serves both as the upper limit of the filter's angles and as the length of a full turn in
    // PassNormal, so a wrapped angle and the limits share one range.
    const float kMaxNormalAngle = 359.9999f;
    const float kQueryRadiansToDegrees = 57.29578f;
    // Compared with a squared length: a line must be longer than about 1.19e-7 units to be cast.
    const float kMinRayLengthSquared = 1.4210855e-14f;
    const float kInfiniteRayLength = 100000.0f;
    const float kMinCircleRadius = 1e-5f;
    // Used twice by the 3D ray: as the least z travel between its ends and as the least z part of
    // its unit direction.
    const float kMinDepthTravel = 1e-6f;
    const float kInfiniteFloat = std::numeric_limits<float>::infinity();

    bool IsFinite(const Vector2f& v)
    {
        return std::isfinite(v.x) && std::isfinite(v.y);
    }

    // The sort is not stable, so hits with equal fractions come out in no set order.
    void SortByFraction(dynamic_array<RaycastHit2D>& hits)
    {
        std::sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) {
            return a.fraction < b.fraction;
        });
    }

    // A collider without a game object or transform counts as lying at depth 0.
    float DepthOf(const Collider2D& collider)
    {
        const GameObject* go = collider.GetGameObjectPtr();
        const Transform* transform = go ? go->QueryTransform() : nullptr;
        return transform ? transform->GetPosition().z : 0.0f;
    }

    // Reads each depth once into a key before sorting, so the comparison does not walk to the
    // transform again and again. Colliders at equal depth come out in no set order.
    void SortByDepth(dynamic_array<Collider2D*>& colliders, bool ascending)
    {
        if (colliders.size() < 2)
            return;
        struct Keyed
        {
            float depth;
            Collider2D* collider;
        };
        dynamic_array<Keyed> keyed(kMemTempAlloc);
        keyed.reserve(colliders.size());
        for (Collider2D* collider : colliders)
            keyed.push_back(Keyed{DepthOf(*collider), collider});
        std::sort(keyed.begin(), keyed.end(), [ascending](const Keyed& a, const Keyed& b) {
            return ascending ? a.depth < b.depth : a.depth > b.depth;
        });
        for (size_t i = 0; i < keyed.size(); ++i)
            colliders[i] = keyed[i].collider;
    }

    // The first and second steps of the per-fixture filter, shared by every query kind.
    class FixtureFilter
    {
    public:
        // Keeps a normalised copy, so the range tests can rely on ordered bounds. Triggers pass
        // only when both the filter and the global setting allow them; without settings the filter
        // alone decides.
        FixtureFilter(const ContactFilter2D& filter, const Collider2D* ignore, const b2Body* excludedBody)
            : m_Filter(NormalizeContactFilter2D(filter)), m_Ignore(ignore), m_ExcludedBody(excludedBody)
        {
            const Physics2DSettings* settings = GetPhysics2DSettings();
            m_HitTriggers = m_Filter.useTriggers && (!settings || settings->GetQueriesHitTriggers());
        }

        const ContactFilter2D& Get() const { return m_Filter; }

        // The collider of a fixture that passes, else null.
        Collider2D* Pass(const b2Fixture* fixture) const
        {
            if (fixture->IsSensor() && !m_HitTriggers)
                return nullptr;
            Collider2D* collider = GetCollider2DOfFixture(fixture);
            // A null m_Ignore or m_ExcludedBody excludes nothing; the null collider is caught
            // before the comparison with m_Ignore.
            if (!collider || collider == m_Ignore || (m_ExcludedBody && fixture->GetBody() == m_ExcludedBody))
                return nullptr;
            const GameObject* go = collider->GetGameObjectPtr();
            if (!go)
                return nullptr;
            // The layer is cut to 0..31 to keep the shift defined, and the mask is read as
            // unsigned so that bit 31 works like the others. Layer 5 tests the bit of value 32.
            if (m_Filter.useLayerMask && !(uint32_t(m_Filter.layerMask) & (1u << (go->GetLayer() & 31))))
                return nullptr;
            if (m_Filter.useDepth)
            {
                const float z = DepthOf(*collider);
                // Both bounds belong to the range. With 0 to 10, a collider at z 10 is inside and
                // one at z 12 is outside; useOutsideDepth swaps which of the two passes.
                const bool outside = z < m_Filter.minDepth || z > m_Filter.maxDepth;
                if (outside != m_Filter.useOutsideDepth)
                    return nullptr;
            }
            return collider;
        }

        // Kept apart from Pass because a normal exists only once the ray has hit; overlap queries
        // have none to test.
        bool PassNormal(const b2Vec2& normal) const
        {
            if (!m_Filter.useNormalAngle)
                return true;
            float angle = std::atan2(normal.y, normal.x) * kQueryRadiansToDegrees;
            // atan2 gives -180 to 180 degrees, while the filter's limits start at 0. A normal
            // pointing straight down gives -90, whose quotient floors to -1, so it becomes
            // 269.9999.
            angle -= kMaxNormalAngle * std::floor(angle / kMaxNormalAngle);
            const bool outside = angle < m_Filter.minNormalAngle || angle > m_Filter.maxNormalAngle;
            return outside == m_Filter.useOutsideNormalAngle;
        }

    private:
        ContactFilter2D m_Filter;
        const Collider2D* m_Ignore;
        const b2Body* m_ExcludedBody;
        bool m_HitTriggers;
    };

    // Box2D reports fixtures in no order of distance, so this collects the whole line and picks
    // the nearest hit per collider itself. It borrows the filter and the list, which must outlive
    // the cast. The list may already hold start hits at fraction 0; no later hit is smaller, so
    // they stay.
    class Raycast2DQuery : public b2RayCastCallback
    {
    public:
        Raycast2DQuery(const FixtureFilter& filter, const Vector2f& start, dynamic_array<RaycastHit2D>& hits)
            : m_Filter(filter), m_Start(start), m_Hits(hits)
        {
        }

        float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
        {
            Collider2D* collider = m_Filter.Pass(fixture);
            // Returning -1 makes Box2D carry on as if the fixture were not there. Returning 0
            // would end the cast and lose the fixtures not yet reported.
            if (!collider || !m_Filter.PassNormal(normal))
                return -1.0f;
            RaycastHit2D hit;
            hit.point = Vector2f(point.x, point.y);
            hit.centroid = hit.point;
            hit.normal = Vector2f(normal.x, normal.y);
            hit.distance = fraction > 0.0f ? Magnitude(hit.point - m_Start) : 0.0f;
            hit.fraction = fraction;
            hit.collider = collider->GetInstanceID();
            // A collider can own several fixtures, and a chain reports its edges one by one. Hits
            // at 0.6 and then 0.3 leave a single record at 0.3. Rejected normals never get here,
            // so the record is the nearest hit that passed the filter.
            for (RaycastHit2D& kept : m_Hits)
                if (kept.collider == hit.collider)
                {
                    if (hit.fraction < kept.fraction)
                        kept = hit;
                    // 1 leaves the ray at full length. Returning the fraction would clip it and
                    // hide the colliders farther along.
                    return 1.0f;
                }
            m_Hits.push_back(hit);
            return 1.0f;
        }

    private:
        const FixtureFilter& m_Filter;
        Vector2f m_Start;
        dynamic_array<RaycastHit2D>& m_Hits;
    };

    // The tree search only finds fixtures whose bounding boxes meet the query's box, so each one
    // still needs the exact test before its collider is added.
    class Overlap2DQuery : public b2QueryCallback
    {
    public:
        // A circle below the minimum radius is a point.
        Overlap2DQuery(const FixtureFilter& filter, const Vector2f& center, float radius,
            dynamic_array<Collider2D*>& colliders)
            : m_Filter(filter)
            , m_Center(center.x, center.y)
            , m_IsPoint(!(radius >= kMinCircleRadius))
            , m_Colliders(colliders)
        {
            m_Circle.m_p.SetZero();
            // A negative radius also ends up here as a point, which keeps the box from Bounds from
            // turning inside out.
            m_Circle.m_radius = m_IsPoint ? 0.0f : radius;
            // Carries the centre with no turn: the circle itself sits at its local origin and this
            // transform puts it in the world.
            m_Identity.Set(m_Center, 0.0f);
        }

        // For a point the box has no size and both corners lie on the centre.
        b2AABB Bounds() const
        {
            b2AABB box;
            const b2Vec2 extent(m_Circle.m_radius, m_Circle.m_radius);
            box.lowerBound = m_Center - extent;
            box.upperBound = m_Center + extent;
            return box;
        }

        bool ReportFixture(b2Fixture* fixture) override
        {
            Collider2D* collider = m_Filter.Pass(fixture);
            // True asks Box2D for the next fixture; false would end the search. A collider already
            // found skips the exact test, since one overlapping fixture is enough.
            if (!collider || std::find(m_Colliders.begin(), m_Colliders.end(), collider) != m_Colliders.end())
                return true;
            if (Test(*fixture))
                m_Colliders.push_back(collider);
            return true;
        }

    private:
        bool Test(const b2Fixture& fixture) const
        {
            // Edge and chain shapes have no inside, so a point never finds them, while a circle
            // can overlap them.
            if (m_IsPoint)
                return fixture.TestPoint(m_Center);
            const b2Shape* shape = fixture.GetShape();
            const b2Transform& bodyTransform = fixture.GetBody()->GetTransform();
            // A chain has one child per edge, and each has to be tested on its own.
            for (int32 child = 0; child < shape->GetChildCount(); ++child)
                if (b2TestOverlap(&m_Circle, 0, shape, child, m_Identity, bodyTransform))
                    return true;
            return false;
        }

        // Borrowed, like the result list below: both must live as long as the query object.
        const FixtureFilter& m_Filter;
        b2Vec2 m_Center;
        bool m_IsPoint;
        b2CircleShape m_Circle;
        b2Transform m_Identity;
        dynamic_array<Collider2D*>& m_Colliders;
    };

    // Brings bodies up to date (on the main thread only: a job's query must not move bodies that
    // other jobs read); the scene when it has something to query.
    PhysicsScene2D* PrepareScene(PhysicsScene2D* scene)
    {
        // Runs before the scene is looked at, so a null scene still brings the bodies up to date.
        if (PhysicsManager2D* manager = GetPhysicsManager2D(); manager && Thread::IsMainThread())
            manager->AutoSyncTransforms();
        // A scene without a world counts as empty, so callers may use GetWorld of the returned
        // scene without a null check.
        return scene && !scene->IsEmpty() ? scene : nullptr;
    }

    // The colliders the point or circle overlaps, in ascending depth.
    void CollectOverlaps(PhysicsScene2D& scene, const FixtureFilter& filter, const Vector2f& center, float radius,
        dynamic_array<Collider2D*>& results)
    {
        Overlap2DQuery query(filter, center, radius, results);
        // Everything already in results takes part in the sort that follows and in the duplicate
        // check, so callers pass an empty list.
        scene.GetWorld()->QueryAABB(&query, query.Bounds());
        SortByDepth(results, true);
    }

    int OverlapAll(PhysicsScene2D* scene, const Vector2f& center, float radius, const ContactFilter2D& filter,
        dynamic_array<Collider2D*>& results)
    {
        // Cleared before any early return, so a refused query does not leave the caller with old
        // results.
        results.clear();
        scene = PrepareScene(scene);
        // Only NaN and plus infinity are refused as a radius; a negative one goes on and is
        // answered as a point.
        if (!scene || !IsFinite(center) || std::isnan(radius) || radius == kInfiniteFloat)
            return 0;
        const FixtureFilter fixtureFilter(filter, nullptr, nullptr);
        CollectOverlaps(*scene, fixtureFilter, center, radius, results);
        return int(results.size());
    }

    // The line query on a scene already brought up to date, with finite end points.
    int RunLinecast(PhysicsScene2D& scene, const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter,
        const Collider2D* ignore, bool forceStartInColliders, dynamic_array<RaycastHit2D>& results)
    {
        // Both queries below keep a reference to this filter, so it has to live to the end of the
        // function.
        const FixtureFilter fixtureFilter(filter, ignore, nullptr);
        const Vector2f ray = end - start;
        const float lengthSquared = SqrMagnitude(ray);
        const Physics2DSettings* settings = GetPhysics2DSettings();
        // Missing settings count as the option being on.
        if (forceStartInColliders || !settings || settings->GetQueriesStartInColliders())
        {
            dynamic_array<Collider2D*> inside(kMemTempAlloc);
            // Radius 0 makes this a point test at the start. The fixture filter applies to these
            // colliders, but the normal angle is not tested for them.
            CollectOverlaps(scene, fixtureFilter, start, 0.0f, inside);
            // A start hit has no surface, so its normal points back along the line: a ray of (3,
            // 4) gives (-0.6, -0.8). A line too short to have a direction gives a zero normal.
            const Vector2f back = lengthSquared > kMinRayLengthSquared
                ? -ray / std::sqrt(lengthSquared)
                : Vector2f(0.0f, 0.0f);
            for (Collider2D* collider : inside)
            {
                // Distance and fraction keep their default zero, which places the record at the
                // start of the line.
                RaycastHit2D hit;
                hit.point = start;
                hit.centroid = start;
                hit.normal = back;
                hit.collider = collider->GetInstanceID();
                results.push_back(hit);
            }
        }
        // Box2D requires a ray with a length, so a shorter line is answered by the start hits
        // alone, left in depth order.
        if (lengthSquared > kMinRayLengthSquared)
        {
            // Works on the list that already holds the start hits, so a collider around the start
            // is not reported a second time where the line meets its outline.
            Raycast2DQuery query(fixtureFilter, start, results);
            scene.GetWorld()->RayCast(&query, b2Vec2(start.x, start.y), b2Vec2(end.x, end.y));
            SortByFraction(results);
        }
        return int(results.size());
    }

    // A negative capacity counts as 0. Elements past the returned count are left as they were.
    int CopyHits(const dynamic_array<RaycastHit2D>& hits, RaycastHit2D* results, int capacity)
    {
        const int count = std::min(int(hits.size()), capacity < 0 ? 0 : capacity);
        for (int i = 0; i < count; ++i)
            results[i] = hits[size_t(i)];
        return count;
    }
}

// Running it on its own result changes nothing, which matters because FixtureFilter normalises
// filters that CreateLayerDepthFilter2D has normalised already.
ContactFilter2D NormalizeContactFilter2D(const ContactFilter2D& filter)
{
    ContactFilter2D f = filter;
    // Any non-finite minimum, whatever its sign, opens the range downwards; the maximum below
    // likewise opens it upwards.
    if (std::isinf(f.minDepth) || std::isnan(f.minDepth))
        f.minDepth = -FLT_MAX;
    if (std::isinf(f.maxDepth) || std::isnan(f.maxDepth))
        f.maxDepth = FLT_MAX;
    if (f.minDepth > f.maxDepth)
        std::swap(f.minDepth, f.maxDepth);
    f.minNormalAngle = !std::isfinite(f.minNormalAngle) || f.minNormalAngle < 0.0f
        ? 0.0f
        : std::min(f.minNormalAngle, kMaxNormalAngle);
    // Only a non-finite maximum opens the range to the top; a negative one becomes 0. A minimum of
    // 400 with a maximum of -10 thus gives 359.9999 and 0, and the swap below turns that into the
    // full range.
    f.maxNormalAngle = !std::isfinite(f.maxNormalAngle) ? kMaxNormalAngle
        : f.maxNormalAngle < 0.0f
        ? 0.0f
        : std::min(f.maxNormalAngle, kMaxNormalAngle);
    if (f.minNormalAngle > f.maxNormalAngle)
        std::swap(f.minNormalAngle, f.maxNormalAngle);
    return f;
}

// The depths may come in either order: a ray from z 10 down to z -5 gives the range -5 to 10.
ContactFilter2D CreateLayerDepthFilter2D(int32_t layerMask, float minDepth, float maxDepth)
{
    ContactFilter2D filter;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    filter.useTriggers = !settings || settings->GetQueriesHitTriggers();
    filter.useLayerMask = true;
    filter.layerMask = layerMask;
    filter.useDepth = true;
    filter.minDepth = minDepth;
    filter.maxDepth = maxDepth;
    return NormalizeContactFilter2D(filter);
}

namespace PhysicsQuery2D
{
    // Returns null without a manager; the queries pass that on to PrepareScene, which accepts it.
    PhysicsScene2D* FindScene(int32_t handle)
    {
        PhysicsManager2D* manager = GetPhysicsManager2D();
        if (!manager)
            return nullptr;
        return handle == 0 ? manager->GetDefaultScene() : manager->GetPhysicsScene(handle);
    }

    int LinecastAll(PhysicsScene2D* scene, const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter,
        const Collider2D* ignore, bool forceStartInColliders, dynamic_array<RaycastHit2D>& results)
    {
        results.clear();
        scene = PrepareScene(scene);
        if (!scene || !IsFinite(start) || !IsFinite(end))
            return 0;
        return RunLinecast(*scene, start, end, filter, ignore, forceStartInColliders, results);
    }

    int RaycastAll(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& direction, float distance,
        const ContactFilter2D& filter, const Collider2D* ignore, bool forceStartInColliders,
        dynamic_array<RaycastHit2D>& results)
    {
        results.clear();
        // The sync comes first, also for a ray that asks nothing of the world.
        scene = PrepareScene(scene);
        if (!scene || !IsFinite(origin) || !IsFinite(direction))
            return 0;
        const float magnitude = Magnitude(direction);
        // A zero direction stays zero, so the end falls on the origin and only colliders around
        // the origin can be reported.
        const Vector2f unit = magnitude > 0.0f ? direction / magnitude : Vector2f(0.0f, 0.0f);
        const bool infinite = distance == kInfiniteFloat;
        const float length = infinite ? kInfiniteRayLength : distance;
        Vector2f end = origin + unit * length;
        // Catches a distance that is NaN or too large for the ray's length to stay finite. It
        // falls back to the long cast, but its fractions are not scaled below.
        if (!std::isfinite(Magnitude(end - origin)))
            end = origin + unit * kInfiniteRayLength;
        if (!IsFinite(end))
            return 0;
        const int count = RunLinecast(*scene, origin, end, filter, ignore, forceStartInColliders, results);
        // A hit at fraction 0.25 becomes 25000, its distance in units. The factor is positive, so
        // the sorted order holds.
        if (infinite)
            for (RaycastHit2D& hit : results)
                hit.fraction *= kInfiniteRayLength;
        return count;
    }

    int Linecast(int32_t handle, const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter,
        RaycastHit2D* results, int capacity)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        // The whole line is searched whatever the capacity, since the nearest hits are known only
        // after the sort.
        LinecastAll(FindScene(handle), start, end, filter, nullptr, false, hits);
        return CopyHits(hits, results, capacity);
    }

    int Raycast(int32_t handle, const Vector2f& origin, const Vector2f& direction, float distance,
        const ContactFilter2D& filter, RaycastHit2D* results, int capacity)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        RaycastAll(FindScene(handle), origin, direction, distance, filter, nullptr, false, hits);
        return CopyHits(hits, results, capacity);
    }

    RaycastHit2D Linecast(int32_t handle, const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter)
    {
        RaycastHit2D hit;
        // With nothing found the array form does not touch the record, so the default one is the
        // answer.
        Linecast(handle, start, end, filter, &hit, 1);
        return hit;
    }

    RaycastHit2D Raycast(int32_t handle, const Vector2f& origin, const Vector2f& direction, float distance,
        const ContactFilter2D& filter)
    {
        RaycastHit2D hit;
        Raycast(handle, origin, direction, distance, filter, &hit, 1);
        return hit;
    }

    // Works in two stages: the flat line query picks candidates under the ray's xy shadow and
    // within its depth range, then each candidate is tested at the exact point where the ray meets
    // its plane.
    int GetRayIntersectionAll(int32_t handle, const Vector3f& origin, const Vector3f& direction, float distance,
        int32_t layerMask, dynamic_array<RaycastHit2D>& results)
    {
        results.clear();
        // The sync comes first, also for a world or a ray that has nothing to answer.
        PhysicsScene2D* scene = PrepareScene(FindScene(handle));
        if (!scene)
            return 0;
        const float magnitude = Magnitude(direction);
        if (!std::isfinite(magnitude) || !(magnitude > 0.0f) || !std::isfinite(origin.x) || !std::isfinite(origin.y) ||
            !std::isfinite(origin.z) || std::isnan(distance))
            return 0;
        const Vector3f unit = direction / magnitude;
        const float length = distance == kInfiniteFloat ? kInfiniteRayLength : distance;
        const Vector3f end = origin + unit * length;
        // A ray that stays at one depth crosses no plane, so it has no hits. This also rules out a
        // distance of 0 before the division by it further down.
        if (!(std::fabs(end.z - origin.z) > kMinDepthTravel) || !std::isfinite(end.z))
            return 0;

        const ContactFilter2D filter = CreateLayerDepthFilter2D(layerMask, origin.z, end.z);
        dynamic_array<RaycastHit2D> candidates(kMemTempAlloc);
        const Vector2f start2D(origin.x, origin.y), end2D(end.x, end.y);
        if (!IsFinite(end2D))
            return 0;
        // Colliders around the start are forced in whatever the settings say: a ray straight along
        // z has a single point as its shadow, and those colliders are its only candidates.
        RunLinecast(*scene, start2D, end2D, filter, nullptr, true, candidates);
        // Hits carry instance IDs, so the colliders are looked up again; an ID that finds no
        // collider is skipped.
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        for (const RaycastHit2D& candidate : candidates)
            if (Collider2D* collider = dynamic_ludex_cast<Collider2D>(
                    Object::FindInstanceIDInMemory(candidate.collider, false)))
                colliders.push_back(collider);
        // The candidates come in the order of their outlines in the plane, which says nothing
        // about depth. Sorting in the direction of travel puts the results in ray order without
        // another sort.
        SortByDepth(colliders, end.z > origin.z);

        for (Collider2D* collider : colliders)
        {
            // Keeps the division below away from a near-zero divisor. The travel check does not
            // cover this: a z part of 1e-7 over 100000 units still moves 0.01.
            if (std::fabs(unit.z) <= kMinDepthTravel)
                continue;
            // The direction has length 1, so t is the distance along the ray. From the origin (0,
            // 0, -10) along (0.6, 0, 0.8), a collider at depth 6 gives t = 20 and the point (12,
            // 0).
            const float t = (DepthOf(*collider) - origin.z) / unit.z;
            // Drops planes behind the origin, as a negative distance produces; written as a
            // negation so that NaN fails too.
            if (!(t >= 0.0f))
                continue;
            const Vector2f point(origin.x + unit.x * t, origin.y + unit.y * t);
            // One fixture around the point is enough. Edges and chains contain no point, so the
            // ray does not hit them.
            bool contains = false;
            for (const b2Fixture* fixture : collider->GetFixtures())
                contains = contains || fixture->TestPoint(b2Vec2(point.x, point.y));
            if (!contains)
                continue;
            RaycastHit2D hit;
            hit.point = point;
            hit.centroid = point;
            hit.distance = t;
            // Matches RaycastAll: an infinite ray reports the distance itself, a finite one its
            // share, so t 20 of a distance of 40 gives 0.5.
            hit.fraction = distance == kInfiniteFloat ? t : t / distance;
            hit.collider = collider->GetInstanceID();
            results.push_back(hit);
        }
        return int(results.size());
    }

    int GetRayIntersection(int32_t handle, const Vector3f& origin, const Vector3f& direction, float distance,
        int32_t layerMask, RaycastHit2D* results, int capacity)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        GetRayIntersectionAll(handle, origin, direction, distance, layerMask, hits);
        return CopyHits(hits, results, capacity);
    }

    int OverlapPointAll(int32_t handle, const Vector2f& point, const ContactFilter2D& filter,
        dynamic_array<Collider2D*>& results)
    {
        return OverlapAll(FindScene(handle), point, 0.0f, filter, results);
    }

    int OverlapCircleAll(int32_t handle, const Vector2f& center, float radius, const ContactFilter2D& filter,
        dynamic_array<Collider2D*>& results)
    {
        return OverlapAll(FindScene(handle), center, radius, filter, results);
    }

    Collider2D* OverlapPoint(int32_t handle, const Vector2f& point, const ContactFilter2D& filter)
    {
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        OverlapPointAll(handle, point, filter, colliders);
        // The list is in ascending depth, so the first entry is the collider with the smallest z.
        return colliders.empty() ? nullptr : colliders[0];
    }

    // Answers from the pairs as last recorded, so a transform moved since then does not count
    // until the contacts are updated.
    bool IsTouchingLayers(const Collider2D& collider, int32_t layerMask)
    {
        const PhysicsScene2D* scene = collider.GetScene();
        // The scene holds contacts only while it has a world, so null here means that nothing can
        // touch.
        const PhysicsContacts2D* contacts = scene ? scene->GetContacts() : nullptr;
        if (!contacts)
            return false;
        for (const PhysicsContactPair2D* pair : contacts->GetPairs())
        {
            if (!pair->IsTouching())
                continue;
            // Finds which side of the pair this collider is on; 1 - self is then the other side,
            // and -1 marks a pair it has no part in.
            const int self = pair->colliders[0] == &collider ? 0 : (pair->colliders[1] == &collider ? 1 : -1);
            if (self < 0)
                continue;
            const Collider2D* other = pair->colliders[1 - self];
            const GameObject* go = other ? other->GetGameObjectPtr() : nullptr;
            if (go && (uint32_t(layerMask) & (1u << (go->GetLayer() & 31))))
                return true;
        }
        return false;
    }
}
