// Settings the GI runtime tests change for their duration: lightmap settings of their own (with the
// render pipeline's answer about realtime lightmaps) and formats the device samples.
#pragma once

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIProbeSetIndex.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"

namespace GITests
{
    // Installs a fresh LightmapSettings object as the lightmap settings manager and routes the
    // bake type query to Answer until the scope ends. Each scope puts back what it found, so
    // nested scopes have to end in reverse order of creation.
    struct LightmapSettingsScope
    {
        LightmapSettingsScope() : saved(GetManagerContextRecord())
        {
            ObjectModelTests::EnsureObjectModelStarted();
            settings = ObjectModelTests::NewTestObject<LightmapSettings>();
            SetManagerInContext(kLightmapSettings, settings);
            query = SetLightmapBakeTypeQuery(&Answer);
            // The flag is static and outlives the scope, so a test that turned it off would
            // otherwise affect the next one.
            RealtimeSupported() = true;
        }
        ~LightmapSettingsScope()
        {
            SetLightmapBakeTypeQuery(query);
            // The context goes back before the object is destroyed, so it never points at
            // destroyed settings.
            GetManagerContextRecord() = saved;
            Object::DestroyObject(settings);
        }
        // A plain function serves as the query and carries no state of its own, which is why the
        // answer sits in a static that tests can write through this reference.
        static bool& RealtimeSupported()
        {
            static bool supported = true;
            return supported;
        }
        static void Answer(int32_t, bool* answer, ScriptingExceptionPtr*) { *answer = RealtimeSupported(); }

        ManagerContext saved;
        LightmapSettings* settings;
        LightmapBakeTypeQuery query;
    };

    // Marks one format as sampled on the device for the scope's duration, leaving its other usage
    // bits as they were.
    struct SampledFormatScope
    {
        // The member format is declared before saved and so is initialised first, which lets the
        // second initialiser index with it.
        explicit SampledFormatScope(GraphicsFormat sampled)
            : format(sampled), saved(GetGraphicsCaps().formatUsage[format])
        {
            GetGraphicsCaps().formatUsage[format] |= 1u << kUsageSample;
        }
        // Restores the whole usage word, so a change made to this format's entry inside the scope
        // is dropped too.
        ~SampledFormatScope() { GetGraphicsCaps().formatUsage[format] = saved; }
        GraphicsFormat format;
        uint32_t saved;
    };

    // Light probes on the settings whose probe sets start where the test says.
    struct ProbeSetIndexScope
    {
        ProbeSetIndexScope(LightmapSettings& lightmaps, int32_t probeCount) : settings(lightmaps)
        {
            probes = ObjectModelTests::NewTestObject<ObjectModelTests::TestLoner>();
            settings.SetLightProbes(probes);
            // The index is static, so this clears a firstProbe left by an earlier scope. A test
            // sets its own through Index() after construction.
            Index() = GIProbeSetIndex();
            Index().probeCount = probeCount;
            saved = SetGIProbeSetIndexQuery(&Answer);
        }
        ~ProbeSetIndexScope()
        {
            SetGIProbeSetIndexQuery(saved);
            // The settings let go of the probes before the object dies. The settings are held by
            // reference and must outlive this scope.
            settings.SetLightProbes(nullptr);
            Object::DestroyObject(probes);
        }
        static GIProbeSetIndex& Index()
        {
            static GIProbeSetIndex index;
            return index;
        }
        // Gives the same answer for any object and fills just these two fields, so other fields of
        // out keep the caller's values.
        static bool Answer(Object&, GIProbeSetIndex& out)
        {
            out.probeCount = Index().probeCount;
            out.firstProbe = Index().firstProbe;
            return true;
        }

        LightmapSettings& settings;
        Object* probes;
        GIProbeSetIndexQuery saved;
    };

    // A system entry with an atlas of its own, the system at its top left.
    inline void AddSystemWithAtlas(EnlightenSceneMapping& mapping, const Hash128& radiosity, const Hash128& guid,
        int32_t atlasSize = 8)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = atlasSize;
        atlas.atlasHash = Hash128(radiosity.u64[0], 0xA71A5);
        // Both counts are read before the push_back calls, so they equal the indices the new
        // entries will get: in an empty mapping the system is 0 and its atlas is 0.
        atlas.firstSystemId = mapping.GetSystemCount();
        EnlightenSystemInformation info;
        info.inputSystemHash = guid;
        info.radiositySystemHash = radiosity;
        info.atlasIndex = mapping.GetSystemAtlasCount();
        mapping.GetSystemAtlases().push_back(atlas);
        mapping.GetSystems().push_back(info);
    }

    // A system record made in memory, every kit object present.
    inline RadiosityData MakeSystemRecord(const Hash128& guid, const Hash128& radiosity, int32_t width, int32_t height,
        int32_t points)
    {
        // The kit's id is built from the same two halves as the system's guid, so kit objects and
        // mapping entry name the same system.
        const Geo::GeoGuid id{guid.u64[0], guid.u64[1]};
        RadiosityData record;
        record.Init();
        record.m_Key = radiosity;
        record.m_SystemCore = Enlighten::CreateRadSystemCore(id, width, height);
        record.m_InputWorkspace = Enlighten::CreateInputWorkspace(id, points, 2);
        record.m_VisibilityData = Enlighten::CreatePrecomputedVisibilityData(16);
        record.m_MaterialData = Enlighten::CreateClusterAlbedoWorkspaceMaterialData(id, 2);
        record.m_RGBXTexture = Geo::GeoRGBXTexture::Create(width, height);
        return record;
    }
}
