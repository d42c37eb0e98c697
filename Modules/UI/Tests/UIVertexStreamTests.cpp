// The UI vertex record split into managed channel lists and built back from them, through
// stand-in managed value types with the managed layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Managed/Corlib/Corlib.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Testing/LogCapture.h"

namespace UIStreamTests
{
    struct Vec2
    {
        float x, y;
    };
    struct Vec3
    {
        float x, y, z;
    };
    struct Vec4
    {
        float x, y, z, w;
    };
    struct Col32
    {
        uint8_t r, g, b, a;
    };
    // The field order is part of the layout under test: the native code reads these records as raw
    // elements of the managed array.
    struct StreamVertex
    {
        Vec3 position, normal;
        Vec4 tangent;
        Col32 color;
        Vec2 uv0, uv1, uv2, uv3;
    };
    // Two Vec3 of 12 bytes, a Vec4 of 16, a colour of 4 and four Vec2 of 8 make 76, with no
    // padding. The wrong-type test below expects the same number in its error message.
    static_assert(sizeof(StreamVertex) == 76, "the managed record");
}

OSTREL_NAMESPACE(UIStreamTests, "UIStreamTests.dll")

OSTREL_STRUCT(UIStreamTests::Vec2)
{
    OSTREL_FIELDS(x, y)
}

OSTREL_STRUCT(UIStreamTests::Vec3)
{
    OSTREL_FIELDS(x, y, z)
}

OSTREL_STRUCT(UIStreamTests::Vec4)
{
    OSTREL_FIELDS(x, y, z, w)
}

OSTREL_STRUCT(UIStreamTests::Col32)
{
    OSTREL_FIELDS(r, g, b, a)
}

OSTREL_STRUCT(UIStreamTests::StreamVertex)
{
    OSTREL_FIELDS(position, normal, tangent, color, uv0, uv1, uv2, uv3)
}

namespace
{
    using namespace UIStreamTests;
    template<typename T>
    using List = System::Collections::Generic::List<T>;

    // Sets the backing array directly, so the capacity is exactly the one asked for. The list
    // still has no elements; with capacity 0, whoever fills it has to provide a larger array.
    template<typename T>
    List<T>* NewList(int32_t capacity)
    {
        auto* list = ostrel::New<List<T>>();
        list->_items = ostrel::Array<T>::New(capacity);
        return list;
    }

    // Nearly every channel depends on i, and the second coordinate tells the uv sets apart, so a
    // swapped channel or record shows up. For i = 2 the position is (2, 2.5, 0), the normal (0, 0,
    // -2), the colour (2, 4, 7, 255) and uv3 (2, 3).
    StreamVertex MakeVertex(int i)
    {
        const float f = float(i);
        StreamVertex v;
        v.position = {f, f + 0.5f, 0.0f};
        v.normal = {0.0f, 0.0f, -f};
        v.tangent = {1.0f, f, 0.0f, -1.0f};
        v.color = {uint8_t(i), uint8_t(2 * i), 7, 255};
        v.uv0 = {f, 0.25f};
        v.uv1 = {f, 1.0f};
        v.uv2 = {f, 2.0f};
        v.uv3 = {f, 3.0f};
        return v;
    }

    // Counts messages, not occurrences: a message holding the text twice adds one.
    size_t MessagesWith(const LogCapture& capture, const char* text)
    {
        size_t n = 0;
        for (const std::string& message : capture.Messages())
            n += message.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    // Compares bytes, which works because the record has no padding. It is stricter than comparing
    // floats: 0.0 and -0.0 differ.
    bool Same(const StreamVertex& a, const StreamVertex& b)
    {
        uint8_t bytesA[sizeof(StreamVertex)], bytesB[sizeof(StreamVertex)];
        std::memcpy(bytesA, &a, sizeof(a));
        std::memcpy(bytesB, &b, sizeof(b));
        return std::equal(bytesA, bytesA + sizeof(bytesA), bytesB);
    }

    class UIVertexStreamTest : public ::testing::Test
    {
    protected:
        // Runs before the first fixture object is built, which matters because the member
        // initialisers below already create managed lists.
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }

        // Takes two native calls: the first fills the eight vertex channels, the second the index
        // list, which gets one running number for each record.
        void Split(List<StreamVertex>* verts)
        {
            UI::CanvasRenderer::SplitUIVertexStreams(FromOstrel(verts), FromOstrel(positions), FromOstrel(colors),
                FromOstrel(uv0), FromOstrel(uv1), FromOstrel(uv2), FromOstrel(uv3), FromOstrel(normals),
                FromOstrel(tangents));
            UI::CanvasRenderer::SplitIndicesStreams(FromOstrel(verts), FromOstrel(indices));
        }

        // The reverse direction: here verts is the target, and indices chooses which channel
        // elements form each record.
        void Create(List<StreamVertex>* verts)
        {
            UI::CanvasRenderer::CreateUIVertexStream(FromOstrel(verts), FromOstrel(positions), FromOstrel(colors),
                FromOstrel(uv0), FromOstrel(uv1), FromOstrel(uv2), FromOstrel(uv3), FromOstrel(normals),
                FromOstrel(tangents), FromOstrel(indices));
        }

        List<Vec3>* positions = NewList<Vec3>(0);
        List<Vec3>* normals = NewList<Vec3>(0);
        List<Col32>* colors = NewList<Col32>(0);
        List<Vec2>* uv0 = NewList<Vec2>(0);
        List<Vec2>* uv1 = NewList<Vec2>(0);
        List<Vec2>* uv2 = NewList<Vec2>(0);
        // Longer than needed: kept, and its extra element left alone.
        List<Vec2>* uv3 = NewList<Vec2>(8);
        List<Vec4>* tangents = NewList<Vec4>(0);
        List<int32_t>* indices = NewList<int32_t>(0);
    };
}

TEST_F(UIVertexStreamTest, SplitWritesEveryChannelInPlaceAndCreateRebuildsTheRecordsByIndex)
{
    auto* verts = NewList<StreamVertex>(4);
    for (int i = 0; i < 4; ++i)
        verts->Add(MakeVertex(i + 1));
    ostrel::Array<Vec2>* longArray = uv3->_items.Get();
    // A marker past the four elements Split will write; finding it unchanged shows that the spare
    // part of the array is not cleared.
    longArray->Data()[6] = Vec2{9.0f, 9.0f};
    // One Split must raise each list's version by exactly one, however many elements it writes, as
    // a single change to the list.
    const int32_t versions[] = {positions->_version, uv3->_version, indices->_version};
    Split(verts);

    EXPECT_EQ(versions[0] + 1, positions->_version);
    EXPECT_EQ(versions[1] + 1, uv3->_version);
    EXPECT_EQ(versions[2] + 1, indices->_version);
    // The array of 8 already has room for 4 elements, so the list must keep it instead of getting
    // a new one.
    EXPECT_EQ(longArray, uv3->_items.Get());
    EXPECT_EQ(9.0f, longArray->Data()[6].x);
    for (auto* list : {positions, normals})
        ASSERT_EQ(4, list->_size);
    ASSERT_EQ(4, colors->_size);
    ASSERT_EQ(4, tangents->_size);
    ASSERT_EQ(4, uv3->_size);
    ASSERT_EQ(4, indices->_size);
    for (int i = 0; i < 4; ++i)
    {
        const StreamVertex v = MakeVertex(i + 1);
        EXPECT_EQ(v.position.y, positions->_items->Data()[i].y);
        EXPECT_EQ(v.normal.z, normals->_items->Data()[i].z);
        EXPECT_EQ(v.color.g, colors->_items->Data()[i].g);
        EXPECT_EQ(v.tangent.y, tangents->_items->Data()[i].y);
        EXPECT_EQ(v.uv0.x, uv0->_items->Data()[i].x);
        EXPECT_EQ(v.uv2.y, uv2->_items->Data()[i].y);
        EXPECT_EQ(v.uv3.y, uv3->_items->Data()[i].y);
        EXPECT_EQ(i, indices->_items->Data()[i]);
    }

    // Two triangles over the four vertices: six records, the third and fourth equal.
    indices = NewList<int32_t>(6);
    // Replaces the running indices from Split, so that Create has to look records up by index
    // instead of copying them in order.
    for (int32_t k : {0, 1, 2, 2, 3, 0})
        indices->Add(k);
    auto* rebuilt = NewList<StreamVertex>(0);
    Create(rebuilt);
    ASSERT_EQ(6, rebuilt->_size);
    const int expected[] = {0, 1, 2, 2, 3, 0};
    for (int j = 0; j < 6; ++j)
        EXPECT_TRUE(Same(verts->_items->Data()[expected[j]], rebuilt->_items->Data()[j])) << j;
}

TEST_F(UIVertexStreamTest, EmptyAndMalformedInputsWriteNothingOutsideTheLists)
{
    // An empty list empties every channel and still counts as a change.
    positions->Add(Vec3{1, 2, 3});
    const int32_t version = positions->_version;
    // A fresh empty source: the element added to positions above must disappear, and no old value
    // may stay counted.
    Split(NewList<StreamVertex>(0));
    EXPECT_EQ(0, positions->_size);
    EXPECT_EQ(version + 1, positions->_version);
    EXPECT_EQ(0, indices->_size);

    // Indices past a channel list, or negative, leave their records out with one error.
    for (int i = 0; i < 3; ++i)
    {
        const StreamVertex v = MakeVertex(i);
        positions->Add(v.position);
        normals->Add(v.normal);
        colors->Add(v.color);
        uv0->Add(v.uv0);
        uv1->Add(v.uv1);
        uv2->Add(v.uv2);
        uv3->Add(v.uv3);
        tangents->Add(v.tangent);
    }
    // Shortens one channel only. Index 2 is still valid for the other lists, but no complete
    // record can be built from it.
    uv2->_size = 2;
    indices = NewList<int32_t>(4);
    // Index 2 lies past uv2 and -1 is negative, so only 0 and 1 produce records. The two bad
    // indices together give one error, and the good ones close up: index 1 lands in slot 1 of the
    // result.
    for (int32_t k : {0, 2, -1, 1})
        indices->Add(k);
    auto* built = NewList<StreamVertex>(0);
    {
        LogCapture capture;
        Create(built);
        EXPECT_EQ(1u, MessagesWith(capture, "lie outside the channel lists"));
    }
    ASSERT_EQ(2, built->_size);
    EXPECT_EQ(0.0f, built->_items->Data()[0].position.x);
    EXPECT_EQ(1.0f, built->_items->Data()[1].position.x);

    // A list of the wrong element type is refused, and the target keeps its contents.
    auto* wrong = NewList<Vec3>(2);
    // A Vec3 element has 12 bytes, so reading this list as 76-byte records would run past its
    // array.
    wrong->Add(Vec3{1, 1, 1});
    {
        LogCapture capture;
        UI::CanvasRenderer::SplitIndicesStreams(FromOstrel(wrong), FromOstrel(indices));
        EXPECT_EQ(1u, MessagesWith(capture, "does not hold 76-byte elements"));
    }
    // Still the four indices added above: the refused call did not empty its target first.
    EXPECT_EQ(4, indices->_size);
    {
        LogCapture capture;
        UI::CanvasRenderer::SplitIndicesStreams(nullptr, FromOstrel(indices));
        EXPECT_EQ(1u, MessagesWith(capture, "is missing"));
    }
}
