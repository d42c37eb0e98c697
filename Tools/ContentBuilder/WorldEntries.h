// The 3D kinds of content text (docs/content-text.md): "material" (the lit shader in a colour) and "mesh" (vertex
// and triangle lists) assets, the "renderer" (a mesh filter and mesh renderer; a primitive or a mesh entry),
// "light", the 3D colliders and "body" components, and the scene's "lighting" (ambient and fog); with the 3D
// placement of nodes and the perspective camera that SceneContent builds.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Tools/ContentText/ContentText.h"

class GameObject;
class Mesh;
class RenderSettings;
class Shader;

namespace GameScenes
{
    class SceneContent;
    class SceneWriter;

    // What the scenes of a user's game share, made on first use in the first scene's shared assets: the lit shader
    // and the primitive meshes.
    struct WorldAssets
    {
        Shader* lit = nullptr;
        std::vector<std::pair<std::string, Mesh*>> primitives;
        // The mesh entries' meshes that are not convex.
        std::set<const Mesh*> concave;
        int64_t nextID = 6000;
    };

    // Builds the 3D kinds of the scene, its "lighting" into its render settings.
    void HandleWorldEntries(SceneWriter& w, SceneContent& content, RenderSettings& settings, WorldAssets& assets);

    // A node's "z=", "rotation=X,Y,Z" (degrees about z, then x, then y) and "scale=" (one number or three); false
    // (reported) when one is bad.
    bool PlaceInWorld(SceneContent& content, const ContentText::Entry& entry, GameObject& go);
    // The main camera of a "camera" entry with "fov=": perspective, at "x= y= z=" turned by "rotation=", with its
    // "near=" and "far=" planes, clearing to "sky=", rendering forward or, with "path=deferred", deferred, with the
    // listener; null (reported) when the entry is bad.
    GameObject* PerspectiveCamera(SceneContent& content, SceneWriter& w, const ContentText::Entry& entry);
}
