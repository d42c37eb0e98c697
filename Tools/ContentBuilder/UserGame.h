// A user's own game (`ludex-content-builder --content DIR`): a folder holding only the user's scenes. Its scene
// list, "Scenes.content", names the scenes in build order ("scene NAME", read from "Scenes/NAME.content"; the
// first plays first) and the assemblies of their scripts ("assembly NAME.dll", compiled into the player); the
// scenes use the kinds of docs/content-text.md, the 3D ones among them (WorldEntries.h). None of the game's own
// scenes, prefabs or tuning is read.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct ClassDescriptor;
class MonoManager;
class PlayerDataBuilder;
class RepeatedGameBundle;

namespace GameScenes
{
    constexpr const char* kSceneListFile = "Scenes.content";

    // The scenes as level0 onwards, with the build list naming them; a content error is reported (ContentError).
    // The managed runtime must be running.
    void AddUserGame(PlayerDataBuilder& b, MonoManager& scripts);

    // AddUserGame in two steps, for a caller that builds the scenes again and again on one start
    // (RepeatedGameBundle).
    class UserGame
    {
    public:
        // Reads the scene list and makes what the scenes share: their assemblies loaded, the authoring's assets and
        // the managers. A content error is reported. `again`: the scenes will be built more than once, so the lit
        // shader and the primitive meshes are kept from one build to the next (until this is destroyed).
        UserGame(PlayerDataBuilder& b, MonoManager& scripts, bool again = false);
        ~UserGame();
        UserGame(const UserGame&) = delete;
        UserGame& operator=(const UserGame&) = delete;

        // The scenes, read from their files now. Each call starts from the state the constructor left: what an
        // earlier call made must have been destroyed. Nothing after a content error of the constructor.
        void AddScenes();
        // The classes of the objects made before AddScenes that it changes (the first scene's render settings, the
        // script manager's list, the shaders a deferred camera adds): it changes no other object made before it.
        static std::vector<const ClassDescriptor*> ChangedByScenes();

    private:
        struct State;
        std::unique_ptr<State> m_State;
    };

    // A user's game built again and again in one process (the scene content fuzz target): UserGame's setup once, on
    // a RepeatedGameBundle's fixed part, from the content folder set when it is made; its scenes at each Write, as
    // their files are then. Each Write writes what GameBundle::Write with AddUserGame (loose files, no placeholder
    // scene) would.
    class RepeatedUserGame
    {
    public:
        RepeatedUserGame();
        ~RepeatedUserGame();
        RepeatedUserGame(const RepeatedUserGame&) = delete;
        RepeatedUserGame& operator=(const RepeatedUserGame&) = delete;

        bool Write(const std::string& bundleFolder, std::string& error);

    private:
        std::unique_ptr<RepeatedGameBundle> m_Bundle;
        // Destroyed first: it builds on the bundle's objects.
        std::unique_ptr<UserGame> m_Game;
    };
}
