// Built-in resource meshes ("Cube.fbx", "icosphere.fbx" ...) made by a test under their resource
// IDs, so that the renderers' built-in mesh lookup finds them: the content builder's own or filled by
// the test (the scope of ScopedBuiltinResources).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Resources/Tests/BuiltinResourcesTestSupport.h"
#include "Tools/ContentBuilder/MeshPrimitives.h"

class ScopedBuiltinMeshes : public ScopedBuiltinResources
{
public:
    // The empty mesh under the resource's ID for the caller to fill; null when one is loaded already.
    Mesh* Add(const char* name) { return Make<Mesh>(name); }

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
};
