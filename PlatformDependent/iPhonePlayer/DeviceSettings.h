// Platform paths and device information for the engine. Texts are UTF-8, owned by the shell and
// kept until the player shuts down; most answers are computed once.
#pragma once

#include <cstdint>

const char* LudexGetBundlePath();
const char* LudexGetDocumentsPath();
const char* LudexGetLibraryPath();
const char* LudexGetCachesPath();
// Sets (flag) or removes the backup-exclusion attribute; true when the system call succeeded.
bool LudexSetExcludedFromBackup(const char* path, bool flag);

// The device's advertising identifier; null when no advertising framework answers.
const char* LudexGetAdvertisingIdentifier();
bool LudexIsAdTrackingEnabled();
const char* LudexGetVendorIdentifier();
// Null when the device object does not answer the property.
const char* LudexGetDeviceName();
const char* LudexGetSystemName();
const char* LudexGetSystemVersion();
const char* LudexGetDeviceModel();
int LudexGetProcessorCount();
int LudexGetPhysicalMemoryMB();
// Null (and asked again next time) when there is no preferred language.
const char* LudexGetSystemLanguage();
// Four font names, reordered once by the system language.
const char* const* LudexGetFallbackFontOrder();
int LudexGetDeviceGeneration();
bool LudexDeviceSupportsUpsideDown();
int LudexGetSupportedOrientationMask();
bool LudexDeviceHasStylusSupport();
bool LudexIsWideColorScreen();
float LudexGetScreenDPI();
// The application's "UILaunchStoryboardName", read once and kept; null when absent.
const char* LudexGetLaunchScreenName();
// Nothing sets it: always false.
bool LudexAbortOnScriptExceptionFlag();
// Frees the cached answers and their texts (pointers handed out before are no longer valid): the
// next query asks the shell and the device again. The player's shutdown calls it.
void ReleaseDeviceSettingsCaches();

// The generation of a model identifier such as "iPhone10,3" (0 when unknown and of no family).
int DeviceGenerationFromModel(const char* model);
// Dots per inch of a generation, 0 when unknown.
int ScreenDPIForGeneration(int generation);
bool GenerationSupportsUpsideDown(int generation);
int GenerationSupportedOrientationMask(int generation);
bool GenerationHasStylusSupport(int generation);
// The fallback fonts for a language ("ko" and "zh" reorder them).
void FallbackFontOrderForLanguage(const char* language, const char* out[4]);
