// Sprite render nodes sharing their mesh, sheet, slot and texture references within a pass.
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Graphics/Tests/SpriteJobsTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace SpriteJobsTesting;

// Nodes of one queue drawing the same mesh and sheet hold one reference between them, renderers of
// one texture share one sheet, and a node of another queue keeps what it drew with after the
// renderers move on and the first queue is cleared.
TEST_F(SpriteJobsTest, NodesOfOneQueueShareTheirMeshAndSheetReferences)
{
    SharedMeshData* mesh = m_Sprite->GetRenderData().GetSharedMesh();
    ASSERT_NE(nullptr, mesh);
    // The sprite already holds its mesh, so the checks below measure the count relative to this
    // value instead of expecting absolute numbers.
    const int base = mesh->GetRefCount();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(i, AddNode(m_Sprite));
    // The record of the first node is the yardstick: the nodes after it must point at the very
    // same sheet, compared by address and not by content.
    const void* sheet = static_cast<const SpriteRenderNodeData*>(m_Queue[0].customData)->properties;
    ASSERT_NE(nullptr, sheet);
    for (size_t i = 1; i < m_Queue.size(); ++i)
        EXPECT_EQ(sheet, static_cast<const SpriteRenderNodeData*>(m_Queue[i].customData)->properties) << i;
    // Three nodes were added but the mesh gained a single reference, so a queue counts itself once
    // for a mesh and not once per node.
    EXPECT_EQ(base + 1, mesh->GetRefCount());

    // Sharing ends at the queue: the same renderer added here raises the mesh from base + 1 to
    // base + 2. This queue is left filled while the renderers change sprite, which makes it the
    // witness for the old mesh and texture.
    RenderNodeQueue other;
    SpriteRenderer& renderer = *m_Objects[0]->QueryComponent<SpriteRenderer>();
    ASSERT_EQ(0, renderer.AddAsRenderNode(other));
    EXPECT_EQ(base + 2, mesh->GetRefCount()) << "another queue takes its own reference";

    Texture2D* wide = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    wide->InitTexture(32, 8, kTexFormatRGBA32);
    Sprite* wideSprite = MakeSprite();
    wideSprite->Initialize(wide, Rectf(0, 0, 32, 8), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 16.0f, -1.0f,
        nullptr, nullptr, false, nullptr);
    // The sprites are switched before any queue is cleared, so the nodes already queued must keep
    // what they were built with rather than look it up through the renderer again.
    for (GameObject* go : m_Objects)
        go->QueryComponent<SpriteRenderer>()->SetSprite(wideSprite);
    // Clearing gives back this queue's one reference, and the refill draws the wide sprite's mesh.
    // The old mesh therefore stands at base + 1, held for the other queue alone, until that one is
    // cleared too.
    m_Queue.Clear();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(i, m_Objects[size_t(i)]->QueryComponent<SpriteRenderer>()->AddAsRenderNode(m_Queue));
    EXPECT_EQ(base + 1, mesh->GetRefCount());
    EXPECT_EQ(m_Texture->GetTextureID(), ReadSpriteNodeDrawState(other[0]).texture);
    EXPECT_EQ(wide->GetTextureID(), ReadSpriteNodeDrawState(m_Queue[2]).texture);
    other.Clear();
    EXPECT_EQ(base, mesh->GetRefCount());
    // The nodes go before the texture they draw with is destroyed.
    m_Queue.Clear();
    Object::DestroyObject(wide);
}

// A node of the same material as the node before it shares that node's slot array and reference,
// and its record when that draws the same; a node taking a reference of its own gets its own record;
// clearing gives back exactly the references taken.
TEST_F(SpriteJobsTest, NodesOfOneMaterialShareItsSlotReferenceAndRecord)
{
    SharedMeshData* mesh = m_Sprite->GetRenderData().GetSharedMesh();
    ASSERT_NE(nullptr, mesh);
    const int meshBase = mesh->GetRefCount();
    // Materials without a shader are enough, because the test compares pointers and counts and
    // draws nothing.
    Material* materials[2] = {Material::CreateMaterial(static_cast<Shader*>(nullptr), 0),
        Material::CreateMaterial(static_cast<Shader*>(nullptr), 0)};
    SharedMaterialData* data[2] = {materials[0]->GetSharedMaterialData(), materials[1]->GetSharedMaterialData()};
    // Read after the shared data was fetched, so whatever that fetch holds is part of the base.
    // The matching Release calls come at the end of the test, after the counts were compared.
    const int32_t base[2] = {data[0]->refCount.load(), data[1]->refCount.load()};
    // Three runs of one material: nodes 0 and 1, node 2, nodes 3 and 4. Material 0 is met in two
    // separate runs, which tells sharing with the previous node apart from sharing across the
    // whole queue.
    const int order[] = {0, 0, 1, 0, 0};
    for (int i = 0; i < 5; ++i)
    {
        GameObject& go = CreateGameObject("sprite", "Transform", "SpriteRenderer", nullptr);
        m_Objects.push_back(&go);
        SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
        renderer.SetSprite(m_Sprite);
        renderer.SetMaterial(materials[order[i]]->GetInstanceID(), 0);
        ASSERT_EQ(i, renderer.AddAsRenderNode(m_Queue));
        ASSERT_EQ(1, m_Queue[size_t(i)].materialCount);
        EXPECT_EQ(data[order[i]], m_Queue[size_t(i)].materials[0].sharedMaterialData) << i;
    }
    EXPECT_EQ(m_Queue[0].materials, m_Queue[1].materials);
    // Nodes 1 and 3 use the same material, but node 2 lies between them, so the slot array is not
    // picked up again.
    EXPECT_NE(m_Queue[1].materials, m_Queue[3].materials);
    EXPECT_EQ(m_Queue[3].materials, m_Queue[4].materials);
    // One reference per run: two runs give material 0 base + 2, and the single run of material 1
    // gives base + 1.
    EXPECT_EQ(base[0] + 2, data[0]->refCount.load());
    EXPECT_EQ(base[1] + 1, data[1]->refCount.load());
    EXPECT_EQ(m_Queue[0].customData, m_Queue[1].customData);
    EXPECT_NE(m_Queue[1].customData, m_Queue[2].customData);
    EXPECT_NE(m_Queue[2].customData, m_Queue[3].customData);
    EXPECT_EQ(m_Queue[3].customData, m_Queue[4].customData);
    // The mesh is shared more widely than the slots: five nodes with three separate records still
    // add one reference.
    EXPECT_EQ(meshBase + 1, mesh->GetRefCount());
    m_Queue.Clear();
    EXPECT_EQ(meshBase, mesh->GetRefCount());
    for (int m = 0; m < 2; ++m)
    {
        EXPECT_EQ(base[m], data[m]->refCount.load()) << m;
        // Handed back only after the count was checked against the base, and before the material
        // itself is destroyed.
        data[m]->Release();
        Object::DestroyObject(materials[m]);
    }
}

// Runs the batch path over one list of renderers. Whatever is reused from the renderer before must
// be dropped as soon as the texture differs, and must be found again correctly when the list
// returns to an earlier sprite.
TEST_F(SpriteJobsTest, OnePassOfMixedTexturesAndRenderDataGivesEachNodeItsOwnTexture)
{
    Texture2D* other = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    other->InitTexture(32, 8, kTexFormatRGBA32);
    Sprite* otherSprite = MakeSprite();
    otherSprite->Initialize(other, Rectf(0, 0, 32, 8), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 16.0f, -1.0f,
        nullptr, nullptr, false, nullptr);
    Sprite* sameTexture = MakeSprite();
    // Runs of one render data, a texture change and back, another render data of the same texture.
    const std::vector<Sprite*> sprites = {m_Sprite, m_Sprite, otherSprite, otherSprite, m_Sprite, sameTexture,
        m_Sprite};
    std::vector<BaseRenderer*> renderers;
    for (Sprite* sprite : sprites)
    {
        GameObject& go = CreateGameObject("sprite", "Transform", "SpriteRenderer", nullptr);
        m_Objects.push_back(&go);
        SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
        renderer.SetSprite(sprite);
        renderers.push_back(&renderer);
    }
    // The second round prepares renderers that already went through a pass, so state kept from the
    // first is tested as well.
    for (int frame = 0; frame < 2; ++frame)
    {
        // Emptied each round so that node i belongs to sprite i, which the index comparison below
        // relies on.
        m_Queue.Clear();
        SpriteNodePrepareContext context;
        context.renderers = renderers.data();
        context.count = int32_t(renderers.size());
        context.queue = &m_Queue;
        PrepareSpriteRenderNodes(context);
        ASSERT_EQ(sprites.size(), m_Queue.size());
        for (size_t i = 0; i < sprites.size(); ++i)
        {
            // Just otherSprite maps to the wide texture; sameTexture is a different sprite and
            // still expects the fixture's texture.
            const uint32_t expected = (sprites[i] == otherSprite ? other : m_Texture)->GetTextureID();
            EXPECT_EQ(expected, ReadSpriteNodeDrawState(m_Queue[i]).texture) << frame << " " << i;
        }
    }
    m_Queue.Clear();
    Object::DestroyObject(other);
}
