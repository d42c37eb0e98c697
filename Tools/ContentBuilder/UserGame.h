// A user's own game (`ludex-content-builder --content DIR`): a folder holding only the user's scenes. Its scene
// list, "Scenes.content", names the scenes in build order ("scene NAME", read from "Scenes/NAME.content"; the
// first plays first) and the assemblies of their scripts ("assembly NAME.dll", compiled into the player); the
// scenes use the kinds of docs/content-text.md, the 3D ones among them (WorldEntries.h). None of the game's own
// scenes, prefabs or tuning is read.
#pragma once

class MonoManager;
class PlayerDataBuilder;

namespace GameScenes
{
    constexpr const char* kSceneListFile = "Scenes.content";

    // The scenes as level0 onwards, with the build list naming them; a content error is reported (ContentError).
    // The managed runtime must be running.
    void AddUserGame(PlayerDataBuilder& b, MonoManager& scripts);
}
