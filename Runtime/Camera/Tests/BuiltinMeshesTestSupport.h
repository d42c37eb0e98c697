// Built-in resource meshes ("Cube.fbx", "icosphere.fbx" ...) made by a test under their resource
// IDs, so that the renderers' built-in mesh lookup finds them: the content builder's own or filled by
// the test; the persistent and resource managers are put back as they were when the scope ends.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tools/ContentBuilder/MeshPrimitives.h"

class ScopedBuiltinMeshes
{
public:
    ScopedBuiltinMeshes()
    {
        m_PreviousPersistent = GetPersistentManagerPtr();
        SetPersistentManager(nullptr);
        InitPersistentManager();
        m_MadeResources = GetBuiltinResourceManager() == nullptr;
        if (m_MadeResources)
            CreateBuiltinResourceManager();
        m_Registered = GetBuiltinResourceManager()->GetEntries().empty();
        if (m_Registered)
            GetBuiltinResourceManager()->RegisterPlayerResources();
    }
    ~ScopedBuiltinMeshes()
    {
        for (Mesh* mesh : m_Meshes)
            Object::DestroyObject(mesh);
        if (m_Registered)
            GetBuiltinResourceManager()->DestroyLoadedResources();
        if (m_MadeResources)
            DestroyBuiltinResourceManager();
        CleanupPersistentManager();
        SetPersistentManager(m_PreviousPersistent);
    }
    ScopedBuiltinMeshes(const ScopedBuiltinMeshes&) = delete;
    ScopedBuiltinMeshes& operator=(const ScopedBuiltinMeshes&) = delete;

    // The empty mesh under the resource's ID for the caller to fill; null when one is loaded already.
    Mesh* Add(const char* name)
    {
        const int32_t id = GetBuiltinResourceManager()->FindResourceInstanceID(TypeOf<Mesh>(), name);
        EXPECT_NE(0, id) << name;
        if (id == 0 || Object::FindInstanceIDInMemory(id, false) != nullptr)
            return nullptr;
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), id, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        return mesh;
    }

    // The meshes of the names as the content builder writes them into the built-in resources.
    void AddBuiltin(
        std::initializer_list<const char*> names = {"Cube.fbx", "icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"})
    {
        for (const char* name : names)
        {
            if (Mesh* mesh = Add(name))
            {
                EXPECT_TRUE(MeshPrimitives::FillBuiltin(*mesh, name)) << name;
            }
        }
    }

private:
    PersistentManager* m_PreviousPersistent = nullptr;
    bool m_MadeResources = false;
    bool m_Registered = false;
    std::vector<Mesh*> m_Meshes;
};
