/*
 * Runs the splash screen as a state machine, from not started through the logos and a fade to
 * done, and draws the frame for the current state. One shared state object holds the phase, its
 * start and length, and the materials. Update makes at most one step per call, and both IsDone and
 * Render call it, so asking whether the splash is done also moves it on. The first Update starts
 * the splash, and later ones step to the next logo, the fade or the end once the phase has run its
 * time. The placement, fade and zoom functions work from their arguments, apart from the
 * background texture lookups. Shutdown returns the state to its beginning.
 */
#include "Runtime/Player/EngineSplashScreen.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/SplashScreenLogoSelection.h"
#include "Runtime/Settings/SplashScreenSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    // Names both the sprite and its texture; Finish destroys the two under this one name.
    const char* const kEngineLogoName = "LudexSplash-cube.png";
    const double kMinimumLogoSeconds = 2.0;
    // Applied at both ends of a showing: a logo shown for 2 s rises for 0.8 s, stays full for 0.4
    // s and falls for 0.8 s.
    const double kLogoFadeSeconds = 0.8;
    // Hidden and not saved.
    const uint32_t kSplashHideFlags = 61;

    ProfilerMarker s_RenderMarker(0, "SplashScreenRender", 0);
    ProfilerMarker s_BackgroundMarker(0, "SplashScreenRenderBackground", 0);
    ProfilerMarker s_ForegroundMarker(0, "SplashScreenRenderForeground", 0);

    // The default values are the state before the start, which is why Shutdown can reset
    // everything by assigning a new object.
    struct SplashState
    {
        // Compared by order as well as by equality: fading out and done must stay greater than
        // showing logos.
        int32_t state = kSplashNotStarted;
        // In the time of Now(). Moved forward when a pause ends, so it is not always the moment
        // the phase really began.
        double phaseStart = 0.0;
        double splashStart = 0.0;
        double phaseDuration = 0.0;
        double totalDuration = 0.0;
        uint64_t logoIndex = 0;
        // The engine logo stands in the lower part for the whole splash while the listed logos
        // take turns above it.
        bool engineLogoBelow = false;
        float backgroundZoom = 0.0f;
        float logoZoom = 0.0f;
        bool paused = false;
        double pauseStart = 0.0;
        Material* background = nullptr;
        Material* foreground = nullptr;
        // The engine logo was unloaded.
        bool finished = false;
    };
    SplashState s_Splash;
    // These three replace the engine's clock, logo and settings while they are not null.
    double (*s_Clock)() = nullptr;
    Sprite* (*s_EngineLogoSource)() = nullptr;
    const SplashScreenSettings* s_Settings = nullptr;

    double Now()
    {
        return s_Clock != nullptr ? s_Clock() : GetTimeSinceStartup();
    }

    const SplashScreenSettings* Settings()
    {
        if (s_Settings != nullptr)
            return s_Settings;
        PlayerSettings* settings = GetPlayerSettingsPtr();
        return settings != nullptr ? &settings->GetSplashScreenSettings() : nullptr;
    }

    Texture2D* ResolveTexture(int32_t instanceID)
    {
        // Id 0 stands for "no texture set" and is answered without a lookup.
        if (instanceID == 0)
            return nullptr;
        Object* object = PPtr<Object>::FromInstanceID(instanceID);
        return dynamic_ludex_cast<Texture2D>(object);
    }

    ColorRGBAf Linearised(const ColorRGBAf& c)
    {
        // Colours are used as they are unless rendering is linear. Alpha is a coverage and not a
        // colour, so it is never converted.
        if (GetActiveColorSpace() != kColorSpaceLinear)
            return c;
        return ColorRGBAf(SplashGammaToLinear(c.r), SplashGammaToLinear(c.g), SplashGammaToLinear(c.b), c.a);
    }

    // A missing shader is logged and replaced by the error shader. Null comes back only when that
    // is missing too, and the draw functions then skip their work.
    Material* MakeMaterial(const char* shaderName, const char* materialName)
    {
        Shader* shader = ScriptMapper::FindShader(shaderName);
        if (shader == nullptr)
        {
            LUDEX_LOG_ERROR("Could not find splash screen shader: '%s'", shaderName);
            shader = ScriptMapper::FindShader("Hidden/InternalErrorShader");
        }
        if (shader == nullptr)
            return nullptr;
        Material* material = Material::CreateMaterial(shader, kSplashHideFlags);
        material->SetName(materialName);
        return material;
    }

    Sprite* LoadEngineLogo()
    {
        if (s_EngineLogoSource != nullptr)
            return s_EngineLogoSource();
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        // The id is looked up first, so a missing logo gives null without a request for the
        // resource.
        if (resources == nullptr || resources->FindResourceInstanceID(TypeOf<Sprite>(), kEngineLogoName) == 0)
            return nullptr;
        return resources->GetResource<Sprite>(kEngineLogoName);
    }

    // The logo at the index, or the engine logo alone when the list is empty and it is shown.
    bool SelectLogo(const SplashScreenSettings& settings, uint64_t index)
    {
        // On failure the phase length is left alone; Update relies on the false result to start
        // the fade.
        if (!SelectSplashLogo(settings, index))
            return false;
        s_Splash.phaseDuration = GetCurrentSplashLogoDuration();
        return true;
    }

    void SetZooms(const SplashScreenSettings& settings)
    {
        // Setting 2 takes the zooms from the settings, 1 uses the fixed pair below, and anything
        // else means no movement.
        if (settings.m_SplashScreenAnimation == 2)
        {
            s_Splash.backgroundZoom = settings.m_SplashScreenBackgroundAnimationZoom;
            s_Splash.logoZoom = settings.m_SplashScreenLogoAnimationZoom;
        }
        else if (settings.m_SplashScreenAnimation == 1)
        {
            s_Splash.backgroundZoom = 0.2f;
            s_Splash.logoZoom = 0.6f;
        }
        else
            s_Splash.backgroundZoom = s_Splash.logoZoom = 0.0f;
    }

    // The sum of the logos' showings, each at least 2 s, and at least 2 s in all.
    double TotalLogoSeconds(const SplashScreenSettings& settings)
    {
        // Not-a-number is tested first because std::max would pass it through and spoil the sum.
        // Durations of 1, 3 and 5 s give 2 + 3 + 5 = 10 s; an empty list gives 2 s.
        double total = 0.0;
        for (const SplashScreenLogo& entry : settings.m_SplashScreenLogos)
            total += std::isnan(entry.duration)
                ? kMinimumLogoSeconds
                : std::max(double(entry.duration), kMinimumLogoSeconds);
        return std::max(total, kMinimumLogoSeconds);
    }

    void Begin(const SplashScreenSettings& settings)
    {
        EngineSplashScreen::SetState(kSplashShowingLogos);
        SetZooms(settings);
        SetEngineSplashLogo(LoadEngineLogo());
        // Without the engine logo only the times are recorded: nothing but the clear shows, and the
        // first update starts the fade.
        if (GetEngineSplashLogo() == nullptr)
        {
            s_Splash.totalDuration = TotalLogoSeconds(settings);
            s_Splash.phaseStart = s_Splash.splashStart = Now();
            return;
        }
        if (s_Splash.background == nullptr)
            s_Splash.background = MakeMaterial("Hidden/Internal-GUITexture", "SplashScreen-Background");
        if (s_Splash.foreground == nullptr)
            s_Splash.foreground = MakeMaterial("Sprites/Default", "SplashScreen-Foreground");

        s_Splash.totalDuration = TotalLogoSeconds(settings);
        // The engine logo may also be one of the listed logos. It then gets its own turn and is
        // not shown below the others as well. Entries without a logo have id 0 and are left out of
        // the comparison.
        bool listHasEngineLogo = false;
        Sprite* engineLogo = GetEngineSplashLogo();
        for (const SplashScreenLogo& entry : settings.m_SplashScreenLogos)
            if (engineLogo != nullptr && entry.logo.GetInstanceID() != 0 &&
                entry.logo.GetInstanceID() == engineLogo->GetInstanceID())
                listHasEngineLogo = true;
        s_Splash.engineLogoBelow = !listHasEngineLogo && settings.m_ShowLudexSplashLogo;
        s_Splash.logoIndex = 0;
        SelectLogo(settings, 0);
        // With nothing listed the engine logo is the only one, so it takes the centre, and the
        // phase length is its own.
        if (settings.m_SplashScreenLogos.empty() && settings.m_ShowLudexSplashLogo)
        {
            s_Splash.engineLogoBelow = false;
            UseEngineSplashLogo(settings, nullptr);
            s_Splash.phaseDuration = GetCurrentSplashLogoDuration();
        }
        // Read after the logo and materials are loaded, so loading does not eat into the first
        // showing.
        s_Splash.phaseStart = s_Splash.splashStart = Now();
    }

    void DrawQuad(const Rectf& r, Texture* texture, const ColorRGBAf& color, const Rectf& uv)
    {
        GfxDevice& device = GetGfxDevice();
        Material* material = s_Splash.background;
        // Does nothing without a material or texture, so callers need not check either.
        if (material == nullptr || texture == nullptr)
            return;
        static FastPropertyName s_MainTex("_MainTex");
        material->SetTexture(s_MainTex.index, texture);
        // A negative result means the pass cannot be used. Otherwise it is the set of vertex
        // channels, which ImmediateBegin needs.
        const int channels = material->SetPassWithShader(0, GetGlobalPassContext(), 0);
        if (channels < 0)
            return;
        // The GUI texture shader doubles the vertex colour.
        const ColorRGBAf c(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f);
        // The corners run (x, y), (x, y + height), (x + width, y + height), (x + width, y). The
        // texture coordinates below follow the same order, and both must change together.
        const float xs[4] = {r.x, r.x, r.x + r.width, r.x + r.width};
        const float ys[4] = {r.y, r.y + r.height, r.y + r.height, r.y};
        const float us[4] = {uv.x, uv.x, uv.x + uv.width, uv.x + uv.width};
        const float vs[4] = {uv.y, uv.y + uv.height, uv.y + uv.height, uv.y};
        device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
        for (int i = 0; i < 4; ++i)
        {
            // Colour and texture coordinate come before the position, because the vertex is
            // emitted with the values current at that moment.
            device.ImmediateColor(c.r, c.g, c.b, c.a);
            device.ImmediateTexCoordAll(us[i], vs[i], 0.0f);
            device.ImmediateVertex(xs[i], ys[i], 0.0f);
        }
        device.ImmediateEnd();
    }

    // The sprite's render mesh through the dynamic buffer, placed by the matrix.
    void DrawSpriteMesh(GfxDevice& device, const SharedMeshData& mesh, const Matrix4x4f& matrix)
    {
        SpriteBatch batch;
        batch.spriteCount = 1;
        batch.baseVertex = 0;
        SpriteBatchSprite& sprite = batch.sprites[0];
        sprite.copyFlags = kSpriteCopyColor;
        // Left white because the tint and the fade reach the shader through the material's colour,
        // set in DrawLogo.
        sprite.color = ColorRGBA32(255, 255, 255, 255);
        sprite.mesh = &mesh;
        sprite.positionOverride = nullptr;
        sprite.worldMatrix = matrix;
        sprite.firstVertex = 0;
        sprite.vertexCount = mesh.vertexData.GetVertexCount();
        sprite.indexCount = mesh.GetIndexCount();
        // Checked before a chunk is requested, so an empty mesh takes no buffer space.
        if (sprite.vertexCount == 0 || sprite.indexCount == 0)
            return;
        DynamicVBO& vbo = device.GetDynamicVBO();
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!DynamicVBO::GetTriangleChunk(vbo, kSpriteOutputStride, sprite.vertexCount, sprite.indexCount,
                kPrimitiveTriangles, &vertices, &indices))
            return;
        batch.vertexOut = static_cast<uint8_t*>(vertices);
        batch.indexOut = static_cast<uint16_t*>(indices);
        SpriteBatchGeometryJob(batch);
        // The geometry job has run to its end here, as it is called directly. The chunk is given
        // back before drawing, since no more may be written to it.
        vbo.ReleaseChunk(sprite.vertexCount, sprite.indexCount);
        // Position fills bytes 0 to 11, colour 12 to 15 and the texture coordinate 16 to 23. This
        // has to match what the geometry job writes at the stride requested above.
        VertexChannelsInfo layout = {};
        layout.channels[kVertexPosition] = ChannelInfo{0, 0, kVertexFormatFloat32, 3};
        layout.channels[kVertexColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
        layout.channels[kVertexTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat32, 2};
        vbo.DrawChunk(device.GetVertexDeclaration(layout));
    }

    // One logo to draw. Start and end bound its showing in the time of Now(); they drive the fade
    // and, when animated, the growth.
    struct LogoDraw
    {
        Rectf rect;
        Sprite* sprite;
        bool animated;
        bool edgeAligned;
        ColorRGBAf color;
        float scale;
        double now;
        double start;
        double end;
    };

    void DrawLogo(const LogoDraw& d)
    {
        Material* material = s_Splash.foreground;
        if (d.sprite == nullptr || material == nullptr)
            return;
        const float alpha = EngineSplashScreen::LogoAlpha(d.now, d.start, d.end);
        if (alpha <= 0.0f)
            return;
        // An animated logo grows until its showing ends. With zoom 0.6 and 2 s left the divisor is
        // 2 * 0.05 * 0.6 + 1 = 1.06, so it starts at about 94% of its size and reaches 100% at the
        // end.
        const float factor = d.scale *
            (d.animated ? float(1.0 / ((d.end - d.now) * 0.05 * double(s_Splash.logoZoom) + 1.0)) : 1.0f);
        // Must come before the render data is read below.
        if (!d.sprite->PrepareRenderData(true))
            return;
        const SharedMeshData* mesh = d.sprite->GetRenderData().GetSharedMesh();
        if (mesh == nullptr)
            return;
        const AABB bounds = d.sprite->GetBounds();
        const float bw = bounds.m_Extent.x * 2.0f, bh = bounds.m_Extent.y * 2.0f;
        // Written as negated comparisons so that not-a-number is refused along with zero. FitLogo
        // divides by both sizes.
        if (!(bw > 0.0f) || !(bh > 0.0f))
            return;
        const Rectf fitted = EngineSplashScreen::FitLogo(d.rect, factor, d.edgeAligned, bw, bh);
        static FastPropertyName s_MainTex("_MainTex");
        static FastPropertyName s_Color("_Color");
        // Texture and colour are set before the pass is applied, so that this draw uses them.
        material->SetTexture(s_MainTex.index, d.sprite->GetRenderData().texture);
        material->SetColor(s_Color.index, ColorRGBAf(d.color.r, d.color.g, d.color.b, alpha));
        GfxDevice& device = GetGfxDevice();
        if (material->SetPassWithShader(0, GetGlobalPassContext(), 0) < 0)
            return;
        // FitLogo keeps the proportions, so one factor serves both axes: bounds 4 units wide
        // fitted to 200 pixels give 50.
        const float s = fitted.width / bw;
        Matrix4x4f translate, scale, centre;
        translate.SetTranslate(Vector3f(fitted.x + fitted.width * 0.5f, fitted.y + fitted.height * 0.5f, 0.0f));
        scale.SetScale(Vector3f(s, s, 1.0f));
        centre.SetTranslate(Vector3f(-bounds.m_Center.x, -bounds.m_Center.y, 0.0f));
        // Read from right to left: the sprite's centre goes to the origin, is scaled there, and
        // then moves to the middle of the fitted rectangle. In another order the scale would shift
        // an off-centre sprite.
        Matrix4x4f matrix = translate;
        matrix *= scale;
        matrix *= centre;
        DrawSpriteMesh(device, *mesh, matrix);
    }

    void RenderBackground(const SplashScreenSettings& settings, float w, float h, double now)
    {
        s_BackgroundMarker.Begin();
        Texture2D* image = EngineSplashScreen::ChooseBackgroundTexture(settings, w, h);
        ColorRGBAf color = Linearised(EngineSplashScreen::GetBackgroundColor(settings, image != nullptr));
        if (s_Splash.state == kSplashFadingOut && !s_Splash.paused)
        {
            // The time is capped so that a late frame cannot run past the end of the curve. The
            // curve is smooth at both ends: x = 0.5 gives 0.75 - 0.25 = 0.5, half the alpha.
            const double x = std::min(now - s_Splash.phaseStart, EngineSplashScreen::kFadeSeconds) * 2.0;
            color.a *= float(1.0 - (3.0 * x * x - 2.0 * x * x * x));
        }
        const Rectf screen(0.0f, 0.0f, w, h);
        // An image is zoomed through its texture coordinates while the quad keeps covering the
        // screen. Without one, the white texture carries the plain colour.
        if (image != nullptr)
            DrawQuad(screen, image, color,
                EngineSplashScreen::ZoomBackgroundUVs(EngineSplashScreen::GetBackgroundUVs(settings, w, h),
                    s_Splash.backgroundZoom, s_Splash.totalDuration, now - s_Splash.splashStart));
        else
            DrawQuad(screen, GetWhiteTexture(), color, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        s_BackgroundMarker.End();
    }

    void RenderLogos(float w, float h, double now)
    {
        s_ForegroundMarker.Begin();
        Sprite* engineLogo = GetEngineSplashLogo();
        Sprite* current = GetCurrentSplashLogo();
        const double phaseEnd = s_Splash.phaseStart + s_Splash.phaseDuration;
        // The engine logo can be the current logo in two ways: alone, or as an entry of the list.
        // Both get its own centred placement.
        const bool currentIsEngine = current != nullptr && current == engineLogo;
        const EngineSplashScreen::LogoPlacement place = EngineSplashScreen::PlaceLogo(w, h, s_Splash.engineLogoBelow,
            currentIsEngine && !s_Splash.engineLogoBelow);
        DrawLogo(LogoDraw{place.rect, current, true, place.edgeAligned, GetCurrentSplashLogoTint(), place.scale, now,
            s_Splash.phaseStart, phaseEnd});
        if (s_Splash.engineLogoBelow && engineLogo != nullptr)
        {
            // Style 1 draws the engine logo white, any other style black.
            const SplashScreenSettings* settings = Settings();
            const ColorRGBAf style = settings != nullptr && settings->m_SplashScreenLogoStyle == 1
                ? ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)
                : ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
            const EngineSplashScreen::LogoPlacement below = EngineSplashScreen::PlaceLogo(w, h, true, true);
            // Spans the whole splash and not the current phase, so this logo fades in and out once
            // while the others change. It is not animated.
            DrawLogo(LogoDraw{below.rect, engineLogo, false, false, style, below.scale, now, s_Splash.splashStart,
                s_Splash.splashStart + s_Splash.totalDuration});
        }
        s_ForegroundMarker.End();
    }

    void RenderFrame(GfxDevice& device, const SplashScreenSettings& settings, bool clear)
    {
        ScreenManager& screen = GetScreenManager();
        const float w = float(screen.GetWidth());
        const float h = float(screen.GetHeight());
        // A frame is ended only if it was begun here, so the splash can also be drawn inside a
        // caller's frame.
        const bool ownFrame = !device.IsInsideFrame();
        if (ownFrame)
            device.BeginFrame();
        if (clear)
            device.Clear(kGfxClearAll, Linearised(settings.m_SplashScreenBackgroundColor), 1.0f, 0);
        // Kept so that the caller's world matrix can be put back after drawing.
        const Matrix4x4f world = device.GetWorldMatrix();
        device.SetWorldMatrix(Matrix4x4f::identity);
        LoadPixelMatrix(Rectf(0.0f, 0.0f, w, h), device, true);
        // Read once, so background and logos are drawn for the same moment.
        const double now = Now();
        if (s_Splash.state != kSplashDone)
            RenderBackground(settings, w, h, now);
        if (s_Splash.state == kSplashShowingLogos)
            RenderLogos(w, h, now);
        device.SetWorldMatrix(world);
        if (ownFrame)
            device.EndFrame();
    }
}

// Follows the sRGB curve below 1: 0.5 becomes about 0.214. Exactly 1 stays 1, and brighter values
// use a plain power of 2.2, so 2 becomes about 4.6.
float SplashGammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

namespace EngineSplashScreen
{
    bool IsEnabled()
    {
        const SplashScreenSettings* settings = Settings();
        return settings != nullptr && settings->GetShowSplashScreen();
    }

    bool IsFadingOrDone()
    {
        return s_Splash.state > kSplashShowingLogos;
    }

    // More than a query: a running splash is moved on, and one that has not started goes straight
    // to done when it is disabled. An enabled one is not started here; that happens in Render.
    bool IsDone()
    {
        if (s_Splash.state != kSplashNotStarted)
            Update(Now() - s_Splash.phaseStart);
        else if (!IsEnabled())
            SetState(kSplashDone);
        return s_Splash.state == kSplashDone;
    }

    void SetPaused(bool paused)
    {
        // Repeated calls are ignored; a second pause would otherwise overwrite the time the first
        // one began.
        if (paused == s_Splash.paused)
            return;
        // Phase time stands still during a pause. With a start at 10, a pause at 11 and a resume
        // at 14, the start moves to 13 and 1 s has still elapsed.
        s_Splash.paused = paused;
        if (paused)
            s_Splash.pauseStart = Now();
        else
            s_Splash.phaseStart += Now() - s_Splash.pauseStart;
    }

    // IsDone steps the state first. The target is cleared only until the fade; from then on the
    // background is blended over what was drawn before.
    void DrawFrame()
    {
        if (IsDone())
            Finish();
        else
            Render(s_Splash.state < kSplashFadingOut);
    }

    // Neither starts the splash nor touches it after Finish, so it can follow every ordinary
    // frame.
    void DrawOverFrame()
    {
        if (s_Splash.state != kSplashNotStarted && !s_Splash.finished)
            DrawFrame();
    }

    void Render(bool clear)
    {
        IVRDevice& vr = GetVRDevice();
        // When the VR device asks for its own splash, this one is ended at once and nothing is
        // drawn.
        if (vr.ShouldShowSplashScreen())
        {
            SetState(kSplashDone);
            return;
        }
        Update(Now() - s_Splash.phaseStart);
        const SplashScreenSettings* settings = Settings();
        // Checked after Update, so the splash goes on and ends on time even when there is no
        // device to draw with.
        if (settings == nullptr || IsNullGfxDevice() || !GetGfxDevice().IsValidState())
            return;
        s_RenderMarker.Begin();
        RenderFrame(GetGfxDevice(), *settings, clear);
        s_RenderMarker.End();
    }

    void SetState(int32_t state)
    {
        // Listeners hear of real changes only. The state is stored before the call, so a listener
        // that asks for it gets the new value.
        if (state == s_Splash.state)
            return;
        s_Splash.state = state;
        GlobalCallbacks::Get().splashScreenStateChanged.Invoke(state);
    }

    // Unloads the engine logo once; later calls return at the flag, so DrawFrame may call it on
    // every frame after the end.
    void Finish()
    {
        if (s_Splash.finished)
            return;
        s_Splash.finished = true;
        if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
        {
            resources->DestroyResource(TypeOf<Sprite>(), kEngineLogoName);
            resources->DestroyResource(TypeOf<Texture2D>(), kEngineLogoName);
        }
        // The sprite is destroyed above, so the selection must not keep pointing to it.
        SetEngineSplashLogo(nullptr);
    }

    // The elapsed time belongs to the current phase and is ignored on the first call, which only
    // starts the splash. Without settings that call ends the splash instead.
    void Update(double elapsed)
    {
        if (s_Splash.paused || s_Splash.state == kSplashDone)
            return;
        const SplashScreenSettings* settings = Settings();
        if (s_Splash.state == kSplashNotStarted)
        {
            if (settings != nullptr)
                Begin(*settings);
            else
                SetState(kSplashDone);
            return;
        }
        // Before the phase has run its time nothing changes. After it one step is taken, however
        // late the call is.
        if (elapsed < s_Splash.phaseDuration)
            return;
        if (s_Splash.state == kSplashShowingLogos)
        {
            // The index moves on first, and a failed selection means the list is used up. The fade
            // then replaces the phase length, which a successful selection would have set itself.
            ++s_Splash.logoIndex;
            if (settings == nullptr || !SelectLogo(*settings, s_Splash.logoIndex))
            {
                SetState(kSplashFadingOut);
                s_Splash.phaseDuration = kFadeSeconds;
            }
        }
        else
            SetState(kSplashDone);
        // The next phase counts from now and not from the planned end: if a logo due to end at
        // 12.0 is stepped at 12.3, the next one still gets its full time.
        s_Splash.phaseStart = Now();
    }

    int32_t GetState()
    {
        return s_Splash.state;
    }

    double GetTotalDuration()
    {
        return s_Splash.totalDuration;
    }

    double GetPhaseDuration()
    {
        return s_Splash.phaseDuration;
    }

    double GetPhaseStart()
    {
        return s_Splash.phaseStart;
    }

    uint64_t GetLogoIndex()
    {
        return s_Splash.logoIndex;
    }

    bool IsEngineLogoBelow()
    {
        return s_Splash.engineLogoBelow;
    }

    ColorRGBAf GetBackgroundColor(const SplashScreenSettings& settings, bool hasBackgroundImage)
    {
        // White leaves the image's own colours unchanged when they are multiplied.
        if (hasBackgroundImage)
            return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        const ColorRGBAf& c = settings.m_SplashScreenBackgroundColor;
        ColorRGBAf out(c.r, c.g, c.b, 1.0f);
        const float o = settings.GetOverlayOpacity();
        if (!(o > 0.0f))
            return out;
        const float high = std::max(c.r, std::max(c.g, c.b));
        const float low = std::min(c.r, std::min(c.g, c.b));
        if (settings.m_SplashScreenLogoStyle == 1)
        {
            // Behind a white logo a bright background is darkened by its brightest channel. At
            // full opacity that channel lands on 0.5: from 1.0, k is 0.5 and 1.0 * 0.5 = 0.5.
            if (high > 0.5f)
            {
                const float k = (1.0f - 0.5f / high) * o;
                out.r *= 1.0f - k;
                out.g *= 1.0f - k;
                out.b *= 1.0f - k;
            }
        }
        else if (low < 0.5f)
        {
            // The mirror case for a dark logo: the darkest channel is lifted towards white. From
            // 0.2 at full opacity, k = 1 - 0.5 / 0.8 = 0.375 and the result is 0.375 + 0.2 * 0.625
            // = 0.5.
            const float k = (1.0f - 0.5f / (1.0f - low)) * o;
            out.r = k + out.r * (1.0f - k);
            out.g = k + out.g * (1.0f - k);
            out.b = k + out.b * (1.0f - k);
        }
        return out;
    }

    Texture2D* ChooseBackgroundTexture(const SplashScreenSettings& settings, float width, float height)
    {
        // The portrait image is optional: a tall screen without one falls through to the landscape
        // image.
        if (width < height)
            if (Texture2D* portrait = ResolveTexture(settings.GetBackgroundPortrait()))
                return portrait;
        return ResolveTexture(settings.GetBackgroundLandscape());
    }

    Rectf GetBackgroundUVs(const SplashScreenSettings& settings, float width, float height)
    {
        // Must choose as ChooseBackgroundTexture does, or the crop of one image would be applied
        // to the other.
        const bool portrait = width < height && ResolveTexture(settings.GetBackgroundPortrait()) != nullptr;
        const float a = portrait ? settings.GetBackgroundPortraitAspect() : settings.GetBackgroundLandscapeAspect();
        Rectf uv = portrait ? settings.GetBackgroundPortraitUvs() : settings.GetBackgroundLandscapeUvs();
        if (!(a > 0.0f) || !(width > 0.0f) || !(height > 0.0f))
            return uv;
        const float cx = uv.x + uv.width * 0.5f, cy = uv.y + uv.height * 0.5f;
        // Crops the side that would stick out and keeps the centre. With aspect 1.5 on a 200 x 100
        // screen, 200 is more than 150, so the height shrinks to 0.75 and a full rectangle then
        // starts at y = 0.125.
        if (width > a * height)
            uv.height *= a * height / width;
        else
            uv.width *= width / (a * height);
        uv.x = cx - uv.width * 0.5f;
        uv.y = cy - uv.height * 0.5f;
        return uv;
    }

    Rectf ZoomBackgroundUVs(const Rectf& uvs, float backgroundZoom, double total, double sinceSplashStart)
    {
        const double k = 0.05 * double(backgroundZoom);
        // Runs from 1 at the start to 1 / (k * total + 1) at the end: zoom 0.2 over 10 s ends at 1
        // / 1.1, about 0.91. A shrinking part of the texture on the same quad makes the image
        // grow. Zoom 0 keeps the factor at 1.
        const float f = float((k * (total - sinceSplashStart) + 1.0) / (k * total + 1.0));
        Rectf out = uvs;
        out.width *= f;
        out.height *= f;
        out.x = uvs.x + (uvs.width - out.width) * 0.5f;
        out.y = uvs.y + (uvs.height - out.height) * 0.5f;
        return out;
    }

    LogoPlacement PlaceLogo(float w, float h, bool engineLogoBelow, bool engineLogo)
    {
        const float m = std::min(w, h);
        // Leaves a quarter of the difference between the sides free at each end of the longer
        // side. For 1600 x 900 this gives x = 175, width 1250 and the full height of 900.
        const Rectf area((w - m) / 4.0f, (h - m) / 4.0f, (m + w) / 2.0f, (m + h) / 2.0f);
        if (engineLogoBelow && engineLogo)
        {
            // On a 900 pixel high area the engine logo is 189 high and centred at 247.5, so its
            // top, at 342, stays below the middle where the other logo stands.
            const float logoHeight = 0.21f * m;
            const float centreY = area.y + 0.275f * area.height;
            return LogoPlacement{Rectf(area.x, centreY - logoHeight * 0.5f, area.width, logoHeight), 1.0f, false};
        }
        // The listed logo takes the upper half and stands on the screen's middle line.
        if (engineLogoBelow)
            return LogoPlacement{Rectf(area.x, h / 2.0f, area.width, h / 2.0f), 0.8f, true};
        if (engineLogo)
        {
            const float logoHeight = 0.21f * m;
            return LogoPlacement{Rectf(area.x, area.y + (area.height - logoHeight) * 0.5f, area.width, logoHeight),
                1.0f, false};
        }
        return LogoPlacement{area, 0.8f, false};
    }

    float LogoAlpha(double now, double start, double end)
    {
        // The nearer end of the showing decides. For one from 0 to 2 s, 0.4 s gives 0.5 and 1 s
        // gives 1.25, cut to 1. Outside the showing the value is negative and becomes 0, which
        // DrawLogo skips.
        const double a = std::min(end - now, now - start) / kLogoFadeSeconds;
        return float(std::clamp(a, 0.0, 1.0));
    }

    Rectf FitLogo(const Rectf& rect, float factor, bool edgeAligned, float boundsWidth, float boundsHeight)
    {
        const float rw = rect.width * factor, rh = rect.height * factor;
        // The smaller ratio wins, so the logo fits both ways. A 100 x 50 rectangle at factor 0.8
        // allows 80 x 40; square bounds of 2 give a scale of 20 and a 40 x 40 logo. Both bounds
        // must be above zero.
        const float s = std::min(rw / boundsWidth, rh / boundsHeight);
        const float fw = boundsWidth * s, fh = boundsHeight * s;
        const float x = rect.x + (rect.width - fw) * 0.5f;
        // Edge-aligned, the logo stands on the rectangle's lower edge.
        const float y = edgeAligned ? rect.y : rect.y + (rect.height - fh) * 0.5f;
        return Rectf(x, y, fw, fh);
    }

    void SetClock(double (*clock)())
    {
        // Times already recorded are not converted, so a change in the middle of a splash would
        // mix two clocks.
        s_Clock = clock;
    }

    void SetEngineLogoSource(Sprite* (*source)())
    {
        s_EngineLogoSource = source;
    }

    void SetSettings(const SplashScreenSettings* settings)
    {
        // Only the pointer is kept, so the settings must outlive their use here. Null goes back to
        // the player settings.
        s_Settings = settings;
    }

    void Shutdown()
    {
        if (s_Splash.background != nullptr)
            Object::DestroyObject(s_Splash.background);
        if (s_Splash.foreground != nullptr)
            Object::DestroyObject(s_Splash.foreground);
        // Also forgets the two destroyed materials, so the next start makes new ones. The state
        // changes without a call to the listeners, and the replaced clock, logo source and
        // settings stay in force.
        s_Splash = SplashState();
        ResetSplashLogoSelection();
    }
}
