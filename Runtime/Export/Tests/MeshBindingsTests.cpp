// LudexEngine.Mesh and LudexEngine.MeshFilter as scripts use them: a mesh built from script arrays
// reaches the native mesh and, through the filter, the renderer's render node; unreadable meshes and
// sub-meshes out of range are refused with their messages; channel arrays convert to the asked
// dimension, and the skin channels have no setter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Mesh.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

using namespace BindingsTests;

namespace
{
    // Looks for a piece of a message anywhere in the console text, so a test can check how a
    // refusal begins without spelling out its tail.
    bool Mentions(const LogCapture& log, const char* text)
    {
        return log.ConsoleText().find(text) != std::string::npos;
    }

    class MeshBindingsTest : public BindingsTest
    {
    protected:
        // The managed mesh keeps its native one as a cached pointer to the Object base, so the
        // cast goes to Object first and only then down to the native mesh. A null script mesh
        // gives null.
        static ::Mesh* NativeOf(LudexEngine::Mesh* mesh)
        {
            return mesh != nullptr ? static_cast<::Mesh*>(static_cast<Object*>(mesh->m_CachedPtr.value)) : nullptr;
        }

        // A square of two triangles, with normals, texture coordinates and colours.
        static LudexEngine::Mesh* ScriptSquare()
        {
            auto* mesh = ostrel::New<LudexEngine::Mesh>();
            auto* vertices = ostrel::Array<LudexEngine::Vector3>::New(4);
            auto* normals = ostrel::Array<LudexEngine::Vector3>::New(4);
            auto* uvs = ostrel::Array<LudexEngine::Vector2>::New(4);
            auto* colors = ostrel::Array<LudexEngine::Color32>::New(4);
            for (int i = 0; i < 4; ++i)
            {
                // Walks the corners (0,0), (1,0), (1,1), (0,1) for i = 0 to 3. The texture
                // coordinates repeat x and y, and red rises by 60 a vertex: 0, 60, 120, 180. The
                // checks below rest on these numbers.
                const float x = float(i == 1 || i == 2), y = float(i >= 2);
                (*vertices)[i] = LudexEngine::Vector3{x, y, 0};
                (*normals)[i] = LudexEngine::Vector3{0, 0, -1};
                (*uvs)[i] = LudexEngine::Vector2{x, y};
                (*colors)[i] = LudexEngine::Color32{uint8_t(60 * i), 0, 255, 255};
            }
            auto* triangles = ostrel::Array<int32_t>::New(6);
            // Both triangles share the diagonal from vertex 0 to vertex 2, so six indices refer to
            // only four vertices.
            const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; ++i)
                (*triangles)[i] = indices[i];
            // Vertices go first because the other channels are measured against the vertex count,
            // and triangles last because indices past the vertices are refused.
            mesh->set_vertices(vertices);
            mesh->set_normals(normals);
            mesh->set_uv(uvs);
            mesh->set_colors32(colors);
            mesh->set_triangles(triangles);
            return mesh;
        }

        SceneTests::SceneBuilder m_Scene;
    };
}

// Follows one mesh along the whole path: script arrays to native channels, filter to the
// renderer's cached mesh, and from there to the ranges in the render node's data.
TEST_F(MeshBindingsTest, AScriptBuildsAMeshThatItsFilterHandsToTheRenderersNode)
{
    LudexEngine::Mesh* script = ScriptSquare();
    ::Mesh* native = NativeOf(script);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(4u, native->GetVertexCount());
    EXPECT_EQ(Vector3f(0, 0, -1), native->GetNormals()[3]);
    EXPECT_EQ(Vector2f(1, 1), native->GetUVs(0)[2]);
    // Red of vertex 3 is 60 * 3 = 180, still a byte after the trip through the native mesh.
    EXPECT_EQ(180, native->GetColors()[3].r);
    EXPECT_EQ(1, script->get_subMeshCount());
    EXPECT_EQ(6, script->GetIndices(0)->Length());
    // Nothing asked for the bounds: the setters alone must have produced them. Corners from 0 to 1
    // give a centre of 0.5 and, extents being half the size, extents of 0.5.
    const LudexEngine::Bounds bounds = script->get_bounds();
    EXPECT_EQ(0.5f, bounds.center.x);
    EXPECT_EQ(0.5f, bounds.extents.y);

    GameObject& go = m_Scene.Add("Square");
    AddComponentByName(go, "MeshFilter");
    AddComponentByName(go, "MeshRenderer");
    m_Scene.ActivateRoots();
    auto* filter = reinterpret_cast<LudexEngine::MeshFilter*>(Wrap(go.QueryComponent<MeshFilter>()));
    filter->set_sharedMesh(script);
    EXPECT_EQ(script, filter->get_sharedMesh());
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    // The renderer was never handed the mesh directly; assigning it to the filter on the same
    // object has to update the renderer's cached pointer.
    EXPECT_EQ(native, renderer.GetCachedMesh());

    RecordingGfxDevice device;
    // The recording device lives on this function's stack, so the device installed before it is
    // kept here and put back at the end.
    GfxDevice* previous = InstalledGfxDevice();
    SetGfxDevice(&device);
    {
        // The queue has its own scope, so it is gone before the meshes are destroyed and the
        // device is switched back.
        RenderNodeQueue queue;
        // The returned value is the node's position in the queue, and the first node added to an
        // empty queue gets 0, which is why queue[0] is read next.
        ASSERT_EQ(0, renderer.AddAsRenderNode(queue));
        const auto* data = static_cast<const MeshRenderNodeData*>(queue[0].customData);
        ASSERT_NE(nullptr, data);
        ASSERT_EQ(1u, data->subMeshCount);
        EXPECT_EQ(6u, data->ranges[0].indexCount);
        // Four, not six: the range counts the vertices its indices span, while indexCount counts
        // the indices themselves.
        EXPECT_EQ(4u, data->ranges[0].vertexCount);
    }

    // The filter's own copy, then no mesh.
    LudexEngine::Mesh* own = filter->get_mesh();
    ASSERT_NE(nullptr, own);
    EXPECT_NE(script, own);
    // The copy's name is the source's name with a suffix. The square was never named, so only the
    // suffix is left, with its leading space.
    EXPECT_STREQ(" Instance", NativeOf(own)->GetName());
    // Asking for the filter's own mesh is not a plain read: the copy takes the place of the shared
    // mesh in the renderer too.
    EXPECT_EQ(NativeOf(own), renderer.GetCachedMesh());
    filter->set_mesh(nullptr);
    EXPECT_EQ(nullptr, filter->get_sharedMesh());
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());
    // Clearing the filter destroyed neither mesh, so the test destroys the copy and the source
    // itself, once nothing on the game object refers to them.
    Object::DestroyObject(NativeOf(own));
    Object::DestroyObject(native);
    SetGfxDevice(previous);
}

// Each block opens its own log capture so that its message counts start from zero. Most refusals
// here are logged and answered with an empty array; only a few raise an exception.
TEST_F(MeshBindingsTest, UnreadableMeshesAndSubMeshesOutOfRangeAreRefusedWithTheirMessages)
{
    LudexEngine::Mesh* script = ScriptSquare();
    ::Mesh* native = NativeOf(script);
    native->SetName("Rock");
    {
        LogCapture log;
        // The square has sub-mesh 0 alone, so -1 and 1 are the nearest indices outside on either
        // side. Each logs one message and returns an array of length zero, not null.
        EXPECT_EQ(0, script->GetIndices(-1)->Length());
        EXPECT_EQ(0, script->GetIndices(1)->Length());
        EXPECT_EQ(2u, log.Count());
        EXPECT_TRUE(log.Contains("Failed getting indices. Submesh index is out of bounds.")) << log.ConsoleText();
        // A channel the mesh lacks is no error: the getter gives an empty array and the count
        // stays at the two messages from above.
        EXPECT_EQ(0, script->get_uv3()->Length());
        EXPECT_EQ(2u, log.Count());
    }
    {
        LogCapture log;
        // The cast only picks the overload, since a bare nullptr would fit a list of any vector
        // type. Index 8 is the first past the eight sets, and the refusal is logged, not thrown.
        script->SetUVs(8, static_cast<System::Collections::Generic::List<LudexEngine::Vector2>*>(nullptr));
        EXPECT_EQ(1u, log.Count());
        // Both channel helpers name the argument they refuse.
        EXPECT_EQ("ArgumentException: The uv index must be between 0 and 7.\nParameter name: uvIndex",
            Describe(Raised([&] { LudexEngine::Mesh::GetUVChannel(-1); })));
        // Channel 11 is the last texture coordinate set and defaults to two components. This
        // helper already refuses 12, although HasChannel can answer yes for that channel.
        EXPECT_EQ(2, LudexEngine::Mesh::DefaultDimensionForChannel(11));
        EXPECT_EQ("ArgumentException: The channel is not a vertex attribute.\nParameter name: channel",
            Describe(Raised([&] { LudexEngine::Mesh::DefaultDimensionForChannel(12); })));
    }
    {
        // A negative base vertex puts every index past the vertices: the mesh's own refusal, no exception.
        auto* list = ostrel::New<System::Collections::Generic::List<int32_t>>();
        // The list holds 0, 1 and 2, all valid for four vertices, so the base vertex of -1 is the
        // only reason for the refusal.
        for (int32_t i = 0; i < 3; ++i)
            list->Add(i);
        LogCapture log;
        EXPECT_EQ("(none)", Describe(Raised([&] { script->SetTriangles(list, 0, true, -1); })));
        EXPECT_TRUE(log.Contains(
            "Failed setting triangles. Some indices are referencing out of bounds vertices. "
            "IndexCount: 3, VertexCount: 4"))
            << log.ConsoleText();
        // A refused call must leave the earlier sub-mesh whole: still six indices and base vertex
        // 0, not the three indices just offered.
        EXPECT_EQ(6u, native->GetSubMesh(0).indexCount);
        EXPECT_EQ(0u, native->GetSubMesh(0).baseVertex);
    }
    {
        // Without the managed Int32 class the indices cannot be handed out.
        CommonScriptingClasses& classes = const_cast<CommonScriptingClasses&>(GetCommonScriptingClasses());
        // The class table is shared by everything that runs in this process, so the entry is saved
        // and put back. The raised text is stored in a string first, so the check runs only after
        // the table is whole again.
        const ScriptingClassPtr int32Class = classes.int32;
        classes.int32 = nullptr;
        const std::string raised = Describe(Raised([&] { script->GetIndices(0); }));
        classes.int32 = int32Class;
        EXPECT_EQ("ArgumentException: Cannot unmarshal. No scripting class type for element!", raised);
    }

    // From here on the mesh is unreadable, and one log collects the messages of all the calls that
    // follow.
    native->SetIsReadable(false);
    LogCapture log;
    EXPECT_EQ(0, script->get_vertices()->Length());
    EXPECT_TRUE(log.Contains(
        "Not allowed to access vertices on mesh 'Rock' (isReadable is false; Read/Write must be "
        "enabled in import settings)"))
        << log.ConsoleText();
    // The refusal comes before the null array is acted on, so the four normals are still there.
    script->set_normals(nullptr);
    EXPECT_EQ(4u, native->GetNormals().size());
    EXPECT_TRUE(Mentions(log, "Not allowed to access normals on mesh 'Rock'")) << log.ConsoleText();
    EXPECT_EQ(0, script->GetIndices(0)->Length());
    EXPECT_TRUE(Mentions(log, "Not allowed to access triangles/indices on mesh 'Rock'")) << log.ConsoleText();
    // MarkDynamic is refused in silence: the message count does not move and only the unchanged
    // flag shows that nothing was done. RecalculateBounds below, by contrast, reports its refusal.
    const size_t before = log.Count();
    script->MarkDynamic();
    EXPECT_EQ(before, log.Count());
    EXPECT_FALSE(native->IsDynamic());
    script->RecalculateBounds();
    EXPECT_TRUE(Mentions(log, "Not allowed to call RecalculateBounds() on mesh 'Rock'")) << log.ConsoleText();
    Object::DestroyObject(native);
}

// Calls the native bindings directly, so raw channel numbers and dimensions that the managed
// wrappers would not normally pass on can be tried.
TEST_F(MeshBindingsTest, ChannelArraysConvertToTheAskedDimensionAndSkinChannelsAreNotSet)
{
    // The integers after the receiver are channel, component format and dimension; the setter adds
    // the array and its element count. Format 0 is used throughout and means 32-bit floats here.
    typedef ScriptingArrayPtr (*GetArray)(ScriptingObjectPtr, int32_t, int32_t, int32_t);
    typedef void (*SetArray)(ScriptingObjectPtr, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t);
    typedef uint8_t (*HasChannel)(ScriptingObjectPtr, int32_t);
    // The binding is looked up by its full managed signature as text, while the C++ type comes
    // from the typedef alone. If a binding's parameters change, both must change together.
    const GetArray get = ICall<GetArray>(
        "LudexEngine.Mesh::GetAllocArrayFromChannelImpl("
        "LudexEngine.Rendering.VertexAttribute,LudexEngine.Mesh/"
        "InternalVertexChannelType,System.Int32)");
    const SetArray set = ICall<SetArray>(
        "LudexEngine.Mesh::SetArrayForChannelImpl(LudexEngine.Rendering."
        "VertexAttribute,LudexEngine.Mesh/InternalVertexChannelType,System.Int32,"
        "System.Array,System.Int32)");
    const HasChannel has = ICall<HasChannel>("LudexEngine.Mesh::HasChannel(LudexEngine.Rendering.VertexAttribute)");
    ASSERT_NE(nullptr, get);
    ASSERT_NE(nullptr, set);
    ASSERT_NE(nullptr, has);
    LudexEngine::Mesh* script = ScriptSquare();
    ::Mesh* native = NativeOf(script);
    native->SetName("Rock");
    ScriptingObjectPtr self = reinterpret_cast<ScriptingObjectPtr>(script);

    // Channel, dimension, then the floats of vertex 2 (the corner (1, 1)).
    struct Case
    {
        // The length of vertex2 must equal dimension, because the loop compares exactly that many
        // floats.
        int32_t channel, dimension;
        std::vector<float> vertex2;
    };
    // Asking for fewer components than are stored drops the last ones; asking for more fills them
    // in, with zero for texture coordinates and with one for the w of a position.
    const Case cases[] = {
        {0, 3, {1, 1, 0}},
        {0, 4, {1, 1, 0, 1}},  // positions as points: w is one
        {0, 2, {1, 1}},
        {4, 3, {1, 1, 0}},
        {6, 2, {0, 0}},  // a set the mesh lacks reads zeros
        {12, 4, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        ScriptingArrayPtr array = get(self, c.channel, 0, c.dimension);
        ASSERT_NE(nullptr, array) << c.channel;
        // Even a channel the mesh lacks gives one element per vertex here, unlike get_uv3 in the
        // test above, which returned an empty array.
        ASSERT_EQ(4, ScriptingApi::ArrayLength(array)) << c.channel;
        // The element size is the dimension times four bytes, so with three components vertex 2
        // starts at byte 24.
        const float* values = static_cast<const float*>(ScriptingArrayElementPtr(array, c.dimension * 4, 2));
        EXPECT_EQ(c.vertex2, std::vector<float>(values, values + c.dimension)) << c.channel << "/" << c.dimension;
    }
    // There is no vector of five components, and the answer is a null array, not an empty one.
    EXPECT_EQ(nullptr, get(self, 0, 0, 5));
    // The typed reader passes a null answer on and refuses an answer of another element type.
    EXPECT_EQ(nullptr, script->GetAllocArrayFromChannel<LudexEngine::Vector3>(0, 0, 5));
    // Dimension 3 yields an array of Vector3, which the reader for Vector2 must not reinterpret.
    const std::string miscast = Describe(
        Raised([&] { script->GetAllocArrayFromChannel<LudexEngine::Vector2>(0, 0, 3); }));
    // Position 0 means the description starts with the exception's name; a text without it would
    // give npos instead.
    EXPECT_EQ(0u, miscast.find("InvalidCastException")) << miscast;
    // Float colours from the byte colours.
    ScriptingArrayPtr colors = get(self, 3, 0, 4);
    ASSERT_EQ(4, ScriptingApi::ArrayLength(colors));
    // Vertex 2 was given red 60 * 2 = 120, and bytes map to the range 0 to 1 by dividing by 255.
    // Four floats make the element 16 bytes.
    EXPECT_FLOAT_EQ(120.0f / 255.0f, static_cast<const float*>(ScriptingArrayElementPtr(colors, 16, 2))[0]);

    // A negative channel is answered with no, without an exception. Channel 12 is a real one, but
    // the square has no bone weights until they are set below.
    EXPECT_EQ(0, has(self, -1));
    EXPECT_EQ(0, has(self, 12));
    // The receiver is refused before the channel is looked at.
    for (int32_t channel : {-1, 0, 14})
        EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] { has(nullptr, channel); }))) << channel;
    BoneWeights4 weights[4] = {};
    // Only vertex 2 gets weights, and its bone indices 3, 1, 4, 2 are distinct and unsorted, so a
    // swapped component or a wrong vertex would show.
    weights[2] = BoneWeights4{{0.25f, 0.25f, 0.25f, 0.25f}, {3, 1, 4, 2}};
    ASSERT_TRUE(native->SetBoneWeights(weights, 4));
    // One call fills both skin channels, 12 and 13. Channel 5, the second texture coordinate set,
    // stays absent.
    EXPECT_EQ(1, has(self, 12));
    EXPECT_EQ(1, has(self, 13));
    EXPECT_EQ(0, has(self, 5));
    {
        // Blend indices read as floats are the bone indices, without a message.
        LogCapture quiet;
        ScriptingArrayPtr indices = get(self, 13, 0, 4);
        ASSERT_EQ(4, ScriptingApi::ArrayLength(indices));
        const float* vertex2 = static_cast<const float*>(ScriptingArrayElementPtr(indices, 16, 2));
        EXPECT_EQ((std::vector<float>{3, 1, 4, 2}), std::vector<float>(vertex2, vertex2 + 4));
        EXPECT_EQ(0u, quiet.Count()) << quiet.ConsoleText();
    }

    LogCapture log;
    // Sixteen floats are four vertices of four components, the right size for this channel, so the
    // refusal can only be about setting it at all.
    auto* floats = ostrel::Array<float>::New(16);
    set(self, 12, 0, 4, reinterpret_cast<ScriptingArrayPtr>(floats), 4);
    EXPECT_TRUE(log.Contains("Mesh component setting not implemented"));
    EXPECT_EQ(1u, log.Count());
    // Texture coordinates of a dimension that does not exist are ignored; other dimensions are checked
    // against the vertex count like two components are.
    set(self, 4, 0, 5, reinterpret_cast<ScriptingArrayPtr>(floats), 2);
    // The count is still the one message from the skin channel, so dimension 5 was dropped without
    // a word and the old coordinates remain.
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(Vector2f(1, 1), native->GetUVs(0)[2]);
    // One element for a mesh of four vertices: the mismatch is logged under the script name of
    // channel 11, uv8, and Raised returns null because no exception was thrown.
    auto* corners = ostrel::Array<LudexEngine::Vector3>::New(1);
    EXPECT_EQ(nullptr, Raised([&] { set(self, 11, 0, 3, reinterpret_cast<ScriptingArrayPtr>(corners), 1); }));
    EXPECT_TRUE(log.Contains(
        "Mesh.uv8 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
    // This binding prints its message whatever the state of the mesh: the mesh is still readable
    // at this point.
    ICall<void (*)(ScriptingObjectPtr, int32_t)>(
        "LudexEngine.Mesh::PrintErrorCantAccessChannel(LudexEngine.Rendering.VertexAttribute)")(self, 11);
    EXPECT_TRUE(Mentions(log, "Not allowed to access uv8 on mesh 'Rock'"));
    // A mesh cleared down to no vertices keeps its layout, and with it its channels.
    native->Clear(true);
    EXPECT_EQ(1, has(self, 0));
    EXPECT_EQ(1, has(self, 12));
    native->Clear(false);
    // Clearing without keeping the layout removes the channels themselves, so even positions are
    // reported as absent.
    EXPECT_EQ(0, has(self, 0));
    Object::DestroyObject(native);
}

// The component count stored for each set comes from the element type of the list, so three sets
// of one mesh can have three different dimensions.
TEST_F(MeshBindingsTest, ScriptsSetTextureCoordinatesOfTwoThreeAndFourComponents)
{
    using System::Collections::Generic::List;
    LudexEngine::Mesh* script = ScriptSquare();
    ::Mesh* native = NativeOf(script);
    auto* flat = ostrel::New<List<LudexEngine::Vector2>>();
    auto* deep = ostrel::New<List<LudexEngine::Vector3>>();
    auto* wide = ostrel::New<List<LudexEngine::Vector4>>();
    for (int i = 0; i < 4; ++i)
    {
        const float f = float(i);
        // The second component is 1, 2 or 3 depending on the list, so a set written to the wrong
        // channel would be noticed.
        flat->Add(LudexEngine::Vector2{f, 1});
        deep->Add(LudexEngine::Vector3{f, 2, 0.5f});
        wide->Add(LudexEngine::Vector4{f, 3, 0.25f, -1});
    }
    script->SetUVs(1, flat);
    script->SetUVs(2, deep);
    script->SetUVs(7, wide);
    const VertexData& data = native->GetVertexData();
    EXPECT_EQ(2, data.GetChannel(kVertexTexCoord0 + 1).GetDimension());
    EXPECT_EQ(3, data.GetChannel(kVertexTexCoord0 + 2).GetDimension());
    EXPECT_EQ(4, data.GetChannel(kVertexTexCoord7).GetDimension());
    // Room for the widest case, four vertices of four floats. The second extraction reuses it and
    // overwrites the first twelve floats only.
    float stored[4 * 4] = {};
    native->ExtractChannel(kVertexTexCoord7, ChannelFormat{kVertexFormatFloat32, 4}, stored);
    // With four floats a vertex, vertex 2 starts at 8. In the three-component extraction below,
    // vertex 3 starts at 3 * 3 = 9.
    EXPECT_EQ(std::vector<float>({2, 3, 0.25f, -1}), std::vector<float>(stored + 8, stored + 12));
    native->ExtractChannel(kVertexTexCoord0 + 2, ChannelFormat{kVertexFormatFloat32, 3}, stored);
    EXPECT_EQ(std::vector<float>({3, 2, 0.5f}), std::vector<float>(stored + 9, stored + 12));
    EXPECT_EQ(Vector2f(3, 1), native->GetUVs(1)[3]);
    // A set past 7 is refused by the script side.
    LogCapture log;
    // The list itself is valid and filled, so the index alone causes the refusal.
    script->SetUVs(8, deep);
    EXPECT_TRUE(log.Contains("The uv index is invalid. Use a value between 0 and 7."));
    Object::DestroyObject(native);
}

// Setting triangles bounds the sub-mesh only: the mesh keeps the bounds its vertices gave it.
TEST_F(MeshBindingsTest, TrianglesRecalculateTheSubMeshBoundsButNotTheMeshs)
{
    LudexEngine::Mesh* script = ScriptSquare();
    ::Mesh* native = NativeOf(script);
    // The square grows from side 1 to side 3, so old and new bounds have different centres: 0.5
    // against 1.5.
    const Vector3f moved[4] = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}};
    ASSERT_TRUE(native->SetVertices(moved, 4));  // the same count: the bounds stay
    auto* triangles = ostrel::Array<int32_t>::New(3);
    for (int i = 0; i < 3; ++i)
        (*triangles)[i] = i;
    // Vertices 0, 1 and 2 already span 0 to 3 on both axes, so this one triangle gives the
    // sub-mesh the centre 1.5 while the mesh keeps 0.5.
    script->set_triangles(triangles);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0), native->GetBounds().GetCenter());
    EXPECT_EQ(Vector3f(1.5f, 1.5f, 0), native->GetSubMesh(0).localAABB.GetCenter());
    Object::DestroyObject(native);
}

// The channel query and the access refusal run inside their profiler markers.
TEST_F(MeshBindingsTest, ChannelQueryAndAccessRefusalAreBracketedByTheirMarkers)
{
    // Static because the callback is a plain function pointer: its lambda can capture nothing, yet
    // may use a static local.
    static std::vector<std::string> seen;
    const ProfilerMarkerEventCallback note =
        [](const ProfilerMarker* marker, uint16_t type, uint16_t, const void*, void*) {
            seen.push_back(std::string(type == kProfilerMarkerEventBegin ? "begin " : "end ") + marker->GetName());
        };
    std::vector<ProfilerMarker*> markers;
    // The markers belong to the bindings and cannot be named from here, so they are found by name
    // in the global list. The count check catches a renamed or missing one.
    for (const char* name : {"MeshScripting::HasChannel", "MeshScripting::PrintErrorCantAccessChannel"})
        for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
            if (std::string(m->GetName()) == name)
                markers.push_back(m);
    ASSERT_EQ(2u, markers.size());
    // Sized once and never grown afterwards: the markers keep the addresses of these nodes, which
    // a reallocation would leave dangling.
    std::vector<ProfilerMarkerCallbackNode> nodes(markers.size(), {note, nullptr, nullptr});
    for (size_t i = 0; i < markers.size(); ++i)
    {
        // Each node is put at the front of its marker's list and remembers the former head, so
        // callbacks already registered still run.
        nodes[i].next = *markers[i]->GetCallbackListHead();
        *markers[i]->GetCallbackListHead() = &nodes[i];
    }
    // The vector outlives the test, so entries from an earlier run in the same process are dropped
    // first.
    seen.clear();
    LudexEngine::Mesh* script = ScriptSquare();
    ScriptingObjectPtr self = reinterpret_cast<ScriptingObjectPtr>(script);
    // Channel -1 is answered with no, yet both events must appear: the marker also covers the
    // early answer.
    const uint8_t has = ICall<uint8_t (*)(ScriptingObjectPtr, int32_t)>(
        "LudexEngine.Mesh::HasChannel(LudexEngine.Rendering.VertexAttribute)")(self, -1);
    ICall<void (*)(ScriptingObjectPtr, int32_t)>(
        "LudexEngine.Mesh::PrintErrorCantAccessChannel(LudexEngine.Rendering.VertexAttribute)")(self, 0);
    // The nodes are locals, so the former heads must go back before the function ends, or the
    // markers would call through dead memory.
    for (size_t i = 0; i < markers.size(); ++i)
        *markers[i]->GetCallbackListHead() = nodes[i].next;
    EXPECT_EQ(0, has);
    const std::vector<std::string> expected = {"begin MeshScripting::HasChannel", "end MeshScripting::HasChannel",
        "begin MeshScripting::PrintErrorCantAccessChannel", "end MeshScripting::PrintErrorCantAccessChannel"};
    // The exact comparison also shows that building the square went through neither marker and
    // that the two calls do not nest.
    EXPECT_EQ(expected, seen);
    Object::DestroyObject(NativeOf(script));
}
