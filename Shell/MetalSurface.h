// The shell's Metal side on the stand-in: the display's device, layer and command queues, the
// present of its drawable and the frame log of command buffers.
#pragma once

#include <cstdint>

struct LudexDisplaySurfaceMTL;

// The stand-in's default device, kept for the display when rendering with Metal was asked for;
// false when none exists. Installs the device's shell hooks.
bool ProbeMetalStandIn();
// Drops the device the probe kept.
void ResetMetalStandIn();
// With the Metal stand-in: waits for the GPU timeline and logs the command buffers not logged yet.
void FinishMetalFrameLog();
// The device the probe kept (not retained), or null.
void* GetProbedMetalDevice();
// A surface record for the main display's Metal layer.
LudexDisplaySurfaceMTL* CreateSurfaceMTL();
// The size in pixels of the drawables the record's layer hands out.
void SetLayerDrawableSizeMTL(LudexDisplaySurfaceMTL* surface, uint64_t width, uint64_t height);
void GetLayerDrawableSizeMTL(const LudexDisplaySurfaceMTL* surface, uint64_t* width, uint64_t* height);
// Releases the Metal objects the record holds.
void ReleaseSurfaceObjectsMTL(LudexDisplaySurfaceMTL* surface);
// Gives the heap descriptor class setters that do nothing for the "storageMode" and "size" properties
// it lacks (older systems); the Metal device calls it once it has its device.
void BackfillMetalDescriptorProperties();
