// The batching transform's output bytes for each kind of field: transformed and constant normals and
// tangents, colour, copied extra words, padding, mirroring and the inverse transpose.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/TransformVertices.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    constexpr uint32_t kRed = 0xFF0000FFu;
    // A float whose bytes are the colour's, so whole vertices compare as float arrays.
    float ColorAsFloat(uint32_t color)
    {
        // Copies the bits without converting the number. The bits of kRed form a finite float, not
        // a NaN, so they can go through EXPECT_NEAR; at that magnitude the small tolerance amounts
        // to demanding equality.
        float f;
        std::memcpy(&f, &color, 4);
        return f;
    }

    struct Case
    {
        const char* name;
        Matrix4x4f matrix;
        std::vector<float> source;  // one vertex
        uint32_t extraBytes;
        uint32_t flags;
        std::vector<float> expected;
    };

    Matrix4x4f Scale(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(x, y, z));
        return m;
    }
}

TEST(TransformVertices, EachFieldIsWrittenAsItsFlagsSay)
{
    Matrix4x4f turn;  // 90 degrees about z, then moved by (10, 0, 0)
    // Takes the x axis to y and the y axis to -x. The point (1, 0, 0) thus lands on (10, 1, 0),
    // while the direction (1, 0, 0) becomes (0, 1, 0), as directions ignore the move.
    turn.SetTRS(Vector3f(10, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707963f), Vector3f(1, 1, 1));
    const float red = ColorAsFloat(kRed);
    const float uvU = 0.25f, uvV = 0.75f;
    // The length of each source list sets the stride, and that of the expected list the output
    // size. In the inverse transpose case, the normal (1, 0, 0) under scale (2, 1, 1) comes out as
    // 0.5, while the position's x doubles to 2. In the untouched normal case, the three nines are
    // stepped over and do not reach the output.
    const Case cases[] = {
        {"normal and colour, uniform scale 2: not renormalised", Scale(2, 2, 2), {1, 2, 3, 0, 0, 1}, 0,
            kTransformSourceNormal | kTransformConstantColor, {2, 4, 6, 0, 0, 2, red}},
        {"mirror x moves the position only", Matrix4x4f::identity, {1, 0, 0, 1, 0, 0}, 0,
            kTransformSourceNormal | kTransformMirrorX, {-1, 0, 0, 1, 0, 0}},
        {"mirror y", Scale(1, 2, 1), {1, 1, 0}, 0, kTransformMirrorY, {1, -2, 0}},
        {"six extra bytes copy one word", Matrix4x4f::identity, {1, 2, 3, 7, 8}, 6, 0, {1, 2, 3, 7}},
        {"sprite vertex: negated constant normal, colour, texture bytes", turn, {1, 0, 0, uvU, uvV}, 8,
            kTransformNegativeOrientation | kTransformConstantColor | kTransformConstantNormal,
            {10, 1, 0, 0, 0, -1, red, uvU, uvV}},
        {"inverse transpose under non-uniform scale", Scale(2, 1, 1), {1, 1, 1, 1, 0, 0}, 0,
            kTransformSourceNormal | kTransformInverseTransposeNormals, {2, 1, 1, 0.5f, 0, 0}},
        {"tangent rotated, w kept", turn, {0, 0, 0, 1, 0, 0, -1}, 0, kTransformSourceTangent, {10, 0, 0, 0, 1, 0, -1}},
        {"tangent after an untouched normal", turn, {0, 0, 0, 9, 9, 9, 0, 1, 0, 1}, 0,
            kTransformSourceTangent | kTransformTangentAfterNormal, {10, 0, 0, -1, 0, 0, 1}},
        {"constant tangent of a negative orientation, padding", turn, {0, 0, 0}, 0,
            kTransformConstantTangent | kTransformNegativeOrientation | kTransformZeroPadding,
            {10, 0, 0, 0, 1, 0, -1, 0, 0}},
        {"a source normal wins over the constant one", Matrix4x4f::identity, {0, 0, 0, 0, 1, 0}, 0,
            kTransformSourceNormal | kTransformConstantNormal, {0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t stride = uint32_t(c.source.size() * 4);
        // Two vertices, the second moved by (1, 0, 0) in the source.
        std::vector<float> source = c.source;
        source.insert(source.end(), c.source.begin(), c.source.end());
        source[c.source.size()] += 1.0f;
        const uint32_t size = GetTransformedVertexSize(c.flags, c.extraBytes);
        // Fatal on a mismatch, because the buffer and the indexing below are sized from the
        // expected list and a larger real vertex would be written past the end.
        ASSERT_EQ(c.expected.size() * 4, size);
        // Room for two vertices plus one float, whose marker value must survive the call.
        std::vector<float> out(c.expected.size() * 2 + 1, 12345.0f);
        // With a null extra stream the extra words come from the source vertex itself, and the
        // extra stride of 0 goes unused.
        TransformVertices(reinterpret_cast<uint8_t*>(out.data()), c.matrix, 2,
            reinterpret_cast<const uint8_t*>(source.data()), stride, nullptr, 0, c.extraBytes, c.flags, kRed);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(c.expected[i], out[i], 1e-5f) << "field " << i;
        // The second vertex follows packed, and nothing is written past it.
        EXPECT_FLOAT_EQ(
            out[0] + c.matrix.MultiplyVector3(Vector3f(1, 0, 0)).x * (c.flags & kTransformMirrorX ? -1.0f : 1.0f),
            out[c.expected.size()]);
        EXPECT_EQ(12345.0f, out.back());
    }
}

TEST(TransformVertices, ExtraWordsFromTheirOwnStream)
{
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    const uint32_t extra[4] = {0xA1, 0xA2, 0xB1, 0xB2};
    // A vertex takes 12 + 8 bytes, or five words. Words 0 to 2 and 5 to 7 are positions, which
    // puts the extra words at 3, 4, 8 and 9.
    std::vector<uint32_t> out(10, 0);
    TransformVertices(reinterpret_cast<uint8_t*>(out.data()), Matrix4x4f::identity, 2,
        reinterpret_cast<const uint8_t*>(positions), 12, reinterpret_cast<const uint8_t*>(extra), 8, 8, 0, 0);
    EXPECT_EQ(0xA1u, out[3]);
    EXPECT_EQ(0xA2u, out[4]);
    EXPECT_EQ(0xB1u, out[8]);
    EXPECT_EQ(0xB2u, out[9]);
}
