#include "Tools/ContentBuilder/GameScenes.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/GameTexts.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Managed/LudexEngine.CoreModule/Events.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiLayoutGroups.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"
#include "Modules/AI/NavMeshSettings.h"
#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationClip/ClipBindings.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/HingeJoint2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/WheelJoint2D.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/ContentBuilder/DynamicFont.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/GuiLabelScene.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/SceneWriter.h"
#include "Tools/ControllerBuilder/ControllerBuilder.h"

namespace GameScenes
{
    namespace
    {
        using ostrel::Ref;

        Shader* FindShader(const char* name)
        {
            for (Shader* shader : FindAll<Shader>())
                if (std::strcmp(shader->GetShaderName(), name) == 0)
                    return shader;
            return nullptr;
        }

        struct Rgba
        {
            uint8_t r, g, b, a;
        };

        template<class PixelFunction>
        Texture2D& DrawTexture(PlayerDataBuilder& b, const char* name, int64_t localID, int width, int height,
            PixelFunction pixel, const char* file = kAssets)
        {
            Texture2D& texture = b.Make<Texture2D>(file, localID);
            texture.SetName(name);
            texture.InitTexture(width, height, kTexFormatRGBA32, 0);
            texture.SetFilterMode(1);
            SharedTextureData* data = texture.AcquireSharedTextureData();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const Rgba p = pixel(x, y);
                    uint8_t* out = data->m_Data.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
                    out[0] = p.r;
                    out[1] = p.g;
                    out[2] = p.b;
                    out[3] = p.a;
                }
            data->Release();
            return texture;
        }

        // Alpha of a shape's edge: 1 inside, 0 outside, a one-pixel ramp between.
        uint8_t EdgeAlpha(float inside)
        {
            const float alpha = inside >= 1.0f ? 1.0f : (inside <= 0.0f ? 0.0f : inside);
            return uint8_t(std::lround(alpha * 255.0f));
        }

        Sprite& MakeSprite(PlayerDataBuilder& b, const char* name, int64_t localID, Texture2D& texture,
            float pixelsPerUnit, Vector4f border = Vector4f())
        {
            Sprite& sprite = b.Make<Sprite>(kAssets, localID);
            sprite.SetName(name);
            sprite.Initialize(&texture, Rectf(0, 0, float(texture.GetDataWidth()), float(texture.GetDataHeight())),
                Vector2f(0.5f, 0.5f), 0, 0, border, false, pixelsPerUnit, -1.0f, nullptr, nullptr, false, nullptr);
            return sprite;
        }

        // A scale clip of Clips.content: its keys (time, scale) rising in time, and whether it loops.
        struct ClipKeys
        {
            std::vector<std::pair<float, float>> keys;
            bool loop = false;
        };

        bool ReadClipKeys(const ContentText::Document& document, const ContentText::Entry& entry, ClipKeys& clip)
        {
            const auto fail = [&](const ContentText::Entry& at, const std::string& reason) {
                ReportContentError(ContentText::Where(document.file, at.line, reason));
                return false;
            };
            for (const ContentText::Attribute& attribute : entry.attributes)
                if (attribute.key != "loop" || !ContentText::ParseBool(attribute.value, clip.loop))
                    return fail(entry, "a clip has only 'loop=true' or 'loop=false'");
            for (const ContentText::Entry& key : entry.children)
            {
                float time = 0, scale = 0;
                const ContentText::Attribute* timeText = key.Find("time");
                const ContentText::Attribute* scaleText = key.Find("scale");
                if (key.kind != "key" || !key.children.empty() || !key.words.empty() || key.attributes.size() != 2 ||
                    timeText == nullptr || scaleText == nullptr || !ContentText::ParseFloat(timeText->value, time) ||
                    !ContentText::ParseFloat(scaleText->value, scale))
                    return fail(key, "a clip's key has a time and a scale");
                if (!clip.keys.empty() && time < clip.keys.back().first)
                    return fail(key, "a clip's keys rise in time");
                clip.keys.emplace_back(time, scale);
            }
            if (clip.keys.empty())
                return fail(entry, "a clip has keys");
            return true;
        }

        // The keys of the clip of the name; a still clip (an error reported) when Clips.content has no good one.
        ClipKeys FindClipKeys(const char* name)
        {
            static ContentText::Document document;
            static const bool read = ReadContent("Clips.content", document);
            ClipKeys clip;
            if (read)
            {
                const ContentText::Entry* found = nullptr;
                for (const ContentText::Entry& entry : document.entries)
                    if (entry.kind == "clip" && entry.words.size() == 1 && entry.words[0] == name)
                        found = &entry;
                if (found == nullptr)
                    ReportContentError(document.file + ": no clip is called " + name);
                else if (ReadClipKeys(document, *found, clip))
                    return clip;
            }
            return ClipKeys{{{0.0f, 1.0f}}, false};
        }

        // A clip scaling the animated object itself (x and y alike) through the keys of the clip of its name,
        // linear between them.
        AnimationClip& ScaleClip(Authoring& a, const char* name, int64_t localID)
        {
            const ClipKeys keys = FindClipKeys(name);
            AnimationCurveTpl<Vector3f> curve(kMemAnimation);
            std::vector<KeyframeTpl<Vector3f>> frames;
            for (const auto& [time, scale] : keys.keys)
                frames.emplace_back(time, Vector3f(scale, scale, 1.0f));
            for (size_t i = 0; i + 1 < frames.size(); ++i)
            {
                const float span = frames[i + 1].time - frames[i].time;
                const Vector3f slope = span > 0.0f ? (frames[i + 1].value - frames[i].value) / span : Vector3f();
                frames[i].outSlope = slope;
                frames[i + 1].inSlope = slope;
            }
            for (const auto& frame : frames)
                curve.AddKey(frame);
            auto& clip = a.b.Make<AnimationClip>(kAssets, localID);
            clip.SetName(name);
            clip.AddScaleCurve(curve, "");
            clip.GetSettings().m_LoopTime = keys.loop;
            clip.GetSettings().m_StopTime = frames.back().time;
            clip.EnsureCompiled();
            return clip;
        }

        controller_builder::Transition On(uint32_t destination, const char* parameter,
            uint32_t mode = kinetra::controller::kConditionIf)
        {
            controller_builder::Transition transition;
            transition.destination = destination;
            controller_builder::Condition condition;
            condition.mode = mode;
            condition.parameter = parameter;
            transition.conditions = {condition};
            return transition;
        }

        controller_builder::State ClipState(const char* name, uint32_t clip, bool loop = false)
        {
            controller_builder::State state;
            state.name = name;
            if (clip != kinetra::controller::kNoID)
            {
                controller_builder::BlendNode leaf;
                leaf.clipIndex = clip;
                state.motions = {{leaf}};
            }
            state.loop = loop;
            return state;
        }

        AnimatorController& StoreController(Authoring& a, const char* name, int64_t localID,
            const controller_builder::ControllerSource& source, std::initializer_list<AnimationClip*> clips)
        {
            namespace cb = controller_builder;
            auto& controller = a.b.Make<AnimatorController>(kAssets, localID);
            controller.SetName(name);
            controller.SetController(cb::BuildController(source, controller.GetControllerAllocator()),
                cb::MeasureController(source));
            for (AnimationClip* clip : clips)
                controller.GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
            for (const auto& [id, name] : cb::CollectNames(source))
                controller.GetTOS()[id] = core::string(name.c_str());
            controller.AwakeFromLoad(0);
            return controller;
        }

        // The panels' clips (made once): a pop in, a shrink out, the reward glow's pulse while ready and its
        // smaller rest while waiting.
        const Authoring::PanelClips& Clips(Authoring& a)
        {
            Authoring::PanelClips& clips = a.panelClips;
            if (clips.show == nullptr)
            {
                clips.show = &ScaleClip(a, "PanelShow", 3093);
                clips.hide = &ScaleClip(a, "PanelHide", 3094);
                clips.ready = &ScaleClip(a, "GlowReady", 3095);
                clips.waiting = &ScaleClip(a, "GlowWaiting", 3096);
            }
            return clips;
        }

        // Panels shown and hidden by the triggers "Show" and "Hide": popping in, shrinking away.
        controller_builder::ControllerSource ShowHideSource()
        {
            namespace cb = controller_builder;
            namespace AP = GameLiterals::AnimatorParams;
            cb::ControllerSource source;
            source.parameters = {{AP::kShow, kinetra::kTriggerType}, {AP::kHide, kinetra::kTriggerType}};
            cb::State hidden = ClipState("Hidden", kinetra::controller::kNoID);
            hidden.transitions = {On(1, AP::kShow)};
            cb::State shown = ClipState("Shown", 0);
            shown.transitions = {On(2, AP::kHide)};
            cb::State closed = ClipState("Closed", 1);
            closed.transitions = {On(1, AP::kShow)};
            cb::StateMachine machine;
            machine.states = {hidden, shown, closed};
            source.stateMachines = {machine};
            source.layers = {cb::Layer{}};
            return source;
        }

        // The challenge panel's.
        AnimatorController* PanelController(Authoring& a)
        {
            if (a.panelController != nullptr)
                return a.panelController;
            const Authoring::PanelClips& clips = Clips(a);
            a.panelController = &StoreController(a, "Panel", 3090, ShowHideSource(), {clips.show, clips.hide});
            return a.panelController;
        }

        // The vehicle select's: its shrink ends in "FinishClose" for the relay next to the animator, which puts the
        // panel away (a panel of scale 0 would still catch taps).
        AnimatorController* SelectController(Authoring& a)
        {
            AnimationClip& hide = ScaleClip(a, "SelectHide", 3098);
            AnimationEvent finish;
            finish.functionName = "FinishClose";
            finish.time = hide.GetSettings().m_StopTime;
            hide.GetEvents().push_back(finish);
            return &StoreController(a, "Select", 3097, ShowHideSource(), {Clips(a).show, &hide});
        }

        // The results: "Show" pops the panel in, "Close" shrinks it away; "Open" and "Closed" are the bools
        // the panel clears.
        AnimatorController* ResultsController(Authoring& a)
        {
            namespace cb = controller_builder;
            namespace R = GameLiterals::Results;
            const Authoring::PanelClips& clips = Clips(a);
            cb::ControllerSource source;
            source.parameters = {{GameLiterals::AnimatorParams::kShow, kinetra::kTriggerType},
                {R::kCloseTrigger, kinetra::kTriggerType}, {R::kOpenBool, kinetra::kBoolType},
                {R::kCloseBool, kinetra::kBoolType}};
            cb::State hidden = ClipState("Hidden", kinetra::controller::kNoID);
            hidden.transitions = {On(1, GameLiterals::AnimatorParams::kShow)};
            cb::State shown = ClipState("Shown", 0);
            shown.transitions = {On(2, R::kCloseTrigger)};
            cb::State closed = ClipState("Closed", 1);
            closed.transitions = {On(1, GameLiterals::AnimatorParams::kShow)};
            cb::StateMachine machine;
            machine.states = {hidden, shown, closed};
            source.stateMachines = {machine};
            source.layers = {cb::Layer{}};
            return &StoreController(a, "Results", 3091, source, {clips.show, clips.hide});
        }

        // The reward panels' glow: it pulses while "Ready" and rests smaller while "Waiting".
        AnimatorController* RewardController(Authoring& a)
        {
            namespace cb = controller_builder;
            namespace RW = GameLiterals::Rewards;
            if (a.rewardController != nullptr)
                return a.rewardController;
            const Authoring::PanelClips& clips = Clips(a);
            cb::ControllerSource source;
            source.parameters = {{RW::kReadyBool, kinetra::kBoolType}, {RW::kWaitingBool, kinetra::kBoolType}};
            cb::State waiting = ClipState(RW::kWaitingBool, 0, true);
            waiting.transitions = {On(1, RW::kReadyBool)};
            cb::State ready = ClipState(RW::kReadyBool, 1, true);
            ready.transitions = {On(0, RW::kWaitingBool)};
            cb::StateMachine machine;
            machine.states = {waiting, ready};
            source.stateMachines = {machine};
            source.layers = {cb::Layer{}};
            a.rewardController = &StoreController(a, "Reward", 3092, source, {clips.waiting, clips.ready});
            return a.rewardController;
        }

    }

    bool StartScripting()
    {
        static int started = -1;
        if (started < 0)
        {
            ScriptingRuntime::SetInternalCallRegistration(&RegisterAllInternalCalls);
            const char* arguments[] = {""};
            started = ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, arguments) ? 1 : 0;
        }
        return started == 1;
    }

    void AddGameAssemblies(MonoManager& scripts, const std::vector<const char*>& extra)
    {
        dynamic_array<core::string> names = scripts.GetAssemblyNames();
        dynamic_array<int32_t> types = scripts.GetAssemblyTypes();
        std::vector<const char*> wanted = {"Game.dll"};
        wanted.insert(wanted.end(), extra.begin(), extra.end());
        for (const char* assembly : wanted)
        {
            names.push_back(core::string(assembly));
            types.push_back(0);
        }
        scripts.SetAssemblyList(names, types);
        // With the assemblies loaded the script components have their managed instances, so the scenes
        // store their fields.
        scripts.AwakeFromLoad(0);
        SetManagerInContext(kMonoManager, &scripts);
    }

    Authoring::Authoring(PlayerDataBuilder& builder) : b(builder)
    {
        Texture2D& square = DrawTexture(b, "White", 3000, 16, 16, [](int, int) { return Rgba{255, 255, 255, 255}; });
        Texture2D& round = DrawTexture(b, "Disc", 3001, 64, 64, [](int x, int y) {
            const float dx = float(x) + 0.5f - 32.0f, dy = float(y) + 0.5f - 32.0f;
            return Rgba{255, 255, 255, EdgeAlpha(31.5f - std::sqrt(dx * dx + dy * dy))};
        });
        // A rounded rectangle of 64 pixels with corners of 16, sliced by its 20-pixel border.
        Texture2D& rounded = DrawTexture(b, "Panel", 3002, 64, 64, [](int x, int y) {
            const float cx = std::fmax(std::fabs(float(x) + 0.5f - 32.0f) - 16.0f, 0.0f);
            const float cy = std::fmax(std::fabs(float(y) + 0.5f - 32.0f) - 16.0f, 0.0f);
            return Rgba{255, 255, 255, EdgeAlpha(16.0f - std::sqrt(cx * cx + cy * cy))};
        });
        white = &MakeSprite(b, "White", 3010, square, 16.0f);
        disc = &MakeSprite(b, "Disc", 3011, round, 64.0f);
        panel = &MakeSprite(b, "Panel", 3012, rounded, 100.0f, Vector4f(20, 20, 20, 20));
        spriteMaterial = &b.Make<Material>(kAssets, 3020);
        spriteMaterial->SetName("Sprites-Default");
        spriteMaterial->SetShader(FindShader("Sprites/Default"));
        // Boxes of one opaque colour: the sprite shader without blending, which changes no pixel of them
        // (a source alpha of 1 keeps none of what is under) and spares the rasterizer the read and blend.
        ShaderFixtureWriter opaqueWriter = MakeBuiltinShader(kBuiltinShaderSpriteDefault);
        opaqueWriter.GetParsedForm().m_Name = "Sprites/Opaque";
        for (SerializedSubShader& subShader : opaqueWriter.GetParsedForm().m_SubShaders)
            for (SerializedPass& pass : subShader.m_Passes)
                pass.m_State.rtBlend[0] = SerializedShaderRTBlendState();
        Shader* opaqueShader = opaqueWriter.CreateShaderForWriting(
            opaqueWriter.MakePlatformBlobs({kBuiltinShaderPlatform}));
        b.Loose(*opaqueShader, kAssets, 3022);
        opaqueSpriteMaterial = &b.Make<Material>(kAssets, 3023);
        opaqueSpriteMaterial->SetName("Sprites-Opaque");
        opaqueSpriteMaterial->SetShader(opaqueShader);
        particleMaterial = &b.Make<Material>(kAssets, 3021);
        particleMaterial->SetName("Sparks");
        particleMaterial->SetShader(FindShader("Sprites/Default"));
        particleMaterial->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex").index].m_Texture =
            round.GetInstanceID();
        font = MakeDynamicFont(b, kAssets, DynamicFontIDs{3030, 3031, 3032},
            "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVu Sans Bold");
    }

    Sprite* Authoring::ShapeSprite(const char* name, float width, float height, bool round)
    {
        for (const auto& [shapeName, sprite] : m_Shapes)
            if (shapeName == name)
                return sprite;
        const int w = int(std::lround(width * 100.0f)), h = int(std::lround(height * 100.0f));
        Texture2D& texture = DrawTexture(b, name, m_NextAsset, w, h, [&](int x, int y) {
            if (!round)
                return Rgba{255, 255, 255, 255};
            const float dx = (float(x) + 0.5f - float(w) * 0.5f) / (float(w) * 0.5f);
            const float dy = (float(y) + 0.5f - float(h) * 0.5f) / (float(h) * 0.5f);
            return Rgba{255, 255, 255, EdgeAlpha((1.0f - std::sqrt(dx * dx + dy * dy)) * float(w) * 0.5f)};
        });
        Sprite* sprite = &MakeSprite(b, name, m_NextAsset + 1, texture, 100.0f);
        m_NextAsset += 2;
        m_Shapes.emplace_back(name, sprite);
        return sprite;
    }

    void Authoring::SetUpManagers()
    {
        for (TagManager* tags : FindAll<TagManager>())
        {
            uint32_t id = TagManager::kFirstUserTag;
            for (const char* tag : {GameLiterals::Tags::kGround, GameLiterals::Tags::kHazard,
                     GameLiterals::Tags::kVehicle, GameLiterals::Tags::kProp})
                tags->AddTag(id++, core::string(tag));
            tags->AddLayerName(GameLiterals::Layers::kRagdollIndex, core::string(GameLiterals::Layers::kRagdoll));
            tags->AddLayerName(GameLiterals::Layers::kGroundIndex, core::string(GameLiterals::Layers::kGround));
            tags->AddLayerName(GameLiterals::Layers::kVehicleIndex, core::string(GameLiterals::Layers::kVehicle));
            tags->AddLayerName(GameLiterals::Layers::kPropsIndex, core::string(GameLiterals::Layers::kProps));
        }
        // Every pair of layers collides but the rider and the vehicle, kept apart while the rider sits (the
        // vehicle's scripts switch the pair on once the rider is off the seat). A figure's limbs collide with each
        // other, so its head and legs cannot pass through each other; hinged neighbours never touch.
        for (Physics2DSettings* physics : FindAll<Physics2DSettings>())
            physics->IgnoreLayerCollision(GameLiterals::Layers::kRagdollIndex, GameLiterals::Layers::kVehicleIndex,
                true);
        // Nothing in the game tests or writes depth or stencil (its shaders test always, its UI has no
        // masks): the screen gets no depth and stencil buffers, so no frame clears them.
        for (PlayerSettings* player : FindAll<PlayerSettings>())
            player->disableDepthAndStencilBuffers = true;
    }

    MonoScript* Authoring::Script(const char* className, const char* namespaze, const char* assembly,
        int32_t executionOrder)
    {
        const std::string key = std::string(namespaze) + "." + className;
        for (const auto& [name, script] : m_Scripts)
            if (name == key)
                return script;
        MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", m_NextScript++);
        script.Init(core::string(), core::string(className), core::string(namespaze), core::string(assembly));
        script.SetExecutionOrder(executionOrder);
        script.Rebuild();
        m_Scripts.emplace_back(key, &script);
        // The script manager's list holds every script, so they are loaded at start and kept: a scene loaded
        // later must not read its scripts while it loads.
        for (MonoManager* manager : FindAll<MonoManager>())
            manager->GetScriptsForWrite().push_back(script.GetInstanceID());
        return &script;
    }

    namespace
    {

        ::BoxCollider2D& Collider(SceneWriter& w, GameObject& go, float width, float height)
        {
            ::BoxCollider2D& box = w.Add<::BoxCollider2D>(go);
            box.SetSize(Vector2f(width, height));
            return box;
        }

        // The figure the level spawns (or the rider a cart seats): a body with four limbs on limited hinges,
        // kinematic (the controller's copy is released at launch), kept far from the stage at x.
        // A box or disc of the figure's look (Prefabs/Figure.content).
        struct FigureShape
        {
            std::string name;
            float x = 0, y = 0, width = 1, height = 1;
            ColorRGBAf color;
            int16_t order = 0;
            bool round = false;
        };

        struct FigureLimb
        {
            FigureShape shape;
            float anchorX = 0, anchorY = 0;
            bool secondColor = false;
            bool hasFace = false;
            int16_t faceOrder = 0;
            std::vector<FigureShape> face;
        };

        // The figure prefab's description: the torso's size and look, the limbs, the hit marks and the limbs'
        // tuning.
        struct FigureLook
        {
            float torsoWidth = 1, torsoHeight = 1;
            std::vector<FigureShape> torso;
            std::vector<FigureLimb> limbs;
            ColorRGBAf overlay, severe;
            int16_t overlayOrder = 0, severeOrder = 0;
            float severeScale = 1, maximumForce = 0, freeLimit = 0, flightLimit = 0;
        };

        int16_t FigureOrder(SceneContent& content, const ContentText::Entry& entry, const char* key)
        {
            const int order = content.IntOf(entry, key, 0);
            if (order < INT16_MIN || order > INT16_MAX)
            {
                content.Fail(entry, std::string("'") + key + "' is out of range");
                return 0;
            }
            return int16_t(order);
        }

        FigureShape ReadFigureShape(SceneContent& content, const ContentText::Entry& entry)
        {
            FigureShape shape;
            if (entry.words.size() != 1)
                content.Fail(entry, "a " + entry.kind + " has one name");
            else
                shape.name = entry.words[0];
            shape.x = content.FloatOf(entry, "x", 0);
            shape.y = content.FloatOf(entry, "y", 0);
            shape.width = content.FloatOf(entry, "w", 1);
            shape.height = content.FloatOf(entry, "h", 1);
            shape.color = content.ColorOf(entry, "color");
            shape.order = FigureOrder(content, entry, "order");
            shape.round = content.BoolOf(entry, "round", false);
            return shape;
        }

        // The shapes an entry holds; false (reported) when it holds anything else.
        bool ReadFigureShapes(SceneContent& content, const ContentText::Entry& entry, std::vector<FigureShape>& out)
        {
            for (const ContentText::Entry& child : entry.children)
            {
                if (child.kind != "shape" || !child.children.empty())
                    return content.Fail(child, "a " + entry.kind + " holds shapes");
                out.push_back(ReadFigureShape(content, child));
            }
            return content.Ok();
        }

        bool ReadFigureLimb(SceneContent& content, const ContentText::Entry& entry, FigureLimb& limb)
        {
            limb.shape = ReadFigureShape(content, entry);
            limb.anchorX = content.FloatOf(entry, "anchorX", 0);
            limb.anchorY = content.FloatOf(entry, "anchorY", 0);
            limb.secondColor = content.BoolOf(entry, "secondColor", false);
            for (const ContentText::Entry& child : entry.children)
            {
                if (child.kind != "face" || limb.hasFace)
                    return content.Fail(child, "a limb holds one face");
                limb.hasFace = true;
                limb.faceOrder = FigureOrder(content, child, "order");
                if (!ReadFigureShapes(content, child, limb.face))
                    return false;
            }
            return content.Ok();
        }

        bool ReadFigureLook(SceneContent& content, const ContentText::Document& document, FigureLook& look)
        {
            for (const ContentText::Entry& entry : document.entries)
            {
                if (entry.kind == "torso")
                {
                    look.torsoWidth = content.FloatOf(entry, "w", 1);
                    look.torsoHeight = content.FloatOf(entry, "h", 1);
                    if (!ReadFigureShapes(content, entry, look.torso))
                        return false;
                    continue;
                }
                if (entry.kind == "limb")
                {
                    look.limbs.emplace_back();
                    if (!ReadFigureLimb(content, entry, look.limbs.back()))
                        return false;
                    continue;
                }
                if (!entry.children.empty())
                    return content.Fail(entry, "a " + entry.kind + " has no children");
                if (entry.kind == "hits")
                {
                    look.overlay = content.ColorOf(entry, "overlay");
                    look.overlayOrder = FigureOrder(content, entry, "overlayOrder");
                    look.severe = content.ColorOf(entry, "severe");
                    look.severeOrder = FigureOrder(content, entry, "severeOrder");
                    look.severeScale = content.FloatOf(entry, "severeScale", 1);
                }
                else if (entry.kind == "tuning")
                {
                    look.maximumForce = content.FloatOf(entry, "maximumForce", 0);
                    look.freeLimit = content.FloatOf(entry, "freeLimit", 0);
                    look.flightLimit = content.FloatOf(entry, "flightLimit", 0);
                }
                else
                    return content.Fail(entry, "a figure holds a torso, limbs, hits and tuning, not a " + entry.kind);
            }
            if (look.limbs.empty() || look.limbs.size() > 16)
            {
                ReportContentError(document.file + ": a figure has 1 to 16 limbs");
                return false;
            }
            return content.Ok();
        }

        // The figure the level spawns (or the rider a cart seats) as its look describes it, kept far from the stage
        // at x.
        Game::RagdollBody* AddFigure(SceneWriter& w, const FigureLook& look, GameObject*& figureOut, Transform& seat,
            Game::SkinPalette* palette, const char* name, float x)
        {
            GameObject& figure = w.Node(name, nullptr, x, 0);
            figure.SetLayer(GameLiterals::Layers::kRagdollIndex);
            Rigidbody2D& main = w.Add<Rigidbody2D>(figure);
            main.SetBodyType(kRigidbodyType2DKinematic);
            Collider(w, figure, look.torsoWidth, look.torsoHeight);
            for (const FigureShape& shape : look.torso)
                w.Shape(shape.name.c_str(), &figure, shape.x, shape.y, shape.width, shape.height, shape.color,
                    shape.order, shape.round);
            auto* body = w.Script<Game::RagdollBody>(figure, "RagdollBody");
            body->mainBody = Wrapper<Game::P2D::Rigidbody2D>(&main);
            body->seatPoint = Wrapper<LudexEngine::Transform>(&seat);
            body->limbBodies = ostrel::Array<Ref<Game::P2D::Rigidbody2D>>::New(int32_t(look.limbs.size()));
            int i = 0;
            for (const FigureLimb& limbLook : look.limbs)
            {
                const FigureShape& shape = limbLook.shape;
                GameObject& limb = w.Node(shape.name.c_str(), &figure, shape.x, shape.y);
                limb.SetLayer(GameLiterals::Layers::kRagdollIndex);
                Rigidbody2D& rb = w.Add<Rigidbody2D>(limb);
                rb.SetBodyType(kRigidbodyType2DKinematic);
                Collider(w, limb, shape.width, shape.height);
                HingeJoint2D& hinge = w.Add<HingeJoint2D>(limb);
                hinge.SetAnchor(Vector2f(limbLook.anchorX, limbLook.anchorY));
                hinge.SetConnectedBody(main.GetInstanceID());
                ::Sprite* sprite = w.a.ShapeSprite(shape.name.c_str(), shape.width, shape.height, shape.round);
                SpriteRenderer& own = w.Sprite(limb, sprite, shape.color, shape.order);
                GameObject& overlay = w.Node("Overlay", &limb, 0, 0);
                SpriteRenderer& overlayRenderer = w.Sprite(overlay, sprite, look.overlay, look.overlayOrder);
                GameObject& severe = w.Node("Severe", &limb, 0, 0);
                severe.QueryTransform()->SetLocalScale(Vector3f(look.severeScale, look.severeScale, 1));
                SpriteRenderer& severeRenderer = w.Sprite(severe, sprite, look.severe, look.severeOrder);
                if (limbLook.hasFace)
                {
                    GameObject& face = w.Node(GameLiterals::Attempt::kSecondTintPath, &limb, 0, 0);
                    w.Sprite(face, sprite, shape.color, limbLook.faceOrder);
                    for (const FigureShape& part : limbLook.face)
                        w.Shape(part.name.c_str(), &face, part.x, part.y, part.width, part.height, part.color,
                            part.order, part.round);
                }
                auto* script = w.Script<Game::RagdollLimb>(limb, "RagdollLimb");
                script->skinPalette = palette;
                script->maximumForce = look.maximumForce;
                script->spriteRenderer = Wrapper<LudexEngine::SpriteRenderer>(&own);
                script->overlayRenderer = Wrapper<LudexEngine::SpriteRenderer>(&overlayRenderer);
                script->severeRenderer = Wrapper<LudexEngine::Renderer>(&severeRenderer);
                script->secondColor = limbLook.secondColor;
                (*script->freeLimits)[0] = -look.freeLimit;
                (*script->freeLimits)[1] = look.freeLimit;
                (*script->flightLimits)[0] = -look.flightLimit;
                (*script->flightLimits)[1] = look.flightLimit;
                (*body->limbBodies)[i++] = Wrapper<Game::P2D::Rigidbody2D>(&rb);
            }
            figureOut = &figure;
            return body;
        }

        // The cart (Prefabs/Cart.content) with the rider seated on it; null (reported) when its content is bad.
        GameObject* AddCart(SceneWriter& w, GameObject& rider)
        {
            ContentText::Document document;
            if (!ReadContent("Prefabs/Cart.content", document))
                return nullptr;
            SceneContent content(w, document);
            if (!content.Build())
                return nullptr;
            auto* vehicle = content.Script<Game::LaunchVehicle>("LaunchVehicle");
            auto* riders = content.Script<Game::RiderSpawner>("RiderSpawner");
            const float motorSpeed = content.Float("LaunchVehicle", nullptr, "motorSpeed");
            Component* chassis = content.AddedComponent("chassis");
            Component* joints[2] = {content.AddedComponent("jointBack"), content.AddedComponent("jointFront")};
            GameObject* seat = content.Object("seat");
            GameObject* seatTop = content.Object("seatTop");
            GameObject* seatBottom = content.Object("seatBottom");
            GameObject* pushTo = content.Object("pushTo");
            GameObject* cart = content.Root();
            if (!content.Finish())
                return nullptr;
            vehicle->chassis = Wrapper<Game::P2D::Rigidbody2D>(chassis);
            vehicle->motorSpeed = motorSpeed;
            vehicle->wheelJoints = ostrel::Array<Ref<Game::P2D::WheelJoint2D>>::New(2);
            for (int i = 0; i < 2; ++i)
                (*vehicle->wheelJoints)[i] = Wrapper<Game::P2D::WheelJoint2D>(joints[i]);
            vehicle->seatProbeA = Wrapper<LudexEngine::Transform>(seatTop->QueryTransform());
            vehicle->seatProbeB = Wrapper<LudexEngine::Transform>(seatBottom->QueryTransform());
            (*vehicle->pushPoints)[0] = Wrapper<LudexEngine::Transform>(seat->QueryTransform());
            (*vehicle->pushPoints)[1] = Wrapper<LudexEngine::Transform>(pushTo->QueryTransform());
            vehicle->parts = ostrel::Array<Ref<Game::ParentHelper>>::New(0);
            riders->prefabs = ostrel::Array<Ref<LudexEngine::GameObject>>::New(1);
            (*riders->prefabs)[0] = Wrapper<LudexEngine::GameObject>(&rider);
            riders->points = ostrel::Array<Ref<LudexEngine::Transform>>::New(1);
            (*riders->points)[0] = Wrapper<LudexEngine::Transform>(seat->QueryTransform());
            vehicle->riderSpawner = riders;
            return cart;
        }

        // The cart with the rider seated on it and the selector that spawns it at its start: index 0 for a key
        // that names no vehicle, 1 for "cart" (the select's keys count from 1).
        Game::LevelObjectSelector* AddVehicleSpawner(SceneWriter& w, GameObject& rider, float startX, float startY)
        {
            GameObject* cart = AddCart(w, rider);
            if (cart == nullptr)
                return nullptr;
            GameObject& cartStart = w.Node("CartStart", nullptr, startX, startY);
            GameObject& selectorObject = w.Node("VehicleSelect", nullptr, 0, 0);
            auto* carts = w.Script<Game::RiderSpawner>(selectorObject, "RiderSpawner");
            carts->prefabs = ostrel::Array<Ref<LudexEngine::GameObject>>::New(2);
            carts->points = ostrel::Array<Ref<LudexEngine::Transform>>::New(2);
            for (int i = 0; i < 2; ++i)
            {
                (*carts->prefabs)[i] = Wrapper<LudexEngine::GameObject>(cart);
                (*carts->points)[i] = Wrapper<LudexEngine::Transform>(cartStart.QueryTransform());
            }
            auto* selector = w.Script<Game::LevelObjectSelector>(selectorObject, "LevelObjectSelector");
            selector->spawner = carts;
            return selector;
        }

        // An impact spark: a burst of warm particles that stops by itself, stored inactive (the pools copy it).
        // An impact spark's burst as its entry describes it.
        struct SparkTuning
        {
            float x = 0;
            ColorRGBAf startColor, endColor;
            int seed = 0, burst = 0;
            int16_t order = 0;
            float length = 0, radius = 0, lifetime = 0, minSpeed = 0, maxSpeed = 0, minSize = 0, maxSize = 0,
                  gravity = 0;
        };

        // A "spark" entry with its "emission" and "particles" children; false (reported) when it is bad.
        bool ReadSpark(SceneContent& content, const ContentText::Entry& entry, SparkTuning& spark)
        {
            spark.x = content.FloatOf(entry, "x", 0);
            spark.endColor = content.ColorOf(entry, "color");
            bool emission = false, particles = false;
            for (const ContentText::Entry& child : entry.children)
            {
                if (child.kind == "emission" && !emission && child.children.empty())
                {
                    emission = true;
                    spark.seed = content.IntOf(child, "seed", 0);
                    spark.length = content.FloatOf(child, "length", 0);
                    spark.burst = content.IntOf(child, "burst", 0);
                    spark.radius = content.FloatOf(child, "radius", 0);
                    const int order = content.IntOf(child, "order", 0);
                    if (order < INT16_MIN || order > INT16_MAX || spark.burst < 0 || spark.seed < 0)
                        return content.Fail(child, "'order', 'burst' or 'seed' is out of range");
                    spark.order = int16_t(order);
                }
                else if (child.kind == "particles" && !particles && child.children.empty())
                {
                    particles = true;
                    spark.lifetime = content.FloatOf(child, "lifetime", 0);
                    spark.minSpeed = content.FloatOf(child, "minSpeed", 0);
                    spark.maxSpeed = content.FloatOf(child, "maxSpeed", 0);
                    spark.minSize = content.FloatOf(child, "minSize", 0);
                    spark.maxSize = content.FloatOf(child, "maxSize", 0);
                    spark.gravity = content.FloatOf(child, "gravity", 0);
                    spark.startColor = content.ColorOf(child, "startColor");
                }
                else
                    return content.Fail(child, "a spark holds one emission and one particles entry");
            }
            if (!emission || !particles)
                return content.Fail(entry, "a spark needs its emission and particles");
            return content.Ok();
        }

        // An impact spark: a burst of particles that stops by itself, stored inactive (the pools copy it).
        GameObject& AddSpark(SceneWriter& w, const char* name, const SparkTuning& tuning)
        {
            GameObject& spark = w.Node(name, nullptr, tuning.x, 0);
            spark.SetActive(false);
            ParticleSystem& system = w.Add<ParticleSystem>(spark);
            ParticleSystemReadOnlyState& main = system.GetReadOnlyState();
            main.autoRandomSeed = false;
            main.randomSeed = uint32_t(tuning.seed);
            main.looping = false;
            main.playOnAwake = true;
            main.lengthInSec = tuning.length;
            ParticleSystemModuleSet& modules = system.GetModules();
            modules.initial.startLifetime.Reset(kMMCScalar, tuning.lifetime);
            modules.initial.startSpeed.Reset(kMMCTwoConstants, 1.0f);
            modules.initial.startSpeed.minScalar = tuning.minSpeed;
            modules.initial.startSpeed.scalar = tuning.maxSpeed;
            modules.initial.startSize.Reset(kMMCTwoConstants, 1.0f);
            modules.initial.startSize.minScalar = tuning.minSize;
            modules.initial.startSize.scalar = tuning.maxSize;
            modules.initial.gravityModifier.Reset(kMMCScalar, tuning.gravity);
            modules.shape.enabled = true;
            modules.shape.type = kShapeCircle;
            modules.shape.radius.Reset(tuning.radius);
            modules.emission.enabled = true;
            modules.emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
            modules.emission.data.burstCount = 1;
            modules.emission.data.bursts[0].time = 0.0f;
            modules.emission.data.bursts[0].countCurve.Reset(kMMCScalar, float(tuning.burst));
            modules.color.enabled = true;
            modules.color.gradient.Reset(kMMGGradient);
            Gradient& gradient = modules.color.gradient.GetOrCreateMaxGradient();
            const GradientColorKey colors[2] = {{tuning.startColor, 0.0f}, {tuning.endColor, 1.0f}};
            gradient.SetColorKeys(colors, 2);
            const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
            gradient.SetAlphaKeys(alphas, 2);
            ParticleSystemRenderer& renderer = w.Add<ParticleSystemRenderer>(spark);
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(w.a.particleMaterial->GetInstanceID(), 0);
            renderer.SetSortingOrder(tuning.order);
            auto* toggler = w.Script<Game::ParticleToggler>(spark, "ParticleToggler");
            toggler->particles = Wrapper<LudexEngine::ParticleSystemModule::ParticleSystem>(&system);
            return spark;
        }

        // The select's items (the "ride" children of its entry): name, key (none: the plain figure), picture's
        // sprite and colour, price and the card's place.
        struct RideLook
        {
            std::string name;
            std::string key;
            ::Sprite* sprite = nullptr;
            ColorRGBAf color;
            int32_t price = 0;
            float x = 0;
        };

        bool ReadRides(SceneWriter& w, SceneContent& content, const ContentText::Entry& entry,
            std::vector<RideLook>& rides)
        {
            for (const ContentText::Entry& child : entry.children)
            {
                if (child.kind != "ride" || child.words.size() != 1 || !child.children.empty())
                    return content.Fail(child, "a vehicle select holds rides, each with its name");
                RideLook ride;
                ride.name = child.words[0];
                ride.key = content.TextOf(child, "key");
                const std::string sprite = content.TextOf(child, "sprite");
                ride.sprite = sprite == "disc" ? w.a.disc : (sprite == "panel" ? w.a.panel : nullptr);
                if (ride.sprite == nullptr)
                    return content.Fail(child, "a ride's 'sprite' is disc or panel");
                ride.color = content.ColorOf(child, "color");
                ride.price = content.IntOf(child, "price", 0);
                ride.x = content.FloatOf(child, "x", 0);
                rides.push_back(ride);
            }
            if (rides.empty() || rides.size() > 8)
                return content.Fail(entry, "a vehicle select holds 1 to 8 rides");
            return content.Ok();
        }

        // The vehicle select: a panel with one card per ride, each card's button choosing it; a locked ride's buy
        // button would cover its card with the price.
        Game::LevelSelect* AddVehicleSelect(SceneWriter& w, GameObject& hud, UIN::Button& prompt,
            const std::vector<RideLook>& rides)
        {
            GameObject& root = w.Rect("VehicleSelect", &hud, 0, 390, 660, 250);
            auto* select = w.Script<Game::LevelSelect>(root, "LevelSelect", -100);
            select->root = Wrapper<LudexEngine::GameObject>(&root);
            GameObject& panel = w.Box("Panel", root, 0, 0, 660, 250, Hex(0x1a237e, 0.85f));
            auto& animator = static_cast<Animator&>(w.AddByName(panel, "Animator"));
            animator.SetRuntimeAnimatorController(SelectController(w.a));
            select->animator = Wrapper<LudexEngine::AnimationModule::Animator>(&animator);
            w.Script<Game::LevelSelectCloser>(panel, "LevelSelectCloser");
            w.Text("Title", panel, 0, 88, 620, 50, "Choose your ride", 32, Hex(0xffeb3b));
            GameObject& items = w.Rect("Items", &panel, 0, -25, 640, 160);
            select->container = Wrapper<LudexEngine::Transform>(items.QueryTransform());
            select->records = ostrel::Array<Ref<Game::SkinItemRecord>>::New(int32_t(rides.size()));
            int i = 0;
            for (const RideLook& look : rides)
            {
                const bool vehicle = !look.key.empty();
                GameObject* card = nullptr;
                UIN::Button* choose = w.Button(look.name.c_str(), items, look.x, 0, 300, 150, Hex(0x3949ab), nullptr, 0,
                    nullptr, nullptr, nullptr, &card);
                auto* item = w.Script<Game::SkinItem>(*card, "SkinItem");
                item->selectButton = choose;
                GameObject& picture = w.Rect("Picture", card, -85, 0, 100, vehicle ? 60 : 100);
                item->image = w.Image(picture, look.color, nullptr);
                if (vehicle)
                    for (float x : {-28.0f, 28.0f})
                        w.Image(w.Rect("Tyre", &picture, x, -32, 36, 36), Hex(0x222222), w.a.disc);
                item->nameText = w.Text("Name", *card, 55, 0, 170, 60, look.name.c_str(), 32, Hex(0xffffff));
                GameObject* buyObject = nullptr;
                item->buyButton = w.Button("Buy", *card, 0, 0, 300, 150, Hex(0xfb8c00), nullptr, 0, nullptr, nullptr,
                    nullptr, &buyObject);
                item->priceText = w.Text("Price", *buyObject, 0, 0, 300, 150, "", 36, Hex(0xffffff));
                buyObject->SetActive(false);
                Ref<Game::SkinItemRecord> record = ostrel::New<Game::SkinItemRecord>();
                if (vehicle)
                    record->key = ostrel::NewString(look.key.c_str());
                record->sprite = Wrapper<LudexEngine::Sprite>(look.sprite);
                record->price = look.price;
                (*select->records)[i++] = record;
            }
            w.AddCall(prompt, select, "Close");
            return select;
        }
    }

    namespace
    {
        // What the stunt scene's own entries made.
        struct StageParts
        {
            Game::SkinPalette* palette = nullptr;
            Game::RagdollBody* figureBody = nullptr;
            Game::LevelObjectSelector* vehicleSelector = nullptr;
            Game::LevelSelect* vehicleSelect = nullptr;
            const FigureLook* figureLook = nullptr;
        };

        // The skin palette, a script asset of the shared assets, with its two colours.
        bool AddPalette(Authoring& a, SceneContent& content, const ContentText::Entry& entry, StageParts& parts)
        {
            const ColorRGBAf first = content.ColorOf(entry, "first");
            const ColorRGBAf second = content.ColorOf(entry, "second");
            if (!content.Ok())
                return false;
            auto& paletteHost = a.b.Make<::MonoBehaviour>(kAssets, 1000);
            paletteHost.SetName("Palette");
            paletteHost.SetScript(a.GameScript("SkinPalette"));
            parts.palette = reinterpret_cast<Game::SkinPalette*>(paletteHost.GetInstance());
            parts.palette->colors = ostrel::Array<LudexEngine::Color>::New(2);
            (*parts.palette->colors)[0] = LudexEngine::Color{first.r, first.g, first.b, first.a};
            (*parts.palette->colors)[1] = LudexEngine::Color{second.r, second.g, second.b, second.a};
            return true;
        }

        // The impact sounds on the object: the sources, and the clip sets drawn from the game's sounds in turn.
        bool AddImpactSounds(SceneWriter& w, SceneContent& content, const ContentText::Entry& entry, GameObject& host)
        {
            const int sources = content.IntOf(entry, "sources", 0);
            const int sets[3] = {content.IntOf(entry, "firstSet", 0), content.IntOf(entry, "secondSet", 0),
                content.IntOf(entry, "thirdSet", 0)};
            if (!content.Ok())
                return false;
            if (sources < 0 || sources > 16 || sets[0] < 0 || sets[0] > 16 || sets[1] < 0 || sets[1] > 16 ||
                sets[2] < 0 || sets[2] > 16)
                return content.Fail(entry, "impact sounds hold 0 to 16 sources and clips a set");
            auto* sounds = w.Script<Game::ImpactSounds>(host, "ImpactSounds", -100);
            sounds->audioSources = ostrel::Array<Ref<LudexEngine::AudioModule::AudioSource>>::New(sources);
            for (int i = 0; i < sources; ++i)
            {
                auto& source = static_cast<AudioSource&>(w.AddByName(host, "AudioSource"));
                source.SetPlayOnAwake(false);
                (*sounds->audioSources)[i] = Wrapper<LudexEngine::AudioModule::AudioSource>(&source);
            }
            std::vector<AudioClip*> clips;
            for (AudioClip* clip : FindAll<AudioClip>())
                if (std::strcmp(clip->GetName(), "Music") != 0)
                    clips.push_back(clip);
            auto clipSet = [&](int count) {
                auto* set = ostrel::Array<Ref<LudexEngine::AudioModule::AudioClip>>::New(count);
                for (int i = 0; i < count && !clips.empty(); ++i)
                    (*set)[i] = Wrapper<LudexEngine::AudioModule::AudioClip>(clips[size_t(i) % clips.size()]);
                return set;
            };
            sounds->clipSet1 = clipSet(sets[0]);
            sounds->clipSet2 = clipSet(sets[1]);
            sounds->clipSet3 = clipSet(sets[2]);
            return true;
        }

        // The stunt scene's entries its code builds: the palette, the sparks, the impact sounds, the figures, the
        // cart's spawner and the vehicle select.
        void HandleStageEntries(SceneWriter& w, SceneContent& content, StageParts& parts)
        {
            Authoring& a = w.a;
            content.Handle("palette", [&](const ContentText::Entry& entry, GameObject*, GameObject*&) {
                return AddPalette(a, content, entry, parts);
            });
            content.Handle("spark", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*& made) {
                SparkTuning tuning;
                if (parent != nullptr || entry.words.size() != 1)
                    return content.Fail(entry, "a spark stands at the top of the file with its name");
                if (!ReadSpark(content, entry, tuning))
                    return false;
                made = &AddSpark(w, entry.words[0].c_str(), tuning);
                return true;
            });
            content.Handle("impactsounds", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
                if (parent == nullptr)
                    return content.Fail(entry, "impact sounds are indented under their object");
                return AddImpactSounds(w, content, entry, *parent);
            });
            content.Handle("figure", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*& made) {
                if (parts.figureLook == nullptr)
                    return content.Fail(entry, "the figure's prefab is not read");
                const float x = content.FloatOf(entry, "x", 0);
                const bool inVehicle = content.BoolOf(entry, "inVehicle", false);
                GameObject* seat = content.Object(content.TextOf(entry, "seat").c_str());
                if (parent != nullptr || entry.words.size() != 1)
                    return content.Fail(entry, "a figure stands at the top of the file with its name");
                if (!content.Ok() || parts.palette == nullptr)
                    return content.Fail(entry, "a figure needs its seat and the palette above it");
                Game::RagdollBody* body = AddFigure(w, *parts.figureLook, made, *seat->QueryTransform(), parts.palette,
                    entry.words[0].c_str(), x);
                if (inVehicle)
                    body->inVehicle = true;
                if (parts.figureBody == nullptr)
                    parts.figureBody = body;
                return true;
            });
            content.Handle("vehiclespawner", [&](const ContentText::Entry& entry, GameObject*, GameObject*&) {
                GameObject* rider = content.Object(content.TextOf(entry, "rider").c_str());
                const float startX = content.FloatOf(entry, "startX", 0);
                const float startY = content.FloatOf(entry, "startY", 0);
                if (rider == nullptr || parts.vehicleSelector != nullptr)
                    return content.Fail(entry, "one vehicle spawner names its rider");
                if (!content.Ok())
                    return false;
                parts.vehicleSelector = AddVehicleSpawner(w, *rider, startX, startY);
                return parts.vehicleSelector != nullptr;
            });
            content.Handle("vehicleselect", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
                UIN::Button* prompt = content.Button(content.TextOf(entry, "prompt").c_str());
                if (parent == nullptr || prompt == nullptr)
                    return content.Fail(entry, "the vehicle select sits on the HUD with its prompt");
                std::vector<RideLook> rides;
                if (!ReadRides(w, content, entry, rides))
                    return false;
                parts.vehicleSelect = AddVehicleSelect(w, *parent, *prompt, rides);
                return true;
            });
        }

        // The launch: the controller's meter, panels, level and ride; the level's start; the slow motion and the
        // impact effects' pools.
        void WireLaunch(SceneContent& content, const StageParts& parts, bool vehicle,
            Game::LaunchController& controller)
        {
            auto* levelStart = content.Script<Game::LevelStart>("LevelStart");
            GameObject* start = content.Object("start");
            GameObject* seat = content.Object("seat");
            GameObject* figure = content.Object("figure");
            auto* slow = content.Script<Game::SlowMotion>("SlowMotion");
            auto* effects = content.Script<Game::ImpactEffects>("ImpactEffects");
            Game::SpawnedEffect* pools[2] = {content.Script<Game::SpawnedEffect>("SpawnedEffect", "poolA"),
                content.Script<Game::SpawnedEffect>("SpawnedEffect", "poolB")};
            GameObject* sparks[2] = {content.Object("sparkA"), content.Object("sparkB")};
            const int poolSizes[2] = {content.Int("SpawnedEffect", "poolA", "poolSize"),
                content.Int("SpawnedEffect", "poolB", "poolSize")};
            const float meterPeriod = content.Float("LaunchController", nullptr, "meterPeriod");
            const float launch[3] = {content.Float("LevelStart", nullptr, "launchX"),
                content.Float("LevelStart", nullptr, "launchY"), content.Float("LevelStart", nullptr, "launchForce")};
            const float slowTimes[3] = {content.Float("SlowMotion", nullptr, "duration"),
                content.Float("SlowMotion", nullptr, "slowScale"), content.Float("SlowMotion", nullptr, "normalScale")};
            UIN::Image* meter = content.Image("meter");
            GameObject* preLaunch = content.Object("preLaunch");
            GameObject* flight = content.Object("flight");
            GameObject* hint = content.Object("hint");
            auto* follow = content.Script<Game::CameraFollow>("CameraFollow");
            if (!content.Ok() || parts.figureBody == nullptr || parts.vehicleSelector == nullptr)
                return;
            slow->duration = slowTimes[0];
            slow->slowScale = slowTimes[1];
            slow->normalScale = slowTimes[2];
            for (int i = 0; i < 2; ++i)
            {
                pools[i]->prefab = Wrapper<LudexEngine::GameObject>(sparks[i]);
                pools[i]->poolSize = poolSizes[i];
            }
            effects->firstSpawner = pools[0];
            effects->secondSpawner = pools[1];
            levelStart->startPoint = Wrapper<LudexEngine::Transform>(start->QueryTransform());
            levelStart->launchDirection = LudexEngine::Vector3{launch[0], launch[1], 0};
            levelStart->launchForce = launch[2];
            // The probe's vehicle stage seats the figure itself on the cart from the start.
            if (vehicle)
            {
                parts.figureBody->inVehicle = true;
                controller.vehicleMode = true;
            }
            controller.vehicleSelector = parts.vehicleSelector;
            controller.meterImage = meter;
            controller.meterPeriod = meterPeriod;
            controller.meterRunning = false;
            controller.preLaunchPanel = Wrapper<LudexEngine::GameObject>(preLaunch);
            controller.flightPanel = Wrapper<LudexEngine::GameObject>(flight);
            controller.hintObject = Wrapper<LudexEngine::GameObject>(hint);
            controller.spawnPoint = Wrapper<LudexEngine::Transform>(seat->QueryTransform());
            controller.cameraFollow = follow;
            controller.levels = ostrel::Array<Ref<Game::LevelEntry>>::New(1);
            Ref<Game::LevelEntry> entry = ostrel::New<Game::LevelEntry>();
            entry->start = levelStart;
            entry->prefab = Wrapper<LudexEngine::GameObject>(figure);
            (*controller.levels)[0] = entry;
        }

        // The results panel, the score board's lines and the challenge.
        void WireResults(SceneContent& content, Game::GameSession& session, Game::ScoreBoard& board)
        {
            auto* results = content.Script<Game::ResultsPanel>("ResultsPanel");
            Component* resultsAnimator = content.AddedComponent("resultsAnimator");
            UIN::Text* lines[6] = {};
            for (int i = 0; i < 6; ++i)
                lines[i] = content.Text(("line" + std::to_string(i)).c_str());
            GameObject* bonus = content.Object("bonus");
            UIN::Text* bonusText = content.Text("bonusText");
            UIN::Text* doubledText = content.Text("doubledText");
            UIN::Button* watch = content.Button("watch");
            const int pointsPerUnit = content.Int("ScoreBoard", nullptr, "pointsPerUnit");
            auto* challengePanel = content.Script<Game::ChallengePanel>("ChallengePanel");
            Component* challengeAnimator = content.AddedComponent("challengeAnimator");
            UIN::Text* challengeTexts[3] = {content.Text("challengeReward"), content.Text("challengeText"),
                content.Text("challengeProgress")};
            auto* calculator = content.Script<Game::RewardCalculator>("RewardCalculator");
            if (!content.Ok())
                return;
            results->animator = Wrapper<LudexEngine::AnimationModule::Animator>(resultsAnimator);
            results->resultTexts = ostrel::Array<Ref<UIN::Text>>::New(6);
            for (int i = 0; i < 6; ++i)
                (*results->resultTexts)[i] = lines[i];
            results->bonusObject = Wrapper<LudexEngine::GameObject>(bonus);
            results->bonusText = bonusText;
            results->doubledText = doubledText;
            results->watchButton = watch;
            session.resultsPanel = results;
            board.resultsPanel = results;
            Ref<Game::ScoreLine>* scoreLines[6] = {&board.coinLine, &board.damageLine, &board.airTimeLine,
                &board.flipsLine, &board.severeHitsLine, &board.partsLine};
            for (int i = 0; i < 6; ++i)
            {
                *scoreLines[i] = ostrel::New<Game::ScoreLine>();
                (*scoreLines[i])->lineIndex = i;
                (*scoreLines[i])->pointsPerUnit = pointsPerUnit;
            }
            challengePanel->animator = Wrapper<LudexEngine::AnimationModule::Animator>(challengeAnimator);
            challengePanel->rewardText = challengeTexts[0];
            challengePanel->descriptionText = challengeTexts[1];
            challengePanel->progressText = challengeTexts[2];
            calculator->panel = challengePanel;
            session.challenge = calculator;
        }

        // The session's and the board's HUD: the counters, the prompt, the badge, the banner and the blink.
        void WireHud(SceneContent& content, const StageParts& parts, Game::LaunchController& controller,
            Game::GameSession& session, Game::ScoreBoard& board)
        {
            UIN::Text* coins = content.Text("coins");
            UIN::Text* score = content.Text("score");
            UIN::Text* best = content.Text("best");
            UIN::Text* countdown = content.Text("countdown");
            GameObject* prompt = content.Object("prompt");
            GameObject* inFlight = content.Object("inFlight");
            GameObject* badge = content.Object("badge");
            UIN::Text* badgeCount = content.Text("badgeCount");
            auto* featured = content.Script<Game::FeaturedPromoPanel>("FeaturedPromoPanel");
            GameObject* bannerRoot = content.Object("bannerRoot");
            auto* bannerPicture = content.Script<UIN::RawImage>("RawImage", "bannerPicture");
            auto* blink = content.Script<Game::BlinkingRenderer>("BlinkingRenderer");
            Component* blinkRenderer = content.AddedComponent("blinkRenderer");
            if (!content.Ok())
                return;
            session.coinText = coins;
            board.scoreText = score;
            board.bestText = best;
            session.countdownText = countdown;
            session.launchPrompt = Wrapper<LudexEngine::GameObject>(prompt);
            session.inFlightPanel = Wrapper<LudexEngine::GameObject>(inFlight);
            session.launchController = &controller;
            session.badgeText = badgeCount;
            session.badge = Wrapper<LudexEngine::GameObject>(badge);
            featured->popupRoot = Wrapper<LudexEngine::GameObject>(bannerRoot);
            featured->picture = bannerPicture;
            blink->blinkRenderer = Wrapper<LudexEngine::Renderer>(blinkRenderer);
            session.blinkingRenderer = blink;
            session.vehicleSelect = parts.vehicleSelect;
        }
    }

    StageScripts AddStage(Authoring& a, const char* sceneFile, bool vehicle, bool withAds)
    {
        StageScripts out;
        ContentText::Document document;
        if (!ReadContent("Scenes/Stunt.content", document))
            return out;
        SceneWriter w(a, sceneFile);
        SceneContent content(w, document);
        if (vehicle)
            content.SetFlag("vehicle");
        if (withAds)
            content.SetFlag("ads");
        content.SetAnimatorControllers([&](const std::string& name) -> AnimatorController* {
            if (name == "results")
                return ResultsController(a);
            return name == "panel" ? PanelController(a) : nullptr;
        });
        ContentText::Document figureDocument;
        if (!ReadContent("Prefabs/Figure.content", figureDocument))
            return out;
        SceneContent figureContent(w, figureDocument);
        FigureLook figureLook;
        if (!ReadFigureLook(figureContent, figureDocument, figureLook) || !figureContent.Finish())
            return out;
        StageParts parts;
        parts.figureLook = &figureLook;
        HandleStageEntries(w, content, parts);
        if (!content.Build())
            return out;
        auto* controller = content.Script<Game::LaunchController>("LaunchController");
        auto* session = content.Script<Game::GameSession>("GameSession");
        auto* board = content.Script<Game::ScoreBoard>("ScoreBoard");
        if (!content.Ok())
            return out;
        WireLaunch(content, parts, vehicle, *controller);
        WireResults(content, *session, *board);
        WireHud(content, parts, *controller, *session, *board);
        out.slowMotion = content.Script<Game::SlowMotion>("SlowMotion");
        out.ads = withAds ? content.Script<Game::AdsManager>("AdsManager") : nullptr;
        if (!content.Finish())
            return out;
        w.EnableScripts();
        w.DisposeTextGenerators();
        out.controller = controller;
        out.session = session;
        out.board = board;
        return out;
    }

    void AddLoading(Authoring& a, const char* sceneFile)
    {
        ContentText::Document document;
        if (!ReadContent("Scenes/Loading.content", document))
            return;
        SceneWriter w(a, sceneFile);
        SceneContent content(w, document);
        if (!content.Build())
            return;
        auto* screen = content.Script<Game::LoadingScreen>("LoadingScreen");
        GameObject* reference = content.Object("reference");
        UIN::Text* dots = content.Text("dots");
        const float minimumTime = content.Float("LoadingScreen", nullptr, "minimumTime");
        if (!content.Finish())
            return;
        screen->referenceRectangle = Wrapper<LudexEngine::Component>(reference->QueryComponent<UI::RectTransform>());
        screen->minimumTime = minimumTime;
        screen->dotsLabel = dots;
        w.EnableScripts();
        w.DisposeTextGenerators();
    }

    namespace
    {
        // A page of items the menu unlocks with coins: each row an unlockable item with its name, price, picture
        // and its locked and unlocked looks, filled in by the page's layout when it starts.
        // An "itempage" entry: its "item" entries (key, price, colour) are the rows.
        bool AddItemPage(SceneWriter& w, SceneContent& content, const ContentText::Entry& page, GameObject& panel)
        {
            struct PageItem
            {
                std::string key;
                int32_t price;
                ColorRGBAf color;
            };
            std::vector<PageItem> items;
            for (const ContentText::Entry& entry : page.children)
            {
                if (entry.kind != "item" || entry.words.size() != 1 || !entry.children.empty())
                    return content.Fail(entry, "an item page holds items, each with its key");
                items.push_back(
                    PageItem{entry.words[0], content.IntOf(entry, "price", 0), content.ColorOf(entry, "color")});
            }
            if (!content.Ok())
                return false;
            const int count = int(items.size());
            auto* layout = w.Script<Game::PageLayout>(panel, "PageLayout");
            GameObject& container = w.Rect("Items", &panel, 0, -30, 600, 640);
            layout->container = Wrapper<LudexEngine::Transform>(container.QueryTransform());
            layout->sprites = ostrel::Array<Ref<LudexEngine::Sprite>>::New(count);
            layout->keys = ostrel::Array<Ref<System::String>>::New(count);
            layout->prices = ostrel::Array<int32_t>::New(count);
            layout->stageButtons = ostrel::Array<Ref<Game::UnlockableItem>>::New(0);
            for (int i = 0; i < count; ++i)
            {
                const float y = 240.0f - float(i) * 160.0f;
                GameObject& row = w.Box("Item", container, 0, y, 600, 140, Hex(0x000000, 0.25f));
                auto* item = w.Script<Game::UnlockableItem>(row, "UnlockableItem");
                GameObject& picture = w.Rect("Picture", &row, -220, 0, 110, 110);
                item->image = w.Image(picture, items[size_t(i)].color, w.a.disc);
                item->nameText = w.Text("Name", row, -20, 20, 260, 50, items[size_t(i)].key.c_str(), 32, Hex(0xffffff),
                    3);
                item->priceText = w.Text("Price", row, -20, -28, 260, 44, "0", 28, Hex(0xffd54f), 3);
                GameObject& locked = w.Box("Locked", row, 200, 0, 150, 70, Hex(0xe53935));
                w.Text("Label", locked, 0, 0, 150, 70, "Locked", 28, Hex(0xffffff));
                GameObject& open = w.Box("Unlocked", row, 200, 0, 150, 70, Hex(0x43a047));
                w.Text("Label", open, 0, 0, 150, 70, "Open", 28, Hex(0xffffff));
                item->lockedLook = Wrapper<LudexEngine::GameObject>(&locked);
                item->unlockedLook = Wrapper<LudexEngine::GameObject>(&open);
                (*layout->sprites)[i] = Wrapper<LudexEngine::Sprite>(w.a.disc);
                (*layout->keys)[i] = ostrel::NewString(items[size_t(i)].key.c_str());
                (*layout->prices)[i] = items[size_t(i)].price;
            }
            layout->coinText = w.Text("Coins", panel, 0, -440, 600, 50, "", 30, Hex(0xffd54f));
            return true;
        }
    }

    namespace
    {
        // The coins popup of a reward panel, stored hidden: a shaking box that bursts into the amount counted up,
        // with its close button; and the shade behind it.
        struct RewardPopup
        {
            GameObject* host;
            GameObject* shade;
            UIN::Button* closeButton;
        };

        RewardPopup AddRewardPopup(SceneWriter& w, GameObject& root)
        {
            GameObject& shade = w.Fill("PopupShade", &root);
            w.Image(shade, Hex(0x000000, 0.6f), nullptr);
            shade.SetActive(false);
            GameObject& host = w.Rect("RewardPopup", &root, 0, 60, 560, 560);
            auto* popup = w.Script<Game::PopupEvents>(host, "PopupEvents");
            GameObject& backdrop = w.Box("Backdrop", host, 0, 0, 560, 560, Hex(0x1a237e, 0.97f));
            GameObject& box = w.Box("Box", host, 0, 0, 200, 200, Hex(0xffb300));
            w.Text("Label", box, 0, 0, 200, 200, "?", 120, Hex(0xffffff));
            box.SetActive(false);
            GameObject& title = w.Rect("Title", &host, 0, 190, 520, 90);
            w.Text("Text", title, 0, 0, 520, 90, "You won!", 56, Hex(0xffeb3b));
            GameObject& coins = w.Rect("Coins", &host, 0, 40, 520, 160);
            popup->amountText = w.Text("Amount", coins, 0, 0, 520, 160, "0", 110, Hex(0xffd54f));
            GameObject& coinsLabel = w.Rect("CoinsLabel", &host, 0, -80, 520, 60);
            w.Text("Text", coinsLabel, 0, 0, 520, 60, "coins", 40, Hex(0xffffff));
            GameObject& spare = w.Rect("Sparkle", &host, 0, 0, 10, 10);
            GameObject* closeObject = nullptr;
            UIN::Button* close = w.Button("Close", host, 0, -200, 260, 90, Hex(0x43a047), "OK", 40, nullptr, nullptr,
                nullptr, &closeObject);
            popup->box = Wrapper<LudexEngine::Transform>(box.QueryTransform());
            popup->content1 = Wrapper<LudexEngine::GameObject>(&title);
            popup->content2 = Wrapper<LudexEngine::GameObject>(closeObject);
            popup->content3 = Wrapper<LudexEngine::GameObject>(&coins);
            popup->content4 = Wrapper<LudexEngine::GameObject>(&spare);
            popup->backdrop = Wrapper<LudexEngine::GameObject>(&backdrop);
            popup->closeButton = Wrapper<LudexEngine::GameObject>(closeObject);
            host.SetActive(false);
            return RewardPopup{&host, &shade, close};
        }

        // The free-coins panels: the daily reward (claimed once a day, the wait shown on its bar) and the timed
        // gift (a rewarded video in the day's window, its gifts counted).
        // A "rewardpanel" entry: daily or not, the amount its coin shows, its button's label and the daily
        // reward's period or the gift's window.
        bool AddRewardPanel(SceneWriter& w, SceneContent& content, const ContentText::Entry& entry, GameObject& root,
            GameObject& panel)
        {
            const bool daily = content.BoolOf(entry, "daily", false);
            const std::string amount = content.TextOf(entry, "amount");
            const std::string buttonLabel = content.TextOf(entry, "button");
            int period[3] = {};
            std::string window[2];
            if (daily)
            {
                period[0] = content.IntOf(entry, "periodHours", 0);
                period[1] = content.IntOf(entry, "periodMinutes", 0);
                period[2] = content.IntOf(entry, "periodSeconds", 0);
            }
            else
            {
                window[0] = content.TextOf(entry, "windowStart");
                window[1] = content.TextOf(entry, "windowEnd");
            }
            if (!entry.children.empty())
                return content.Fail(entry, "a reward panel has no children");
            if (buttonLabel.empty())
                return content.Fail(entry, "a reward panel needs a 'button' label");
            if (!content.Ok())
                return false;
            GameObject& glow = w.Rect("Glow", &panel, 0, 120, 300, 300);
            w.Image(glow, Hex(0xffeb3b, 0.35f), w.a.disc);
            static_cast<Animator&>(w.AddByName(glow, "Animator")).SetRuntimeAnimatorController(RewardController(w.a));
            GameObject& coin = w.Rect("Coin", &panel, 0, 120, 200, 200);
            w.Image(coin, Hex(0xffb300), w.a.disc);
            w.Text("Amount", coin, 0, 0, 200, 200, amount.c_str(), 60, Hex(0xffffff));
            UIN::Text* label = w.Text("State", panel, 0, -70, 600, 70, "", 40, Hex(0xffffff));
            UIN::Button* button = w.Button("Claim", panel, 0, -300, 360, 110, Hex(0x43a047), buttonLabel.c_str(), 44,
                nullptr, nullptr);
            const RewardPopup popup = AddRewardPopup(w, root);
            UIN::Button& close = *popup.closeButton;
            if (daily)
            {
                auto* script = w.Script<Game::DailyRewardPanel>(panel, "DailyRewardPanel");
                script->label = label;
                script->claimButton = button;
                GameObject& track = w.Box("Track", panel, 0, -160, 520, 40, Hex(0x000000, 0.35f));
                GameObject& bar = w.Rect("Bar", &track, 0, 0, 500, 24);
                script->progressImage = w.Image(bar, Hex(0xffd54f), w.a.white);
                script->progressImage->SetImageType(UIN::ImageType::Filled);
                script->progressImage->SetFillMethod(UIN::FillMethod::Horizontal);
                script->progressImage->SetFillAmount(0);
                script->periodHours = period[0];
                script->periodMinutes = period[1];
                script->periodSeconds = period[2];
                script->popupHost = Wrapper<LudexEngine::GameObject>(popup.host);
                script->popupShade = Wrapper<LudexEngine::GameObject>(popup.shade);
                script->animatedObject = Wrapper<LudexEngine::GameObject>(&glow);
                w.AddCall(*button, script, "OnClaimClicked");
                w.AddCall(close, script, "ClosePopup");
            }
            else
            {
                auto* script = w.Script<Game::RewardTimerPanel>(panel, "RewardTimerPanel");
                script->label = label;
                script->giftButton = button;
                script->windowStartText = ostrel::NewString(window[0].c_str());
                script->windowEndText = ostrel::NewString(window[1].c_str());
                script->giftsText = w.Text("Gifts", panel, 0, -160, 600, 50, "", 32, Hex(0xffd54f));
                script->popupHost = Wrapper<LudexEngine::GameObject>(popup.host);
                script->popupShade = Wrapper<LudexEngine::GameObject>(popup.shade);
                script->animatedObject = Wrapper<LudexEngine::GameObject>(&glow);
                w.AddCall(*button, script, "OnGiftClicked");
                w.AddCall(close, script, "ClosePopup");
            }
            return true;
        }
    }

    namespace
    {

        // The promotion list screen: the list's views made from the hidden template into the content column,
        // its close button, the loading picture until the feed is in, and the two clear side images.
        void AddPromoList(SceneWriter& w, GameObject& root, GameObject& panel)
        {
            namespace PP = GameLiterals::Promo;
            w.Script<Game::PromoList>(root, "PromoList");
            for (const char* side : PP::kListSideChildren)
                w.Image(w.Rect(side, &root, 0, 0, 10, 10), Hex(0x000000, 0.0f), nullptr)->m_RaycastTarget = false;
            w.Image(w.Rect(PP::kListLoadingChild, &panel, 0, 0, 120, 120), Hex(0xffffff, 0.6f), w.a.disc);
            GameObject& content = w.Rect(PP::kListContentChild, &panel, 0, -40, 580, 820);
            auto* column = w.Ui<UIN::VerticalLayoutGroup>(content, "VerticalLayoutGroup");
            column->m_Spacing = 20.0f;
            column->m_ChildAlignment = UIN::TextAnchor::UpperCenter;
            column->m_ChildForceExpandWidth = false;
            column->m_ChildForceExpandHeight = false;
            GameObject& item = w.Box(PP::kListTemplateChild, panel, 0, 0, 560, 200, Hex(0x000000, 0.25f));
            w.Script<Game::PromoItemView>(item, "PromoItemView");
            w.Image(w.Rect(PP::kItemImageChild, &item, -190, 0, 160, 160), Hex(0xffffff), nullptr);
            w.Text(PP::kItemCaptionChild, item, 60, 0, 320, 80, "", 36, Hex(0xffffff), 3);
            w.Button(PP::kItemButtonChild, item, 0, 0, 560, 200, Hex(0x000000, 0.0f), nullptr, 0, nullptr, nullptr);
            w.Button(PP::kListCloseChild, panel, 260, 430, 90, 90, Hex(0xe53935), "X", 44, nullptr, nullptr);
        }
    }

    std::vector<std::pair<std::string, GameObject*>> AddResources(Authoring& a, const char* file)
    {
        SceneWriter w(a, file, 5000);
        std::vector<std::pair<std::string, GameObject*>> prefabs;
        // Each prefab is described in "Prefabs/<its path>.content": the bootstrap, the holder and the screens.
        std::vector<std::string> paths = {GameLiterals::Resources::kBootstrapPrefab,
            GameLiterals::Resources::kScreenHolder};
        for (int id = 1; id < GameLiterals::Screens::kCount; ++id)
            paths.push_back(std::string(GameLiterals::Resources::kScreensFolder) + GameLiterals::Screens::kNames[id]);
        for (const std::string& path : paths)
        {
            ContentText::Document document;
            if (!ReadContent(("Prefabs/" + path + ".content").c_str(), document))
                return prefabs;
            SceneContent content(w, document);
            content.Handle("itempage", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
                if (parent == nullptr)
                    return content.Fail(entry, "a " + entry.kind + " is indented under its panel");
                GameObject& panel = *parent;
                return AddItemPage(w, content, entry, panel);
            });
            content.Handle("rewardpanel", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
                if (parent == nullptr)
                    return content.Fail(entry, "a " + entry.kind + " is indented under its panel");
                GameObject& panel = *parent;
                GameObject* root = content.Root();
                return root != nullptr && AddRewardPanel(w, content, entry, *root, panel);
            });
            content.Handle("promolist", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
                if (parent == nullptr)
                    return content.Fail(entry, "a " + entry.kind + " is indented under its panel");
                GameObject& panel = *parent;
                GameObject* root = content.Root();
                if (!entry.attributes.empty() || !entry.children.empty())
                    return content.Fail(entry, "a promotion list has no attributes or children");
                if (root != nullptr)
                    AddPromoList(w, *root, panel);
                return root != nullptr;
            });
            if (!content.Build())
                return prefabs;
            if (path == GameLiterals::Resources::kBootstrapPrefab)
            {
                auto* bootstrap = content.Script<Game::AppBootstrap>("AppBootstrap");
                const bool logEnabled = content.Bool("AppBootstrap", nullptr, "logEnabled");
                const bool oneTimeInterstitial = content.Bool("AppBootstrap", nullptr, "oneTimeInterstitial");
                if (content.Ok())
                {
                    bootstrap->logEnabled = logEnabled;
                    bootstrap->oneTimeInterstitial = oneTimeInterstitial;
                }
            }
            GameObject* root = content.Root();
            if (!content.Finish())
                return prefabs;
            prefabs.emplace_back(path, root);
        }
        w.EnableScripts();
        w.DisposeTextGenerators();
        return prefabs;
    }

    namespace
    {
        // A promoted application of the built-in feeds (Promotions.content).
        struct PromoEntry
        {
            std::string image;
            std::string title;
            std::string bundle;
            ColorRGBAf color;
        };

        struct PromoFeedContent
        {
            int number = 0;
            std::vector<PromoEntry> entries;
        };

        // A text the feed's JSON holds as it is.
        bool PlainFeedText(const std::string& text)
        {
            for (char c : text)
                if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < ' ')
                    return false;
            return !text.empty();
        }

        bool ReadPromotions(SceneContent& content, const ContentText::Document& document, PromoFeedContent& feed)
        {
            for (const ContentText::Entry& entry : document.entries)
            {
                if (!entry.children.empty())
                    return content.Fail(entry, "a " + entry.kind + " has no children");
                if (entry.kind == "feed")
                {
                    feed.number = content.IntOf(entry, "number", 0);
                    continue;
                }
                if (entry.kind != "promotion")
                    return content.Fail(entry, "the promotions are a feed and promotion entries, not a " + entry.kind);
                PromoEntry promo;
                promo.image = entry.words.size() == 1 ? entry.words[0] : std::string();
                promo.title = content.TextOf(entry, "title");
                promo.bundle = content.TextOf(entry, "bundle");
                promo.color = content.ColorOf(entry, "color");
                if (promo.image.size() <= 4 || promo.image.compare(promo.image.size() - 4, 4, ".png") != 0 ||
                    !PlainFeedText(promo.image))
                    return content.Fail(entry, "a promotion names its picture, a .png file");
                if (!PlainFeedText(promo.title) || !PlainFeedText(promo.bundle))
                    return content.Fail(entry, "a promotion's title and bundle are texts without quotes or \\");
                feed.entries.push_back(promo);
            }
            return content.Ok();
        }

        // Both feeds hold every application; the featured feed numbers them in order.
        std::string PromoFeedText(const PromoFeedContent& feed, bool featured)
        {
            std::string text = std::string("{\"") + GameLiterals::Promo::kFeedNumberKey +
                "\": " + std::to_string(feed.number) + ", \"" + GameLiterals::Promo::kItemsKey + "\": [";
            int number = 0;
            for (const PromoEntry& entry : feed.entries)
            {
                if (number > 0)
                    text += ", ";
                text += std::string("{\"") + GameLiterals::Promo::kTitleKey + "\": \"" + entry.title + "\", \"" +
                    GameLiterals::Promo::kImageKey + "\": \"" + entry.image + "\", \"" +
                    GameLiterals::Promo::kBundleKey + "\": \"" + entry.bundle + "\"";
                if (featured)
                    text += std::string(", \"") + GameLiterals::Promo::kOrderKey + "\": " + std::to_string(number);
                text += "}";
                ++number;
            }
            return text + "]}";
        }

        // The promotion pictures and the built-in feed texts in the file; (resource path, asset) each.
        std::vector<std::pair<std::string, Object*>> AddPromoResources(Authoring& a, const char* file)
        {
            std::vector<std::pair<std::string, Object*>> assets;
            ContentText::Document document;
            if (!ReadContent("Promotions.content", document))
                return assets;
            SceneWriter w(a, file);
            SceneContent content(w, document);
            PromoFeedContent feed;
            if (!ReadPromotions(content, document, feed) || !content.Finish())
                return assets;
            int64_t id = 7000;
            // The pictures: a coloured card with a white disc, named like their files less the extension.
            for (const PromoEntry& entry : feed.entries)
            {
                std::string name = entry.image;
                name.resize(name.size() - 4);
                const ColorRGBAf c = entry.color;
                Texture2D& texture = DrawTexture(
                    a.b, name.c_str(), id++, 96, 96,
                    [&](int x, int y) {
                        const float dx = float(x) - 47.5f, dy = float(y) - 47.5f;
                        if (dx * dx + dy * dy < 26.0f * 26.0f)
                            return Rgba{255, 255, 255, 255};
                        return Rgba{uint8_t(c.r * 255.0f), uint8_t(c.g * 255.0f), uint8_t(c.b * 255.0f), 255};
                    },
                    file);
                assets.emplace_back(std::string(GameLiterals::Promo::kImagesFolder) + "/" + name, &texture);
            }
            // The built-in feed texts, named like the feed files less their extension.
            for (const bool featured : {false, true})
            {
                std::string name = featured
                    ? GameLiterals::Promo::kFeaturedFeedFile
                    : GameLiterals::Promo::kListFeedFile;
                name.resize(name.size() - 4);
                TextAsset& text = a.b.Make<TextAsset>(file, id++);
                text.SetName(name.c_str());
                text.SetText(core::string(PromoFeedText(feed, featured).c_str()));
                assets.emplace_back(name, &text);
            }
            return assets;
        }
    }

    void AddMenu(Authoring& a, const char* sceneFile)
    {
        ContentText::Document document;
        if (!ReadContent("Scenes/Menu.content", document))
            return;
        SceneWriter w(a, sceneFile);
        SceneContent content(w, document);
        if (!content.Build())
            return;
        auto* overlay = content.Script<Game::LoadingOverlay>("LoadingOverlay");
        const float minimumTime = content.Float("LoadingOverlay", nullptr, "minimumTime");
        GameObject* overlayPromo = content.Object("overlayPromo");
        auto* overlayPicture = content.Script<UIN::RawImage>("RawImage", "overlayPicture");
        auto* screen = content.Script<Game::HomeScreen>("HomeScreen");
        GameObject* home = content.Object("home");
        GameObject* pause = content.Object("pause");
        GameObject* secondary = content.Object("secondary");
        auto* menuButtons = content.Script<Game::MenuButtons>("MenuButtons");
        if (!content.Finish())
            return;
        overlay->minimumTime = minimumTime;
        overlay->promotionObject = Wrapper<LudexEngine::GameObject>(overlayPromo);
        overlay->promotionImage = overlayPicture;
        screen->menuRoot = Wrapper<LudexEngine::GameObject>(home);
        screen->transitionPanel = overlay;
        screen->pausePanel = Wrapper<LudexEngine::GameObject>(pause);
        screen->secondaryPanel = Wrapper<LudexEngine::GameObject>(secondary);
        screen->menuButtons = menuButtons;
        w.EnableScripts();
        w.DisposeTextGenerators();
    }

    void AddGame(PlayerDataBuilder& b, MonoManager& scripts)
    {
        AddGameScenes(b, scripts);
    }

    StageScripts AddGameScenes(PlayerDataBuilder& b, MonoManager& scripts, const std::vector<const char*>& assemblies)
    {
        AddGameAssemblies(scripts, assemblies);
        Authoring a(b);
        a.SetUpManagers();
        for (BuildSettings* build : FindAll<BuildSettings>())
            build->SetScenes({kLoadingPath, kMenuPath, kStagePath});
        // Each scene after the first has its own (empty) shared assets file; their assets live in the first.
        for (const char* file : {"level1", "level2"})
        {
            b.Make<RenderSettings>(file, 100);
            b.Make<LightmapSettings>(file, 101);
            b.Make<NavMeshSettings>(file, 102);
        }
        b.Make<PreloadData>("sharedassets1.assets", 1);
        b.Make<PreloadData>("sharedassets2.assets", 1);
        AddLoading(a, "level0");
        // The bootstrap and the menu screens are resources, loaded by their paths (lower case in the index).
        const std::vector<std::pair<std::string, GameObject*>> prefabs = AddResources(a, kResourcesFile);
        for (ResourceManager* resources : FindAll<ResourceManager>())
            for (auto [path, prefab] : prefabs)
            {
                for (char& c : path)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                resources->m_Container.insert({core::string(path.c_str()), PPtr<Object>(prefab)});
            }
        for (ResourceManager* resources : FindAll<ResourceManager>())
            for (auto [path, asset] : AddPromoResources(a, kResourcesFile))
            {
                for (char& c : path)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                resources->m_Container.insert({core::string(path.c_str()), PPtr<Object>(asset)});
            }
        AddMenu(a, "level1");
        const StageScripts stage = AddStage(a, "level2", false, false);
        // The default font the immediate-mode GUI draws with (the frame-rate label).
        GuiLabelScene::AddDefaultFont(b);
        return stage;
    }
}
