// The compute shaders the engine dispatches by itself, as GLSL ES 3.10 kernels for the OpenGL ES
// device: "Internal-Skinning.compute".
#pragma once

#include "Tools/SerializedFileWriter/ComputeShaderFixtureWriter.h"

// Sixteen kernels, indexed as the device picks them: bones group (0 a variable count, 4 one bone, 8
// two, 12 four) | 1 with normals | 2 with tangents. "inVertices" and "outVertices" hold position
// (3 floats), then normal (3) and tangent (4) as the kernel has them; "inMatrices" one column-major
// matrix per bone; "inSkin" the mesh's weights of that count (int32 bone; 2 or 4 floats then 2 or 4
// bones; the variable words). The uniform "g_VertCount" bounds the vertices.
ComputeFixtureDescription MakeSkinningComputeShader();
