// The driver extensions the OpenGL ES device knows: two fixed, ordered name tables whose positions
// are the bits of two sets, filled once while the device starts and read by every extension
// decision afterwards. Names the tables do not list are ignored.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

// Used by reference in this header, so the forward declaration spares includers the API table.
class ApiGLES;

// clang-format off
#define LUDEX_GL_EXTENSIONS(X) \
    X(GL_AMD_vertex_shader_layer) \
    X(GL_ANDROID_extension_pack_es31a) \
    X(GL_APPLE_color_buffer_packed_float) \
    X(GL_APPLE_framebuffer_multisample) \
    X(GL_APPLE_texture_format_BGRA8888) \
    X(GL_APPLE_texture_max_level) \
    X(GL_APPLE_texture_packed_float) \
    X(GL_ARB_clear_buffer_object) \
    X(GL_ARB_compute_shader) \
    X(GL_ARB_copy_buffer) \
    X(GL_ARB_copy_image) \
    X(GL_ARB_depth_clamp) \
    X(GL_ARB_depth_texture) \
    X(GL_ARB_direct_state_access) \
    X(GL_ARB_draw_buffers_blend) \
    X(GL_ARB_draw_elements_base_vertex) \
    X(GL_ARB_draw_indirect) \
    X(GL_ARB_draw_instanced) \
    X(GL_ARB_ES2_compatibility) \
    X(GL_ARB_ES3_compatibility) \
    X(GL_ARB_ES3_1_compatibility) \
    X(GL_ARB_ES3_2_compatibility) \
    X(GL_ARB_framebuffer_blit) \
    X(GL_ARB_framebuffer_object) \
    X(GL_ARB_framebuffer_sRGB) \
    X(GL_ARB_geometry_shader4) \
    X(GL_ARB_get_program_binary) \
    X(GL_ARB_internalformat_query2) \
    X(GL_ARB_invalidate_subdata) \
    X(GL_ARB_map_buffer_range) \
    X(GL_ARB_sampler_objects) \
    X(GL_ARB_separate_shader_objects) \
    X(GL_ARB_shader_image_load_store) \
    X(GL_ARB_shader_storage_buffer_object) \
    X(GL_ARB_shader_viewport_layer_array) \
    X(GL_ARB_sparse_texture) \
    X(GL_ARB_tessellation_shader) \
    X(GL_ARB_texture_compression_bptc) \
    X(GL_ARB_texture_compression_rgtc) \
    X(GL_ARB_texture_cube_map_array) \
    X(GL_ARB_texture_mirror_clamp_to_edge) \
    X(GL_ARB_texture_storage) \
    X(GL_ARB_texture_swizzle) \
    X(GL_ARB_texture_view) \
    X(GL_ARB_timer_query) \
    X(GL_ARB_transform_feedback3) \
    X(GL_ARB_uniform_buffer_object) \
    X(GL_ARB_vertex_array_object) \
    X(GL_ARB_vertex_buffer_object) \
    X(GL_ATI_meminfo) \
    X(GL_ATI_texture_mirror_once) \
    X(GL_EXT_blend_minmax) \
    X(GL_EXT_clip_cull_distance) \
    X(GL_EXT_color_buffer_float) \
    X(GL_EXT_color_buffer_half_float) \
    X(GL_EXT_copy_image) \
    X(GL_EXT_debug_label) \
    X(GL_EXT_debug_marker) \
    X(GL_EXT_direct_state_access) \
    X(GL_EXT_discard_framebuffer) \
    X(GL_EXT_disjoint_timer_query) \
    X(GL_EXT_draw_buffers) \
    X(GL_EXT_draw_elements_base_vertex) \
    X(GL_EXT_draw_instanced) \
    X(GL_EXT_float_blend) \
    X(GL_EXT_framebuffer_multisample_blit_scaled) \
    X(GL_EXT_geometry_shader) \
    X(GL_EXT_map_buffer_range) \
    X(GL_EXT_multisampled_render_to_texture) \
    X(GL_EXT_packed_depth_stencil) \
    X(GL_EXT_pvrtc_sRGB) \
    X(GL_EXT_render_snorm) \
    X(GL_EXT_separate_shader_objects) \
    X(GL_EXT_shader_texture_lod) \
    X(GL_EXT_shadow_samplers) \
    X(GL_EXT_sparse_texture) \
    X(GL_EXT_sRGB) \
    X(GL_EXT_sRGB_write_control) \
    X(GL_EXT_tessellation_shader) \
    X(GL_EXT_texture_buffer) \
    X(GL_EXT_texture_compression_rgtc) \
    X(GL_EXT_texture_compression_s3tc) \
    X(GL_EXT_texture_cube_map_array) \
    X(GL_EXT_texture_filter_anisotropic) \
    X(GL_EXT_texture_format_BGRA8888) \
    X(GL_EXT_texture_mirror_clamp) \
    X(GL_EXT_texture_mirror_clamp_to_edge) \
    X(GL_EXT_texture_norm16) \
    X(GL_EXT_texture_rg) \
    X(GL_EXT_texture_sRGB_decode) \
    X(GL_EXT_texture_sRGB_R8) \
    X(GL_EXT_texture_sRGB_RG8) \
    X(GL_EXT_texture_storage) \
    X(GL_EXT_texture_swizzle) \
    X(GL_EXT_texture_type_2_10_10_10_REV) \
    X(GL_EXT_texture_view) \
    X(GL_GOOGLE_depth_texture) \
    X(GL_IMG_multisampled_render_to_texture) \
    X(GL_IMG_texture_compression_pvrtc) \
    X(GL_IMG_texture_format_BGRA8888) \
    X(GL_KHR_blend_equation_advanced) \
    X(GL_KHR_blend_equation_advanced_coherent) \
    X(GL_KHR_debug) \
    X(GL_KHR_texture_compression_astc_ldr) \
    X(GL_KHR_texture_compression_astc_hdr) \
    X(GLX_MESA_query_renderer) \
    X(GL_NV_blend_equation_advanced) \
    X(GL_NV_blend_equation_advanced_coherent) \
    X(GL_NV_coverage_sample) \
    X(GL_NV_depth_nonlinear) \
    X(GL_NV_draw_buffers) \
    X(GL_NV_draw_instanced) \
    X(GL_NV_fbo_color_attachments) \
    X(GL_NV_framebuffer_blit) \
    X(GL_NV_framebuffer_multisample) \
    X(GL_NV_packed_float) \
    X(GL_NV_read_buffer) \
    X(GL_NV_sRGB_formats) \
    X(GL_NV_timer_query) \
    X(GL_NV_viewport_array2) \
    X(GL_NVX_gpu_memory_info) \
    X(GL_OES_compressed_ETC1_RGB8_texture) \
    X(GL_OES_copy_image) \
    X(GL_OES_depth24) \
    X(GL_OES_depth_texture) \
    X(GL_OES_depth_texture_cube_map) \
    X(GL_OES_draw_elements_base_vertex) \
    X(GL_OES_EGL_image) \
    X(GL_OES_element_index_uint) \
    X(GL_OES_fbo_render_mipmap) \
    X(GL_OES_geometry_shader) \
    X(GL_OES_get_program_binary) \
    X(GL_OES_mapbuffer) \
    X(GL_OES_packed_depth_stencil) \
    X(GL_OES_tessellation_shader) \
    X(GL_OES_texture_3D) \
    X(GL_OES_texture_cube_map_array) \
    X(GL_OES_texture_float) \
    X(GL_OES_texture_float_linear) \
    X(GL_OES_texture_half_float) \
    X(GL_OES_texture_half_float_linear) \
    X(GL_OES_texture_npot) \
    X(GL_OES_texture_view) \
    X(GL_OES_vertex_array_object) \
    X(GL_OES_vertex_half_float) \
    X(GL_OVR_multiview) \
    X(GL_OVR_multiview_multisampled_render_to_texture) \
    X(GL_WEBGL_depth_texture)
// clang-format on
#define LUDEX_WEBGL_EXTENSIONS(X) \
    X(ANGLE_instanced_arrays) \
    X(EXT_texture_filter_anisotropic) \
    X(EXT_sRGB) \
    X(WEBGL_color_buffer_float) \
    X(WEBGL_compressed_texture_astc_ldr) \
    X(WEBGL_compressed_texture_es3) \
    X(WEBGL_compressed_texture_etc1) \
    X(WEBGL_compressed_texture_pvrtc) \
    X(WEBGL_compressed_texture_s3tc) \
    X(WEBGL_compressed_texture_s3tc_srgb) \
    X(WEBGL_depth_texture) \
    X(WEBGL_draw_buffers) \
    X(WEBKIT_EXT_texture_filter_anisotropic) \
    X(WEBKIT_WEBGL_compressed_texture_s3tc)

// An enumerator is at once the index of its name in the string table and the number of its bit.
// kGL_AMD_vertex_shader_layer is 0, and kGL_EXT_float_blend is 64, the first bit of the second
// word. Inserting a name in the middle of the list renumbers everything after it, so code has to
// use the enumerators and not their numbers, and whatever was compiled against the old order must
// be rebuilt.
enum GLExtension
{
// Pasting with ## keeps the preprocessor from expanding the argument first. That matters because
// GL headers commonly define an extension's name as the macro 1: passing the name through one more
// macro layer could turn kGL_EXT_sRGB into k1. The string tables depend on # in the same way.
#define LUDEX_GL_EXTENSION_ENUM(name) k##name,
    // Each list entry brings its own comma, so the count can follow directly and equals the number
    // of entries. It is a size and not an extension.
    LUDEX_GL_EXTENSIONS(LUDEX_GL_EXTENSION_ENUM)
#undef LUDEX_GL_EXTENSION_ENUM
        kGLExtensionCount
};

// WebGL reports its names without the GL_ prefix, so they get a numbering of their own, starting
// again at 0. kEXT_sRGB is 2 here and its mask is 1 << 2 = 4, while kGL_EXT_sRGB belongs to the
// other enum and the other set. Both enums are unscoped and put their enumerators in the same
// scope, so a name may appear in one list only.
enum WebGLExtension
{
// The same expansion as above, again without an extra macro layer around the name.
#define LUDEX_WEBGL_EXTENSION_ENUM(name) k##name,
    LUDEX_WEBGL_EXTENSIONS(LUDEX_WEBGL_EXTENSION_ENUM)
#undef LUDEX_WEBGL_EXTENSION_ENUM
        kWebGLExtensionCount
};

// The names as the driver listed them, in its order and unfiltered. Unknown names and duplicates
// are fine, since parsing skips the former and sets the same bit again for the latter.
typedef dynamic_array<core::string> ExtensionNamesGLES;

// The driver's extension names, read through the query entry points (empty with "no-extensions"). The
// level is the requested context level; level 1 and the early Adreno 3xx drivers give one string.
void ReadExtensionNames(const ApiGLES& api, int level, ExtensionNamesGLES& outNames);
// Clears both sets and sets the bit of every name that matches a table entry exactly.
void ParseExtensionBits(const ExtensionNamesGLES& names);
// Tells whether the parsed list held the name, not whether the feature exists: a context may have
// it in its core version without listing the extension. Callers therefore combine it with the
// context level, as the format usage code does with "es3 || HasExtension(kGL_OES_texture_float)".
// The argument indexes the words unchecked, so it must be an entry of the list.
bool HasExtension(GLExtension extension);
// The counterpart for names without a GL_ prefix. The two enum types do not convert to each other,
// so passing an enumerator of the wrong list fails to compile. A feature that can arrive under
// both kinds of name needs both queries, as with S3TC compression.
bool HasWebGLExtension(WebGLExtension extension);
// The driver's text for a table entry ("GL_EXT_sRGB" for kGL_EXT_sRGB).
const char* GetExtensionName(GLExtension extension);
