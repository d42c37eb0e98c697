// One manifest text read as discovery reads it: the plug-in header, then every kind's section.
// Shared by the fuzz target and its mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Modules/XR/XRManifest.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Allocator/MemoryMacros.h"

// Reads the bytes (a NUL ends the text, as for a file read into a string) and answers the number
// of descriptors the sections yielded.
inline int ReadXRManifestForFuzzing(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    XRSubsystemPlugin plugin;
    ReadXRPluginHeader(text.c_str(), plugin);
    int descriptors = 0;
    for (XRSubsystemDescriptor* kind : GetXRSubsystemManager().GetDescriptorKinds())
    {
        XRJsonObject* section = kind->CreateJsonObject(text.c_str());
        for (int i = 0; i < section->GetCount(); ++i)
            descriptors += section->GetDescriptor(i)->id.size() < (1u << 30) ? 1 : 0;
        LUDEX_DELETE(section, kMemVR);
    }
    return descriptors;
}

inline const char* XRManifestFuzzSeedText()
{
    return "{\"name\":\"Seed\",\"version\":\"1.0\",\"libraryName\":\"SeedLibrary\",\"supportsManagedProviders\":false,"
           "\"properties\":{\"text\":\"a\",\"int\":3,\"float\":0.5,\"flag\":true},"
           "\"displays\":[{\"id\":\"D\",\"overrideLegacyVR\":true,\"splashScreenIsWorldLocked\":true,"
           "\"disablesLegacyVr\":false}],\"inputs\":[{\"id\":\"I\",\"managedInfo\":"
           "{\"supportName\":\"S\",\"supportVersion\":\"1\"}}],\"examples\":[{\"id\":\"E\",\"supportsEditorMode\":"
           "true,\"usePBufferEGL\":false}],\"sessions\":null,\"planes\":{\"id\":\"P\"},\"experience\":[{}]}";
}
