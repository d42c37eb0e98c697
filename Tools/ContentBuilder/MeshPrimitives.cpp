/*
 * Builds triangle meshes from formulas or from lists given by the caller, and tests whether a
 * triangle list is convex. Fill and FillBuiltin pick a shape by name; the shape's function
 * collects positions, normals and indices and hands them to Store, the one place that writes
 * geometry into the Mesh. The triangles share one winding: Cross(b - a, c - a) points out of the
 * front, which is clockwise seen from there. Where a shape gives no normals, Store has the mesh
 * compute them from that winding, so a reversed triangle would spoil the shading as well as the
 * facing.
 */
#include "Tools/ContentBuilder/MeshPrimitives.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "Runtime/Graphics/Mesh/Mesh.h"

namespace MeshPrimitives
{
    namespace
    {
        constexpr float kPi = 3.14159265f;

        // Writes the lists to the mesh as a single triangle list. `normals` is either as long as
        // `positions` or empty, and empty means they are to be computed.
        void Store(Mesh& mesh, const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals,
            const std::vector<uint32_t>& indices)
        {
            mesh.SetVertices(positions.data(), uint32_t(positions.size()));
            if (normals.empty())
            {
                // The indices go in before RecalculateNormals, which needs the triangles to work
                // from; the bounds come last, when the vertices are set.
                mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, Mesh::kTopologyTriangles, 0, 0);
                mesh.RecalculateNormals();
            }
            else
            {
                mesh.SetNormals(normals.data(), uint32_t(normals.size()));
                mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, Mesh::kTopologyTriangles, 0, 0);
            }
            mesh.RecalculateBounds();
        }

        // Four vertices a face, each face's normal its own.
        void FillCube(Mesh& mesh)
        {
            std::vector<Vector3f> positions, normals;
            std::vector<uint32_t> indices;
            // Each turn adds one face: the axis its normal lies on and the side of the centre it
            // is on. Six faces give 24 vertices and 36 indices; corners aren't shared, because the
            // three faces meeting there need different normals.
            for (int axis = 0; axis < 3; ++axis)
                for (float sign : {-1.0f, 1.0f})
                {
                    Vector3f n(0, 0, 0);
                    n[axis] = sign;
                    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                    const uint32_t first = uint32_t(positions.size());
                    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                    for (const auto& c : corners)
                    {
                        Vector3f p = n;
                        p[u] = c[0];
                        // Multiplying by the sign mirrors the corner order on the negative faces.
                        // Without it their triangles would wind the wrong way and face into the
                        // cube. For axis 0 the corners run (y, z) = (-1,-1), (1,-1), (1,1) at +x,
                        // but (-1,1), (1,1), (1,-1) at -x.
                        p[v] = c[1] * sign;
                        // The corners are worked out at ±1 and halved, so the cube has side 1
                        // around the origin.
                        positions.push_back(p * 0.5f);
                        normals.push_back(n);
                    }
                    const uint32_t quad[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
                    indices.insert(indices.end(), quad, quad + 6);
                }
            Store(mesh, positions, normals, indices);
        }

        // Rings from the top (polar angle 0) to the bottom; a capsule's upper half rings sit half a unit up and
        // its lower half rings half a unit down, its equator twice, so that the side between them is straight.
        void FillRound(Mesh& mesh, bool capsule)
        {
            constexpr int kRings = 24, kSegments = 32;
            std::vector<Vector3f> positions, normals;
            std::vector<uint32_t> indices;
            int ringCount = 0;
            // The middle ring, r = 12, is made twice for a capsule. That gives 25 rings for a
            // sphere and 26 for a capsule, which is why the rings are counted as they are made.
            for (int r = 0; r <= kRings; ++r)
                for (int copy = 0; copy < (capsule && r == kRings / 2 ? 2 : 1); ++copy)
                {
                    const float theta = kPi * float(r) / float(kRings);
                    // The first copy of the equator goes up with the top half and the second goes
                    // down with the bottom half. Together with the radius of 0.5 this makes a
                    // capsule of height 2 and diameter 1; a sphere has no lift and stays at
                    // diameter 1.
                    const float lift = capsule ? (r < kRings / 2 || (r == kRings / 2 && copy == 0) ? 0.5f : -0.5f) : 0;
                    // One vertex more than there are segments: the last lies where the first does,
                    // so the quads of the last segment need no wrap-around, and a ring takes 33
                    // vertices.
                    for (int s = 0; s <= kSegments; ++s)
                    {
                        const float phi = 2.0f * kPi * float(s) / float(kSegments);
                        const Vector3f n(std::sin(theta) * std::cos(phi), std::cos(theta),
                            std::sin(theta) * std::sin(phi));
                        normals.push_back(n);
                        // The normal is the direction before the lift. The two equator rings
                        // therefore share their normals, and the straight side between them is
                        // shaded as a cylinder.
                        positions.push_back(n * 0.5f + Vector3f(0, lift, 0));
                    }
                    ++ringCount;
                }
            for (int r = 0; r + 1 < ringCount; ++r)
                for (int s = 0; s < kSegments; ++s)
                {
                    // `a` is on the upper ring and `b` straight below it, 33 further on. For r = 1
                    // and s = 0 that is 33 and 66, giving the triangles 33, 34, 66 and 34, 67, 66.
                    // At the poles a ring shrinks to a point, so one triangle of each quad there
                    // has practically no area.
                    const uint32_t a = uint32_t(r * (kSegments + 1) + s), b = a + kSegments + 1;
                    const uint32_t quad[6] = {a, a + 1, b, a + 1, b + 1, b};
                    indices.insert(indices.end(), quad, quad + 6);
                }
            Store(mesh, positions, normals, indices);
        }

        // A square of side 1 at y = 0 facing up. It has triangles for that side only, so with back
        // faces culled it can't be seen from below.
        void FillPlane(Mesh& mesh)
        {
            const std::vector<Vector3f> positions = {Vector3f(-0.5f, 0, -0.5f), Vector3f(-0.5f, 0, 0.5f),
                Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, -0.5f)};
            const std::vector<Vector3f> normals(4, Vector3f(0, 1, 0));
            Store(mesh, positions, normals, {0, 1, 2, 0, 2, 3});
        }

        // Diameter 1, height 2 along y: the side's rings with normals out, each cap a fan of its own vertices.
        void FillCylinder(Mesh& mesh)
        {
            constexpr int kSegments = 32;
            std::vector<Vector3f> positions, normals;
            std::vector<uint32_t> indices;
            // The top ring comes first, so the side's vertices are 0 to 32 above and 33 to 65
            // below, and the quads can use the same index pattern as the round shapes.
            for (float y : {1.0f, -1.0f})
                for (int s = 0; s <= kSegments; ++s)
                {
                    const float phi = 2.0f * kPi * float(s) / float(kSegments);
                    const Vector3f n(std::cos(phi), 0, std::sin(phi));
                    positions.push_back(n * 0.5f + Vector3f(0, y, 0));
                    normals.push_back(n);
                }
            for (int s = 0; s < kSegments; ++s)
            {
                const uint32_t a = uint32_t(s), b = a + kSegments + 1;
                const uint32_t quad[6] = {a, a + 1, b, a + 1, b + 1, b};
                indices.insert(indices.end(), quad, quad + 6);
            }
            // The caps repeat the rim's positions because their normals point along y while the
            // side's point outwards; shared vertices would blur the sharp edge.
            for (float y : {1.0f, -1.0f})
            {
                const uint32_t centre = uint32_t(positions.size());
                positions.push_back(Vector3f(0, y, 0));
                // This y doubles as the unit normal, which works because the caps lie at exactly 1
                // and -1. Another height would need the normal given separately.
                normals.push_back(Vector3f(0, y, 0));
                for (int s = 0; s < kSegments; ++s)
                {
                    const float phi = 2.0f * kPi * float(s) / float(kSegments);
                    positions.push_back(Vector3f(0.5f * std::cos(phi), y, 0.5f * std::sin(phi)));
                    normals.push_back(Vector3f(0, y, 0));
                }
                for (int s = 0; s < kSegments; ++s)
                {
                    // The cap's rim has no repeated end vertex, unlike the side's rings, so the
                    // last segment wraps: with s = 31, a is centre + 32 and b is back at centre +
                    // 1.
                    const uint32_t a = centre + 1 + uint32_t(s), b = centre + 1 + uint32_t((s + 1) % kSegments);
                    // Clockwise seen from above for the top, from below for the bottom.
                    const uint32_t fan[3] = {centre, y > 0 ? b : a, y > 0 ? a : b};
                    indices.insert(indices.end(), fan, fan + 3);
                }
            }
            Store(mesh, positions, normals, indices);
        }

        // Side 1 in the x-y plane, its front towards -z (a camera looking along +z sees it).
        void FillQuad(Mesh& mesh)
        {
            const std::vector<Vector3f> positions = {Vector3f(-0.5f, -0.5f, 0), Vector3f(-0.5f, 0.5f, 0),
                Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, -0.5f, 0)};
            const std::vector<Vector3f> normals(4, Vector3f(0, 0, -1));
            Store(mesh, positions, normals, {0, 1, 2, 0, 2, 3});
        }

        // Each triangle turned to face away from `inside` (clockwise seen from its front).
        void FaceOutwards(const std::vector<Vector3f>& positions, std::vector<uint32_t>& indices,
            const Vector3f& inside)
        {
            for (size_t i = 0; i + 2 < indices.size(); i += 3)
            {
                const Vector3f& a = positions[indices[i]];
                const Vector3f& b = positions[indices[i + 1]];
                const Vector3f& c = positions[indices[i + 2]];
                // The cross product is the triangle's front direction, compared with the way from
                // `inside` to its middle. A negative product means it faces inwards, and swapping
                // two corners turns it. This is right for a convex shape with `inside` strictly
                // within it; a point on a face's plane gives 0 and leaves that face as it was.
                if (Dot(Cross(b - a, c - a), (a + b + c) / 3.0f - inside) < 0)
                    std::swap(indices[i + 1], indices[i + 2]);
            }
        }

        // The icosahedron on the unit sphere, each of its triangles split `splits` times into four with the new
        // corners pushed out onto the sphere, then scaled so that the face nearest the centre lies 1 from it: a
        // volume holding the whole unit sphere.
        void FillSphereVolume(Mesh& mesh, int splits)
        {
            // The golden ratio, which makes the 20 triangles of these 12 corners equilateral.
            const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
            std::vector<Vector3f> positions = {Vector3f(-1, t, 0), Vector3f(1, t, 0), Vector3f(-1, -t, 0),
                Vector3f(1, -t, 0), Vector3f(0, -1, t), Vector3f(0, 1, t), Vector3f(0, -1, -t), Vector3f(0, 1, -t),
                Vector3f(t, 0, -1), Vector3f(t, 0, 1), Vector3f(-t, 0, -1), Vector3f(-t, 0, 1)};
            for (Vector3f& p : positions)
                p = Normalize(p);
            std::vector<uint32_t> indices = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10,
                2, 10, 7, 6, 7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7,
                9, 8, 1};
            for (int split = 0; split < splits; ++split)
            {
                // Two triangles meet at an edge, and both have to get the same new corner or the
                // surface would come apart into separate vertices. The key puts the smaller index
                // first, so edge (5, 9) and edge (9, 5) find one entry.
                std::map<std::pair<uint32_t, uint32_t>, uint32_t> middles;
                const auto middle = [&positions, &middles](uint32_t a, uint32_t b) {
                    const auto key = std::make_pair(std::min(a, b), std::max(a, b));
                    const auto found = middles.find(key);
                    if (found != middles.end())
                        return found->second;
                    positions.push_back(Normalize(positions[a] + positions[b]));
                    return middles[key] = uint32_t(positions.size() - 1);
                };
                std::vector<uint32_t> finer;
                for (size_t i = 0; i + 2 < indices.size(); i += 3)
                {
                    const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
                    const uint32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
                    // Three corner triangles and the middle one, each wound as the triangle they
                    // replace. Two rounds turn 20 triangles into 320.
                    finer.insert(finer.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
                }
                indices.swap(finer);
            }
            float nearest = 1.0f;
            for (size_t i = 0; i + 2 < indices.size(); i += 3)
            {
                const Vector3f& a = positions[indices[i]];
                const Vector3f n = Normalize(Cross(positions[indices[i + 1]] - a, positions[indices[i + 2]] - a));
                // The distance of the face's plane from the centre. The absolute value makes it
                // independent of the winding, which is settled only further down.
                nearest = std::min(nearest, std::fabs(Dot(n, a)));
            }
            // Flat faces cut inside the sphere their corners lie on, so the shape is enlarged
            // until its nearest face touches the unit sphere. Unsplit, the nearest face is about
            // 0.795 away, which moves the corners out to about 1.258; finer splits need less.
            for (Vector3f& p : positions)
                p = p / nearest;
            FaceOutwards(positions, indices, Vector3f(0, 0, 0));
            Store(mesh, positions, {}, indices);
        }

        // The apex at the origin, the square base at z = 1 with |x|, |y| <= 1.
        void FillPyramid(Mesh& mesh)
        {
            const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1),
                Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
            std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 2, 3, 1, 3, 4};
            // The reference point is on the axis, three quarters of the way to the base. The
            // origin wouldn't do: it is the apex, which lies on the planes of all four sides, so
            // their test would come out as 0.
            FaceOutwards(positions, indices, Vector3f(0, 0, 0.75f));
            Store(mesh, positions, {}, indices);
        }
    }

    // Has to name the same shapes as Fill below. Names are compared exactly, in lower case.
    bool IsPrimitive(const std::string& name)
    {
        return name == "cube" || name == "sphere" || name == "plane" || name == "capsule";
    }

    // Returns false for an unknown name and leaves the mesh untouched. On success the mesh is
    // named after the shape.
    bool Fill(Mesh& mesh, const std::string& name)
    {
        if (name == "cube")
            FillCube(mesh);
        else if (name == "sphere" || name == "capsule")
            FillRound(mesh, name == "capsule");
        else if (name == "plane")
            FillPlane(mesh);
        else
            return false;
        mesh.SetName(name.c_str());
        return true;
    }

    // The full list of accepted resource names, compared exactly. Only the sphere, capsule,
    // cylinder and plane have a "New-" form.
    bool IsBuiltinMesh(const std::string& resourceName)
    {
        for (const char* name : {"Cube.fbx", "icosahedron.fbx", "icosphere.fbx", "pyramid.fbx", "Sphere.fbx",
                 "New-Sphere.fbx", "Capsule.fbx", "New-Capsule.fbx", "Cylinder.fbx", "New-Cylinder.fbx", "Plane.fbx",
                 "New-Plane.fbx", "Quad.fbx"})
            if (resourceName == name)
                return true;
        return false;
    }

    bool FillBuiltin(Mesh& mesh, const std::string& resourceName)
    {
        // This test guards the chain below, whose last branch makes a quad of whatever is left. A
        // name added to the list without a branch of its own would come out as a quad. It also
        // refuses "New-Cube.fbx", which would pass as a cube once its prefix is cut off.
        if (!IsBuiltinMesh(resourceName))
            return false;
        // The older and the newer names of a primitive give the same mesh.
        const std::string shape = resourceName.compare(0, 4, "New-") == 0 ? resourceName.substr(4) : resourceName;
        if (shape == "Cube.fbx")
            FillCube(mesh);
        else if (shape == "icosahedron.fbx" || shape == "icosphere.fbx")
            FillSphereVolume(mesh, shape == "icosphere.fbx" ? 2 : 0);
        else if (shape == "pyramid.fbx")
            FillPyramid(mesh);
        else if (shape == "Sphere.fbx" || shape == "Capsule.fbx")
            FillRound(mesh, shape == "Capsule.fbx");
        else if (shape == "Cylinder.fbx")
            FillCylinder(mesh);
        else if (shape == "Plane.fbx")
            FillPlane(mesh);
        else
            FillQuad(mesh);
        // The mesh keeps the name it was asked for, "New-" included, though the shape was chosen
        // without it.
        mesh.SetName(resourceName.c_str());
        return true;
    }

    // Checks the lists before touching the mesh, so a refused one leaves it as it was. `error` has
    // to be empty on entry, since text already in it counts as a failure. Empty normals are
    // allowed and are then computed.
    bool FillFromLists(Mesh& mesh, const std::vector<Vector3f>& vertices, const std::vector<Vector3f>& normals,
        const std::vector<uint32_t>& triangles, std::string& error)
    {
        if (vertices.empty() || triangles.empty() || triangles.size() % 3 != 0)
            error = "a mesh needs vertices and whole triangles (three indices each)";
        else if (!normals.empty() && normals.size() != vertices.size())
            error = "a mesh has a normal for each vertex or none";
        // Only the first bad index is reported, and an earlier error is kept. With 4 vertices the
        // valid indices are 0 to 3, so 4 is refused.
        for (uint32_t index : triangles)
            if (error.empty() && index >= vertices.size())
                error = "a triangle's index " + std::to_string(index) + " is past the " +
                    std::to_string(vertices.size()) + " vertices";
        if (!error.empty())
            return false;
        Store(mesh, vertices, normals, triangles);
        return true;
    }

    // Looks across each shared edge at the neighbour's far corner and notes on which side of the
    // triangle's plane it lies. If corners turn up on both sides, the surface bends both ways and
    // isn't convex. The winding may face outwards or inwards, as long as it is consistent. The
    // indices must be within `vertices`, as they are used directly.
    bool IsConvex(const std::vector<Vector3f>& vertices, const std::vector<uint32_t>& triangles)
    {
        // Vertices at one place share an index, so faces with vertices of their own still share edges.
        std::map<std::tuple<float, float, float>, uint32_t> places;
        std::vector<uint32_t> welded(vertices.size());
        Vector3f low = vertices.empty() ? Vector3f(0, 0, 0) : vertices[0], high = low;
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            const Vector3f& v = vertices[i];
            // emplace keeps the entry already there, so a repeated position gets the index of its
            // first vertex. Only exactly equal coordinates are joined.
            welded[i] = places.emplace(std::make_tuple(v.x, v.y, v.z), uint32_t(i)).first->second;
            low = Vector3f(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
            high = Vector3f(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
        }
        const Vector3f size = high - low;
        // Scaled by the largest extent, so the size of the model doesn't change the answer: a
        // shape 2 units across allows 0.00002.
        const float tolerance = 1e-5f * std::max(size.x, std::max(size.y, size.z));
        // Each directed edge to the corner of its triangle across from it.
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> across;
        // Rounds down to whole triangles; one or two indices left over at the end are ignored.
        const size_t count = triangles.size() / 3 * 3;
        for (size_t t = 0; t < count; t += 3)
            for (int k = 0; k < 3; ++k)
                across[{welded[triangles[t + k]], welded[triangles[t + (k + 1) % 3]]}] =
                    welded[triangles[t + (k + 2) % 3]];
        bool above = false, below = false;
        for (size_t t = 0; t < count; t += 3)
        {
            const Vector3f& a = vertices[welded[triangles[t]]];
            const Vector3f normal = Cross(vertices[welded[triangles[t + 1]]] - a,
                vertices[welded[triangles[t + 2]]] - a);
            const float length = Magnitude(normal);
            // A triangle without area has no plane to measure from. Written this way round, the
            // test also skips a length that is not a number.
            if (!(length > 0))
                continue;
            for (int k = 0; k < 3; ++k)
            {
                const uint32_t from = welded[triangles[t + k]], to = welded[triangles[t + (k + 1) % 3]];
                // The neighbour wound the same way holds the edge the other way round.
                const auto neighbour = across.find({to, from});
                // An edge with no neighbour is the rim of an open surface and says nothing about
                // convexity.
                if (neighbour == across.end())
                    continue;
                // Dividing by the normal's length makes this a real distance, comparable with the
                // tolerance. On a cube of side 1 wound outwards, the other half of the same face
                // gives 0 and the adjoining faces give -1, so only `below` is set.
                const float side = Dot(normal, vertices[neighbour->second] - vertices[from]) / length;
                above = above || side > tolerance;
                below = below || side < -tolerance;
            }
        }
        // A flat surface sets neither flag and counts as convex, and so does an empty list.
        return !(above && below);
    }
}
