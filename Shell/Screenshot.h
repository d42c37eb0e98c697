// Frames saved as PNG files: the player's --screenshot installs the engine's frame-capture hook,
// which reads the presented frame of every chosen frame back through the device.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

// RGBA8 rows, top row first. False with a logged reason when the file cannot be written.
bool WriteScreenshotPNG(const char* path, int width, int height, const uint8_t* pixels);
// Reads the bound read framebuffer's RGBA8 pixels, top row first.
bool ReadFramebufferPixels(int width, int height, dynamic_array<uint8_t>& pixels);
// Reads the presented frame's RGBA8 pixels, top row first, through the device's readback (on a
// threaded client, its readback command); the bound framebuffer where no device can be asked.
bool ReadFramePixels(int width, int height, dynamic_array<uint8_t>& pixels);

// Frames are numbered from 1 as they are presented; every `every`-th one is written to the
// pattern (which has at most one integer conversion) with its number.
void InstallScreenshotCapture(const char* pattern, int64_t every);
void UninstallScreenshotCapture();
// Files written since the capture was installed.
int64_t GetScreenshotsWritten();
