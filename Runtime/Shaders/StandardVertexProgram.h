// The engine's standard vertex stage of GLSL ES 3.00 programs (many built-in shaders, the sprite shader
// among them): one copy, read by the shader tools that write those programs and by the runtime,
// which recognises programs that place vertices exactly by it.
#pragma once

// The line every such program starts with.
inline constexpr char kStandardProgramVersionLine[] = "#version 300 es\n";

// Object space through the world matrix and the camera's view-projection; colour and texture
// coordinate handed on.
inline constexpr char kStandardTransformedVertex[] = R"(
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
)";
