// The shell's side of OpenGL ES on EGL, standing in for the platform's GL contexts and GL layers:
// contexts made for one API version (2 or 3) and sharing objects within one group, layers that
// give a renderbuffer its storage at their pixel size and count the frames presented from it, and
// the few GL entry points the shell calls itself, with counts of the GL objects it made and deleted.
// Main thread only.
#pragma once

#include <cstdint>

// clang-format off
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>
// clang-format on

struct ShellContextEGL;

// A context of API 2 (OpenGL ES 2.0) or 3 (OpenGL ES 3.2) in the group of `shareWith` (null: a new
// group); null when the machine cannot make one of that version.
ShellContextEGL* CreateShellContextEGL(int api, ShellContextEGL* shareWith);
void ReleaseShellContextEGL(ShellContextEGL* context);
int GetShellContextAPIEGL(const ShellContextEGL* context);
// The EGL context, as the engine's GL layer sees current contexts.
void* GetShellContextNativeEGL(const ShellContextEGL* context);
// Null makes no context current. False when EGL refuses.
bool SetCurrentShellContextEGL(ShellContextEGL* context);
// The shell context current on the calling thread; null when none is, or another kind of context is.
ShellContextEGL* GetCurrentShellContextEGL();
// The highest API version contexts can be made for: 3 unless set; 2 plays a device without
// OpenGL ES 3, 0 one without OpenGL ES (tests).
void SetHighestShellContextAPIEGL(int api);

// A layer that carries a GL drawable: its size in pixels and the properties the shell sets.
struct DrawableLayerEGL
{
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    bool opaque = true;
    float backgroundColor[4] = {0, 0, 0, 0};
    bool retainedBacking = false;
    uint32_t colorFormat = GL_RGBA8;
    // Frames presented from a renderbuffer stored from this layer.
    uint64_t presentedFrames = 0;
};

// Gives the renderbuffer bound to the target RGBA8 storage at the layer's size and ties it to the
// layer; a null layer takes the storage away. False without a current context.
bool RenderbufferStorageFromDrawableEGL(GLenum target, DrawableLayerEGL* layer);
// Presents the renderbuffer bound to the target: its layer counts the frame. False when the bound
// renderbuffer has no layer.
bool PresentRenderbufferEGL(GLenum target);

// The GL entry points of the shell, found by name once a display exists.
struct ShellFunctionsEGL
{
    PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC glRenderbufferStorageMultisample;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC glFramebufferTexture2D;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus;
    PFNGLBLITFRAMEBUFFERPROC glBlitFramebuffer;
    PFNGLINVALIDATEFRAMEBUFFERPROC glInvalidateFramebuffer;
    PFNGLDISCARDFRAMEBUFFEREXTPROC glDiscardFramebufferEXT;  // may be null
    PFNGLBINDTEXTUREPROC glBindTexture;
    PFNGLTEXPARAMETERIPROC glTexParameteri;
    PFNGLTEXIMAGE2DPROC glTexImage2D;
    PFNGLGETINTEGERVPROC glGetIntegerv;
    PFNGLREADPIXELSPROC glReadPixels;
    PFNGLPIXELSTOREIPROC glPixelStorei;
    PFNGLFINISHPROC glFinish;
    PFNGLGETERRORPROC glGetError;

    // Object names, counted.
    GLuint GenRenderbuffer() const;
    GLuint GenFramebuffer() const;
    GLuint GenTexture() const;
    // Delete a non-zero name and set it to 0.
    void DeleteRenderbuffer(GLuint& name) const;
    void DeleteFramebuffer(GLuint& name) const;
    void DeleteTexture(GLuint& name) const;

    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
    PFNGLGENTEXTURESPROC genTextures;
    PFNGLDELETETEXTURESPROC deleteTextures;
};

// Null when the machine has no EGL display.
const ShellFunctionsEGL* GetShellFunctionsEGL();

// GL objects the shell made and deleted through ShellFunctionsEGL since the process started.
struct ShellObjectCountsEGL
{
    uint64_t renderbuffersMade, renderbuffersDeleted;
    uint64_t framebuffersMade, framebuffersDeleted;
    uint64_t texturesMade, texturesDeleted;
};
ShellObjectCountsEGL GetShellObjectCountsEGL();
