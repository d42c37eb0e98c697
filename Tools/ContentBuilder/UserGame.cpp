/*
 * Turns a user's content folder into the levels of a game bundle. Work is split in two: the
 * UserGame constructor reads the scene list, adds assemblies and sets up the global managers, and
 * AddScenes then builds one level per listed scene. The split allows repetition: RepeatedUserGame
 * keeps one UserGame and runs AddScenes for each write, starting from a mark taken at the end of
 * the constructor. Mistakes are reported through GameScenes and stop the work early, without an
 * exception or a return value from AddScenes. Both steps need the script runtime, as assemblies
 * and script classes are looked up in it.
 */
#include "Tools/ContentBuilder/UserGame.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Modules/AI/NavMeshSettings.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/SceneWriter.h"
#include "Tools/ContentBuilder/WorldEntries.h"

namespace GameScenes
{
    // Named (not anonymous): the user game's state holds one.
    namespace UserGameParts
    {
        // The order of the scenes counts: the first becomes "level0", the next "level1", and the
        // build list follows the same order.
        struct SceneList
        {
            std::vector<std::string> scenes;
            std::vector<std::string> assemblies;
        };
    }

    namespace
    {
        using ContentText::Entry;
        using UserGameParts::SceneList;

        // The name becomes part of a file path, so it may hold neither a slash nor a dot and
        // cannot lead out of the "Scenes" folder. Empty names and those over 64 characters are
        // refused too.
        bool IsSceneName(const std::string& name)
        {
            if (name.empty() || name.size() > 64)
                return false;
            for (char c : name)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
                    return false;
            return true;
        }

        // Checks one entry and adds its name to the list if it passes. The checks build on each
        // other, so their order matters, and the first that fails decides the message.
        bool ListEntry(const ContentText::Document& document, const Entry& entry, SceneList& list)
        {
            // Returns false so that a check can report and leave in one statement.
            auto fail = [&](const std::string& reason) {
                ReportContentError(ContentText::Where(document.file, entry.line, reason));
                return false;
            };
            if (entry.kind != "scene" && entry.kind != "assembly")
                return fail("no entry of a scene list is a " + entry.kind + " (scene NAME, assembly NAME.dll)");
            // Also guarantees that there is exactly one word, which the next step reads without
            // asking.
            if (entry.words.size() != 1 || !entry.id.empty() || !entry.attributes.empty() || !entry.children.empty())
                return fail("a " + entry.kind + " has its name and nothing else");
            const std::string& name = entry.words[0];
            // Scenes and assemblies are compared within their own lists, so one of each may share
            // a name.
            std::vector<std::string>& names = entry.kind == "scene" ? list.scenes : list.assemblies;
            for (const std::string& listed : names)
                if (listed == name)
                    return fail(entry.kind + " " + name + " is listed twice");
            // Comes before the path is put together from the name.
            if (entry.kind == "scene" && !IsSceneName(name))
                return fail("a scene's name is letters, digits, '_' and '-': " + name);
            const std::string file = "Scenes/" + name + ".content";
            struct stat status;
            // stat follows links, so ENOENT means either no file or a link without a target;
            // readlink below tells which. Other failures of stat are not reported at this point.
            if (entry.kind == "scene" && ::stat((ContentFolder() + "/" + file).c_str(), &status) != 0 &&
                errno == ENOENT)
            {
                // A link whose target is gone is there, but leads nowhere.
                char target[4096];
                // readlink writes no terminating zero, so the text is built from the returned
                // length. It returns -1 when there is no link at that path.
                const ssize_t length = ::readlink((ContentFolder() + "/" + file).c_str(), target, sizeof(target) - 1);
                if (length >= 0)
                    return fail("scene " + name + "'s file " + file + " is a symbolic link to " +
                        std::string(target, size_t(length)) + ", which does not exist");
                return fail("scene " + name + " has no file " + file);
            }
            // More than four characters are asked for, so ".dll" by itself is not a name.
            const bool named = name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0;
            if (entry.kind == "assembly" && !named)
                return fail("an assembly is named with its .dll: " + name + " (assembly " + name + ".dll)");
            // Runs after the check of the ending, so a forgotten ".dll" gets its own message
            // instead of one about a missing assembly.
            if (entry.kind == "assembly" &&
                ScriptingApi::FindAssemblyImage(GetScriptingDomain(), name.c_str()) == nullptr)
                return fail("the player has no assembly " + name + ": " + kScriptsHint);
            names.push_back(name);
            return true;
        }

        bool ReadSceneList(SceneList& list)
        {
            ContentText::Document document;
            if (!ReadContent(kSceneListFile, document))
                return false;
            // Stops at the first bad entry, so a list with several mistakes reports one at a time.
            for (const Entry& entry : document.entries)
                if (!ListEntry(document, entry, list))
                    return false;
            // A list with assemblies alone gets here without an error, yet would give a game
            // without a level.
            if (list.scenes.empty())
            {
                ReportContentError(document.file + ": the scene list names no scene");
                return false;
            }
            return true;
        }

        // A "script" entry's class: "Namespace.Class", or a class name that one MonoBehaviour of the listed
        // assemblies has.
        MonoScript* FindUserScript(Authoring& a, const std::vector<std::string>& assemblies, const char* name,
            int32_t executionOrder)
        {
            const ScriptingDomainPtr domain = GetScriptingDomain();
            // The base class that a script must derive from; classes of the same name that do not
            // are passed over.
            const ScriptingClassPtr behaviour = ScriptingApi::FindClassInImage(
                ScriptingApi::FindAssemblyImage(domain, "LudexEngine.CoreModule.dll"), "LudexEngine", "MonoBehaviour");
            const std::string wanted = name;
            ScriptingClassPtr found = nullptr;
            // Points into the caller's vector, which does not change during the search.
            const std::string* foundIn = nullptr;
            for (const std::string& assembly : assemblies)
            {
                const ScriptingImagePtr image = ScriptingApi::FindAssemblyImage(domain, assembly.c_str());
                // An assembly without an image is skipped, not reported.
                for (int32_t i = 0; image != nullptr && i < ScriptingApi::ImageClassCount(image); ++i)
                {
                    const ScriptingClassPtr klass = ScriptingApi::ImageClassAt(image, i);
                    const std::string space = ScriptingApi::ClassNamespace(klass);
                    const std::string className = ScriptingApi::ClassName(klass);
                    // Both "Player" and "Game.Player" match class Player in namespace Game. A
                    // class without a namespace matches by its bare name.
                    if ((wanted != className && wanted != space + "." + className) || behaviour == nullptr ||
                        !ScriptingApi::ClassIsSubclassOf(klass, behaviour))
                        continue;
                    // The search goes on after a match to notice a second one. Two assemblies with
                    // the same full name are ambiguous as well.
                    if (found != nullptr)
                    {
                        ReportContentError("two scripts are called " + wanted + ": name one as Namespace." + wanted);
                        return nullptr;
                    }
                    found = klass;
                    foundIn = &assembly;
                }
            }
            // Null without a report means that no class matched; the ambiguous case above has
            // reported its own reason.
            if (found == nullptr)
                return nullptr;
            return a.Script(ScriptingApi::ClassName(found), ScriptingApi::ClassNamespace(found), foundIn->c_str(),
                executionOrder);
        }

        // A scene is built without a camera, but the player shows nothing of it: a warning, not an error.
        void WarnWithoutCamera(const ContentText::Document& document)
        {
            // Looks at the document's own entries and not at their children.
            for (const Entry& entry : document.entries)
                if (entry.kind == "camera")
                    return;
            ReportContentWarning(document.file +
                ": the scene has no camera, so the player draws nothing of it (a camera entry at the top of the file "
                "makes one)");
        }

        // The global managers a user's game needs besides the bundle's: 3D physics, log lines without stacks,
        // one quality level with per-pixel lights and shadows, and the build list.
        void SetUpUserManagers(PlayerDataBuilder& b, const SceneList& list)
        {
            b.Make<PhysicsManager>("globalgamemanagers", kPhysicsManager + 1).Reset();
            SetUpLogStacks();
            for (QualitySettings* quality : FindAll<QualitySettings>())
            {
                // Starts from a default level and changes five values, so the others stay as the
                // engine sets them.
                QualitySetting level = QualitySettings::MakeDefaultLevel(3);
                level.pixelLightCount = 4;
                level.shadowResolution = 2;
                level.shadowDistance = 20.0f;
                level.shadowCascades = 1;
                level.shadowProjection = 1;
                // Replaces whatever levels there were with this one, which makes 0 the one valid
                // index.
                quality->GetLevels() = {level};
                quality->SetCurrentIndex(0);
            }
            std::vector<core::string> paths;
            // Same order as the level files that AddScenes writes, so an index in the build list
            // and the number in "levelN" mean the same scene.
            for (const std::string& scene : list.scenes)
                paths.push_back(core::string(("Assets/Scenes/" + scene + ".scene").c_str()));
            for (BuildSettings* build : FindAll<BuildSettings>())
                build->SetScenes(paths);
        }

        // A deferred camera lights its G-buffer with the graphics settings' deferred shader, marks the light volumes
        // with the stencil-write shader and draws the reflections with the reflections shader, the last two found
        // by name: all three in the global assets, preloaded, when a scene has such a camera.
        void AddDeferredShaders(PlayerDataBuilder& b)
        {
            bool deferred = false;
            // Looks at the cameras that exist now, from all scenes, so this has to run after the
            // last scene is built. One deferred camera is enough.
            for (Camera* camera : FindAll<Camera>())
                deferred = deferred || camera->GetRenderingPath() == 3;
            PreloadData* globalAssets = GameBundle::GlobalAssets();
            const std::vector<ScriptMapper*> mappers = FindAll<ScriptMapper>();
            if (!deferred || globalAssets == nullptr || mappers.empty())
                return;
            // The order counts: the shader at index 0 is the one entered in the graphics settings
            // below.
            const ShaderFixtureWriter writers[] = {MakeDeferredShadingShader(), MakeStencilWriteShader(),
                MakeDeferredReflectionsShader()};
            for (int i = 0; i < 3; ++i)
            {
                Shader* shader = writers[i].CreateShaderForWriting(
                    writers[i].MakePlatformBlobs({kBuiltinShaderPlatform}));
                // The three shaders take the IDs 100, 101 and 102 in this file.
                b.Loose(*shader, "globalgamemanagers.assets", 100 + i);
                globalAssets->GetAssets().push_back(PPtr<Object>(shader));
                // Makes the shader known to the mapper by its name, which is how the second and
                // third are found.
                mappers[0]->AddShaderForWriting(shader, shader->GetShaderName());
                if (i == 0)
                    for (GraphicsSettings* graphics : FindAll<GraphicsSettings>())
                        graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader = shader->GetInstanceID();
            }
        }
    }

    struct UserGame::State
    {
        explicit State(PlayerDataBuilder& builder) : b(builder) {}

        PlayerDataBuilder& b;
        // Stays false when the constructor stops early, which turns AddScenes into a call that
        // does nothing.
        bool ready = false;
        SceneList list;
        std::unique_ptr<Authoring> a;
        // The mark that AddScenes returns to; what is made after it belongs to the scenes.
        Authoring::Made start;
        // The first scene's settings are the bundle's own; the others' come with their files.
        RenderSettings* firstSettings = nullptr;
        // Null unless the game is built repeatedly. It outlives a single AddScenes, so the next
        // one gets the same pool.
        std::unique_ptr<WorldAssetPool> pool;
    };

    UserGame::UserGame(PlayerDataBuilder& b, MonoManager& scripts, bool again) : m_State(std::make_unique<State>(b))
    {
        State& state = *m_State;
        if (again)
            state.pool = std::make_unique<WorldAssetPool>();
        if (!ReadSceneList(state.list))
            return;
        // The physics module is added without the user listing it, because a physics manager is
        // made for each user game.
        std::vector<std::pair<std::string, int32_t>> assemblies = {
            {"LudexEngine.PhysicsModule.dll", MonoManager::kAssemblySearchedFromFirst}};
        for (const std::string& assembly : state.list.assemblies)
            assemblies.emplace_back(assembly, 0);
        AddAssemblies(scripts, assemblies);
        state.a = std::make_unique<Authoring>(b);
        Authoring& a = *state.a;
        // The references stay valid as long as this object does: both the state and the authoring
        // object live on the heap and are owned by it.
        a.findScript = [&a, &state](const char* className, int32_t executionOrder) {
            return FindUserScript(a, state.list.assemblies, className, executionOrder);
        };
        const std::vector<RenderSettings*> first = FindAll<RenderSettings>();
        state.firstSettings = first.empty() ? nullptr : first[0];
        SetUpUserManagers(b, state.list);
        // Taken last, once the managers are set up, so going back to it keeps them and drops the
        // scenes.
        state.start = a.SoFar();
        state.ready = true;
    }

    // Defined here because the state's type is complete in this file, which its unique_ptr needs
    // to delete it.
    UserGame::~UserGame() = default;

    // Builds the scenes in list order and can be called again. The first scene that fails ends the
    // work: later scenes and the deferred shaders are then not added.
    void UserGame::AddScenes()
    {
        State& state = *m_State;
        if (!state.ready)
            return;
        PlayerDataBuilder& b = state.b;
        // On a repeated call this removes what the previous one added; on the first there is
        // nothing after the mark.
        state.a->GoBackTo(state.start);
        WorldAssets world;
        // Null for a game that is built once.
        world.pool = state.pool.get();
        for (size_t i = 0; i < state.list.scenes.size(); ++i)
        {
            const std::string file = "level" + std::to_string(i);
            RenderSettings* settings = i == 0 ? state.firstSettings : nullptr;
            if (i > 0)
            {
                // Each later level gets its own settings objects under fixed IDs, plus a shared
                // assets file with the same number: "level2" goes with "sharedassets2.assets".
                settings = &b.Make<RenderSettings>(file.c_str(), 100);
                b.Make<LightmapSettings>(file.c_str(), 101);
                b.Make<NavMeshSettings>(file.c_str(), 102);
                b.Make<PreloadData>(("sharedassets" + std::to_string(i) + ".assets").c_str(), 1);
            }
            ContentText::Document document;
            if (settings == nullptr || !ReadContent(("Scenes/" + state.list.scenes[i] + ".content").c_str(), document))
                return;
            SceneWriter w(*state.a, file.c_str());
            SceneContent content(w, document);
            // The handlers for world entries are attached before Build goes through the document.
            // The settings passed are those of this level.
            HandleWorldEntries(w, content, *settings, world);
            // Finish runs only if Build succeeded.
            if (!content.Build() || !content.Finish())
                return;
            WarnWithoutCamera(document);
            w.EnableScripts();
            w.DisposeTextGenerators();
        }
        // Needs the cameras of all levels, so it waits until the loop is done.
        AddDeferredShaders(b);
    }

    // These objects exist before the scenes but are changed by them: for instance, the deferred
    // shaders touch the mapper, the graphics settings and the preload list. A manager that
    // AddScenes starts to change belongs here too, or a repeated write could carry over the state
    // of the one before.
    std::vector<const ClassDescriptor*> UserGame::ChangedByScenes()
    {
        return {TypeOf<RenderSettings>(), TypeOf<MonoManager>(), TypeOf<ScriptMapper>(), TypeOf<GraphicsSettings>(),
            TypeOf<PreloadData>()};
    }

    // The temporary lives until the end of the statement, so its state is there while the scenes
    // are added. Success or failure is read from the errors that GameScenes collected.
    void AddUserGame(PlayerDataBuilder& b, MonoManager& scripts)
    {
        UserGame(b, scripts).AddScenes();
    }

    RepeatedUserGame::RepeatedUserGame()
    {
        // Two callbacks share the work: this one creates the game, and the one in Write adds the
        // scenes to it. The captured pointer ties the bundle to this object's address.
        m_Bundle = std::make_unique<RepeatedGameBundle>(
            PlayerDataPacking::kLooseFiles,
            [this](PlayerDataBuilder& b, MonoManager& scripts) {
                m_Game = std::make_unique<UserGame>(b, scripts, true);
            },
            UserGame::ChangedByScenes());
    }

    RepeatedUserGame::~RepeatedUserGame() = default;

    // Each write reads the scene files anew, so edits to them take effect. The scene list was read
    // when the UserGame was created, so a scene added to it later is not seen.
    bool RepeatedUserGame::Write(const std::string& bundleFolder, std::string& error)
    {
        return m_Bundle->Write(bundleFolder, error, [this](PlayerDataBuilder&, MonoManager&) { m_Game->AddScenes(); });
    }
}
