// ludex-content-builder --out DIR [--content DIR | --game-content DIR] [--pack none|stored|lz4|lzma] [--sprite-scene]
// [--particle-scene] [--particle-trail-scene] [--particle-sorted-scene] [--particle-modules-scene]
// [--render-texture-scene] [--placeholder-scene] [--gui-label-scene [hidden]] [--splash]: writes the game's bundle (the loading,
// home and stunt scenes, described in the content folder, Game/Content unless --game-content names a copy of it);
// --content writes a user's game instead, the scenes of a folder holding only them (UserGame.h);
// --sprite-scene writes a first scene with the sprite showcase instead, --particle-scene the particle burst (--particle-trail-scene with trails that outlive the particles,
// --particle-sorted-scene stretched and sorted by distance, --particle-modules-scene pushed, limited, sized and
// coloured by the modules that follow age and speed),
// --render-texture-scene a camera drawing into a texture the scene shows, --placeholder-scene only a small first
// scene whose camera clears to the sky colour (for tests of the player itself), --gui-label-scene that scene with the
// game's frame rate counter shown (hidden with "hidden"); --splash turns the engine's splash screen on.
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/GuiLabelScene.h"
#include "Tools/ContentBuilder/ParticleScene.h"
#include "Tools/ContentBuilder/RenderTextureScene.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/SpriteScene.h"
#include "Tools/ContentBuilder/UserGame.h"

namespace
{
    typedef void (*AddScene)(PlayerDataBuilder&, MonoManager&);

    // The particle showcases, one flag each.
    struct ParticleSceneFlag
    {
        const char* flag;
        AddScene add;
    };
    const ParticleSceneFlag kParticleScenes[] = {
        {"--particle-scene", &ParticleScene::Add},
        {"--particle-trail-scene", &ParticleScene::AddWithTrails},
        {"--particle-sorted-scene", &ParticleScene::AddSortedStretched},
        {"--particle-modules-scene", &ParticleScene::AddWithModules},
    };

    AddScene ParticleSceneOfFlag(const char* arg)
    {
        for (const ParticleSceneFlag& f : kParticleScenes)
            if (std::strcmp(arg, f.flag) == 0)
                return f.add;
        return nullptr;
    }

    int Usage()
    {
        std::fputs(
            "usage: ludex-content-builder --out DIR [--content DIR | --game-content DIR] [--pack none|stored|lz4|lzma] "
            "[--sprite-scene] "
            "[--particle-scene] [--particle-trail-scene] [--particle-sorted-scene] [--particle-modules-scene] "
            "[--render-texture-scene] [--placeholder-scene] [--gui-label-scene [hidden]] [--splash]\n",
            stderr);
        return 1;
    }
}

int main(int argc, char** argv)
{
    std::string out;
    PlayerDataPacking packing = PlayerDataPacking::kLooseFiles;
    bool spriteScene = false;
    AddScene particleScene = nullptr;
    bool renderTextureScene = false;
    bool placeholderOnly = false;
    bool guiLabelScene = false;
    bool userGame = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
        else if ((std::strcmp(argv[i], "--content") == 0 || std::strcmp(argv[i], "--game-content") == 0) &&
            i + 1 < argc)
        {
            userGame = argv[i][2] == 'c';
            GameScenes::SetContentFolder(argv[++i]);
        }
        else if (std::strcmp(argv[i], "--sprite-scene") == 0)
            spriteScene = true;
        else if (ParticleSceneOfFlag(argv[i]))
            particleScene = ParticleSceneOfFlag(argv[i]);
        else if (std::strcmp(argv[i], "--render-texture-scene") == 0)
            renderTextureScene = true;
        else if (std::strcmp(argv[i], "--splash") == 0)
            GameBundle::splashScreen = true;
        else if (std::strcmp(argv[i], "--placeholder-scene") == 0)
            placeholderOnly = true;
        else if (std::strcmp(argv[i], "--gui-label-scene") == 0)
        {
            guiLabelScene = true;
            if (i + 1 < argc && std::strcmp(argv[i + 1], "hidden") == 0)
            {
                GuiLabelScene::shown = false;
                ++i;
            }
        }
        else if (std::strcmp(argv[i], "--pack") == 0 && i + 1 < argc)
        {
            const std::string form = argv[++i];
            if (form == "none")
                packing = PlayerDataPacking::kLooseFiles;
            else if (form == "stored")
                packing = PlayerDataPacking::kArchiveStored;
            else if (form == "lz4")
                packing = PlayerDataPacking::kArchiveLZ4;
            else if (form == "lzma")
                packing = PlayerDataPacking::kArchiveLZMA;
            else
                return Usage();
        }
        else
            return Usage();
    }
    if (out.empty())
        return Usage();

    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    std::string error;
    GameBundle::Extras extras;
    bool placeholderScene = true;
    if (!particleScene && !renderTextureScene && !spriteScene && !placeholderOnly && !guiLabelScene)
    {
        // The game itself: its scenes are authored with the game's scripts.
        if (!GameScenes::StartScripting())
        {
            std::fputs("ludex-content-builder: the managed runtime did not start\n", stderr);
            return 1;
        }
        extras = userGame ? &GameScenes::AddUserGame : &GameScenes::AddGame;
        placeholderScene = false;
    }
    else if (particleScene)
        extras = particleScene;
    else if (renderTextureScene)
        extras = &RenderTextureScene::Add;
    else if (spriteScene)
        extras = &SpriteScene::Add;
    else if (guiLabelScene)
    {
        if (!GameScenes::StartScripting())
        {
            std::fputs("ludex-content-builder: the managed runtime did not start\n", stderr);
            return 1;
        }
        extras = &GuiLabelScene::Add;
    }
    // Refused content writes nothing, so an older bundle in the folder stays as it was.
    const bool written = GameBundle::Write(out, packing, error, extras, placeholderScene);
    if (!written)
        std::fprintf(stderr, "ludex-content-builder: %s\n", error.c_str());
    else
        std::printf("ludex-content-builder: wrote the bundle %s\n", out.c_str());
    return written ? 0 : 1;
}
