#include "Tools/ContentBuilder/GameBundle.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "Modules/AI/NavMeshSettings.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/ImageConversion/ImageConversionCore.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameCode/RuntimeInitializeOnLoadManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Tools/BuiltinShaders/BuiltinComputeShaders.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/ContentBuilder/BuiltinPictures.h"
#include "Tools/ContentBuilder/MeshPrimitives.h"
#include "Tools/ContentBuilder/PixelTexture.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/SplashLogo.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
    bool MakeFolder(const std::string& path, std::string& error)
    {
        if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        {
            struct stat info;
            if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                return true;
        }
        error = "cannot create the folder " + path + ": " + std::strerror(errno ? errno : ENOTDIR);
        return false;
    }

    bool WriteBytes(const std::string& path, const void* bytes, size_t length, std::string& error)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        const bool written = file && std::fwrite(bytes, 1, length, file) == length;
        if (file && std::fclose(file) != 0)
            return false;
        if (!written)
            error = "cannot write " + path;
        return written;
    }

    bool WriteText(const std::string& path, const char* text, std::string& error)
    {
        return WriteBytes(path, text, std::strlen(text), error);
    }

    constexpr const char* kLaunchImageName = "LaunchImage-800-667h@2x.png";

    // The phone's launch image: the sky, darker towards the ground, at the pixel size of the default 375 x 667
    // point screen at scale 2; encoded once per process (empty when it cannot be).
    const std::vector<uint8_t>& LaunchImagePng()
    {
        static const std::vector<uint8_t> png = [] {
            const int width = 750, height = 1334;
            std::vector<uint8_t> pixels(size_t(width) * height * 3);
            for (int y = 0; y < height; ++y)
            {
                const float shade = 0.6f + 0.4f * float(y) / float(height - 1);  // rows from the bottom
                const ColorRGBAf sky = GameBundle::kSkyColor;
                const uint8_t row[3] = {uint8_t(sky.r * shade * 255.0f), uint8_t(sky.g * shade * 255.0f),
                    uint8_t(sky.b * shade * 255.0f)};
                for (int x = 0; x < width; ++x)
                    std::memcpy(&pixels[(size_t(y) * width + x) * 3], row, 3);
            }
            dynamic_array<uint8_t> encoded(kMemTempAlloc);
            if (!ImageConversion::WritePng(pixels.data(), width, height, width * 3, 3, encoded))
                return std::vector<uint8_t>();
            return std::vector<uint8_t>(encoded.begin(), encoded.end());
        }();
        return png;
    }

    bool WriteLaunchImage(const std::string& bundleFolder, std::string& error)
    {
        const std::vector<uint8_t>& png = LaunchImagePng();
        if (png.empty())
        {
            error = "cannot encode the launch image";
            return false;
        }
        return WriteBytes(bundleFolder + "/" + kLaunchImageName, png.data(), png.size(), error);
    }

    // The fixed boot lines, then the content folder's own settings ("boot.config", when there is one).
    std::string BundleBootConfigText()
    {
        std::string text = GameBundle::kBootConfig;
        if (FILE* file = std::fopen((GameScenes::ContentFolder() + "/boot.config").c_str(), "rb"))
        {
            char buffer[4096];
            for (size_t n = 0; (n = std::fread(buffer, 1, sizeof(buffer), file)) != 0;)
                text.append(buffer, n);
            std::fclose(file);
        }
        return text;
    }

    PreloadData* g_GlobalAssets = nullptr;

    // Static methods of the engine's packages that the player runs once after the first scene loads,
    // listed in a bundle whose script manager loads their assembly.
    struct OnLoadMethod
    {
        const char* assembly;
        const char* namespaze;
        const char* className;
        const char* method;
    };
    const OnLoadMethod kAfterSceneLoadMethods[] = {
        // The networking package's per-frame driver.
        {"LudexEngine.Networking.dll", "LudexEngine.Networking", "NetworkIdentity", "CreateUpdateDriver"},
    };

    void ListOnLoadMethods(RuntimeInitializeOnLoadManager& onLoad, MonoManager& scripts)
    {
        const dynamic_array<core::string>& assemblies = scripts.GetAssemblyNames();
        for (const OnLoadMethod& listed : kAfterSceneLoadMethods)
        {
            if (std::find(assemblies.begin(), assemblies.end(), core::string(listed.assembly)) == assemblies.end())
                continue;
            RuntimeInitializeOnLoadManager::ClassInfo info;
            info.m_AssemblyNameIndex = int32_t(onLoad.m_AssemblyNames.size());
            info.m_NamespaceIndex = int32_t(onLoad.m_NamespaceNames.size());
            info.m_ClassName = listed.className;
            info.m_NumOfMethods = 1;
            info.m_MethodIndex = int32_t(onLoad.m_ClassMethodInfos.size());
            info.m_IsLudexClass = true;
            RuntimeInitializeOnLoadManager::ClassMethodInfo method;
            method.m_ClassIndex = int32_t(onLoad.m_ClassInfos.size());
            method.m_MethodName = listed.method;
            onLoad.m_AfterLudexMethodExecutionOrders.push_back(info.m_MethodIndex);
            onLoad.m_AssemblyNames.push_back(core::string(listed.assembly));
            onLoad.m_NamespaceNames.push_back(core::string(listed.namespaze));
            onLoad.m_ClassInfos.push_back(info);
            onLoad.m_ClassMethodInfos.push_back(method);
        }
    }

    Sprite& MakeSprite(PlayerDataBuilder& b, const char* name, int64_t localID, float width, float height)
    {
        Sprite& sprite = b.Make<Sprite>("sharedassets0.assets", localID);
        sprite.SetName(name);
        sprite.Initialize(Rectf(0, 0, width, height), Vector2f(0.5f, 0.5f), 100.0f);
        return sprite;
    }

    GameObject& At(GameObject& go, float x, float y)
    {
        go.QueryTransform()->SetLocalPosition(Vector3f(x, y, 0));
        return go;
    }
}

bool GameBundle::splashScreen = false;

const char* const GameBundle::kEngineAssemblies[] = {"LudexEngine.dll", "LudexEngine.CoreModule.dll",
    "LudexEngine.Physics2DModule.dll", "LudexEngine.AudioModule.dll", "LudexEngine.ParticleSystemModule.dll",
    "LudexEngine.TextRenderingModule.dll", "LudexEngine.UIModule.dll", "LudexEngine.UI.dll",
    "LudexEngine.AnimationModule.dll", "LudexEngine.IMGUIModule.dll", "LudexEngine.LudexWebRequestModule.dll",
    "LudexEngine.LudexWebRequestWWWModule.dll"};
const int GameBundle::kEngineAssemblyCount = int(sizeof(kEngineAssemblies) / sizeof(kEngineAssemblies[0]));

PreloadData* GameBundle::GlobalAssets()
{
    return g_GlobalAssets;
}

void StartObjectModelForContent()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RunAllInitializers();
    RegisterMessageParameterTypes();
    TypeManager::Get().RegisterAllStaticClasses();
    TypeManager::Get().BuildRuntimeTypeTable();
    GetMessageHandler().BeginRegistration(TypeOf<Object>());
    InitializeManagerContext();
    TypeManager::Get().CallStaticInitializers();
    GetMessageHandler().Initialize();
}

namespace
{
    // The game's sounds: WAVs in the shared assets' resource file, one clip each, preloaded.
    std::vector<AudioClip*> WriteGameSounds(PlayerDataBuilder& b, PreloadData& preload)
    {
        const std::vector<SynthSound> sounds = MakeGameSounds();
        std::string soundImage;
        const std::vector<SoundResourceEntry> ranges = AppendSoundResources(sounds, soundImage);
        b.sideFiles.emplace_back(GameBundle::kSoundResourceName, std::move(soundImage));
        std::vector<AudioClip*> clips;
        for (size_t i = 0; i < sounds.size(); ++i)
        {
            AudioClip& clip = b.Make<AudioClip>("sharedassets0.assets", 20 + int64_t(i));
            clip.SetName(sounds[i].name.c_str());
            clip.m_LoadType = SampleClip::kDecompressOnLoad;
            clip.m_Channels = sounds[i].channels;
            clip.m_Frequency = sounds[i].frequency;
            clip.m_BitsPerSample = 16;
            const size_t frames = sounds[i].samples.size() / size_t(sounds[i].channels);
            clip.m_Length = float(frames) / float(sounds[i].frequency);
            clip.m_Resource.m_Source = GameBundle::kSoundResourceName;
            clip.m_Resource.m_Offset = ranges[i].offset;
            clip.m_Resource.m_Size = ranges[i].size;
            preload.GetAssets().push_back(PPtr<Object>(&clip));
            clips.push_back(&clip);
        }
        return clips;
    }

    constexpr int kSoftCookieSize = 32;

    struct SoftCookiePixel
    {
        uint8_t r, g, b, a;
    };

    SoftCookiePixel SoftCookiePixelAt(int x, int y)
    {
        const float half = 0.5f * float(kSoftCookieSize);
        const float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
        const float falloff = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
        return {255, 255, 255, uint8_t(std::lround(255.0f * falloff * falloff))};
    }

    // The built-in resources whose classes the engine has (the spot cookie, the splash image's sprite, the other
    // pictures, the meshes) and the built-in shaders: those the built-in resources list at their identifiers, the others in
    // the global assets, preloaded; the ScriptMapper names them all.
    void WriteBuiltinResources(PlayerDataBuilder& b, ScriptMapper& shaderNames, PreloadData& globalAssets)
    {
        size_t builtinCount = 0;
        const BuiltinResourceManager::PlayerResource* builtins = BuiltinResourceManager::GetPlayerResources(
            builtinCount);
        int64_t splashTextureID = 0;
        for (size_t i = 0; i < builtinCount; ++i)
            if (builtins[i].persistentTypeID == TypeOf<Texture2D>()->persistentTypeID &&
                std::strcmp(builtins[i].name, "LudexSplash-cube.png") == 0)
                splashTextureID = builtins[i].localIdentifier;
        // The default spot-light cookie: white, its alpha falling off softly from the middle to the rim.
        for (size_t i = 0; i < builtinCount; ++i)
            if (builtins[i].persistentTypeID == TypeOf<Texture2D>()->persistentTypeID &&
                std::strcmp(builtins[i].name, "Soft.psd") == 0)
                MakePixelTexture(b, "ludex default resources", builtins[i].localIdentifier, builtins[i].name,
                    kSoftCookieSize, kSoftCookieSize, 1, [](int x, int y) { return SoftCookiePixelAt(x, y); });
        for (size_t i = 0; i < builtinCount; ++i)
            if (builtins[i].persistentTypeID == TypeOf<Sprite>()->persistentTypeID)
            {
                Texture2D* texture = nullptr;
                if (splashTextureID != 0 && std::strcmp(builtins[i].name, "LudexSplash-cube.png") == 0)
                    texture = &MakePixelTexture(b, "ludex default resources", splashTextureID, builtins[i].name,
                        kSplashCubeSize, kSplashCubeSize, 1, [](int x, int y) { return SplashCubePixelAt(x, y); });
                Sprite& splash = b.Make<Sprite>("ludex default resources", builtins[i].localIdentifier);
                splash.SetName(builtins[i].name);
                const float size = float(kSplashCubeSize);
                splash.Initialize(texture, Rectf(0, 0, size, size), Vector2f(0.5f, 0.5f), 0,
                    Sprite::kSpriteMeshTypeFullRect, Vector4f(), false, 100.0f, -1.0f, nullptr, nullptr, false,
                    nullptr);
            }

        // The pictures scripts may ask for by name.
        for (size_t i = 0; i < builtinCount; ++i)
            if (builtins[i].persistentTypeID == TypeOf<Texture2D>()->persistentTypeID)
                if (const BuiltinPicture* picture = FindBuiltinPicture(builtins[i].name))
                    MakePixelTexture(b, "ludex default resources", builtins[i].localIdentifier, builtins[i].name,
                        picture->width, picture->height, 1,
                        [picture](int x, int y) { return BuiltinPicturePixelAt(*picture, x, y); });

        // The meshes the deferred paths draw as light volumes and reflection boxes, and the primitives.
        for (size_t i = 0; i < builtinCount; ++i)
            if (builtins[i].persistentTypeID == TypeOf<Mesh>()->persistentTypeID &&
                MeshPrimitives::IsBuiltinMesh(builtins[i].name))
                MeshPrimitives::FillBuiltin(b.Make<Mesh>("ludex default resources", builtins[i].localIdentifier),
                    builtins[i].name);

        // The skinning and blend shape compute shaders at their identifiers.
        for (size_t i = 0; i < builtinCount; ++i)
        {
            if (builtins[i].persistentTypeID != TypeOf<ComputeShader>()->persistentTypeID)
                continue;
            const bool skinning = std::strcmp(builtins[i].name, "Internal-Skinning.compute") == 0;
            if (!skinning && std::strcmp(builtins[i].name, "Internal-BlendShape.compute") != 0)
                continue;
            const std::vector<uint8_t> bytes = WriteComputeShaderFixture(
                skinning ? MakeSkinningComputeShader() : MakeBlendShapeComputeShader());
            dynamic_array<uint8_t> data(kMemTempAlloc);
            data.assign(bytes.begin(), bytes.end());
            ComputeShader& shader = b.Make<ComputeShader>("ludex default resources", builtins[i].localIdentifier);
            ReadObjectFromVector(&shader, data);
            shader.SetName(builtins[i].name);
        }

        for (int kind = 0; kind < kBuiltinShaderKindCount; ++kind)
        {
            const BuiltinShaderInfo& info = GetBuiltinShaderInfo(static_cast<BuiltinShaderKind>(kind));
            const ShaderFixtureWriter writer = MakeBuiltinShader(static_cast<BuiltinShaderKind>(kind));
            Shader* shader = writer.CreateShaderForWriting(
                writer.MakePlatformBlobs({kBuiltinShaderPlatform, kMetalShaderPlatform}));
            shaderNames.AddShaderForWriting(shader, info.shaderName);
            int64_t resourceID = 0;
            for (size_t i = 0; i < builtinCount && info.resourceName != nullptr; ++i)
                if (builtins[i].persistentTypeID == TypeOf<Shader>()->persistentTypeID &&
                    std::strcmp(builtins[i].name, info.resourceName) == 0)
                    resourceID = builtins[i].localIdentifier;
            if (resourceID != 0)
                b.Loose(*shader, "ludex default resources", resourceID);
            else
            {
                b.Loose(*shader, "globalgamemanagers.assets", 10 + kind);
                globalAssets.GetAssets().push_back(PPtr<Object>(shader));
            }
        }
    }

    // The placeholder first scene: the ground with a ramp, and a launcher holding the stick figure.
    void WritePlaceholderScene(PlayerDataBuilder& b, const std::vector<AudioClip*>& clips)
    {
        GameObject& level = b.Node("level0", 10, "Level", nullptr);
        At(b.Node("level0", 20, "Ground", &level), 0, -4);
        At(b.Node("level0", 30, "Ramp", &level), 3, -3);
        GameObject& launcher = At(b.Node("level0", 40, "Launcher", nullptr), -6, -3);
        GameObject& body = At(b.Node("level0", 50, "Figure", &launcher), 0, 1);
        At(b.Node("level0", 60, "Head", &body), 0, 0.6f);
        At(b.Node("level0", 70, "Torso", &body), 0, 0);
        // The main camera looks along +z at the scene and clears to the sky colour.
        GameObject& cameraObject = b.Node("level0", 80, "Main Camera", nullptr, "Camera");
        cameraObject.SetTag(5);  // the built-in main-camera tag
        cameraObject.QueryTransform()->SetLocalPosition(Vector3f(0, 0, -10));
        Camera& camera = *cameraObject.QueryComponent<Camera>();
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(5.0f);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(GameBundle::kSkyColor);
        // The ear sits on the camera; the launcher's source plays the launch sound when asked.
        b.writer.Place(*AddComponentByName(cameraObject, "AudioListener"), "level0", 83);
        AudioSource& launchSound = static_cast<AudioSource&>(*AddComponentByName(launcher, "AudioSource"));
        launchSound.SetClip(clips[2]);
        launchSound.SetPlayOnAwake(false);
        b.writer.Place(launchSound, "level0", 42);
    }
}

// Named (not anonymous): the repeated bundle's state holds one.
namespace GameBundleParts
{
    // The managers, sounds and built-in resources of every bundle, the placeholder scene when asked, and the first
    // scene's level managers.
    struct FixedPart
    {
        MonoManager* scripts;
        RuntimeInitializeOnLoadManager* onLoad;
        PreloadData* globalAssets;
    };
}

namespace
{
    using GameBundleParts::FixedPart;

    FixedPart MakeFixedPart(PlayerDataBuilder& b, bool placeholderScene)
    {
        // The global managers at the local IDs of their slots plus one.
        b.Make<InputManager>("globalgamemanagers", kInputManager + 1);
        b.Make<TagManager>("globalgamemanagers", kTagManager + 1);
        // The game's audio settings: the defaults (the kit's own rate, stereo, full volume).
        b.Make<AudioManager>("globalgamemanagers", kAudioManager + 1).Reset();
        // Reset: a time manager left as constructed has time scale 0, and game time would never advance.
        b.Make<TimeManager>("globalgamemanagers", kTimeManager + 1).Reset();
        b.Make<DelayedCallManager>("globalgamemanagers", kDelayedCallManager + 1);
        BuildSettings& build = b.Make<BuildSettings>("globalgamemanagers", kBuildSettings + 1);
        build.SetScenes({GameBundle::kFirstScenePath});
        build.SetVersion(core::string("2019.2.18f1"));
        // The interfaces to try in order: Metal, then OpenGL ES 3, then OpenGL ES 2.
        build.SetGraphicsAPIs({16, 11, 8});
        // The engine's splash screen is on by default; the bundles play without it unless asked.
        PlayerSettings& playerSettings = b.Make<PlayerSettings>("globalgamemanagers", kPlayerSettings + 1);
        playerSettings.Reset();
        // What the builder bakes (ambient and light colours, sky data) is in the project's colour space.
        SetActiveColorSpace(
            playerSettings.m_ActiveColorSpace == kColorSpaceLinear ? kColorSpaceLinear : kColorSpaceGamma);
        playerSettings.GetSplashScreenSettings().m_ShowLudexSplashScreen = GameBundle::splashScreen;
        b.Make<GraphicsSettings>("globalgamemanagers", kGraphicsSettings + 1).ResetToDefaults();
        // The six default levels with "High" current: the "Ultra" level's 2 samples, which llvmpipe
        // draws as 4, would double the time of every frame the game renders here.
        QualitySettings& quality = b.Make<QualitySettings>("globalgamemanagers", kQualitySettings + 1);
        quality.Reset();
        quality.SetCurrentIndex(3);
        RuntimeInitializeOnLoadManager& onLoad = b.Make<RuntimeInitializeOnLoadManager>("globalgamemanagers",
            kRuntimeInitializeOnLoadManager + 1);
        // Without it the 2D worlds would have no gravity and no automatic simulation.
        b.Make<Physics2DSettings>("globalgamemanagers", kPhysics2DSettings + 1).Reset();
        // The resource index: paths the scripts load by name (the extras may add them).
        b.Make<ResourceManager>("globalgamemanagers", kResourceManager + 1);
        ScriptMapper& shaderNames = b.Make<ScriptMapper>("globalgamemanagers", kScriptMapper + 1);
        PreloadData& globalAssets = b.Make<PreloadData>("globalgamemanagers.assets", 1);
        // The engine's assemblies; the modules' classes are also looked for when asked of the first.
        MonoManager& scripts = b.Make<MonoManager>("globalgamemanagers", kMonoManager + 1);
        {
            dynamic_array<core::string> names(kMemTempAlloc);
            dynamic_array<int32_t> types(kMemTempAlloc);
            for (int i = 0; i < GameBundle::kEngineAssemblyCount; ++i)
            {
                names.push_back(core::string(GameBundle::kEngineAssemblies[i]));
                types.push_back(i == 0 ? 0 : MonoManager::kAssemblySearchedFromFirst);
            }
            scripts.SetAssemblyList(names, types);
        }

        // The shared assets: the preload list, then the sprites the scene shows.
        PreloadData& preload = b.Make<PreloadData>("sharedassets0.assets", 1);
        Sprite& ground = MakeSprite(b, "Ground", 2, 1024, 64);
        Sprite& ramp = MakeSprite(b, "Ramp", 3, 256, 128);
        Sprite& figure = MakeSprite(b, "Figure", 4, 32, 96);
        for (Sprite* sprite : {&ground, &ramp, &figure})
            preload.GetAssets().push_back(PPtr<Object>(sprite));

        const std::vector<AudioClip*> clips = WriteGameSounds(b, preload);

        WriteBuiltinResources(b, shaderNames, globalAssets);

        if (placeholderScene)
            WritePlaceholderScene(b, clips);
        b.Make<RenderSettings>("level0", 100);
        b.Make<LightmapSettings>("level0", 101);
        b.Make<NavMeshSettings>("level0", 102);
        return FixedPart{&scripts, &onLoad, &globalAssets};
    }

    void RunExtras(PlayerDataBuilder& b, const FixedPart& fixed, const GameBundle::Extras& extras)
    {
        if (!extras)
            return;
        g_GlobalAssets = fixed.globalAssets;
        extras(b, *fixed.scripts);
        g_GlobalAssets = nullptr;
    }

    // The bundle's files, unless the extras reported a content error.
    bool WriteFiles(const PlayerDataBuilder& b, const std::string& bundleFolder, PlayerDataPacking packing,
        std::string& error)
    {
        // Content the extras refused writes nothing: a bundle already in the folder stays as it was.
        if (!GameScenes::ContentError().empty())
        {
            error = GameScenes::ContentError();
            return false;
        }
        const std::string data = bundleFolder + "/Data";
        if (!MakeFolder(bundleFolder, error) || !MakeFolder(data, error))
            return false;
        // A bundle rebuilt in another form keeps no file of the old one, whatever its number of scenes. Every file
        // is written anew, not over the old one: a file system may flush a file rewritten in place as it closes.
        for (const char* name : {"globalgamemanagers", "globalgamemanagers.assets", "ludex default resources",
                 GameBundle::kSoundResourceName, PlayerDataBuilder::kArchiveName, "boot.config"})
            std::remove((data + "/" + name).c_str());
        std::remove((bundleFolder + "/" + kLaunchImageName).c_str());
        for (int scene = 0; scene < 1000; ++scene)
        {
            const std::string number = std::to_string(scene);
            const bool level = std::remove((data + "/level" + number).c_str()) == 0;
            if (std::remove((data + "/sharedassets" + number + ".assets").c_str()) != 0 && !level)
                break;
        }
        if (!WriteText(data + "/boot.config", BundleBootConfigText().c_str(), error) ||
            !WriteLaunchImage(bundleFolder, error))
            return false;
        if (!b.Write(data, packing))
        {
            error = "cannot write the player data into " + data;
            return false;
        }
        return true;
    }
}

bool GameBundle::Write(const std::string& bundleFolder, PlayerDataPacking packing, std::string& error,
    const Extras& extras, bool placeholderScene)
{
    PlayerDataBuilder b;
    const FixedPart fixed = MakeFixedPart(b, placeholderScene);
    RunExtras(b, fixed, extras);
    ListOnLoadMethods(*fixed.onLoad, *fixed.scripts);
    return WriteFiles(b, bundleFolder, packing, error);
}

struct RepeatedGameBundle::State
{
    struct Restored
    {
        Object* object;
        dynamic_array<uint8_t> bytes;
    };

    PlayerDataPacking packing;
    PlayerDataBuilder b;
    FixedPart fixed{};
    PlayerDataBuilder::Mark mark;
    std::vector<Restored> restored;
    dynamic_array<uint8_t> scratch{kMemDefault};
    std::string setupError;
};

RepeatedGameBundle::RepeatedGameBundle(PlayerDataPacking packing, const GameBundle::Extras& setup,
    const std::vector<const ClassDescriptor*>& changing)
    : m_State(std::make_unique<State>())
{
    State& state = *m_State;
    state.packing = packing;
    state.fixed = MakeFixedPart(state.b, false);
    RunExtras(state.b, state.fixed, setup);
    state.setupError = GameScenes::ContentError();
    state.mark = state.b.Here();
    // Each Write lists the methods to run after the first scene loads anew.
    std::vector<const ClassDescriptor*> restored = changing;
    restored.push_back(TypeOf<RuntimeInitializeOnLoadManager>());
    for (size_t i = 0; i < state.b.writer.PlacedCount(); ++i)
    {
        Object& object = state.b.writer.PlacedObject(i);
        if (std::none_of(restored.begin(), restored.end(), [&object](const ClassDescriptor* type) {
                return object.Is(type);
            }))
        {
            state.b.writer.Keep(object);
            continue;
        }
        state.restored.push_back(State::Restored{&object, dynamic_array<uint8_t>(kMemDefault)});
        WriteObjectToVector(object, state.restored.back().bytes);
    }
}

RepeatedGameBundle::~RepeatedGameBundle() = default;

bool RepeatedGameBundle::Write(const std::string& bundleFolder, std::string& error, const GameBundle::Extras& build)
{
    State& state = *m_State;
    if (!state.setupError.empty())
    {
        GameScenes::ReportContentError(state.setupError);
        error = GameScenes::ContentError();
        return false;
    }
    RunExtras(state.b, state.fixed, build);
    ListOnLoadMethods(*state.fixed.onLoad, *state.fixed.scripts);
    const bool written = WriteFiles(state.b, bundleFolder, state.packing, error);
    state.b.RollBack(state.mark);
    // Read back only what the build changed: writing is the cheaper half.
    for (const State::Restored& restored : state.restored)
    {
        WriteObjectToVector(*restored.object, state.scratch);
        if (state.scratch.size() != restored.bytes.size() ||
            std::memcmp(state.scratch.data(), restored.bytes.data(), restored.bytes.size()) != 0)
            ReadObjectFromVector(restored.object, restored.bytes);
    }
    return written;
}
