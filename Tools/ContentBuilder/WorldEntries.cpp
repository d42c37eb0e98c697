/*
 * Turns the 3D entries of a scene's text into engine objects: shared assets, components on nodes,
 * scene lighting, a node's depth and the perspective camera. HandleWorldEntries registers one
 * handler per entry kind, and the handlers share a single World that keeps what has to be
 * remembered between entries. A handler reads and checks attributes first; faults are recorded in
 * SceneContent, whose Ok() then stays false, so later steps test it instead of passing errors
 * along. Colliders are judged a second time once the scene is built, because their rules depend on
 * bodies elsewhere in the hierarchy. Material, mesh and shader IDs come from one counter in
 * WorldAssets, so the order of creation decides the IDs.
 */
#include "Tools/ContentBuilder/WorldEntries.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/ContentBuilder/MeshPrimitives.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/SceneWriter.h"

namespace GameScenes
{
    namespace
    {
        using ContentText::Entry;

        // Radians per degree: rotations are written in degrees and converted before they become
        // quaternions, so 90 turns into about 1.5708.
        constexpr float kDegrees = 3.14159265f / 180.0f;

        // Three numbers "x,y,z" (or one for all three when `uniform`); the fallback when absent.
        Vector3f VectorOf(SceneContent& content, const Entry& entry, const char* key, const Vector3f& fallback,
            bool uniform = false)
        {
            // An absent attribute gives the fallback without an error. With `uniform`, "2" gives
            // (2, 2, 2), while "1,2,3" is read part by part either way. A malformed value also
            // gives the fallback, so a caller can tell the two apart only by content.Ok().
            const ContentText::Attribute* attribute = entry.Find(key);
            if (attribute == nullptr)
                return fallback;
            const std::string& text = attribute->value;
            if (uniform && text.find(',') == std::string::npos)
            {
                // The attribute is known to exist here, so the 0 passed as default does not stand
                // for a missing value. Ok() also reflects earlier errors, in which case even a
                // good number gives way to the fallback; the caller is expected to stop anyway.
                const float value = content.FloatOf(entry, key, 0.0f);
                return content.Ok() ? Vector3f(value, value, value) : fallback;
            }
            std::vector<float> values;
            std::string part;
            // The size test is needed besides the parse: a list with another count of numbers,
            // such as "1,2", must not reach values[2].
            if (ContentText::ParseNumbers(text, values, 3) && values.size() == 3)
                return Vector3f(values[0], values[1], values[2]);
            // A list with commas gets a message naming the part at fault, and an empty part, as in
            // "1,,3", is called "an empty one". Text without a comma gets the general message
            // about the expected form.
            if (text.find(',') != std::string::npos && ContentText::FindBadNumberPart(text, part))
                content.Fail(entry,
                    std::string("'") + key + "' has a part that is " + ContentText::NumberFault(part) + ": " +
                        (part.empty() ? "an empty one" : part) + " in " + text);
            else
                content.Fail(entry,
                    std::string("'") + key + "' is not " + (uniform ? "a number or " : "") + "x,y,z: " + text);
            // A usable vector comes back even after a failure, so callers can go on reading other
            // attributes and test Ok() once.
            return fallback;
        }

        // The attribute's text, or the value it defaults to.
        std::string Shown(const Entry& entry, const char* key, float value)
        {
            // Messages repeat the value as the author spelled it. A default has no spelling, so it
            // is printed with six significant digits: the float 0.3, held as 0.300000012, shows as
            // 0.3.
            if (const ContentText::Attribute* attribute = entry.Find(key))
                return attribute->value;
            char text[32];
            std::snprintf(text, sizeof(text), "%g", double(value));
            return text;
        }

        // Fails unless the value is above 0 (or 0 or more when `zero`): "a sphere collider's 'radius' is above 0: -1".
        bool Positive(SceneContent& content, const Entry& entry, const char* what, const char* key, float value,
            bool zero = false)
        {
            // The result is content.Ok(), not just the outcome of this test: an earlier error also
            // gives false, without a second message. An absent attribute passes whatever `value`
            // is, so defaults are not checked here, and the message below can rely on the
            // attribute being there.
            const ContentText::Attribute* attribute = entry.Find(key);
            if (!content.Ok() || attribute == nullptr || value > 0 || (zero && value == 0))
                return content.Ok();
            return content.Fail(entry,
                std::string(what) + "'s '" + key + "' is " + (zero ? "0 or more" : "above 0") + ": " +
                    attribute->value);
        }

        // Reads degrees as x,y,z and scales them to radians before the conversion. Without the
        // attribute this is the rotation for zero angles.
        Quaternionf RotationOf(SceneContent& content, const Entry& entry)
        {
            return EulerToQuaternion(VectorOf(content, entry, "rotation", Vector3f(0, 0, 0)) * kDegrees, kOrderZXY);
        }

        // Fail returns false, so the expression both reports the stray word and gives the result.
        bool NoWords(SceneContent& content, const Entry& entry)
        {
            return entry.words.empty() || content.Fail(entry, "a " + entry.kind + " has no name");
        }

        // One of the words; the index of the one the attribute names (the fallback when absent).
        int ChoiceOf(SceneContent& content, const Entry& entry, const char* key,
            std::initializer_list<const char*> words, int fallback)
        {
            // The index is the word's position in the list, and callers store it as an engine
            // value or map it to one, so reordering a list changes what is written. The match is
            // exact and case-sensitive: "Point" is not "point". An unknown word is reported and
            // gives the fallback, so a caller whose fallback is a valid choice must still check
            // Ok().
            const ContentText::Attribute* attribute = entry.Find(key);
            if (attribute == nullptr)
                return fallback;
            std::string listed;
            int index = 0;
            for (const char* word : words)
            {
                if (attribute->value == word)
                    return index;
                // `index` counts the words and also decides the separator. When no word matches,
                // the loop has run through the whole list and the message can show it, for example
                // "none, hard, soft".
                listed += (index++ == 0 ? "" : ", ") + std::string(word);
            }
            content.Fail(entry, std::string("'") + key + "' is not " + listed + ": " + attribute->value);
            return fallback;
        }

        // The state behind the handlers of one HandleWorldEntries call. It keeps references to the
        // writer, content, settings and assets it is given, so these have to outlive the handlers.
        // The lighting flag and the collider list start empty with each World, while WorldAssets
        // belongs to the caller and can carry the shader and primitives on to the next one.
        class World
        {
        public:
            World(SceneWriter& w, SceneContent& content, RenderSettings& settings, WorldAssets& assets)
                : m_W(w), m_Content(content), m_Settings(settings), m_Assets(assets)
            {
            }

            ::Object* MakeMaterial(const Entry& entry);
            ::Object* MakeMesh(const Entry& entry);
            Component* MakeRenderer(const Entry& entry, GameObject& host);
            Component* MakeLight(const Entry& entry, GameObject& host);
            Component* MakeCollider(const Entry& entry, GameObject& host);
            Component* MakeBody(const Entry& entry, GameObject& host);
            bool SetLighting(const Entry& entry);
            // Once the scene is built: a concave mesh collider on a moving body, a 3D collider on a 2D sprite.
            bool CheckColliders();

        private:
            // A 3D collider or body joins no physics scene here: the builder simulates nothing.
            template<typename T>
            T* AddPhysics(const Entry& entry, GameObject& host)
            {
                return m_Content.AddTo<T>(entry, host, true);
            }
            // Null means the error has been reported already, so callers just stop.
            Mesh* MeshNamed(const Entry& entry, const std::string& name);
            ::Collider* MakeMeshCollider(const Entry& entry, GameObject& host, bool trigger);
            // Appends to the three lists. After a false result they may be partly filled and are
            // not to be used.
            bool ReadMeshLists(const Entry& entry, std::vector<Vector3f>& vertices, std::vector<Vector3f>& normals,
                std::vector<uint32_t>& triangles);

            SceneWriter& m_W;
            SceneContent& m_Content;
            RenderSettings& m_Settings;
            WorldAssets& m_Assets;
            // Set by the first lighting entry, even when that entry then fails.
            bool m_Lit = false;
            // Colliders in the order they were made, each with the entry it came from for later
            // messages. The entries are held by address, so the parsed content must stay in place
            // until CheckColliders has run.
            std::vector<std::pair<const Entry*, ::Collider*>> m_Colliders;
        };

        ::Object* World::MakeMaterial(const Entry& entry)
        {
            // The comma operator reports the error and returns null in one statement; Fail's own
            // false result is dropped.
            if (entry.words.size() != 1)
                return m_Content.Fail(entry, "a material has one name"), nullptr;
            if (!entry.children.empty())
                return m_Content.Fail(entry, "a material has no children"), nullptr;
            const ColorRGBAf color = m_Content.ColorOf(entry, "color");
            // Tested before anything is made, so a bad colour leaves no object behind and uses up
            // no ID.
            if (!m_Content.Ok())
                return nullptr;
            // The lit shader is made with the first material and shared by those after it; a scene
            // without materials adds none. A null `lit` is the only sign that it is still to be
            // made, so whoever destroys the shader must also clear the pointer.
            if (m_Assets.lit == nullptr)
            {
                const ShaderFixtureWriter writer = MakeLitShader();
                m_Assets.lit = writer.CreateShaderForWriting(writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
                // The shader takes its ID before the material that caused it. With nextID at 10,
                // the shader gets 10, the first material 11 and the second 12.
                m_W.b.Loose(*m_Assets.lit, kAssets, m_Assets.nextID++);
            }
            Material& material = m_W.b.Make<Material>(kAssets, m_Assets.nextID++);
            material.SetName(entry.words[0].c_str());
            material.SetShader(m_Assets.lit);
            // Stored with the material (the property sheet it builds from them is not).
            material.GetSavedProperties().m_Colors[FastPropertyName("_Color").index] = color;
            return &material;
        }

        // "vertices X,Y,Z ...", "normals X,Y,Z ..." and "triangles I J K ..." children, each kind on as many lines as
        // it takes.
        bool World::ReadMeshLists(const Entry& entry, std::vector<Vector3f>& vertices, std::vector<Vector3f>& normals,
            std::vector<uint32_t>& triangles)
        {
            // Lines of the three kinds may come in any order, and repeated lines add to the same
            // list: "vertices 0,0,0 1,0,0" followed by "vertices 0,1,0" gives three points. Each
            // value is checked only by itself here; how the lists fit together is left to
            // FillFromLists, which gets them complete.
            for (const Entry& child : entry.children)
            {
                // Vertices and normals share one format, a word per x,y,z point; a triangles line
                // has a word per index.
                const bool points = child.kind == "vertices" || child.kind == "normals";
                if (!points && child.kind != "triangles")
                    return m_Content.Fail(child, "a mesh holds vertices, normals and triangles, not a " + child.kind);
                // A line without values is refused as well, not read as an empty list.
                if (!child.id.empty() || !child.attributes.empty() || !child.children.empty() || child.words.empty())
                    return m_Content.Fail(child, "a mesh's " + child.kind + " line holds its values and nothing else");
                for (const std::string& word : child.words)
                {
                    std::vector<float> values;
                    int index = 0;
                    std::string part;
                    // The faulty part is named only when there is text to show. An empty part, as
                    // in "1,,3", falls back to the general "a point is x,y,z".
                    if (points && (!ContentText::ParseNumbers(word, values, 3) || values.size() != 3))
                        return m_Content.Fail(child,
                            ContentText::FindBadNumberPart(word, part) && !part.empty()
                                ? "a point's part " + part + " is " + ContentText::NumberFault(part) + ": " + word
                                : "a point is x,y,z: " + word);
                    // The sign has to be tested while the index is still an int: stored as
                    // uint32_t, -1 would become 4294967295. The upper bound can't be tested here,
                    // since more vertices may follow on later lines.
                    if (!points && (!ContentText::ParseInt(word, index) || index < 0))
                        return m_Content.Fail(child, "a triangle's corner is a vertex's index from 0: " + word);
                    if (points)
                        (child.kind == "vertices" ? vertices : normals)
                            .push_back(Vector3f(values[0], values[1], values[2]));
                    else
                        triangles.push_back(uint32_t(index));
                }
            }
            return true;
        }

        ::Object* World::MakeMesh(const Entry& entry)
        {
            if (entry.words.size() != 1)
                return m_Content.Fail(entry, "a mesh has one name"), nullptr;
            std::vector<Vector3f> vertices, normals;
            std::vector<uint32_t> triangles;
            if (!ReadMeshLists(entry, vertices, normals, triangles))
                return nullptr;
            // The mesh exists and has its ID before FillFromLists judges the lists. If that fails,
            // the object stays with the builder and the recorded error is what stops the build.
            Mesh& mesh = m_W.b.Make<Mesh>(kAssets, m_Assets.nextID++);
            std::string error;
            // The fault concerns the lists as a whole, so it is reported on the mesh entry and not
            // on one of its lines.
            if (!MeshPrimitives::FillFromLists(mesh, vertices, normals, triangles, error))
                return m_Content.Fail(entry, error), nullptr;
            mesh.SetName(entry.words[0].c_str());
            // Remembered so that MakeMeshCollider can warn when such a mesh is used without a
            // stated 'convex'. The set holds addresses, so an element means something only as long
            // as its mesh lives. Primitives made by MeshNamed are not entered, so they bring no
            // warning.
            if (!MeshPrimitives::IsConvex(vertices, triangles))
                m_Assets.concave.insert(&mesh);
            return &mesh;
        }

        // The entry an "@id" value names, made above as the kind; null (reported) otherwise.
        ::Object* AssetNamed(SceneContent& content, const Entry& entry, const char* key, const char* kind)
        {
            // "@wood" looks up the id "wood"; a lone "@" or a name without the sign is not looked
            // up at all. The kind goes into the lookup because callers cast the result to that
            // type without a further check.
            const std::string value = content.TextOf(entry, key);
            ::Object* asset = value.size() > 1 && value[0] == '@' ? content.Asset(value.substr(1), kind) : nullptr;
            // The Ok() test keeps an error that is already recorded from being followed by a
            // second, less exact one.
            if (asset == nullptr && content.Ok())
                content.Fail(entry,
                    value.empty() ? "a " + entry.kind + " needs '" + key + "' (the @id of a " + kind + " made above)"
                                  : std::string("'") + key + "' names the @id of a " + kind + " made above: " + value);
            return asset;
        }

        // A primitive (made once for every scene) or the mesh entry of the id.
        Mesh* World::MeshNamed(const Entry& entry, const std::string& name)
        {
            // Primitive names are tried first and carry no '@', so a mesh entry with the id "cube"
            // can still be reached as "@cube".
            if (MeshPrimitives::IsPrimitive(name))
            {
                // Each primitive is made at its first use and found again by name, so ten cubes
                // share one mesh and one ID. The stored pointers must be dropped whenever those
                // meshes are destroyed.
                for (const auto& [primitive, mesh] : m_Assets.primitives)
                    if (primitive == name)
                        return mesh;
                Mesh& mesh = m_W.b.Make<Mesh>(kAssets, m_Assets.nextID++);
                MeshPrimitives::Fill(mesh, name);
                m_Assets.primitives.emplace_back(name, &mesh);
                return &mesh;
            }
            // The cast relies on the "mesh" kind being registered with MakeMesh, which returns
            // nothing but Mesh objects.
            if (::Object* mesh = name.size() > 1 && name[0] == '@' ? m_Content.Asset(name.substr(1), "mesh") : nullptr)
                return static_cast<Mesh*>(mesh);
            m_Content.Fail(entry,
                name.empty()
                    ? "a " + entry.kind + " needs 'mesh' (cube, sphere, plane, capsule or the @id of a mesh made above)"
                    : "'mesh' is cube, sphere, plane, capsule or the @id of a mesh made above: " + name);
            return nullptr;
        }

        // One renderer entry becomes two components on the node: a MeshFilter that holds the mesh
        // and a MeshRenderer that draws it. Only the renderer is returned as the entry's
        // component.
        Component* World::MakeRenderer(const Entry& entry, GameObject& host)
        {
            // Each step runs only if the one before succeeded, so a stray name or a missing mesh
            // is not followed by a complaint about the material.
            Mesh* mesh = NoWords(m_Content, entry) ? MeshNamed(entry, m_Content.TextOf(entry, "mesh")) : nullptr;
            auto* material = mesh != nullptr
                ? static_cast<Material*>(AssetNamed(m_Content, entry, "material", "material"))
                : nullptr;
            const bool casts = m_Content.BoolOf(entry, "castShadows", true);
            const bool receives = m_Content.BoolOf(entry, "receiveShadows", true);
            // Everything is read and checked by now, so a faulty entry adds neither component.
            if (!m_Content.Ok() || mesh == nullptr || material == nullptr)
                return nullptr;
            MeshFilter* filter = m_Content.AddTo<MeshFilter>(entry, host);
            MeshRenderer* renderer = filter != nullptr ? m_Content.AddTo<MeshRenderer>(entry, host) : nullptr;
            if (renderer == nullptr)
                return nullptr;
            // Mesh and material are linked by instance ID, so both must exist as registered
            // objects before this point; asset entries therefore stand above the nodes that use
            // them.
            filter->SetSharedMesh(mesh->GetInstanceID());
            // The count comes first, since the next line fills slot 0.
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(material->GetInstanceID(), 0);
            renderer->SetShadowCastingMode(casts ? 1 : 0);
            renderer->SetReceiveShadows(receives);
            return renderer;
        }

        Component* World::MakeLight(const Entry& entry, GameObject& host)
        {
            // The order of the words sets the stored type: spot 0, directional 1, point 2. The
            // fallback -1 marks a missing attribute, which is an error here because a light has no
            // default type. The Ok() test below keeps a misspelled type from being reported twice.
            const int type = ChoiceOf(m_Content, entry, "type", {"spot", "directional", "point"}, -1);
            if (type < 0 && m_Content.Ok())
                m_Content.Fail(entry, "a light needs 'type' (directional, point or spot)");
            // White applies only when the attribute is absent; a colour that is written goes
            // through ColorOf, which reports its faults.
            const ColorRGBAf color = entry.Find("color") != nullptr ? m_Content.ColorOf(entry, "color") : Hex(0xffffff);
            const float intensity = m_Content.FloatOf(entry, "intensity", 1.0f);
            const float range = m_Content.FloatOf(entry, "range", 10.0f);
            const float angle = m_Content.FloatOf(entry, "angle", 30.0f);
            ShadowSettings shadows;
            // Stored as none 0, hard 1, soft 2. The other shadow values default to what a fresh
            // ShadowSettings holds, so an entry changes only what it names.
            shadows.m_Type = ChoiceOf(m_Content, entry, "shadows", {"none", "hard", "soft"}, 0);
            shadows.m_Strength = m_Content.FloatOf(entry, "shadowStrength", shadows.m_Strength);
            shadows.m_Bias = m_Content.FloatOf(entry, "shadowBias", shadows.m_Bias);
            shadows.m_NormalBias = m_Content.FloatOf(entry, "shadowNormalBias", shadows.m_NormalBias);
            shadows.m_NearPlane = m_Content.FloatOf(entry, "shadowNearPlane", shadows.m_NearPlane);
            // The angle is checked for every type of light, so a point light with angle=200 is
            // refused too. The default of 30 is inside the range, which means a failing angle was
            // written in the entry and Find("angle") is not null. Changing that default to a value
            // outside the range would break the message.
            if (NoWords(m_Content, entry) && Positive(m_Content, entry, "a light", "range", range) &&
                Positive(m_Content, entry, "a light", "intensity", intensity, true) && (angle <= 0 || angle >= 180))
                m_Content.Fail(entry,
                    "a light's 'angle' is between 0 and 180 (degrees): " + entry.Find("angle")->value);
            // The message reads the attribute itself, so the default strength in ShadowSettings
            // has to lie within 0 to 1.
            if (m_Content.Ok() && (shadows.m_Strength < 0 || shadows.m_Strength > 1))
                m_Content.Fail(entry,
                    "a light's 'shadowStrength' is from 0 to 1: " + entry.Find("shadowStrength")->value);
            if (!m_Content.Ok())
                return nullptr;
            // Added only after all checks, so a faulty entry leaves no half-configured light on
            // the node.
            Light* made = m_Content.AddTo<Light>(entry, host);
            if (made == nullptr)
                return nullptr;
            Light& light = *made;
            SharedLightData& data = light.GetWritableData();
            data.m_Type = type;
            data.m_Range = range;
            data.m_SpotAngle = angle;
            data.m_Shadows = shadows;
            light.SetColor(color);
            light.SetIntensity(intensity);
            return &light;
        }

        // Serves all four 3D collider kinds. The shared 'center' and 'trigger' are read first,
        // then the branch for the kind reads its own values, checks them and only then adds the
        // component. The last branch takes every kind not named before it, so a new kind
        // registered for this method needs its own branch or it is treated as a mesh collider.
        Component* World::MakeCollider(const Entry& entry, GameObject& host)
        {
            const Vector3f center = VectorOf(m_Content, entry, "center", Vector3f(0, 0, 0));
            const bool trigger = m_Content.BoolOf(entry, "trigger", false);
            ::Collider* made = nullptr;
            if (!NoWords(m_Content, entry))
                return nullptr;
            if (entry.kind == "boxcollider")
            {
                // "2" gives a cube of side 2 and "1,2,3" sets each side. The default has no part
                // at or below 0, so when the test below fails the attribute exists and its text
                // can be shown.
                const Vector3f size = VectorOf(m_Content, entry, "size", Vector3f(1, 1, 1), true);
                if (m_Content.Ok() && (size.x <= 0 || size.y <= 0 || size.z <= 0))
                    m_Content.Fail(entry,
                        "a box collider's 'size' has every part above 0: " + entry.Find("size")->value);
                if (m_Content.Ok())
                {
                    if (BoxCollider* box = AddPhysics<BoxCollider>(entry, host))
                    {
                        box->SetSize(size);
                        box->SetCenter(center);
                        made = box;
                    }
                }
            }
            else if (entry.kind == "spherecollider")
            {
                const float radius = m_Content.FloatOf(entry, "radius", 0.5f);
                if (Positive(m_Content, entry, "a sphere collider", "radius", radius))
                {
                    if (SphereCollider* sphere = AddPhysics<SphereCollider>(entry, host))
                    {
                        sphere->SetRadius(radius);
                        sphere->SetCenter(center);
                        made = sphere;
                    }
                }
            }
            else if (entry.kind == "capsulecollider")
            {
                const float radius = m_Content.FloatOf(entry, "radius", 0.5f);
                const float height = m_Content.FloatOf(entry, "height", 2.0f);
                // The capsule's long axis as a number: x 0, y 1, z 2, upright unless stated.
                const int direction = ChoiceOf(m_Content, entry, "direction", {"x", "y", "z"}, 1);
                // The height may be 0 but the radius may not. The first Positive call also returns
                // false for an earlier error, such as a bad 'center', so no separate Ok() test is
                // needed.
                if (Positive(m_Content, entry, "a capsule collider", "radius", radius) &&
                    Positive(m_Content, entry, "a capsule collider", "height", height, true))
                {
                    if (CapsuleCollider* capsule = AddPhysics<CapsuleCollider>(entry, host))
                    {
                        capsule->SetRadius(radius);
                        capsule->SetHeight(height);
                        capsule->SetDirection(direction);
                        capsule->SetCenter(center);
                        made = capsule;
                    }
                }
            }
            else
                made = MakeMeshCollider(entry, host, trigger);
            // By now MakeMeshCollider has set the convexity of a mesh collider and has refused a
            // trigger that is not convex, so this line can treat all shapes alike.
            if (made != nullptr && trigger)
                made->SetIsTrigger(true);
            // The rules about bodies can't be checked yet: a body entry may still follow on the
            // same node. CheckColliders goes through this list once everything is in place.
            if (made != nullptr)
                m_Colliders.push_back({&entry, made});
            return m_Content.Ok() ? made : nullptr;
        }

        ::Collider* World::MakeMeshCollider(const Entry& entry, GameObject& host, bool trigger)
        {
            // `trigger` is passed in only to be checked against 'convex'; MakeCollider sets it on
            // the result. The checks below don't return one by one, and a single test after them
            // decides whether the collider is made.
            const std::string name = m_Content.TextOf(entry, "mesh");
            Mesh* mesh = MeshNamed(entry, name);
            const bool convex = m_Content.BoolOf(entry, "convex", false);
            // MakeCollider has read 'center' for all kinds, but only the other shapes use it. It
            // is refused here so that it isn't silently ignored.
            if (entry.Find("center") != nullptr)
                m_Content.Fail(entry, "a mesh collider has no 'center'");
            if (trigger && !convex)
                m_Content.Fail(entry, "a mesh collider is a trigger only when it is convex");
            if (!m_Content.Ok() || mesh == nullptr)
                return nullptr;
            MeshCollider* collider = AddPhysics<MeshCollider>(entry, host);
            if (collider == nullptr)
                return nullptr;
            // Convexity is set before the mesh, so the collider is in its final mode when it
            // receives the mesh.
            collider->SetConvex(convex);
            collider->SetSharedMesh(mesh);
            // Said outright, convex=false keeps a concave mesh's triangles without a word.
            if (!convex && entry.Find("convex") == nullptr && m_Assets.concave.count(mesh) != 0)
                m_Content.Warn(entry,
                    std::string("mesh ") + mesh->GetName() +
                        " is not convex, so the mesh collider keeps its triangles: a static surface, "
                        "never a trigger nor on a moving body (convex=true collides as the mesh's hull; convex=false "
                        "says the triangles are meant)");
            return collider;
        }

        // Whether the object or one above it has a body, which its colliders join.
        bool HasBodyAbove(GameObject& host)
        {
            // The walk starts at the object itself and goes up to the root. A kinematic body
            // counts as well, so its colliders are not taken as static.
            for (Transform* at = host.QueryTransform(); at != nullptr; at = at->GetParent())
                if (at->GetGameObject().QueryComponent<Rigidbody>() != nullptr)
                    return true;
            return false;
        }

        // Runs once after the build, through AfterBuild. Too many static colliders on a node, or a
        // triangle mesh on a moving body, ends it with an error at the first case found; a 3D
        // collider on a sprite only warns and the check goes on.
        bool World::CheckColliders()
        {
            // Colliders without a body, per object: the engine gives one object shapes for a bounded number.
            std::map<const GameObject*, int> statics;
            // Goes in the order of creation, so the error for a crowded node names the first
            // collider past the limit.
            for (const auto& [entry, collider] : m_Colliders)
            {
                GameObject& host = collider->GetGameObject();
                // The count rises only for colliders without a body, since && skips the increment
                // for the others. It is raised before the comparison: with a limit of N, the Nth
                // collider passes and the next one fails. Triggers count like solid colliders.
                if (!HasBodyAbove(host) && ++statics[&host] > PhysicsScene::kMaxStaticCollidersPerObject)
                    return m_Content.Fail(*entry,
                        "a node takes at most " + std::to_string(PhysicsScene::kMaxStaticCollidersPerObject) +
                            " 3D colliders without a body on it or above it (each is a static shape at the node's "
                            "place, and the physics engine meets every pair of them): this one would be one more");
                // A triangle mesh cannot move: the engine drops it from a body that is not kinematic.
                auto* mesh = entry->kind == "meshcollider" ? static_cast<MeshCollider*>(collider) : nullptr;
                // For the other shapes `mesh` is null and the loop doesn't start; the same goes
                // for a convex mesh, which may move.
                for (Transform* at = host.QueryTransform(); mesh != nullptr && !mesh->GetConvex() && at != nullptr;
                     at = at->GetParent())
                {
                    const Rigidbody* body = at->GetGameObject().QueryComponent<Rigidbody>();
                    // The nearest body decides. If it is not kinematic, the entry fails; the body
                    // may sit on a parent far above, so the message names its object.
                    if (body != nullptr && !body->GetIsKinematic())
                        return m_Content.Fail(*entry,
                            std::string("a mesh collider without convex=true cannot move with the body of ") +
                                at->GetGameObject().GetName() +
                                ": the engine keeps its triangles only on a static or kinematic object (convex=true "
                                "makes it the mesh's hull; a kinematic=true body is moved by scripts alone)");
                    // A kinematic body ends the walk: the collider belongs to this one, and a
                    // moving body further up is not held against it.
                    if (body != nullptr)
                        break;
                }
                if (host.QueryComponent<SpriteRenderer>() != nullptr)
                    m_Content.Warn(*entry,
                        "a " + entry->kind + " on " + host.GetName() +
                            ", a 2D sprite, is a 3D collider: 2D bodies (rigidbody) pass through it, and it is sized "
                            "in the sprite's units (a shape's w and h scale its node); a 2D collider is collider or "
                            "circlecollider");
            }
            return m_Content.Ok();
        }

        // Makes the 3D Rigidbody. Its colliders may come from the same node or from nodes below,
        // which is why CheckColliders looks upwards from each collider.
        Component* World::MakeBody(const Entry& entry, GameObject& host)
        {
            const float mass = m_Content.FloatOf(entry, "mass", 1.0f);
            const float drag = m_Content.FloatOf(entry, "drag", 0.0f);
            const float angularDrag = m_Content.FloatOf(entry, "angularDrag", 0.05f);
            const bool gravity = m_Content.BoolOf(entry, "gravity", true);
            const bool kinematic = m_Content.BoolOf(entry, "kinematic", false);
            // Mass must be above 0, while both drags may be 0. Since Positive returns Ok(), a bad
            // 'gravity' or 'kinematic' read above stops the method here too.
            if (!NoWords(m_Content, entry) || !Positive(m_Content, entry, "a body", "mass", mass) ||
                !Positive(m_Content, entry, "a body", "drag", drag, true) ||
                !Positive(m_Content, entry, "a body", "angularDrag", angularDrag, true))
                return nullptr;
            Rigidbody* body = AddPhysics<Rigidbody>(entry, host);
            if (body == nullptr)
                return nullptr;
            body->SetMass(mass);
            body->SetDrag(drag);
            body->SetAngularDrag(angularDrag);
            body->SetUseGravity(gravity);
            body->SetIsKinematic(kinematic);
            return body;
        }

        bool World::SetLighting(const Entry& entry)
        {
            // The flag is raised before the other checks, so a second lighting entry is refused
            // whatever became of the first.
            if (m_Lit)
                return m_Content.Fail(entry, "a scene has one lighting");
            m_Lit = true;
            if (!entry.words.empty() || !entry.children.empty())
                return m_Content.Fail(entry, "the lighting has no name and no children");
            // Attributes left out keep the values the settings already hold, so an entry with only
            // 'ambient' leaves the fog colour, distances and density as they were.
            const ColorRGBAf ambient = entry.Find("ambient") != nullptr
                ? m_Content.ColorOf(entry, "ambient")
                : m_Settings.m_AmbientSkyColor;
            // The index doubles as the stored fog mode: linear 1, exp 2, exp2 3. 0 means no fog
            // and is not stored as a mode.
            const int fog = ChoiceOf(m_Content, entry, "fog", {"none", "linear", "exp", "exp2"}, 0);
            const ColorRGBAf fogColor = entry.Find("fogColor") != nullptr
                ? m_Content.ColorOf(entry, "fogColor")
                : m_Settings.m_FogColor;
            const float start = m_Content.FloatOf(entry, "fogStart", m_Settings.m_LinearFogStart);
            const float end = m_Content.FloatOf(entry, "fogEnd", m_Settings.m_LinearFogEnd);
            const float density = m_Content.FloatOf(entry, "fogDensity", m_Settings.m_FogDensity);
            if (!Positive(m_Content, entry, "the fog", "fogStart", start, true) ||
                !Positive(m_Content, entry, "the fog", "fogDensity", density, true))
                return false;
            // Checked for every fog choice, "none" included, and also against values taken from
            // the settings. With a stored end of 40, an entry giving only fogStart=50 fails and
            // the message ends in "(50): 40", which is why Shown is used for both.
            if (end <= start)
                return m_Content.Fail(entry,
                    "the fog's 'fogEnd' is past its 'fogStart' (" + Shown(entry, "fogStart", start) +
                        "): " + Shown(entry, "fogEnd", end));
            // Nothing is written until every check has passed, so a faulty entry leaves the
            // colours, fog and distances untouched.
            m_Settings.m_AmbientSkyColor = ambient;
            m_Settings.m_Fog = fog != 0;
            // Without fog the previous mode stays, as 0 is no mode of its own. For example,
            // fog=exp sets m_Fog to true and the mode to 2.
            m_Settings.m_FogMode = fog != 0 ? fog : m_Settings.m_FogMode;
            m_Settings.m_FogColor = fogColor;
            m_Settings.m_LinearFogStart = start;
            m_Settings.m_LinearFogEnd = end;
            m_Settings.m_FogDensity = density;
            return true;
        }
    }

    void HandleWorldEntries(SceneWriter& w, SceneContent& content, RenderSettings& settings, WorldAssets& assets)
    {
        // A scene without a lighting entry: a flat ambient of the settings' sky colour and no fog.
        settings.m_AmbientMode = kAmbientFlat;
        // Each handler captures a copy of this pointer, so the World lives as long as any of the
        // handlers does. It has no other owner once this function returns.
        auto world = std::make_shared<World>(w, content, settings, assets);
        // The kind names given here are the ones AssetNamed and MeshNamed look up before they
        // cast, so name, handler and cast have to change together.
        content.HandleAsset("material", [world](const Entry& entry) { return world->MakeMaterial(entry); });
        content.HandleAsset("mesh", [world](const Entry& entry) { return world->MakeMesh(entry); });
        content.HandleComponent("renderer", [world](const Entry& entry, GameObject& host) {
            return world->MakeRenderer(entry, host);
        });
        content.HandleComponent("light", [world](const Entry& entry, GameObject& host) {
            return world->MakeLight(entry, host);
        });
        // One handler is enough for the four kinds, because MakeCollider tells them apart by
        // entry.kind.
        for (const char* kind : {"boxcollider", "spherecollider", "capsulecollider", "meshcollider"})
            content.HandleComponent(kind, [world](const Entry& entry, GameObject& host) {
                return world->MakeCollider(entry, host);
            });
        content.HandleComponent("body", [world](const Entry& entry, GameObject& host) {
            return world->MakeBody(entry, host);
        });
        content.AfterBuild([world] { return world->CheckColliders(); });
        // `made` is set to null because lighting changes the render settings and creates no
        // object. A non-null parent means the entry is nested in a node, which is refused since
        // the settings belong to the whole scene.
        content.Handle("lighting", [world, &content](const Entry& entry, GameObject* parent, GameObject*& made) {
            made = nullptr;
            if (parent != nullptr)
                return content.Fail(entry, "the lighting stands at the top of the file");
            return world->SetLighting(entry);
        });
    }

    bool PlaceInWorld(SceneContent& content, const Entry& entry, GameObject& go)
    {
        Transform& transform = *go.QueryTransform();
        // Keeps the x and y the node already has and sets only the depth, so the node must have
        // its 2D position before this call. A missing 'z' puts it at 0, whatever depth it had.
        const Vector3f at = transform.GetLocalPosition();
        transform.SetLocalPosition(Vector3f(at.x, at.y, content.FloatOf(entry, "z", 0.0f)));
        // Unlike 'z', a missing rotation or scale leaves the transform's present value alone.
        if (entry.Find("rotation") != nullptr)
            transform.SetLocalRotation(RotationOf(content, entry));
        if (entry.Find("scale") != nullptr)
        {
            // "2" scales all axes alike and "1,2,3" each on its own. Only 0 is refused; a negative
            // part passes. A malformed value sets the fallback of 1 on each axis, but the method
            // still returns false through Ok().
            const Vector3f scale = VectorOf(content, entry, "scale", Vector3f(1, 1, 1), true);
            // A node flattened to nothing draws nothing and its colliders have no size.
            if (scale.x == 0 || scale.y == 0 || scale.z == 0)
                return content.Fail(entry, "a node's 'scale' has no 0 in it");
            transform.SetLocalScale(scale);
        }
        return content.Ok();
    }

    // Reads and checks the whole entry before it makes the node, so null is returned with an error
    // recorded and no camera object left in the scene.
    GameObject* PerspectiveCamera(SceneContent& content, SceneWriter& w, const Entry& entry)
    {
        const ColorRGBAf sky = content.ColorOf(entry, "sky");
        const float fov = content.FloatOf(entry, "fov", 60.0f);
        const float nearPlane = content.FloatOf(entry, "near", 0.3f);
        const float farPlane = content.FloatOf(entry, "far", 100.0f);
        // Index 1, deferred, is written as rendering path 3 below; forward is written as 1.
        const int path = ChoiceOf(content, entry, "path", {"forward", "deferred"}, 0);
        // The default of 60 is inside the range, so a failing value comes from the entry and
        // Find("fov") is not null.
        if (content.Ok() && (fov <= 0 || fov >= 180))
            content.Fail(entry, "a camera's 'fov' is between 0 and 180 (degrees): " + entry.Find("fov")->value);
        // Near is checked first, so a bad near plane isn't followed by a complaint about far. Far
        // is compared even when it is the default: near=200 alone fails against 100, and Shown
        // prints that 100 although the entry doesn't contain it.
        if (Positive(content, entry, "a camera", "near", nearPlane) && farPlane <= nearPlane)
            content.Fail(entry,
                "a camera's 'far' is past its 'near' (" + Shown(entry, "near", nearPlane) +
                    "): " + Shown(entry, "far", farPlane));
        // Refused outright, so that an author who expects 'size' to have an effect on this camera
        // is told that it has none.
        if (entry.Find("size") != nullptr)
            content.Fail(entry, "a perspective camera has no 'size'");
        const Vector3f at(content.FloatOf(entry, "x", 0.0f), content.FloatOf(entry, "y", 0.0f),
            content.FloatOf(entry, "z", 0.0f));
        const Quaternionf rotation = RotationOf(content, entry);
        if (!content.Ok())
            return nullptr;
        // The node is made at 0, 0 and then moved, since the position needs the depth as well.
        GameObject& go = w.Node("Main Camera", nullptr, 0, 0);
        go.SetTag(5);  // the built-in main-camera tag
        go.QueryTransform()->SetLocalPosition(at);
        go.QueryTransform()->SetLocalRotation(rotation);
        Camera& camera = w.AddCamera(go);
        camera.SetOrthographic(false);
        camera.SetFieldOfView(fov);
        camera.SetNearClipPlane(nearPlane);
        camera.SetFarClipPlane(farPlane);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(sky);
        // Forward or deferred shading (3) whatever the graphics tier's own path.
        camera.SetRenderingPath(path == 1 ? 3 : 1);
        // The listener sits on the camera's node, so it follows the camera when that moves.
        w.AddByName(go, "AudioListener");
        return &go;
    }
}
