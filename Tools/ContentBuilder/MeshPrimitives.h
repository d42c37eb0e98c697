// The meshes the content builder makes itself, centred on the origin with their outsides front-facing: a cube of
// side 1 (flat faces), a sphere of diameter 1, a plane of side 1 facing up (+y) and a capsule of diameter 1 and
// height 2 along y (smooth normals).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Vector3.h"

class Mesh;

namespace MeshPrimitives
{
    // "cube", "sphere", "plane", "capsule".
    bool IsPrimitive(const std::string& name);
    // Fills the mesh with the primitive of the name; false for another name.
    bool Fill(Mesh& mesh, const std::string& name);
    // The built-in resource meshes by their resource names: the volumes the deferred render loops draw, "Cube.fbx"
    // (the cube), "icosahedron.fbx" and "icosphere.fbx" (20 and 320 faces around the unit sphere, the nearest face 1
    // from the centre) and "pyramid.fbx" (the apex at the origin, opening along +z to its square base at z = 1, |x|,
    // |y| <= 1), their outsides front-facing; and the primitives scripts ask for, each also under its "New-" name:
    // "Sphere.fbx", "Capsule.fbx", "Plane.fbx" (as above), "Cylinder.fbx" (diameter 1, height 2 along y, capped) and
    // "Quad.fbx" (side 1 in the x-y plane, facing -z).
    bool IsBuiltinMesh(const std::string& resourceName);
    // Fills and names the mesh; false for another name.
    bool FillBuiltin(Mesh& mesh, const std::string& resourceName);
    // Fills the mesh with the triangles (clockwise seen from their front) over the vertices; smooth normals are
    // computed when none are given. False with the reason when an index lies outside the vertices or the counts
    // do not fit.
    bool FillFromLists(Mesh& mesh, const std::vector<Vector3f>& vertices, const std::vector<Vector3f>& normals,
        const std::vector<uint32_t>& triangles, std::string& error);
    // Whether the triangles (indices within the vertices) bend one way at every edge two of them share, vertices
    // at the same place counting as one: a closed mesh that does is convex, one with a fold the other way is not.
    bool IsConvex(const std::vector<Vector3f>& vertices, const std::vector<uint32_t>& triangles);
}
