// Particle shapes of whole systems: sprite, mesh and mesh-renderer sources, their tints and warnings, and
// script emission through the shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Tests/ParticleShapeTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

using namespace ParticleTests;
using namespace ParticleShapeTests;

namespace
{
    class ParticleShapeSystemTest : public ParticleTests::SceneTest
    {
    protected:
        ParticleSystem& NewSystem() { return NewSeededSystem("fx", 77); }
        // A sprite without a texture: a quad of w x h pixels at 100 pixels per unit round the pivot.
        Sprite* NewSprite(float w, float h, Vector2f pivot)
        {
            Sprite* sprite = static_cast<Sprite*>(
                Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
            sprite->Initialize(Rectf(0, 0, w, h), pivot, 100.0f);
            m_Assets.push_back(sprite->GetInstanceID());
            return sprite;
        }
        SpriteRenderer& NewSpriteRenderer(Sprite* sprite)
        {
            SpriteRenderer& renderer = *NewRoot("sprite", "SpriteRenderer").QueryComponent<SpriteRenderer>();
            renderer.SetSprite(sprite);
            return renderer;
        }
        std::vector<int32_t> m_Assets;

        ~ParticleShapeSystemTest() override
        {
            for (int32_t id : m_Assets)
                if (Object* o = PPtr<Object>::FromInstanceID(id))
                    Object::DestroyObject(o);
        }
    };

    // Fraction of the first n particles left of x = 0, after checking each lies on the rectangle.
    float SpriteLeftFraction(const ParticleSystemParticles& ps, size_t n, const Vector3f& lo, const Vector3f& hi)
    {
        size_t left = 0, outside = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3f p = PositionOf(ps, i);
            if (p.x < lo.x - 1e-5f || p.x > hi.x + 1e-5f || p.y < lo.y - 1e-5f || p.y > hi.y + 1e-5f || p.z != 0.0f)
                ++outside;
            left += p.x < 0.0f ? 1 : 0;
        }
        EXPECT_EQ(0u, outside);
        return float(left) / float(n);
    }
}

TEST_F(ParticleShapeSystemTest, SpriteSourcesEmitFromTheSpriteMeshByArea)
{
    // 2 x 1 units with the pivot a quarter in: x in [-0.5, 1.5], y in [-0.5, 0.5].
    Sprite* wide = NewSprite(200, 100, Vector2f(0.25f, 0.5f));
    ShapeModule shape(kMemParticles);
    shape.type = kShapeSprite;
    shape.placementMode = kMeshPlacementTriangle;
    shape.sprite.instanceID = wide->GetInstanceID();
    shape.ResetSeed(5);
    LogCapture log;
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    ASSERT_EQ(2u, shape.primitives.size());
    EXPECT_FLOAT_EQ(2.0f, shape.totalSize);
    EXPECT_EQ(wide->GetBounds().GetMin(), shape.cachedBounds.GetMin());
    EXPECT_EQ(wide->GetBounds().GetMax(), shape.cachedBounds.GetMax());
    const size_t kCount = 100000;
    ParticleSystemParticles ps(kMemParticles);
    EmitFresh(shape, ps, kCount);
    shape.ReleaseUpdateData();
    // Spread by area over the quad's two triangles: a quarter of the width lies left of the pivot.
    EXPECT_NEAR(0.25f, SpriteLeftFraction(ps, kCount, Vector3f(-0.5f, -0.5f, 0), Vector3f(1.5f, 0.5f, 0)), 0.01f);
    // A sprite mesh has no normals: particles leave along +z.
    EXPECT_EQ(Vector3f(0, 0, 1), VelocityOf(ps, 17));
    EXPECT_EQ(0u, log.Count());

    // Through a renderer: the renderer's sprite, followed when it changes.
    Sprite* square = NewSprite(100, 100, Vector2f(0.5f, 0.5f));
    SpriteRenderer& renderer = NewSpriteRenderer(wide);
    shape.type = kShapeSpriteRenderer;
    shape.spriteRenderer.instanceID = renderer.GetInstanceID();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_FLOAT_EQ(2.0f, shape.totalSize);
    shape.ReleaseUpdateData();
    renderer.SetSprite(square);
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_FLOAT_EQ(1.0f, shape.totalSize);
    shape.ReleaseUpdateData();

    // A sprite rebuilt in place gets a new mesh, and the tables follow it.
    square->Initialize(Rectf(0, 0, 300, 100), Vector2f(0.5f, 0.5f), 100.0f);
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_FLOAT_EQ(3.0f, shape.totalSize);
    shape.ReleaseUpdateData();

    // A renderer reference naming an object of another class resolves nothing.
    shape.spriteRenderer.instanceID = wide->GetInstanceID();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_TRUE(shape.primitives.empty());
    EXPECT_TRUE(log.Contains("Particle System is trying to spawn on a mesh with zero surface area"));
    shape.ReleaseUpdateData();

    // A sprite's mesh is no source for a mesh type.
    shape.spriteRenderer.instanceID = renderer.GetInstanceID();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_EQ(2u, shape.primitives.size());
    shape.ReleaseUpdateData();
    shape.type = kShapeMesh;
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_TRUE(shape.primitives.empty());
    shape.ReleaseUpdateData();
}

namespace
{
    // Two triangles in z = 0: area 1 with x in [0, 1], area 3 with x in [2, 4]; normals up.
    Mesh* NewTwoTriangleMesh(std::vector<int32_t>& assets)
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        assets.push_back(mesh->GetInstanceID());
        const Vector3f positions[6] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {2, 0, 0}, {4, 0, 0}, {2, 3, 0}};
        Vector3f normals[6];
        for (Vector3f& n : normals)
            n = Vector3f(0, 1, 0);
        const int32_t triangles[6] = {0, 1, 2, 3, 4, 5};
        mesh->SetPositions(positions, 6);
        mesh->SetNormals(normals, 6);
        mesh->SetTriangles(triangles, 6);
        mesh->RecalculateBounds();
        return mesh;
    }

    float MeshLeftFraction(const ParticleSystemParticles& ps, size_t n)
    {
        size_t left = 0, outside = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3f p = PositionOf(ps, i);
            const bool first = p.x >= -1e-5f && p.y >= -1e-5f && 2.0f * p.x + p.y <= 2.0f + 1e-4f;
            const bool second = p.x >= 2.0f - 1e-5f && p.y >= -1e-5f && 1.5f * (p.x - 2.0f) + p.y <= 3.0f + 1e-4f;
            outside += (first || second) && p.z == 0.0f ? 0 : 1;
            left += p.x < 1.5f ? 1 : 0;
        }
        EXPECT_EQ(0u, outside);
        return float(left) / float(n);
    }
}

TEST_F(ParticleShapeSystemTest, MeshSourceEmitsFromTheMeshByAreaAndFollowsIt)
{
    Mesh* mesh = NewTwoTriangleMesh(m_Assets);
    ShapeModule shape(kMemParticles);
    shape.type = kShapeMesh;
    shape.placementMode = kMeshPlacementTriangle;
    shape.mesh.instanceID = mesh->GetInstanceID();
    shape.ResetSeed(9);
    LogCapture log;
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    ASSERT_EQ(2u, shape.primitives.size());
    EXPECT_FLOAT_EQ(4.0f, shape.totalSize);
    EXPECT_EQ(mesh->GetBounds().GetMax(), shape.cachedBounds.GetMax());
    const size_t kCount = 100000;
    ParticleSystemParticles ps(kMemParticles);
    EmitFresh(shape, ps, kCount);
    shape.ReleaseUpdateData();
    EXPECT_NEAR(0.25f, MeshLeftFraction(ps, kCount), 0.01f);
    // Particles leave along the mesh normals.
    EXPECT_EQ(Vector3f(0, 1, 0), VelocityOf(ps, 5));
    EXPECT_EQ(0u, log.Count());

    // Edges: a triangle is picked by its area, then a point along its perimeter.
    shape.placementMode = kMeshPlacementEdge;
    shape.BuildPrimitiveTable();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    ParticleSystemParticles edges(kMemParticles);
    EmitFresh(shape, edges, kCount);
    shape.ReleaseUpdateData();
    EXPECT_NEAR(0.25f, MeshLeftFraction(edges, kCount), 0.01f);
    size_t offEdge = 0;
    for (size_t i = 0; i < kCount; ++i)
    {
        const Vector3f p = PositionOf(edges, i);
        const bool onFirst = p.x < 1.5f &&
            (std::fabs(p.y) < 1e-4f || std::fabs(p.x) < 1e-4f || std::fabs(2.0f * p.x + p.y - 2.0f) < 1e-4f);
        const bool onSecond = p.x >= 1.5f &&
            (std::fabs(p.y) < 1e-4f || std::fabs(p.x - 2.0f) < 1e-4f ||
                std::fabs(1.5f * (p.x - 2.0f) + p.y - 3.0f) < 1e-4f);
        offEdge += onFirst || onSecond ? 0 : 1;
    }
    EXPECT_EQ(0u, offEdge);

    // A changed mesh is picked up at the next update; an unchanged one keeps its tables.
    shape.placementMode = kMeshPlacementTriangle;
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    const SharedMeshData* held = shape.sourceGeometry;
    shape.ReleaseUpdateData();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_EQ(held, shape.sourceGeometry);
    shape.ReleaseUpdateData();
    const int32_t one[3] = {3, 4, 5};
    mesh->SetTriangles(one, 3);
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    ASSERT_EQ(1u, shape.primitives.size());
    EXPECT_FLOAT_EQ(3.0f, shape.totalSize);
    shape.ReleaseUpdateData();

    // "m_Mesh" naming an object of another class, or a destroyed mesh, resolves nothing.
    Sprite* sprite = NewSprite(100, 100, Vector2f(0.5f, 0.5f));
    shape.mesh.instanceID = sprite->GetInstanceID();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_TRUE(shape.primitives.empty());
    EXPECT_TRUE(log.Contains("Particle System is trying to spawn on a mesh with zero surface area"));
    shape.ReleaseUpdateData();
    shape.mesh.instanceID = mesh->GetInstanceID();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_EQ(1u, shape.primitives.size());
    Object::DestroyObject(mesh);
    // The update in flight still reads the block it took.
    ParticleSystemParticles late(kMemParticles);
    EmitFresh(shape, late, 64);
    shape.ReleaseUpdateData();
    for (size_t i = 0; i < 64; ++i)
        EXPECT_GE(PositionOf(late, i).x, 2.0f - 1e-5f);
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_EQ(nullptr, shape.sourceGeometry);
    EXPECT_TRUE(shape.primitives.empty());
    shape.ReleaseUpdateData();
}

TEST_F(ParticleShapeSystemTest, AnUnreadableMeshIsWarnedAboutOnceAndItsReferenceLetGo)
{
    Mesh* mesh = NewTwoTriangleMesh(m_Assets);
    mesh->SetName("Boulder");
    mesh->SetIsReadable(false);
    GameObject& drawn = NewRoot("drawn", "MeshFilter");
    drawn.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(AddComponent(drawn, TypeOf<MeshRenderer>()));
    for (const int32_t type : {kShapeMesh, kShapeMeshRenderer})
    {
        SCOPED_TRACE(type);
        ShapeModule shape(kMemParticles);
        shape.type = type;
        shape.mesh.instanceID = mesh->GetInstanceID();
        shape.meshRenderer.instanceID = renderer.GetInstanceID();
        LogCapture log;
        shape.PrepareForUpdate(3, Matrix4x4f::identity);
        shape.ReleaseUpdateData();
        ASSERT_EQ(1u, log.Count());
        const CapturedLogEntry entry = log.Entries()[0];
        EXPECT_EQ("Mesh Boulder requires Read/Write Enabled to be set in the importer to work on the particle system "
                  "shape module",
            entry.message);
        EXPECT_EQ(LogType_Warning, entry.type);
        EXPECT_EQ(0, entry.instanceID);
        EXPECT_EQ(0, type == kShapeMesh ? shape.mesh.instanceID : shape.meshRenderer.instanceID);
        EXPECT_NE(0, type == kShapeMesh ? shape.meshRenderer.instanceID : shape.mesh.instanceID) << "the other stays";
        EXPECT_EQ(nullptr, shape.sourceGeometry);
        EXPECT_TRUE(shape.primitives.empty());
        shape.PrepareForUpdate(3, Matrix4x4f::identity);
        shape.ReleaseUpdateData();
        EXPECT_EQ(1u, log.Count()) << "nothing left to warn about";
    }
}

TEST_F(ParticleShapeSystemTest, AMeshRendererSourceEmitsFromTheMeshItsFilterGivesItWhereTheRendererIs)
{
    Mesh* mesh = NewTwoTriangleMesh(m_Assets);
    GameObject& drawn = NewRoot("drawn", "MeshFilter");
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(AddComponent(drawn, TypeOf<MeshRenderer>()));
    ParticleSystem& system = NewSystem();
    // Its own renderer is never seen by a camera: without this the first step would cull it.
    system.GetReadOnlyState().cullingMode = 3;
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeMeshRenderer;
    shape.placementMode = kMeshPlacementTriangle;
    shape.meshRenderer.instanceID = renderer.GetInstanceID();
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 5.0f);
    system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 4000.0f);
    system.Play(false);
    // A renderer without a mesh gives nothing to emit from.
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    ParticleSystem::EndUpdateAll();
    EXPECT_TRUE(shape.primitives.empty());

    // The mesh reaches the renderer through its filter; the next step spawns on it by area.
    drawn.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    system.Clear();
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    ParticleSystem::EndUpdateAll();
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(400u, ps.array_size());
    EXPECT_FLOAT_EQ(4.0f, shape.totalSize);
    EXPECT_NEAR(0.25f, MeshLeftFraction(ps, 400), 0.08f);
    EXPECT_EQ(mesh->GetBounds().GetMax(), shape.cachedBounds.GetMax());

    // The system simulates in the renderer's space: moved away from the system, it takes the particles along.
    drawn.QueryComponent<Transform>()->SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    system.GetReadOnlyState().moveWithTransform = 1;
    // The step of the move spreads its world-space particles along the way; the next one starts there.
    for (int step = 0; step < 2; ++step)
    {
        system.Clear();
        ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
        ParticleSystem::EndUpdateAll();
    }
    ASSERT_EQ(400u, ps.array_size());
    size_t away = 0;
    for (size_t i = 0; i < 400; ++i)
        away += PositionOf(ps, i).x >= 10.0f - 1e-4f && PositionOf(ps, i).x <= 14.0f + 1e-4f ? 1 : 0;
    EXPECT_EQ(400u, away);

    // Another class's object in "m_MeshRenderer" resolves nothing.
    shape.meshRenderer.instanceID = mesh->GetInstanceID();
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    ParticleSystem::EndUpdateAll();
    EXPECT_TRUE(shape.primitives.empty());
}

// With mesh colours on, a MeshRenderer source tints each particle with the colour of the material its
// submesh draws with: "_Color", else "_TintColor", else white (also past the renderer's materials).
TEST_F(ParticleShapeSystemTest, AMeshRendererSourceTintsParticlesWithTheirSubmeshsMaterialColour)
{
    Mesh* mesh = NewTwoTriangleMesh(m_Assets);
    mesh->SetSubMeshCount(2, false);
    const uint32_t first[3] = {0, 1, 2}, second[3] = {3, 4, 5};
    ASSERT_TRUE(mesh->SetIndices(first, 3, 0, 0, 0, 0));
    ASSERT_TRUE(mesh->SetIndices(second, 3, 1, 0, 0, 0));
    GameObject& drawn = NewRoot("drawn", "MeshFilter");
    drawn.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(AddComponent(drawn, TypeOf<MeshRenderer>()));
    const auto material = [&](const char* property, ColorRGBAf color) {
        ShaderFixtureWriter writer("Lab/Tinted", 5);
        writer.ColorProperty(property, 1, 1, 1, 1);
        writer.Variant(writer.Pass(writer.SubShader(), ""), "#version 300 es\nvoid main(){}\n");
        Shader* shader = writer.CreateShader();
        m_Assets.push_back(shader->GetInstanceID());
        Material* made = Material::CreateMaterial(shader, 0);
        m_Assets.push_back(made->GetInstanceID());
        made->SetColor(FastPropertyName(property).index, color);
        return made->GetInstanceID();
    };
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material("_TintColor", ColorRGBAf(0, 0, 1, 1)), 0);
    ParticleSystem& system = NewSystem();
    // Its own renderer is never seen by a camera: without this the first step would cull it.
    system.GetReadOnlyState().cullingMode = 3;
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeMeshRenderer;
    shape.placementMode = kMeshPlacementTriangle;
    shape.meshRenderer.instanceID = renderer.GetInstanceID();
    shape.useMeshColors = true;
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
    system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 4000.0f);
    system.Play(false);
    // Colours per triangle: the left one (submesh 0) and the right one (submesh 1).
    const auto emitted = [&] {
        system.Clear();
        ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
        ParticleSystem::EndUpdateAll();
        const ParticleSystemParticles& ps = system.GetParticles();
        std::set<uint32_t> left, right;
        for (size_t i = 0; i < ps.array_size(); ++i)
        {
            const ColorRGBA32 c = UnpackParticleColor32(ps.color[i]);
            (PositionOf(ps, i).x < 1.5f ? left : right).insert(c.r << 16 | c.g << 8 | c.b);
        }
        return std::make_pair(left, right);
    };
    using Colors = std::set<uint32_t>;
    EXPECT_EQ(std::make_pair(Colors{0x0000ff}, Colors{0xffffff}), emitted());
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(material("_Color", ColorRGBAf(1, 0, 0, 1)), 1);
    EXPECT_EQ(std::make_pair(Colors{0x0000ff}, Colors{0xff0000}), emitted());
    // The one submesh of the material index takes its own material's colour.
    shape.useMeshMaterialIndex = true;
    shape.meshMaterialIndex = 1;
    EXPECT_EQ(std::make_pair(Colors{}, Colors{0xff0000}), emitted());
    shape.useMeshColors = false;
    EXPECT_EQ(std::make_pair(Colors{}, Colors{0xffffff}), emitted());
}

TEST_F(ParticleShapeSystemTest, AnEmptyMeshIsNotValidAtEveryUpdate)
{
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Assets.push_back(mesh->GetInstanceID());
    ShapeModule shape(kMemParticles);
    shape.type = kShapeMesh;
    shape.placementMode = kMeshPlacementVertex;
    shape.mesh.instanceID = mesh->GetInstanceID();
    LogCapture log;
    for (int i = 0; i < 2; ++i)
    {
        shape.PrepareForUpdate(3, Matrix4x4f::identity);
        shape.ReleaseUpdateData();
    }
    EXPECT_EQ(2u, log.Count());
    EXPECT_TRUE(log.Contains(
        "Mesh used in Particle System Shape Module is not valid, possibly due to missing read/write flag"));
    EXPECT_EQ(nullptr, shape.sourceGeometry);
}

TEST_F(ParticleShapeSystemTest, ADestroyedSpriteLeavesTheHeldMeshReadable)
{
    Sprite* sprite = NewSprite(100, 100, Vector2f(0.5f, 0.5f));
    ShapeModule shape(kMemParticles);
    shape.type = kShapeSprite;
    shape.placementMode = kMeshPlacementTriangle;
    shape.sprite.instanceID = sprite->GetInstanceID();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    // Gone while an update holds its mesh: the update still reads the mesh it took.
    Object::DestroyObject(sprite);
    ParticleSystemParticles ps(kMemParticles);
    EmitFresh(shape, ps, 64);
    shape.ReleaseUpdateData();
    SpriteLeftFraction(ps, 64, Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0));
    // The next update finds no sprite: nothing to spawn on, and nothing is emitted.
    LogCapture log;
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_TRUE(shape.primitives.empty());
    EXPECT_EQ(nullptr, shape.sourceGeometry);
    EXPECT_TRUE(log.Contains("Particle System is trying to spawn on a mesh with zero surface area"));
    ParticleSystemParticles none(kMemParticles);
    EmitFresh(shape, none, 4);
    EXPECT_EQ(Vector3f(0, 0, 0), PositionOf(none, 0));
    shape.ReleaseUpdateData();
}

TEST_F(ParticleShapeSystemTest, AStepSpawnsOnTheSpriteOfItsShape)
{
    Sprite* sprite = NewSprite(400, 100, Vector2f(0.5f, 0.5f));
    ParticleSystem& system = NewSystem();
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeSprite;
    shape.placementMode = kMeshPlacementTriangle;
    shape.sprite.instanceID = sprite->GetInstanceID();
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 5.0f);
    system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 400.0f);
    system.Play(false);
    // The sprite is looked up before the step is scheduled, the step then samples its mesh.
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    ParticleSystem::EndUpdateAll();
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(40u, ps.array_size());
    SpriteLeftFraction(ps, 40, Vector3f(-2.0f, -0.5f, 0), Vector3f(2.0f, 0.5f, 0));
    EXPECT_FLOAT_EQ(4.0f, shape.totalSize);
}

TEST_F(ParticleShapeSystemTest, SystemsEmitFromTheirShapeAndBoundIt)
{
    ParticleSystem& system = NewSystem();
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeSphere;
    shape.radius.value = 3.0f;
    shape.radiusThickness = 0.0f;
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 2.0f);
    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 1.0f);
    system.GetModules().initial.startSize.Reset(kMMCScalar, 0.0f);
    system.Play(false);
    system.Emit(50);
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(50u, ps.array_size());
    for (size_t i = 0; i < 50; ++i)
    {
        // On the sphere, leaving outwards at the start speed.
        EXPECT_NEAR(3.0f, Magnitude(PositionOf(ps, i)), 0.01f) << i;
        EXPECT_NEAR(2.0f, Magnitude(VelocityOf(ps, i)), 1e-4f) << i;
        EXPECT_GT(Dot(PositionOf(ps, i), VelocityOf(ps, i)), 0.0f) << i;
    }
    // Bounds from the settings: the sphere widened by a second's travel at speed 2.
    system.UpdateBounds();
    EXPECT_NEAR(-5.0f, system.GetState().boundsMin.x, 1e-4f);
    EXPECT_NEAR(5.0f, system.GetState().boundsMax.z, 1e-4f);

    // The same seed gives the same particles again.
    std::vector<float> first(ps.position[0].begin(), ps.position[0].begin() + 50);
    system.Stop(1);
    system.Clear();
    system.GetReadOnlyState().randomSeed = 77;
    system.Play(false);
    system.Emit(50);
    for (size_t i = 0; i < 50; ++i)
        EXPECT_EQ(first[i], system.GetParticles().position[0][i]) << i;
}

TEST_F(ParticleShapeSystemTest, ScriptEmissionWithParamsAppliesTheShapeUnlessThePositionIsSet)
{
    ParticleSystem& system = NewSystem();
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeEdge;
    shape.radius.value = 4.0f;
    shape.radius.mode = kMultiModeEvenSpread;
    shape.alignToDirection = true;
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 3.0f);
    EmitParams params;
    std::memset(&params, 0, sizeof(params));

    // Position unset: on the edge, leaving along +y at the start speed; aligned particles get 3D rotation.
    system.EmitWithParams(params, 2);
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(2u, ps.array_size());
    EXPECT_TRUE(ps.uses3DRotation);
    EXPECT_FLOAT_EQ(-4.0f, ps.position[0][0]);
    EXPECT_FLOAT_EQ(4.0f, ps.position[0][1]);
    EXPECT_EQ(Vector3f(0, 3, 0), VelocityOf(ps, 1));
    EXPECT_NEAR(-kPiF / 2.0f, ps.rotation[0][1], 1e-4f);

    // Position and velocity set: kept as given. Asked to apply the shape anyway: the shape's
    // offset is added to the given position, and the given velocity stays.
    params.positionSet = 1;
    params.velocitySet = 1;
    params.particle.position[2] = 5.0f;
    params.particle.velocity[0] = 1.0f;
    system.EmitWithParams(params, 2);
    EXPECT_EQ(Vector3f(0, 0, 5), PositionOf(ps, 2));
    EXPECT_EQ(Vector3f(1, 0, 0), VelocityOf(ps, 3));
    params.applyShapeToPosition = 1;
    system.EmitWithParams(params, 2);
    EXPECT_EQ(Vector3f(-4, 0, 5), PositionOf(ps, 4));
    EXPECT_EQ(Vector3f(4, 0, 5), PositionOf(ps, 5));
    EXPECT_EQ(Vector3f(1, 0, 0), VelocityOf(ps, 5));
}
