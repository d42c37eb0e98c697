// The game's scenes as the content builder authors them: the loading scene (the application's bootstrap and
// the loading screen), the home screen and the stunt scene with one playable attempt (camera, level, the figure
// it spawns, the managers, the HUD and results canvas, effect pools and sounds). The scenes and prefabs are read
// from the content folder (SceneContent.h, docs/content-text.md); this code makes their objects from the
// description and wires the scripts' references. Script fields are set on the scripts' managed instances and
// stored by the engine's serializer, so the managed runtime must be running and the game's assembly listed
// (AddGameAssemblies). The probe bundle of the game's tests places the stunt scene alone as its first scene.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Game/Scripts/GameClasses.h"

class GameObject;
class MonoManager;
class MonoScript;
class PlayerDataBuilder;
class Sprite;
class Material;
class AnimatorController;
class AnimationClip;
namespace TextRendering
{
    class Font;
}

namespace GameScenes
{
    // The screen the game is drawn for (portrait points of the default device).
    constexpr int kScreenWidth = 750;
    constexpr int kScreenHeight = 1334;
    // Scene paths in build order.
    constexpr const char* kLoadingPath = "Assets/Scenes/Loading.scene";
    constexpr const char* kMenuPath = "Assets/Scenes/Menu.scene";
    constexpr const char* kStagePath = "Assets/Scenes/Stunt.scene";

    // Starts the managed runtime the authoring needs (once per process); false when it does not start.
    bool StartScripting();
    // Appends the UI and game assemblies (and any extra) to the script manager's list and loads them.
    void AddGameAssemblies(MonoManager& scripts, const std::vector<const char*>& extra = {});
    // Appends the assemblies with their types (0, or MonoManager::kAssemblySearchedFromFirst for the engine's
    // modules) to the script manager's list and loads the whole list.
    void AddAssemblies(MonoManager& scripts, const std::vector<std::pair<std::string, int32_t>>& assemblies);
    // A script's Debug.Log is one line of the player's output, without the stack of its caller; warnings, errors
    // and exceptions keep their stacks (the bundle's player settings, for the game and a user's game alike).
    void SetUpLogStacks();

    // The scripts of the stunt scene a caller may want to reach.
    struct StageScripts
    {
        Game::LaunchController* controller = nullptr;
        Game::GameSession* session = nullptr;
        Game::ScoreBoard* board = nullptr;
        Game::SlowMotion* slowMotion = nullptr;
        Game::AdsManager* ads = nullptr;
    };

    // What every scene shares: drawn sprites, their material, the font, and the script assets by class.
    class Authoring
    {
    public:
        explicit Authoring(PlayerDataBuilder& builder);

        // The game's tags, layers and layer collisions in the bundle's managers.
        void SetUpManagers();
        // A script asset of the class (made once), in the global assets.
        MonoScript* Script(const char* className, const char* namespaze, const char* assembly,
            int32_t executionOrder = 0);
        // The script asset a "script" entry names: of the game's scripts unless findScript is set.
        MonoScript* GameScript(const char* className, int32_t executionOrder = 0)
        {
            if (findScript)
                return findScript(className, executionOrder);
            return Script(className, "Game", "Game.dll", executionOrder);
        }
        // Where a user's scenes find their scripts' classes (null when there is none of the name).
        std::function<MonoScript*(const char* className, int32_t executionOrder)> findScript;

        // A sprite of the size in units (100 pixels to the unit), a box or a disc, drawn once per name.
        Sprite* ShapeSprite(const char* name, float width, float height, bool round);

        PlayerDataBuilder& b;
        Sprite* white = nullptr;  // a white square sprite, 100 pixels to the unit
        Sprite* disc = nullptr;   // a white disc, 1 unit across
        Sprite* panel = nullptr;  // a white rounded rectangle for UI panels and buttons
        Material* spriteMaterial = nullptr;
        Material* opaqueSpriteMaterial = nullptr;  // for boxes of an opaque colour: no blending
        Material* particleMaterial = nullptr;
        TextRendering::Font* font = nullptr;
        // Made on first use.
        AnimatorController* panelController = nullptr;
        AnimatorController* rewardController = nullptr;
        struct PanelClips
        {
            AnimationClip* show = nullptr;
            AnimationClip* hide = nullptr;
            AnimationClip* ready = nullptr;
            AnimationClip* waiting = nullptr;
        } panelClips;

        // What the scenes have made through the authoring so far (scripts, shapes, animation assets), for a caller
        // that destroys what was made after a point and builds again from there.
        struct Made
        {
            int64_t nextScript;
            int64_t nextAsset;
            std::vector<std::pair<std::string, Sprite*>> shapes;
            std::vector<std::pair<std::string, MonoScript*>> scripts;
            AnimatorController* panelController;
            AnimatorController* rewardController;
            PanelClips panelClips;
        };
        Made SoFar() const;
        void GoBackTo(const Made& made);

    private:
        int64_t m_NextScript = 1100;
        int64_t m_NextAsset = 3100;
        std::vector<std::pair<std::string, Sprite*>> m_Shapes;
        std::vector<std::pair<std::string, MonoScript*>> m_Scripts;
    };

    // The stunt scene in the scene file (its objects from local ID 2000); vehicle: the controller launches a cart;
    // withAds: the scene has an ads manager of its own (alone in a bundle; the whole game's comes with the bootstrap).
    StageScripts AddStage(Authoring& a, const char* sceneFile, bool vehicle = false, bool withAds = true);
    // The asset file of the prefabs the scripts load by path: the global assets, one of the bundle's files.
    constexpr const char* kResourcesFile = "globalgamemanagers.assets";
    // The loading scene (the loading screen, which copies the bootstrap resource) and the home screen.
    void AddLoading(Authoring& a, const char* sceneFile);
    // The prefabs the scripts load by path, in the file: the application's bootstrap, the menu screens' holder
    // and the screens by id; (path, root) each.
    std::vector<std::pair<std::string, GameObject*>> AddResources(Authoring& a, const char* file);
    void AddMenu(Authoring& a, const char* sceneFile);
    // The whole game: the three scenes as level0 to level2 and the build list naming them.
    void AddGame(PlayerDataBuilder& b, MonoManager& scripts);
    // The same with more assemblies listed after the game's; the stunt scene's scripts (level2), for a probe.
    StageScripts AddGameScenes(PlayerDataBuilder& b, MonoManager& scripts,
        const std::vector<const char*>& assemblies = {});
}
