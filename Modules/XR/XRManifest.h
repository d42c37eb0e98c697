// Reading a plug-in manifest ("LudexSubsystemsManifest.json"): the plug-in's header members here,
// the kinds' sections through ReadXRManifestSection.
#pragma once

#include "Modules/XR/XRSubsystem.h"

constexpr const char* kXRManifestFileName = "LudexSubsystemsManifest.json";
constexpr const char* kXRSubsystemsFolderName = "LudexSubsystems";

// Transfers "name", "version", "libraryName", "supportsManagedProviders" and "properties" (the
// property map is cleared first). A text that does not parse leaves the members as they were.
void ReadXRPluginHeader(const char* manifestText, XRSubsystemPlugin& plugin);
