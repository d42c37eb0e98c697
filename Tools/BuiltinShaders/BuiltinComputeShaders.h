// The compute shaders the engine dispatches by itself, as GLSL ES 3.10 kernels for the OpenGL ES
// device: "Internal-Skinning.compute" and "Internal-BlendShape.compute".
#pragma once

#include "Tools/SerializedFileWriter/ComputeShaderFixtureWriter.h"

// Sixteen kernels, indexed as the device picks them: bones group (0 a variable count, 4 one bone, 8
// two, 12 four) | 1 with normals | 2 with tangents. "inVertices" and "outVertices" hold position
// (3 floats), then normal (3) and tangent (4) as the kernel has them; "inMatrices" one column-major
// matrix per bone; "inSkin" the mesh's weights of that count (int32 bone; 2 or 4 floats then 2 or 4
// bones; the variable words). The uniform "g_VertCount" bounds the vertices.
ComputeFixtureDescription MakeSkinningComputeShader();

// Three kernels adding one blend shape frame's deltas in place: 0 to positions (3 floats a vertex),
// 1 to positions and normals (6), 2 to positions, normals and tangent xyz (10, tangent w kept).
// "inBlendShapeVertices" holds delta records of ten words (position, normal and tangent deltas as
// floats, then the vertex index); the frame is records "g_FirstVert" to "g_FirstVert" + "g_VertCount",
// added to "inOutMeshVertices" times "g_Weight".
ComputeFixtureDescription MakeBlendShapeComputeShader();
