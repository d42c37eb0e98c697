// The vertex and matrix kernels against a scalar model: every stream layout, sprite layouts and
// skin matrices, with the bytes around the outputs left as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/VertexMatrixKernels.h"

namespace VertexMatrixKernelsTests
{
    namespace
    {
        // Fills output buffers before a kernel runs; a byte that no longer has this value was
        // written.
        constexpr uint8_t kGuard = 0xCD;

        // Column-major, with the translation (3, -2, 0.5) in elements 12 to 14. The scale touches
        // element 0 alone, and -1 there turns the determinant negative, giving a mirroring matrix.
        Matrix4x4f TestMatrix(float xScale = 1.0f)
        {
            const float data[16] = {0.8f * xScale, 0.3f, -0.2f, 0, -0.4f, 1.1f, 0.5f, 0, 0.1f, -0.6f, 0.9f, 0, 3.0f,
                -2.0f, 0.5f, 1};
            return Matrix4x4f(data);
        }

        // M × (v, w), first three components.
        void Model(const Matrix4x4f& m, const float* v, float w, float* out)
        {
            // Element r + 4 * c is row r of column c. The translation is multiplied by w, so 1
            // moves a position and 0 leaves a direction unmoved. For example, x of position (0.5,
            // 0, 2) becomes 0.4 + 0.2 + 3 = 3.6.
            for (int r = 0; r < 3; ++r)
                out[r] = m.m_Data[r] * v[0] + m.m_Data[r + 4] * v[1] + m.m_Data[r + 8] * v[2] + m.m_Data[r + 12] * w;
        }

        void ExpectFloats(const float* expected, const uint8_t* actual, int count, const char* what)
        {
            for (int i = 0; i < count; ++i)
            {
                float value = 0;
                // Copied out as bytes, because the address inside the output buffer need not be
                // aligned for a float.
                std::memcpy(&value, actual + 4 * i, 4);
                EXPECT_NEAR(expected[i], value, 1e-5f) << what << " " << i;
            }
        }

        // The plain row-by-column product a * b, in which b acts first on a column vector.
        Matrix4x4f ModelProduct(const Matrix4x4f& a, const Matrix4x4f& b)
        {
            Matrix4x4f out;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                {
                    float sum = 0;
                    for (int k = 0; k < 4; ++k)
                        sum += a.Get(r, k) * b.Get(k, c);
                    out.Get(r, c) = sum;
                }
            return out;
        }
    }

    TEST(VertexMatrixKernels, VertexStreamsTransformAndRepackEveryLayout)
    {
        const Matrix4x4f m = TestMatrix();
        for (bool normals : {false, true})
            for (size_t copied = 0; copied <= 20; copied += 4)
                for (size_t vertices : {1u, 2u, 5u})
                {
                    SCOPED_TRACE(::testing::Message() << "normals " << normals << " K " << copied << " n " << vertices);
                    // A source stride with padding after the copied bytes.
                    const size_t head = normals ? 24 : 12;
                    // The extra 8 bytes exist in the source but not in the output, which is
                    // packed. With normals and 20 copied bytes the source advances by 52 and the
                    // output by 44.
                    const size_t stride = head + copied + 8;
                    std::vector<uint8_t> source(stride * vertices);
                    // Neighbouring bytes differ, so a tail copied from the wrong offset does not
                    // match by accident.
                    for (size_t i = 0; i < source.size(); ++i)
                        source[i] = uint8_t(i * 7 + 1);
                    for (size_t v = 0; v < vertices; ++v)
                    {
                        const float attributes[6] = {float(v) + 0.5f, -1.0f * float(v), 2.0f, 0.0f, 1.0f, -0.5f};
                        // Overwrites just the position and normal; the copied tail and the padding
                        // keep the byte pattern.
                        std::memcpy(&source[v * stride], attributes, head);
                    }
                    const size_t outStride = head + copied;
                    std::vector<uint8_t> out(outStride * vertices + 16, kGuard);
                    // The tables are indexed by the number of copied 4-byte words, so 0 to 20
                    // bytes select entries 0 to 5.
                    const TransformVertexStreamFunction kernel = normals
                        ? kTransformVertexStreamPositionsNormals[copied / 4]
                        : kTransformVertexStreamPositions[copied / 4];
                    // The end pointer is one past the last vertex including its padding, and the
                    // third argument points at the first vertex's copied bytes, right behind its
                    // head.
                    kernel(source.data(), source.data() + source.size(), source.data() + head, m, out.data(), stride);
                    for (size_t v = 0; v < vertices; ++v)
                    {
                        const float* in = reinterpret_cast<const float*>(&source[v * stride]);
                        float expected[6] = {};
                        Model(m, in, 1.0f, expected);
                        // Without normals the vertex may end before a normal's place.
                        if (normals)
                        {
                            // The normal is expected as the bare matrix product, without
                            // renormalising: (0, 1, -0.5) becomes (-0.45, 1.4, 0.05).
                            Model(m, in + 3, 0.0f, expected + 3);
                        }
                        ExpectFloats(expected, &out[v * outStride], normals ? 6 : 3, "vertex");
                        // The tail has to match bit for bit, as it is carried over and not
                        // computed.
                        EXPECT_EQ(0, std::memcmp(&source[v * stride + head], &out[v * outStride + head], copied));
                    }
                    for (size_t i = outStride * vertices; i < out.size(); ++i)
                        ASSERT_EQ(kGuard, out[i]) << "written past the last vertex at " << i;
                }
    }

    TEST(VertexMatrixKernels, EmptyInputsWriteNothing)
    {
        const Matrix4x4f m = TestMatrix();
        // Large enough for one whole matrix or one vertex of the layouts used below, so a kernel
        // that handles one element too many changes guard bytes.
        std::vector<uint8_t> out(64, kGuard);
        const uint8_t source[24] = {};
        // For the vertex kernels, empty means that begin equals end; ComputeSkinMatrices below
        // takes a count of 0 instead.
        kTransformVertexStreamPositionsNormals[5](source, source, source, m, out.data(), 44);
        kExpandSpriteVertices[kSpriteVertexWithNormalTangent](source, source, m, out.data(), 0xFFFFFFFFu);
        Matrix4x4f bones[1] = {m};
        ComputeSkinMatrices(m, bones, bones, reinterpret_cast<Matrix4x4f*>(out.data()), 0);
        for (uint8_t byte : out)
            ASSERT_EQ(kGuard, byte);
    }

    TEST(VertexMatrixKernels, SpriteVerticesExpandIntoEachLayout)
    {
        // The mirrored matrix is included because the expected tangent w stays -1 for either sign.
        for (float xScale : {1.0f, -1.0f})
            for (int layout = 0; layout < kSpriteVertexLayoutCount; ++layout)
            {
                SCOPED_TRACE(::testing::Message() << "x scale " << xScale << " layout " << layout);
                const Matrix4x4f m = TestMatrix(xScale);
                // Five floats per source vertex: the position, then the uv.
                const float source[2][5] = {{1.0f, 2.0f, 0.0f, 0.25f, 0.75f}, {-3.0f, 0.5f, 1.0f, 1.0f, 0.0f}};
                // Position, colour and uv take 12 + 4 + 8 = 24 bytes; a normal adds 12 and a
                // tangent another 16.
                const size_t size = layout == 0 ? 24 : layout == 1 ? 36 : 52;
                std::vector<uint8_t> out(2 * size + 8, kGuard);
                // Four different bytes, so a swapped channel order would be noticed.
                const uint32_t colour = 0x11223344u;
                const uint8_t* begin = reinterpret_cast<const uint8_t*>(source);
                kExpandSpriteVertices[layout](begin, begin + sizeof(source), m, out.data(), colour);
                // The normal is the negated third matrix column, (-0.1, 0.6, -0.9), and the
                // tangent is the first column, neither of them normalised. They come from the
                // matrix, so both vertices share them.
                const float normal[3] = {-m.m_Data[8], -m.m_Data[9], -m.m_Data[10]};
                const float tangent[4] = {m.m_Data[0], m.m_Data[1], m.m_Data[2], -1.0f};
                for (int v = 0; v < 2; ++v)
                {
                    const uint8_t* vertex = &out[size_t(v) * size];
                    float position[3];
                    Model(m, source[v], 1.0f, position);
                    ExpectFloats(position, vertex, 3, "position");
                    // Walks through the output in its stored order: position, optional normal,
                    // optional tangent, colour, uv.
                    size_t at = 12;
                    if (layout >= 1)
                    {
                        ExpectFloats(normal, vertex + at, 3, "normal");
                        at += 12;
                    }
                    if (layout == 2)
                    {
                        ExpectFloats(tangent, vertex + at, 4, "tangent");
                        at += 16;
                    }
                    uint32_t written = 0;
                    std::memcpy(&written, vertex + at, 4);
                    EXPECT_EQ(colour, written);
                    ExpectFloats(source[v] + 3, vertex + at + 4, 2, "uv");
                }
                for (size_t i = 2 * size; i < out.size(); ++i)
                    ASSERT_EQ(kGuard, out[i]);
            }
    }

    TEST(VertexMatrixKernels, SkinMatricesInPlaceEqualTheSeparateOutput)
    {
        const Matrix4x4f m = TestMatrix();
        std::vector<Matrix4x4f> bones, bindPoses;
        for (int i = 0; i < 4; ++i)
        {
            Matrix4x4f bone = TestMatrix(1.0f + 0.5f * float(i));
            // Gives the bones different translations. Together with the shifted and z-scaled bind
            // poses below, this makes the result depend on the order of multiplication.
            bone.Get(1, 3) = float(i);
            bones.push_back(bone);
            Matrix4x4f bind(Matrix4x4f::IdentityTag{});
            bind.Get(0, 3) = -float(i);
            bind.Get(2, 2) = 2.0f;
            bindPoses.push_back(bind);
        }
        for (size_t count : {1u, 4u})
        {
            SCOPED_TRACE(count);
            std::vector<Matrix4x4f> separate(count);
            ComputeSkinMatrices(m, bones.data(), bindPoses.data(), separate.data(), count);
            // A fresh copy for each count, since the next call overwrites its bone matrices with
            // the results.
            std::vector<Matrix4x4f> inPlace(bones.begin(), bones.begin() + long(count));
            ComputeSkinMatrices(m, inPlace.data(), bindPoses.data(), inPlace.data(), count);
            for (size_t i = 0; i < count; ++i)
            {
                // The bind pose applies first, then the bone, then the common matrix m.
                const Matrix4x4f expected = ModelProduct(ModelProduct(m, bones[i]), bindPoses[i]);
                for (int e = 0; e < 16; ++e)
                {
                    EXPECT_NEAR(expected.m_Data[e], separate[i].m_Data[e], 1e-4f) << i << " " << e;
                    // The in-place result must be exactly equal, while the model comparison allows
                    // rounding. A kernel that stored part of a result before it had finished
                    // reading that bone would fail here.
                    EXPECT_EQ(separate[i].m_Data[e], inPlace[i].m_Data[e]) << i << " " << e;
                }
            }
        }
    }
}
