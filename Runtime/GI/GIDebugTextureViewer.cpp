/*
 * Shows one GI texture of a chosen object on top of a rendered camera picture. Draw drives the
 * work: it may step the selection, refreshes the texture for the current system hash and kind,
 * then hands it to the GIDebug functions. SelectNext sets the selected object and its system hash
 * together, while the setters change one at a time. The texture is owned here and stays paired
 * with the content key it was built for.
 */
#include "Runtime/GI/GIDebugTextureViewer.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIDebugVisualisation.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<GIDebugTextureViewer, true> s_GIDebugTextureViewer(kMemGI, 16, "GI", "GIDebugTextureViewer");
}

GIDebugTextureViewer* GetGIDebugTextureViewer()
{
    return static_cast<GIDebugTextureViewer*>(s_GIDebugTextureViewer.GetInstance());
}

GIDebugTextureViewer::~GIDebugTextureViewer()
{
    ReleaseTexture();
}

Texture2D* GIDebugTextureViewer::GetTexture() const
{
    return m_Texture;
}

void GIDebugTextureViewer::ReleaseTexture()
{
    // The key goes with the texture, so that UpdateTexture builds again for any key but the
    // default one.
    m_TextureKey = Hash128();
    if (Texture2D* texture = m_Texture)
        texture->Release();
    m_Texture = PPtr<Texture2D>();
}

void GIDebugTextureViewer::CollectAtlases(dynamic_array<AtlasEntry>& out)
{
    out.clear();
    LightmapSettings* lightmaps = GetLightmapSettingsIfExists();
    if (lightmaps == nullptr)
        return;
    EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    auto& systems = mapping.GetSystems();
    // There are no terrains, so every renderer record is taken.
    for (const EnlightenRendererInformation& record : mapping.GetRenderers())
    {
        // A renderer without a valid system still gets an entry, with a default hash, so
        // SelectNext can stop on it.
        const bool mapped = record.systemId >= 0 && size_t(record.systemId) < systems.size();
        out.push_back(AtlasEntry{static_cast<Object*>(record.renderer),
            mapped ? systems[record.systemId].inputSystemHash : Hash128()});
    }
}

void GIDebugTextureViewer::SelectNext(int32_t offset)
{
    dynamic_array<AtlasEntry> atlases(kMemGI);
    CollectAtlases(atlases);
    const int32_t n = int32_t(atlases.size());
    if (n == 0)
        return;
    // The remainder keeps the step shorter than the list, so one correction wraps a valid index:
    // with 5 entries, index 4 and offset 7 give 6, then 1.
    int32_t i = m_CurrentIndex + offset % n;
    if (i >= n)
        i -= n;
    if (i < 0)
        i += n;
    // The stored index may come from a longer list: index 9 with 3 entries and offset 1 gives 10,
    // then 7, and is clamped to 2.
    i = i < 0 ? 0 : (i >= n ? n - 1 : i);
    m_CurrentIndex = i;
    // The index has already moved, so the next step goes past an entry without an object; the old
    // selection stays.
    if (atlases[i].object == nullptr)
        return;
    m_SelectedObject = atlases[i].object->GetInstanceID();
    m_SystemHash = atlases[i].systemHash;
}

void GIDebugTextureViewer::UpdateTexture(EnlightenRuntimeManager& runtime)
{
    const Hash128 key = runtime.GetGITextureHash(m_SystemHash, m_TextureKind);
    if (key == m_TextureKey)
        return;
    ReleaseTexture();
    m_Texture = runtime.CreateGITexture(m_SystemHash, m_TextureKind);
    // Stored last, because ReleaseTexture clears the key.
    m_TextureKey = key;
}

void GIDebugTextureViewer::AdvanceIfDue(double now)
{
    if (!m_AutoAdvance || m_Paused || now <= m_NextStepTime)
        return;
    // Counted from now rather than from the missed time, so a long stall causes one step and not a
    // burst.
    m_NextStepTime = now + double(m_Interval);
    SelectNext(1);
}

void GIDebugTextureViewer::Draw()
{
    EnlightenRuntimeManager* runtime = GetEnlightenRuntimeManager();
    if (!IsWorldPlaying() || runtime == nullptr)
        return;
    AdvanceIfDue(GetTimeSinceStartup());
    Object* object = PPtr<Object>::FromInstanceID(m_SelectedObject);
    if (object == nullptr)
        return;
    UpdateTexture(*runtime);
    Texture2D* texture = m_Texture;
    if (texture == nullptr)
        return;
    const int32_t previousFilter = texture->GetSettings().m_FilterMode;
    texture->SetFilterMode(m_FilterMode);
    DrawTexture(*texture, *object);
    texture->SetFilterMode(previousFilter);
}

void GIDebugTextureViewer::DrawTexture(Texture2D& texture, Object& object)
{
    if (MeshRenderer* renderer = dynamic_cast<MeshRenderer*>(&object))
        GIDebug::DrawBounds(renderer->GetWorldAABB());
    GIDebug::DrawTexture(&texture, &object, m_TextureKind, 1.0f);
}
