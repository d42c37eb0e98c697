// Scenes for the proxy-volume tests: a volume on a game object with mesh renderers below it.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/Tests/LightProbeTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Transform/Transform.h"

namespace ProxyVolumeTests
{
    using LightProbeTests::Field;
    using LightProbeTests::LinearProbeSet;

    // Owns the game objects it creates and one cube mesh that their filters share. The manager is
    // only borrowed from the global accessor. References returned by the Add methods hold until
    // DestroyObjects runs.
    struct ProxyVolumeScene
    {
        ProxyVolumeScene()
        {
            ObjectModelTests::EnsureObjectModelStarted();
            LightProbeProxyVolumeManager::Initialize();
            manager = GetLightProbeProxyVolumeManager();
            const Vector3f corners[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                {0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f},
                {0.5f, 0.5f, 0.5f}};
            // Two triangles are enough: they use the opposite corners 0 and 7, so the bounds span
            // -0.5 to 0.5 on each axis.
            const uint32_t triangles[6] = {0, 1, 2, 5, 6, 7};
            cube = ObjectModelTests::NewTestObject<Mesh>();
            cube->SetVertices(corners, 8);
            cube->SetIndices(triangles, 6, 0, Mesh::kTopologyTriangles, 0, 0);
            cube->RecalculateBounds();
        }
        ~ProxyVolumeScene()
        {
            // The renderers' objects go before the mesh that their filters refer to.
            DestroyObjects();
            Object::DestroyObject(cube);
        }
        // Children were made after their parents: the newest go first.
        void DestroyObjects()
        {
            for (auto it = made.rbegin(); it != made.rend(); ++it)
                DestroyObjectHighLevel(*it);
            // Emptying the list lets a fixture call this early; the destructor's own call then
            // finds nothing to destroy.
            made.clear();
        }
        LightProbeProxyVolume& AddVolume(const Vector3f& position)
        {
            GameObject& go = CreateGameObject("Volume", "Transform", "LightProbeProxyVolume", nullptr);
            made.push_back(&go);
            go.QueryComponent<Transform>()->SetPosition(position);
            return *go.QueryComponent<LightProbeProxyVolume>();
        }
        // A unit cube renderer under the parent, at a world position, with the given probe usage.
        Renderer& AddCube(GameObject* parent, const Vector3f& position, uint32_t usage, const char* name = "Cube")
        {
            GameObject& go = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
            made.push_back(&go);
            go.QueryComponent<MeshFilter>()->SetSharedMesh(cube->GetInstanceID());
            Transform& t = *go.QueryComponent<Transform>();
            if (parent != nullptr)
                t.SetParent(parent->QueryComponent<Transform>());
            // Set after parenting, so the cube ends at this world position whatever transform the
            // parent has.
            t.SetPosition(position);
            Renderer& renderer = *go.QueryComponent<Renderer>();
            renderer.SetLightProbeUsage(usage);
            return renderer;
        }

        LightProbeProxyVolumeManager* manager = nullptr;
        Mesh* cube = nullptr;
        // Kept in creation order, which the reverse walk in DestroyObjects depends on.
        std::vector<GameObject*> made;
    };

    // The four floats of texel (x + block X, y, z) of a volume texture of width 4X.
    inline const float* Texel(Texture3D& texture, const int32_t resolution[3], int x, int y, int z, int block)
    {
        const float* pixels = reinterpret_cast<const float*>(texture.GetPixelData());
        const int X = resolution[0], Y = resolution[1];
        // Blocks lie side by side along x, so one row is 4X texels long. For a 4 x 2 x 1 grid, x =
        // 1, y = 1, z = 0, block = 2 gives texel 1 + 8 + 16 = 25, which starts at float 100.
        return pixels + size_t(x + block * X + 4 * X * y + 4 * X * Y * z) * 4;
    }
}
