// A diagnostic overlay: after a camera rendered, one GI texture (the irradiance output unless told
// otherwise) of the selected lightmapped object is drawn framed on the screen, with the object's
// bounds. It can step through the objects of the scene's GI atlases, on its own every few seconds.
// One process-wide viewer made at start-up; with its defaults it selects nothing and draws nothing.
// Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

class EnlightenRuntimeManager;
class Object;
class Texture2D;

class GIDebugTextureViewer
{
public:
    struct AtlasEntry
    {
        Object* object;
        Hash128 systemHash;
    };

    GIDebugTextureViewer() = default;
    ~GIDebugTextureViewer();
    GIDebugTextureViewer(const GIDebugTextureViewer&) = delete;
    GIDebugTextureViewer& operator=(const GIDebugTextureViewer&) = delete;

    // Called after a camera rendered.
    void Draw();
    // Moves the selection by the offset through the atlas list, wrapping around.
    void SelectNext(int32_t offset);
    // The texture of the selected system and kind, rebuilt only when its content key changed.
    void UpdateTexture(EnlightenRuntimeManager& runtime);
    // One automatic step when auto-advance is on, not paused and the next step time has passed.
    void AdvanceIfDue(double now);
    // The scene mapping's renderers, each with its system's input system hash.
    static void CollectAtlases(dynamic_array<AtlasEntry>& out);

    int32_t GetSelectedObject() const { return m_SelectedObject; }
    void SetSelectedObject(int32_t instanceID) { m_SelectedObject = instanceID; }
    int32_t GetTextureKind() const { return m_TextureKind; }
    void SetTextureKind(int32_t kind) { m_TextureKind = kind; }
    const Hash128& GetSystemHash() const { return m_SystemHash; }
    void SetSystemHash(const Hash128& hash) { m_SystemHash = hash; }
    const Hash128& GetTextureKey() const { return m_TextureKey; }
    // Null also when something else destroyed the held texture.
    Texture2D* GetTexture() const;
    int32_t GetFilterMode() const { return m_FilterMode; }
    void SetFilterMode(int32_t mode) { m_FilterMode = mode; }
    bool GetAutoAdvance() const { return m_AutoAdvance; }
    void SetAutoAdvance(bool on) { m_AutoAdvance = on; }
    bool GetPaused() const { return m_Paused; }
    void SetPaused(bool paused) { m_Paused = paused; }
    int32_t GetCurrentIndex() const { return m_CurrentIndex; }
    float GetInterval() const { return m_Interval; }
    void SetInterval(float seconds) { m_Interval = seconds; }

private:
    void DrawTexture(Texture2D& texture, Object& object);
    void ReleaseTexture();

    int32_t m_SelectedObject = 0;
    int32_t m_TextureKind = 3;
    Hash128 m_SystemHash;
    Hash128 m_TextureKey;
    PPtr<Texture2D> m_Texture;
    int32_t m_FilterMode = 0;
    bool m_AutoAdvance = false;
    bool m_Paused = false;
    int32_t m_CurrentIndex = 0;
    float m_Interval = 2.0f;
    double m_NextStepTime = 0.0;
};

// The viewer, or null before start-up and after shutdown.
GIDebugTextureViewer* GetGIDebugTextureViewer();
