// The frame driver of the shell: the display link calls repaintDisplayLink once per refresh at the
// rate the engine asks for, which skips frames while the application is inactive and otherwise
// runs the shell's pass and one engine frame; the rendering interface is chosen once at launch
// from the player settings' list by trying each entry. The engine calls back through the plain
// functions below.
#pragma once

#include <cstdint>

#include "Platform/EGL/ShellSurfaceEGL.h"

struct LudexFrameStats;
struct RenderSurfaceBase;

// The rendering interface the shell chose at launch (0 none, 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal).
int LudexSelectedRenderingAPI();
void LudexGfxInitedCallback();
void LudexPresentCallback(const LudexFrameStats* stats);
// 0 or less: the engine's target rate.
void LudexFramerateChangeCallback(int framesPerSecond);
// Null: the Metal framework is not on this platform.
void* LudexGetMetalBundle();
void* LudexGetMetalDevice();
void* LudexGetMetalCommandQueue();
void* LudexGetMetalDrawableCommandQueue();
// The last context made while probing an OpenGL ES version; display contexts share its objects.
ShellContextEGL* LudexGetSharedContextGLES();
RenderSurfaceBase* LudexGetMainDisplayColorBuffer();
RenderSurfaceBase* LudexGetMainDisplayDepthBuffer();
void LudexSetMainDisplayRenderTarget();
// Stops the frames for good (also from inside a frame).
void LudexDestroyDisplayLink();
// One engine frame on the main display: device input, then the frame step, with the main
// display's context current.
void DriveOneFrame();

// The interface the player was told to use instead of the settings' list: -1 none given (the
// default), 0 run without rendering, 2 or 3 that OpenGL ES version only.
void SetRenderingAPIOverride(int api);
// Set once the engine's graphics device exists and the shell set up its rendering.
bool IsGraphicsInited();
// Whether the touch drain runs after each frame (the engine wants the screen's full rate).
bool ProcessesTouchesAfterFrame();
// The frame driver's shutdown, once the engine is down: releases the shared OpenGL ES context and the
// Metal stand-in's state and forgets the API selection, the override and the flags, so that the next
// launch selects again.
void ShutdownFrameDriver();
