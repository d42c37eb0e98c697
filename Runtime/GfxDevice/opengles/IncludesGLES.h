// The OpenGL ES headers (enums, types and entry-point signatures only: every call goes through the
// entry-point table of ApiGLES), with the few desktop and extension enums they lack.
#pragma once

// clang-format off
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>
// clang-format on

#ifndef GL_SCALED_RESOLVE_FASTEST_EXT
#define GL_SCALED_RESOLVE_FASTEST_EXT 0x90BA
#endif
#ifndef GL_VIRTUAL_PAGE_SIZE_X_ARB
#define GL_VIRTUAL_PAGE_SIZE_X_ARB 0x9195
#define GL_VIRTUAL_PAGE_SIZE_Y_ARB 0x9196
#define GL_TEXTURE_SPARSE_ARB 0x91A6
#define GL_NUM_SPARSE_LEVELS_ARB 0x91AA
#endif
// Desktop OpenGL.
#ifndef GL_MULTISAMPLE
#define GL_MULTISAMPLE 0x809D
#endif
#ifndef GL_LINE_SMOOTH
#define GL_LINE_SMOOTH 0x0B20
#endif
#ifndef GL_FRAMEBUFFER_SRGB
#define GL_FRAMEBUFFER_SRGB 0x8DB9
#endif
#ifndef GL_TEXTURE_CUBE_MAP_SEAMLESS
#define GL_TEXTURE_CUBE_MAP_SEAMLESS 0x884F
#endif
#ifndef GL_PROGRAM_POINT_SIZE
#define GL_PROGRAM_POINT_SIZE 0x8642
#endif
#ifndef GL_DEPTH_CLAMP
#define GL_DEPTH_CLAMP 0x864F
#endif
#ifndef GL_POLYGON_OFFSET_LINE
#define GL_POLYGON_OFFSET_LINE 0x2A02
#endif
#ifndef GL_LINE
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#endif
#ifndef GL_TEXTURE_LOD_BIAS
#define GL_TEXTURE_LOD_BIAS 0x8501
#endif
#ifndef GL_STEREO
#define GL_STEREO 0x0C33
#endif
#ifndef GL_CLIP_DISTANCE0
#define GL_CLIP_DISTANCE0 0x3000
#endif
#ifndef GL_MAX_TRANSFORM_FEEDBACK_BUFFERS
#define GL_MAX_TRANSFORM_FEEDBACK_BUFFERS 0x8E70
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_LUMINANCE
#define GL_LUMINANCE 0x1909
#endif

// A pointer-sized native context handle; this value stands for no context.
typedef uint64_t ContextHandleGLES;
constexpr ContextHandleGLES kNoContextGLES = 0xdeaddeaddeaddeadull;
// A GL object name that names nothing: invalidated shadows and deleted names.
constexpr GLuint kInvalidNameGLES = 0xFFFFFFFFu;
