// ludex-audio-probe-bundle DIR [60]: the game's bundle with more objects in the first scene:
// "Speaker", running the audio test player's script AudioProbeScripts.ClipAtFrame, and "Impacter",
// an audio source holding the bundle's "Impact" clip with the script AudioProbeScripts.LeftOnly, and
// "Tone", an audio source without a clip with the script AudioProbeScripts.ToneSource; with 60,
// "Sixty", whose script AudioProbeScripts.AtSixty asks for 60 frames a second.
#include <cstdio>
#include <cstring>
#include <string>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/ContentBuilder/GameBundle.h"

namespace
{
    // Writes a game bundle with extra probe objects for audio tests. After checking its arguments
    // and starting the runtime, main passes AddClipAtFrame to GameBundle::Write as a callback, and
    // the callback adds the script assembly, the scripts and the scene objects to the builder.
    // This flag carries the optional argument to the callback, whose parameters have no place for
    // it, so it must be set before Write is called.
    bool s_AtSixty = false;

    // Each probe is made the same way: a MonoScript under its own id from 1000 up in
    // globalgamemanagers.assets, then a node in level0 whose behaviour is given that script. Node
    // ids go up in tens, which leaves room for the ids of a node's components.
    void AddClipAtFrame(PlayerDataBuilder& b, MonoManager& scripts)
    {
        // The two lists run in parallel, so each gets one new entry. Starting from the current
        // lists keeps the assemblies already there.
        dynamic_array<core::string> names = scripts.GetAssemblyNames();
        dynamic_array<int32_t> types = scripts.GetAssemblyTypes();
        names.push_back(core::string("AudioProbeScripts.dll"));
        types.push_back(0);
        scripts.SetAssemblyList(names, types);
        // Read with the manager assets, once the assemblies are loaded.
        MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", 1000);
        script.Init(core::string(), core::string("ClipAtFrame"), core::string("AudioProbeScripts"),
            core::string("AudioProbeScripts.dll"));
        GameObject& speaker = b.Node("level0", 1000, "Speaker", nullptr, "MonoBehaviour");
        // Index 1 is where the node's MonoBehaviour sits. The cast is unchecked, so a change to
        // the node's components must keep that position.
        static_cast<MonoBehaviour*>(speaker.GetComponentAtIndex(1))->SetScript(&script);

        MonoScript& filterScript = b.Make<MonoScript>("globalgamemanagers.assets", 1001);
        filterScript.Init(core::string(), core::string("LeftOnly"), core::string("AudioProbeScripts"),
            core::string("AudioProbeScripts.dll"));
        AudioClip* impact = nullptr;
        dynamic_array<Object*> clips(kMemTempAlloc);
        // Searches the loaded objects, so the bundle's clips must exist before this callback runs.
        // If several clips are named "Impact", the last one found is used.
        Object::FindObjectsOfType(TypeOf<AudioClip>(), clips);
        for (Object* clip : clips)
            if (std::strcmp(static_cast<AudioClip*>(clip)->GetName(), "Impact") == 0)
                impact = static_cast<AudioClip*>(clip);
        GameObject& impacter = b.Node("level0", 1010, "Impacter", nullptr, "AudioSource");
        AudioSource& source = *impacter.QueryComponent<AudioSource>();
        source.SetClip(impact);
        source.SetPlayOnAwake(false);
        MonoBehaviour& filter = static_cast<MonoBehaviour&>(*AddComponentByName(impacter, "MonoBehaviour"));
        filter.SetScript(&filterScript);
        // The behaviour was added after the node was made, so it is given its file and id by hand.
        // 1013 lies between this node's 1010 and the next node's 1020.
        b.writer.Place(filter, "level0", 1013);

        // A source without a clip: its script filter plays in its place.
        MonoScript& toneScript = b.Make<MonoScript>("globalgamemanagers.assets", 1002);
        toneScript.Init(core::string(), core::string("ToneSource"), core::string("AudioProbeScripts"),
            core::string("AudioProbeScripts.dll"));
        GameObject& toner = b.Node("level0", 1020, "Tone", nullptr, "AudioSource");
        toner.QueryComponent<AudioSource>()->SetPlayOnAwake(false);
        MonoBehaviour& tone = static_cast<MonoBehaviour&>(*AddComponentByName(toner, "MonoBehaviour"));
        tone.SetScript(&toneScript);
        b.writer.Place(tone, "level0", 1023);

        // Everything below is added only when the program was run with 60.
        if (!s_AtSixty)
            return;
        MonoScript& sixtyScript = b.Make<MonoScript>("globalgamemanagers.assets", 1003);
        sixtyScript.Init(core::string(), core::string("AtSixty"), core::string("AudioProbeScripts"),
            core::string("AudioProbeScripts.dll"));
        GameObject& sixty = b.Node("level0", 1030, "Sixty", nullptr, "MonoBehaviour");
        static_cast<MonoBehaviour*>(sixty.GetComponentAtIndex(1))->SetScript(&sixtyScript);
    }
}

int main(int argc, char** argv)
{
    // Only an exact "60" as the second argument sets the flag. "DIR 30" leaves it false with argc
    // at 3, so the test below prints the usage and returns 1.
    s_AtSixty = argc == 3 && std::strcmp(argv[2], "60") == 0;
    if (argc != 2 && !s_AtSixty)
    {
        std::fputs("usage: ludex-run-speaker-bundle DIR [60]\n", stderr);
        return 1;
    }
    // The main thread, the memory manager and the object model are set up in this order before
    // Write, whose callback creates objects.
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    std::string error;
    if (!GameBundle::Write(argv[1], PlayerDataPacking::kLooseFiles, error, &AddClipAtFrame))
    {
        std::fprintf(stderr, "ludex-run-speaker-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
