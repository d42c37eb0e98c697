/*
 * Feeds GpuProgramParamsGLES::FillFromProgram programs that exist only as tables of names, types
 * and offsets, and checks the parameters it builds from them. A test points the shared fake table
 * at its own uniforms if it has some, swaps entry points in the gGL table for functions that
 * answer from it, and adjusts the graphics caps. After the call it puts the entry points and caps
 * back, and only then checks the results. Both are shared with other tests, so that order matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramParamsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // A program as a driver reports it: one uniform block and the uniforms in it.
    struct FakeUniformGLES
    {
        const char* name;
        GLenum type;
        // Byte offset inside the block, handed out as the answer to GL_UNIFORM_OFFSET.
        GLint offset;
    };

    // Borrowed from the running test's local array, so a test that reports uniforms sets the
    // pointer and the count together before FillFromProgram.
    const FakeUniformGLES* s_FakeUniforms = nullptr;
    GLint s_FakeUniformCount = 0;

    // Exact match on the whole name, subscript included. The result points into the table, so a
    // caller can subtract the table's start to get the uniform's index.
    const FakeUniformGLES* FindFakeUniform(const char* name)
    {
        for (GLint i = 0; i < s_FakeUniformCount; ++i)
            if (std::strcmp(s_FakeUniforms[i].name, name) == 0)
                return &s_FakeUniforms[i];
        return nullptr;
    }

    // Follows GL's rule for returned names: cut to fit, always terminated, and the length leaves
    // out the terminator. "Props" with size 4 gives "Pro" and length 3. The size must be at least
    // 1 to hold the terminator.
    void CopyFakeName(const char* name, GLsizei size, GLsizei* length, GLchar* out)
    {
        const GLsizei n = std::min<GLsizei>(static_cast<GLsizei>(std::strlen(name)), size - 1);
        std::memcpy(out, name, static_cast<size_t>(n));
        out[n] = '\0';
        if (length)
            *length = n;
    }

    void FakeGetProgramiv(GLuint, GLenum pname, GLint* value)
    {
        *value = pname == GL_ACTIVE_UNIFORM_BLOCKS ? 1 : pname == GL_ACTIVE_UNIFORMS ? s_FakeUniformCount : 0;
    }

    void FakeGetActiveUniformBlockiv(GLuint, GLuint, GLenum pname, GLint* value)
    {
        *value = pname == GL_UNIFORM_BLOCK_DATA_SIZE ? 64 : 0;
    }

    // The program is just a number with no GL object behind it, so the binding must not reach the
    // driver.
    void FakeUniformBlockBinding(GLuint, GLuint, GLuint) {}

    void FakeGetActiveUniformBlockName(GLuint, GLuint, GLsizei size, GLsizei* length, GLchar* name)
    {
        CopyFakeName("Props", size, length, name);
    }

    // Each uniform is reported with array size 1, so an array of structs shows only in the
    // subscripts of the names.
    void FakeGetActiveUniform(GLuint, GLuint index, GLsizei size, GLsizei* length, GLint* arraySize, GLenum* type,
        GLchar* name)
    {
        CopyFakeName(s_FakeUniforms[index].name, size, length, name);
        *arraySize = 1;
        *type = s_FakeUniforms[index].type;
    }

    // GL gives -1 for a uniform that lives in a block, since it has an offset there and no
    // location.
    GLint FakeGetUniformLocation(GLuint, const GLchar*)
    {
        return -1;
    }

    // Answers for the first index alone and writes one value, whatever the count. The 0 for other
    // queries also serves as the block index: it places each uniform in block 0, the single block
    // reported.
    void FakeGetActiveUniformsiv(GLuint, GLsizei, const GLuint* indices, GLenum pname, GLint* value)
    {
        *value = pname == GL_UNIFORM_OFFSET ? s_FakeUniforms[indices[0]].offset : 0;
    }

    void FakeGetUniformIndices(GLuint, GLsizei count, const GLchar* const* names, GLuint* indices)
    {
        for (GLsizei i = 0; i < count; ++i)
        {
            const FakeUniformGLES* found = FindFakeUniform(names[i]);
            // The distance from the table's start is the index: "Lights[1].pos" in the stride test
            // gives 1. An unknown name gets GL_INVALID_INDEX, as in GL.
            indices[i] = found ? static_cast<GLuint>(found - s_FakeUniforms) : GL_INVALID_INDEX;
        }
    }
}

// Struct array members in a uniform block: the stride comes from the same member of element 1, named
// "<struct>[1].<member>" for both the indexed form and the "<name>Array.<member>" form.
TEST_F(GfxDeviceGLESTest, StructArraysInABlockTakeTheirStrideFromElementOne)
{
    // Both strides are 16, from 16 - 0 and 48 - 32. In the second form element 0 has no subscript,
    // so its partner can't be found by just changing a digit.
    const FakeUniformGLES uniforms[] = {{"Lights[0].pos", GL_FLOAT_VEC4, 0}, {"Lights[1].pos", GL_FLOAT_VEC4, 16},
        {"TintArray.color", GL_FLOAT_VEC4, 32}, {"TintArray[1].color", GL_FLOAT_VEC4, 48}};
    s_FakeUniforms = uniforms;
    s_FakeUniformCount = 4;

    ApiGLES& api = *gGL;
    // Holds copies of the pointers. The std::tie that restores them must list the same members in
    // the same order.
    const auto saved = std::make_tuple(api.glGetProgramiv, api.glGetActiveUniformBlockiv, api.glUniformBlockBinding,
        api.glGetActiveUniformBlockName, api.glGetActiveUniform, api.glGetUniformLocation, api.glGetActiveUniformsiv,
        api.glGetUniformIndices);
    api.glGetProgramiv = &FakeGetProgramiv;
    api.glGetActiveUniformBlockiv = &FakeGetActiveUniformBlockiv;
    api.glUniformBlockBinding = &FakeUniformBlockBinding;
    api.glGetActiveUniformBlockName = &FakeGetActiveUniformBlockName;
    api.glGetActiveUniform = &FakeGetActiveUniform;
    api.glGetUniformLocation = &FakeGetUniformLocation;
    api.glGetActiveUniformsiv = &FakeGetActiveUniformsiv;
    api.glGetUniformIndices = &FakeGetUniformIndices;
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps savedCaps = caps;
    caps.shaderCaps = (caps.shaderCaps | kShaderCapsInstancing) & ~kShaderCapsCompute;
    GetCapsGLES(caps).hasUniformBuffers = true;

    LogCapture log;
    GpuProgramParameters parameters;
    // The fakes ignore the program name, so 1 has no meaning of its own.
    GpuProgramParamsGLES::FillFromProgram(1, parameters, nullptr, nullptr, 0);
    // Restored before the first ASSERT, which leaves the function on failure and would otherwise
    // leave the fakes in place for later tests.
    std::tie(api.glGetProgramiv, api.glGetActiveUniformBlockiv, api.glUniformBlockBinding,
        api.glGetActiveUniformBlockName, api.glGetActiveUniform, api.glGetUniformLocation, api.glGetActiveUniformsiv,
        api.glGetUniformIndices) = saved;
    caps = savedCaps;

    // Anything logged during the fill fails the test, even if the parameters come out right.
    for (const CapturedLogEntry& entry : log.Entries())
        ADD_FAILURE() << entry.message;
    ASSERT_EQ(parameters.GetConstantBuffers().size(), 1u);
    const std::vector<GpuProgramStructParam>& structs = parameters.GetConstantBuffers()[0].structs;
    struct Expected
    {
        const char* name;
        int offset;
    };
    // A struct starts where its element 0 does, and "TintArray" keeps its suffix in the name.
    const Expected expected[] = {{"Lights", 0}, {"TintArray", 32}};
    ASSERT_EQ(structs.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(structs[i].nameID, PropertyIdFromName(expected[i].name)) << expected[i].name;
        EXPECT_EQ(structs[i].offset, expected[i].offset) << expected[i].name;
        EXPECT_EQ(structs[i].stride, 16) << expected[i].name;
        // The 2 can't be a size reported by GL, as the fake says 1 for each uniform; it reflects
        // elements 0 and 1.
        EXPECT_EQ(structs[i].arraySize, 2) << expected[i].name;
        EXPECT_EQ(structs[i].members.size(), 1u) << expected[i].name;
    }
}

// The world and inverse world matrices are set by the device: they add no value to their block, but the
// block's built-in table must still say where they are, as the device's own table does.
TEST_F(GfxDeviceGLESTest, BuiltinWorldMatricesFillTheBuiltinTableWithAnIndexRecord)
{
    // A 4x4 float matrix takes 64 bytes, so the second one starts at 64.
    const FakeUniformGLES uniforms[] = {{"ludex_ObjectToWorld", GL_FLOAT_MAT4, 0},
        {"ludex_WorldToObject", GL_FLOAT_MAT4, 64}};
    s_FakeUniforms = uniforms;
    s_FakeUniformCount = 2;

    ApiGLES& api = *gGL;
    const auto saved = std::make_tuple(api.glGetProgramiv, api.glGetActiveUniformBlockiv, api.glUniformBlockBinding,
        api.glGetActiveUniformBlockName, api.glGetActiveUniform, api.glGetUniformLocation, api.glGetActiveUniformsiv);
    api.glGetProgramiv = &FakeGetProgramiv;
    api.glGetActiveUniformBlockiv = &FakeGetActiveUniformBlockiv;
    api.glUniformBlockBinding = &FakeUniformBlockBinding;
    api.glGetActiveUniformBlockName = &FakeGetActiveUniformBlockName;
    api.glGetActiveUniform = &FakeGetActiveUniform;
    api.glGetUniformLocation = &FakeGetUniformLocation;
    api.glGetActiveUniformsiv = &FakeGetActiveUniformsiv;
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps savedCaps = caps;
    caps.shaderCaps &= ~kShaderCapsCompute;
    GetCapsGLES(caps).hasUniformBuffers = true;

    GpuProgramParameters parameters;
    UniformIndexListsGLES indexLists;
    GpuProgramParamsGLES::FillFromProgram(1, parameters, nullptr, &indexLists, 0);
    std::tie(api.glGetProgramiv, api.glGetActiveUniformBlockiv, api.glUniformBlockBinding,
        api.glGetActiveUniformBlockName, api.glGetActiveUniform, api.glGetUniformLocation,
        api.glGetActiveUniformsiv) = saved;
    caps = savedCaps;

    ASSERT_EQ(parameters.GetConstantBuffers().size(), 1u);
    EXPECT_TRUE(parameters.GetConstantBuffers()[0].values.empty());
    for (int builtin = 0; builtin < 2; ++builtin)
    {
        // Slot 0 is the object-to-world matrix and slot 1 its inverse, which makes the expected
        // offset builtin * 64.
        const GpuProgramBuiltinMatrixSlot& slot = parameters.GetBuiltinMatrixSlot(builtin);
        EXPECT_EQ(slot.offset, builtin * 64) << builtin;
        EXPECT_EQ(slot.rows, 4) << builtin;
        EXPECT_EQ(slot.columns, 4) << builtin;
        EXPECT_EQ(slot.constantBufferIndex, 0) << builtin;
        // The key is compared between the two tables, not with a fixed number: both must name the
        // same buffer.
        EXPECT_EQ(slot.bufferKey, indexLists.builtins[builtin].bufferKey) << builtin;
        // For a matrix in a block the location holds the byte offset, 0 or 64, and not the -1 from
        // glGetUniformLocation.
        EXPECT_EQ(indexLists.builtins[builtin].location, builtin * 64) << builtin;
    }
}

namespace
{
    // Zero blocks and zero uniforms, so the storage test needs no uniform table.
    void FakeNoUniformsiv(GLuint, GLenum, GLint* value)
    {
        *value = 0;
    }

    // The property asked for is ignored: a query on storage blocks gets 1, and one on another
    // interface gets 0.
    void FakeStorageInterfaceiv(GLuint, GLenum programInterface, GLenum, GLint* value)
    {
        *value = programInterface == GL_SHADER_STORAGE_BLOCK ? 1 : 0;
    }

    void FakeStorageName(GLuint, GLenum, GLuint, GLsizei size, GLsizei* length, GLchar* name)
    {
        CopyFakeName("Particles", size, length, name);
    }

    // Writes a single zero however many properties are asked for, and leaves the length untouched.
    void FakeStorageResourceiv(GLuint, GLenum, GLuint, GLsizei, const GLenum*, GLsizei, GLsizei*, GLint* value)
    {
        *value = 0;
    }
}

// The caller's property list names storage blocks as well as uniforms.
TEST_F(GfxDeviceGLESTest, StorageBlocksEnterThePropertyList)
{
    ApiGLES& api = *gGL;
    const auto saved = std::make_tuple(api.glGetProgramiv, api.glGetProgramInterfaceiv, api.glGetProgramResourceName,
        api.glGetProgramResourceiv);
    api.glGetProgramiv = &FakeNoUniformsiv;
    api.glGetProgramInterfaceiv = &FakeStorageInterfaceiv;
    api.glGetProgramResourceName = &FakeStorageName;
    api.glGetProgramResourceiv = &FakeStorageResourceiv;
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps savedCaps = caps;
    // Storage blocks are looked up with compute on; the two uniform block tests turn it off and
    // leave the program interface calls unfaked.
    caps.shaderCaps |= kShaderCapsCompute;
    GetCapsGLES(caps).hasUniformBuffers = false;

    GpuProgramParameters parameters;
    dynamic_array<int32_t> propertyIDs(kMemTempAlloc);
    GpuProgramParamsGLES::FillFromProgram(1, parameters, &propertyIDs, nullptr, 0);
    std::tie(api.glGetProgramiv, api.glGetProgramInterfaceiv, api.glGetProgramResourceName,
        api.glGetProgramResourceiv) = saved;
    caps = savedCaps;

    // The one block must show up twice, as a buffer parameter and as an ID in the caller's list.
    ASSERT_EQ(parameters.GetBufferParams().size(), 1u);
    ASSERT_EQ(propertyIDs.size(), 1u);
    EXPECT_EQ(propertyIDs[0], PropertyIdFromName("Particles"));
}
