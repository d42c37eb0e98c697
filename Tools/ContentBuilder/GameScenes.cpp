/*
 * Authors the game's content into a PlayerDataBuilder: the loading, menu and stage scenes, the
 * prefabs loaded by path, and the sprites, materials, font and script objects they share.
 * AddGameScenes drives the run in a fixed order: assemblies first, then one Authoring object, the
 * managers, and each scene in build order. That Authoring is passed to every step, so scripts and
 * shapes are made once and reused by name, and local IDs keep counting up. The loading scene, the
 * menu and the prefabs are read from content descriptions; a description that fails ends its own
 * step early, while the later steps still run.
 */
#include "Tools/ContentBuilder/GameScenes.h"
#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/HomeAndMenus.h"
#include "Game/Scripts/Shop.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Managed/LudexEngine.UI/UiRawImage.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"
#include "Modules/AI/NavMeshSettings.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/TextRendering/Font.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/ContentBuilder/DynamicFont.h"
#include "Tools/ContentBuilder/GameScenesInternal.h"
#include "Tools/ContentBuilder/GuiLabelScene.h"
#include "Tools/ContentBuilder/GuiSkin.h"
#include "Tools/ContentBuilder/TextMeshResources.h"

namespace GameScenes
{
    namespace
    {
        // Scans the live Shader objects for an exact, case-sensitive name and returns the first
        // match, or null when there is none. A shader must therefore exist as an object before a
        // material asks for it.
        Shader* FindShader(const char* name)
        {
            for (Shader* shader : FindAll<Shader>())
                if (std::strcmp(shader->GetShaderName(), name) == 0)
                    return shader;
            return nullptr;
        }

        // Alpha of a shape's edge: 1 inside, 0 outside, a one-pixel ramp between.
        uint8_t EdgeAlpha(float inside)
        {
            // The input is a distance in pixels, positive towards the inside of the shape.
            // Clamping it first keeps the cast to a byte in range; 0.5 gives 127.5, which rounds
            // to 128.
            const float alpha = inside >= 1.0f ? 1.0f : (inside <= 0.0f ? 0.0f : inside);
            return uint8_t(std::lround(alpha * 255.0f));
        }

        // The sprite covers its whole texture with the pivot in the centre, so its size in units
        // is the pixel size divided by pixelsPerUnit: 64 pixels at 100 make 0.64 units. A border
        // that is not zero marks the margins kept unstretched when the sprite is drawn sliced.
        Sprite& MakeSprite(PlayerDataBuilder& b, const char* name, int64_t localID, Texture2D& texture,
            float pixelsPerUnit, Vector4f border = Vector4f())
        {
            Sprite& sprite = b.Make<Sprite>(kAssets, localID);
            sprite.SetName(name);
            sprite.Initialize(&texture, Rectf(0, 0, float(texture.GetDataWidth()), float(texture.GetDataHeight())),
                Vector2f(0.5f, 0.5f), 0, 0, border, false, pixelsPerUnit, -1.0f, nullptr, nullptr, false, nullptr);
            return sprite;
        }
    }

    // Starts the scripting runtime on the first call and returns the remembered result on later
    // ones. The static is -1 before any attempt, then 1 for success or 0 for failure, so a failed
    // start is not tried again in the same process.
    bool StartScripting()
    {
        static int started = -1;
        if (started < 0)
        {
            // The registration goes in before Start, so it is in place by the time the runtime
            // comes up.
            ScriptingRuntime::SetInternalCallRegistration(&RegisterAllInternalCalls);
            const char* arguments[] = {""};
            started = ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, arguments) ? 1 : 0;
        }
        return started == 1;
    }

    // Game.dll goes ahead of the extra assemblies, which keep the caller's order; all are added
    // with type 0.
    void AddGameAssemblies(MonoManager& scripts, const std::vector<const char*>& extra)
    {
        std::vector<std::pair<std::string, int32_t>> wanted = {{"Game.dll", 0}};
        for (const char* assembly : extra)
            wanted.emplace_back(assembly, 0);
        AddAssemblies(scripts, wanted);
    }

    // Appends to whatever the script manager already lists, so the engine's assemblies keep their
    // places in front. Names are not checked against the list: adding the same assembly twice
    // lists it twice.
    void AddAssemblies(MonoManager& scripts, const std::vector<std::pair<std::string, int32_t>>& assemblies)
    {
        dynamic_array<core::string> names = scripts.GetAssemblyNames();
        dynamic_array<int32_t> types = scripts.GetAssemblyTypes();
        for (const auto& [assembly, type] : assemblies)
        {
            // Names and types are parallel arrays matched by index, so both must grow together.
            names.push_back(core::string(assembly.c_str()));
            types.push_back(type);
        }
        scripts.SetAssemblyList(names, types);
        // With the assemblies loaded the script components have their managed instances, so the scenes
        // store their fields.
        scripts.AwakeFromLoad(0);
        SetManagerInContext(kMonoManager, &scripts);
    }

    // Makes the shared assets under fixed local IDs in kAssets: textures from 3000, sprites from
    // 3010, materials and the extra shader from 3020, the font from 3030. An ID may be used once
    // per file, so a new asset here needs one outside these and outside the range m_NextAsset
    // counts through.
    Authoring::Authoring(PlayerDataBuilder& builder) : b(builder)
    {
        Texture2D& square = DrawTexture(b, "White", 3000, 16, 16, [](int, int) { return Rgba{255, 255, 255, 255}; });
        Texture2D& round = DrawTexture(b, "Disc", 3001, 64, 64, [](int x, int y) {
            // Distances are measured from the pixel's centre, hence the 0.5, to the middle of the
            // texture at 32. Pixel (62, 32) lies about 30.504 away, leaving 0.996 inside the
            // radius of 31.5 and an alpha of 254; pixel (63, 32) is just outside and gets 0.
            const float dx = float(x) + 0.5f - 32.0f, dy = float(y) + 0.5f - 32.0f;
            return Rgba{255, 255, 255, EdgeAlpha(31.5f - std::sqrt(dx * dx + dy * dy))};
        });
        // A rounded rectangle of 64 pixels with corners of 16, sliced by its 20-pixel border.
        Texture2D& rounded = DrawTexture(b, "Panel", 3002, 64, 64, [](int x, int y) {
            // Measures how far the pixel lies outside the inner 32-pixel square; within 16 of the
            // middle an axis counts as 0, which keeps the sides straight and rounds only the
            // corners. Pixel (0, 32) gives cx 15.5 and cy 0, so 0.5 inside and alpha 128; pixel
            // (0, 0) gives 15.5 on both axes, a distance of about 21.9, and alpha 0.
            const float cx = std::fmax(std::fabs(float(x) + 0.5f - 32.0f) - 16.0f, 0.0f);
            const float cy = std::fmax(std::fabs(float(y) + 0.5f - 32.0f) - 16.0f, 0.0f);
            return Rgba{255, 255, 255, EdgeAlpha(16.0f - std::sqrt(cx * cx + cy * cy))};
        });
        // White and Disc come out exactly one unit wide (16 / 16 and 64 / 64), so an object's
        // scale is its size in units. The panel's border of 20 is wider than its corner radius of
        // 16, so the curves stay whole inside the unstretched corners.
        white = &MakeSprite(b, "White", 3010, square, 16.0f);
        disc = &MakeSprite(b, "Disc", 3011, round, 64.0f);
        panel = &MakeSprite(b, "Panel", 3012, rounded, 100.0f, Vector4f(20, 20, 20, 20));
        spriteMaterial = &b.Make<Material>(kAssets, 3020);
        spriteMaterial->SetName("Sprites-Default");
        spriteMaterial->SetShader(FindShader("Sprites/Default"));
        // Boxes of one opaque colour: the sprite shader without blending, which changes no pixel of them
        // (a source alpha of 1 keeps none of what is under) and spares the rasterizer the read and blend.
        ShaderFixtureWriter opaqueWriter = MakeBuiltinShader(kBuiltinShaderSpriteDefault);
        // The copy needs a name of its own before the shader is created: the particle material
        // below looks up "Sprites/Default" while both shaders exist, and FindShader takes the
        // first match.
        opaqueWriter.GetParsedForm().m_Name = "Sprites/Opaque";
        for (SerializedSubShader& subShader : opaqueWriter.GetParsedForm().m_SubShaders)
            for (SerializedPass& pass : subShader.m_Passes)
                pass.m_State.rtBlend[0] = SerializedShaderRTBlendState();
        Shader* opaqueShader = opaqueWriter.CreateShaderForWriting(
            opaqueWriter.MakePlatformBlobs({kBuiltinShaderPlatform, kMetalShaderPlatform}));
        // This shader was not created through b.Make, so it is handed to the builder here with its
        // file and local ID; the material that uses it is written to the same file.
        b.Loose(*opaqueShader, kAssets, 3022);
        opaqueSpriteMaterial = &b.Make<Material>(kAssets, 3023);
        opaqueSpriteMaterial->SetName("Sprites-Opaque");
        opaqueSpriteMaterial->SetShader(opaqueShader);
        particleMaterial = &b.Make<Material>(kAssets, 3021);
        particleMaterial->SetName("Sparks");
        particleMaterial->SetShader(FindShader("Sprites/Default"));
        // A sprite renderer supplies its sprite's texture, but particles draw with the texture of
        // their material, so the disc is set here. The material stores it as an instance ID, which
        // needs the texture object to exist already.
        particleMaterial->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex").index].m_Texture =
            round.GetInstanceID();
        font = MakeDynamicFont(b, kAssets, DynamicFontIDs{3030, 3031, 3032},
            "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVu Sans Bold");
    }

    // Takes a snapshot of what changes as content is added: the ID counters, the shape and script
    // lists, and the panel and reward assets. The sprites, materials and font from the constructor
    // are left out because they are made once at fixed IDs. GoBackTo restores the same seven
    // values, so a new field has to be added in both.
    Authoring::Made Authoring::SoFar() const
    {
        return Made{m_NextScript, m_NextAsset, m_Shapes, m_Scripts, panelController, rewardController, panelClips};
    }

    // Rewinds the bookkeeping only; nothing is removed from the builder here. The IDs handed out
    // since the snapshot will be handed out again, and shapes or scripts added since then are made
    // anew when next asked for.
    void Authoring::GoBackTo(const Made& made)
    {
        m_NextScript = made.nextScript;
        m_NextAsset = made.nextAsset;
        m_Shapes = made.shapes;
        m_Scripts = made.scripts;
        panelController = made.panelController;
        rewardController = made.rewardController;
        panelClips = made.panelClips;
    }

    // Returns a sprite of the given size in units, filled as a rectangle or as an ellipse. Shapes
    // are cached by name alone: a second call with the same name returns the first sprite whatever
    // size or form it asks for, so each name must stand for one shape.
    Sprite* Authoring::ShapeSprite(const char* name, float width, float height, bool round)
    {
        for (const auto& [shapeName, sprite] : m_Shapes)
            if (shapeName == name)
                return sprite;
        // The texture has 100 pixels per unit, matching the value given to MakeSprite below: 1.25
        // by 0.4 units becomes 125 by 40 pixels. Rounding rather than truncating keeps a product
        // just under a whole number from losing a pixel.
        const int w = int(std::lround(width * 100.0f)), h = int(std::lround(height * 100.0f));
        Texture2D& texture = DrawTexture(b, name, m_NextAsset, w, h, [&](int x, int y) {
            if (!round)
                return Rgba{255, 255, 255, 255};
            // Both axes are scaled so that the ellipse's edge lies at distance 1, and half the
            // width turns the remainder back into pixels. The soft edge is thus one pixel wide
            // along x and h / w pixels along y: half a pixel for a shape of 100 by 50.
            const float dx = (float(x) + 0.5f - float(w) * 0.5f) / (float(w) * 0.5f);
            const float dy = (float(y) + 0.5f - float(h) * 0.5f) / (float(h) * 0.5f);
            return Rgba{255, 255, 255, EdgeAlpha((1.0f - std::sqrt(dx * dx + dy * dy)) * float(w) * 0.5f)};
        });
        Sprite* sprite = &MakeSprite(b, name, m_NextAsset + 1, texture, 100.0f);
        // Each shape uses two IDs, the texture's and the next one for its sprite.
        m_NextAsset += 2;
        m_Shapes.emplace_back(name, sprite);
        return sprite;
    }

    void Authoring::SetUpManagers()
    {
        for (TagManager* tags : FindAll<TagManager>())
        {
            // Tags are numbered in list order from kFirstUserTag: ground first, then hazard,
            // vehicle and prop. Reordering the list changes their numbers.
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
        SetUpLogStacks();
    }

    // The frames of a log message tell nothing its text does not.
    void SetUpLogStacks()
    {
        for (PlayerSettings* player : FindAll<PlayerSettings>())
        {
            // The resize comes before the assignment, so that the entry for plain log messages
            // exists when it is set to no stack trace.
            player->m_StackTraceTypes.resize(PlayerSettings::kStackTraceTypeCount, StackTraceLogType_ScriptOnly);
            player->m_StackTraceTypes[LogType_Log] = StackTraceLogType_None;
        }
    }

    // Returns the MonoScript for a class, making it on first use. The key is the namespace and
    // class name only, such as "Game.HomeScreen", so for a class already known the assembly and
    // execution order passed in are ignored and those of the first call stand.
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

    // Builds the loading scene from its description, then connects the screen's script to the
    // objects it uses. Each early return leaves the script's fields unset.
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
        // The lookups above are collected first and used only once Finish has succeeded, since a
        // failed one may not have given a usable pointer. Keep new lookups above this check and
        // new assignments below it.
        if (!content.Finish())
            return;
        screen->referenceRectangle = Wrapper<LudexEngine::Component>(reference->QueryComponent<UI::RectTransform>());
        screen->minimumTime = minimumTime;
        screen->dotsLabel = dots;
        // Scripts are enabled after their fields are filled, so they come up with their references
        // in place; the text generators are released last.
        w.EnableScripts();
        w.DisposeTextGenerators();
    }

    // Builds all prefabs into one file and returns each path with its root object. On the first
    // description that fails it returns the prefabs finished so far, without enabling their
    // scripts.
    std::vector<std::pair<std::string, GameObject*>> AddResources(Authoring& a, const char* file)
    {
        SceneWriter w(a, file, 5000);
        std::vector<std::pair<std::string, GameObject*>> prefabs;
        // Each prefab is described in "Prefabs/<its path>.content": the bootstrap, the holder and the screens.
        std::vector<std::string> paths = {GameLiterals::Resources::kBootstrapPrefab,
            GameLiterals::Resources::kScreenHolder};
        // Starts at 1, so the screen with ID 0 gets no prefab. Every other name in kNames needs a
        // description file under the screens folder.
        for (int id = 1; id < GameLiterals::Screens::kCount; ++id)
            paths.push_back(std::string(GameLiterals::Resources::kScreensFolder) + GameLiterals::Screens::kNames[id]);
        for (const std::string& path : paths)
        {
            ContentText::Document document;
            if (!ReadContent(("Prefabs/" + path + ".content").c_str(), document))
                return prefabs;
            SceneContent content(w, document);
            // The handlers for screen entries must be attached before Build, which is what walks
            // the description.
            HandleScreenEntries(w, content);
            if (!content.Build())
                return prefabs;
            if (path == GameLiterals::Resources::kBootstrapPrefab)
            {
                auto* bootstrap = content.Script<Game::AppBootstrap>("AppBootstrap");
                const bool logEnabled = content.Bool("AppBootstrap", nullptr, "logEnabled");
                const bool oneTimeInterstitial = content.Bool("AppBootstrap", nullptr, "oneTimeInterstitial");
                // The bootstrap pointer is used before Finish runs, so the state of the lookups is
                // checked here first; a failure is then caught by Finish below.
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
        // One writer serves every prefab, so this runs once, after the last of them is built.
        w.EnableScripts();
        w.DisposeTextGenerators();
        return prefabs;
    }

    // Follows the same steps as AddLoading: build, look everything up, check with Finish, and only
    // then assign. The home screen's script receives the panels it switches between and the
    // loading overlay as its transition.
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
        // Fields that hold a game object take its managed wrapper, while fields that hold another
        // script take the script pointer directly.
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

    // Has the signature of GameBundle::Extras, so it can be passed to Write as it is; the stage's
    // scripts are dropped.
    void AddGame(PlayerDataBuilder& b, MonoManager& scripts)
    {
        AddGameScenes(b, scripts);
    }

    // Authors the whole game and returns the stage's scripts to the caller. The assemblies must be
    // added before the first scene is built, because script components get their managed
    // instances, and so their stored fields, only from loaded assemblies.
    StageScripts AddGameScenes(PlayerDataBuilder& b, MonoManager& scripts, const std::vector<const char*>& assemblies)
    {
        GuiSkin::PrepareStyleFields();
        AddGameAssemblies(scripts, assemblies);
        Authoring a(b);
        a.SetUpManagers();
        // A scene's place in this list is the number in its file name: loading is "level0", the
        // menu "level1" and the stage "level2". The file names passed below must keep to this
        // order.
        for (BuildSettings* build : FindAll<BuildSettings>())
            build->SetScenes({kLoadingPath, kMenuPath, kStagePath});
        // Each scene after the first has its own (empty) shared assets file; their assets live in the first.
        for (const char* file : {"level1", "level2"})
        {
            // Local IDs count per file, so both levels can use 100 to 102.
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
                // The loop variable is a copy, so the returned list keeps its original case. The
                // cast to unsigned char is needed because tolower is undefined for negative
                // values, which a plain char can hold.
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
        // Uses the same Authoring as the scenes before it, so classes and shapes already made are
        // reused instead of being written again.
        const StageScripts stage = AddStage(a, "level2", false, false);
        // The default font the immediate-mode GUI draws with (the frame-rate label), and its default skin.
        GuiLabelScene::AddDefaultFont(b);
        GuiSkin::Add(b, scripts);
        // The text-mesh package's settings, font asset and line-breaking sets, which the game's texts do not use.
        TextMeshResources::Add(b, scripts);
        return stage;
    }
}
