// 2D queries: 10,000 rays and 10,000 circle overlaps against a field of 1,000 static boxes, through
// the engine's queries (filter, one result per collider, ordering, copy into a caller's array)
// against raw b2World::RayCast and b2World::QueryAABB calls on the same Box2D world in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchObjectModel.h"

#include <vector>

#include <box2d/box2d.h>

#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Four benchmarks share one lazily built field of boxes, with the same pre-generated rays and
    // circles, so each raw and engine pair answers identical questions on the same b2World. The
    // raw side collects fixtures through Box2D callbacks, while the engine side goes through
    // PhysicsQuery2D with a filter. Each benchmark totals what it found and reports the average
    // per query, which shows whether both sides of a pair did comparable work. The field must be
    // complete before a timing loop starts, and the queries leave its contents alone.
    constexpr int kQueries = 10000;
    // Enough for any ray here: 20 units cross fewer than 16 of the field's 2.5-unit cells, and
    // each cell holds one box.
    constexpr int kCapacity = 16;

    struct Ray
    {
        float x, y, dx, dy;
    };

    // The engine's world: settings, and a 40 x 25 field of unit boxes without bodies.
    struct Field
    {
        Physics2DSettings* settings = nullptr;
        std::vector<GameObject*> boxes;
        std::vector<Ray> rays;
        // Borrows Ray for its floats; dy is unused and stays 0.
        std::vector<Ray> circles;  // centre in x, y; radius in dx

        Field()
        {
            settings = static_cast<Physics2DSettings*>(Object::Produce(TypeOf<Physics2DSettings>(),
                TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
            settings->Reset();
            SetManagerInContext(kPhysics2DSettings, settings);
            settings->AwakeFromLoad(0);
            for (int row = 0; row < 25; ++row)
                for (int column = 0; column < 40; ++column)
                {
                    GameObject& go = CreateGameObject("box", "Transform", nullptr);
                    // Centres run from (0, 0) to (97.5, 60), leaving gaps of 1.5 between unit
                    // boxes. The depths cycle through 0, 1 and 2, which the flat Box2D world can't
                    // represent.
                    go.QueryTransform()->SetPosition(Vector3f(column * 2.5f, row * 2.5f, float(row % 3)));
                    static_cast<BoxCollider2D*>(AddComponent(go, TypeOf<BoxCollider2D>()))->SetSize(Vector2f(1, 1));
                    boxes.push_back(&go);
                }
            // Hands the positions set above to physics before the first query, since the raw
            // benchmarks read the b2World directly.
            GetPhysicsManager2D()->SyncTransforms();
            uint32_t seed = 12345;
            // A fixed seed and unsigned wraparound repeat the same sequence in every process. The
            // top 24 bits fit a float exactly, so results lie in [0, 1) and never round up to 1.
            auto next = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                return float(seed >> 8) / float(1u << 24);
            };
            for (int i = 0; i < kQueries; ++i)
            {
                // Braced initialisers evaluate left to right, so the draws land in a fixed order;
                // as ordinary function arguments their order would be unspecified.
                rays.push_back(Ray{next() * 100.0f, next() * 62.5f, next() * 2.0f - 1.0f, next() * 2.0f - 1.0f});
                circles.push_back(Ray{next() * 100.0f, next() * 62.5f, 0.5f + next() * 1.5f, 0.0f});
            }
        }

        b2World& World() { return *GetPhysicsManager2D()->GetDefaultScene()->GetWorld(); }
    };

    Field& TheField()
    {
        // Built on the first call, after main has begun, whichever benchmark a filter selects. It
        // is never deleted, so no destructor touches engine objects at exit.
        static Field* field = new Field();
        return *field;
    }

    // Every hit along the ray, as the engine's query sees them before it filters and orders.
    struct RawRayHits : b2RayCastCallback
    {
        std::vector<RaycastHit2D> hits;
        float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
        {
            RaycastHit2D hit;
            hit.point = Vector2f(point.x, point.y);
            hit.normal = Vector2f(normal.x, normal.y);
            hit.fraction = fraction;
            hit.collider = int32_t(fixture->GetUserData().pointer);
            hits.push_back(hit);
            // Returning 1 keeps the ray at full length, so Box2D goes on to report every fixture,
            // in tree order. Returning the fraction would clip the ray to the nearest hit, and 0
            // would stop it.
            return 1.0f;
        }
    };

    // The fixtures whose shapes overlap the circle.
    struct RawCircleOverlaps : b2QueryCallback
    {
        b2CircleShape circle;
        b2Transform at;
        std::vector<b2Fixture*> fixtures;
        bool ReportFixture(b2Fixture* fixture) override
        {
            // QueryAABB offers candidates by their bounding boxes alone, so the exact test is
            // needed. A circle of radius 1 at (1.25, 1.25) has bounds reaching the box at the
            // origin, yet that box's corner (0.5, 0.5) is about 1.06 away.
            if (b2TestOverlap(&circle, 0, fixture->GetShape(), 0, at, fixture->GetBody()->GetTransform()))
                fixtures.push_back(fixture);
            // True continues the query; false would end it at the first candidate.
            return true;
        }
    };

    void BM_Raw_Raycast(benchmark::State& state)
    {
        Field& field = TheField();
        b2World& world = field.World();
        RawRayHits callback;
        // clear() keeps the capacity, so the timed loop doesn't allocate while a ray has at most
        // 64 hits.
        callback.hits.reserve(64);
        int64_t hits = 0;
        for (auto _ : state)
            for (const Ray& ray : field.rays)
            {
                callback.hits.clear();
                const b2Vec2 start(ray.x, ray.y);
                const b2Vec2 direction(ray.dx, ray.dy);
                // Scales the direction to 20 units, matching the engine's distance argument: (0.3,
                // 0.4) has length 0.5, so the factor is 40 and the offset (12, 16).
                world.RayCast(&callback, start, start + 20.0f / direction.Length() * direction);
                hits += int64_t(callback.hits.size());
            }
        state.SetItemsProcessed(state.iterations() * kQueries);
        state.counters["hitsPerQuery"] = double(hits) / double(state.iterations() * kQueries);
    }

    void BM_Engine_Raycast(benchmark::State& state)
    {
        Field& field = TheField();
        // As a bit mask, -5 has every bit set except bit 2, and the infinite range admits all
        // three box depths.
        ContactFilter2D filter = CreateLayerDepthFilter2D(-5, -INFINITY, INFINITY);
        RaycastHit2D results[kCapacity];
        int64_t hits = 0;
        for (auto _ : state)
            for (const Ray& ray : field.rays)
                hits += PhysicsQuery2D::Raycast(0, Vector2f(ray.x, ray.y), Vector2f(ray.dx, ray.dy), 20.0f, filter,
                    results, kCapacity);
        state.SetItemsProcessed(state.iterations() * kQueries);
        state.counters["hitsPerQuery"] = double(hits) / double(state.iterations() * kQueries);
    }

    void BM_Raw_OverlapCircle(benchmark::State& state)
    {
        Field& field = TheField();
        b2World& world = field.World();
        RawCircleOverlaps callback;
        callback.fixtures.reserve(64);
        int64_t found = 0;
        for (auto _ : state)
            for (const Ray& c : field.circles)
            {
                callback.fixtures.clear();
                callback.circle.m_radius = c.dx;
                // The shape's own centre stays at its default origin, so this transform alone
                // places the circle.
                callback.at.Set(b2Vec2(c.x, c.y), 0.0f);
                b2AABB box;
                box.lowerBound.Set(c.x - c.dx, c.y - c.dx);
                box.upperBound.Set(c.x + c.dx, c.y + c.dx);
                world.QueryAABB(&callback, box);
                found += int64_t(callback.fixtures.size());
            }
        state.SetItemsProcessed(state.iterations() * kQueries);
        state.counters["foundPerQuery"] = double(found) / double(state.iterations() * kQueries);
    }

    void BM_Engine_OverlapCircle(benchmark::State& state)
    {
        Field& field = TheField();
        ContactFilter2D filter = CreateLayerDepthFilter2D(-5, -INFINITY, INFINITY);
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        colliders.reserve(64);
        int64_t found = 0;
        for (auto _ : state)
            for (const Ray& c : field.circles)
                found += PhysicsQuery2D::OverlapCircleAll(0, Vector2f(c.x, c.y), c.dx, filter, colliders);
        state.SetItemsProcessed(state.iterations() * kQueries);
        state.counters["foundPerQuery"] = double(found) / double(state.iterations() * kQueries);
    }
}

// One iteration is a full pass of 10,000 queries, so 1 ms reported means 100 ns per query.
BENCHMARK(BM_Raw_Raycast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Raycast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_OverlapCircle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_OverlapCircle)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunObjectModelBenchmarks(argc, argv);
}
