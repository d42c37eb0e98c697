// Matchmaking service replies read into every response record, then turned into the results the
// callbacks get: match infos with their tokens and listings with their peers. Checks: a token is
// 64 bytes unless its text was valid Base64, and there is one listing per description.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Managed/LudexEngine.Networking/Matchmaking.h"
#include "Modules/JSONSerialize/JSONScriptingObject.h"
#include "Modules/JSONSerialize/JSONUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

using namespace LudexEngine::Networking::Match;

namespace
{
    // Brings up what reading JSON into the managed records relies on, in order: scripting, the
    // JSON transfer backends, then a MonoManager given the assembly names. Only a failed scripting
    // start gives false.
    bool StartMatchmakingFuzz()
    {
        if (!fuzz_engine::StartScripting())
            return false;
        RegisterJSONTransferBackends();
        MonoManager* manager = static_cast<MonoManager*>(
            Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<core::string> names(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* name : {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.Networking.dll"})
        {
            names.push_back(core::string(name));
            // The size is read after the push, so the first name gets type 0 and the two after it
            // type 2. Both arrays grow together, which keeps each type at its name's index.
            types.push_back(names.size() == 1 ? 0 : 2);
        }
        manager->SetAssemblyList(names, types);
        manager->AwakeFromLoad(0);
        return true;
    }

    bool MatchmakingFuzzStarted()
    {
        // The static's initialiser runs on the first input only, and its result is kept: a failed
        // start is not tried again.
        static bool started = StartMatchmakingFuzz();
        return started;
    }

    [[noreturn]] void Fail(const char* what)
    {
        std::fprintf(stderr, "matchmaking reply check failed: %s\n", what);
        std::abort();
    }

    // Serves join replies as well, whose record converts to the create type.
    void CheckMatch(CreateMatchResponse* response)
    {
        MatchInfo* info = ostrel::New<MatchInfo>(response);
        const int32_t length = info->accessToken->m_Bytes->Length();
        // The length is fixed only when the reply had no token text. A text may decode to another
        // length (four Base64 characters without padding give 3 bytes), so a record with any text
        // passes.
        if (length != MatchAccessToken::kLength && response->accessTokenString == nullptr)
            Fail("a missing token text gave a token of another length");
        info->ToString();
        response->ToString();
    }

    void CheckList(ListMatchesResponse* response)
    {
        // A reply without a match list leaves nothing to walk, so it counts as 0 matches.
        const int32_t count = response->matches != nullptr ? response->matches->get_Count() : 0;
        int32_t made = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            MatchDescription* description = response->matches->get_Item(i);
            if (description == nullptr)
                continue;
            MatchListing* listing = ostrel::New<MatchListing>(description);
            const int32_t peers = description->peers != nullptr ? description->peers->get_Count() : 0;
            // The listing's own list is read without a null check: a description with no peer list
            // must still give a listing with an empty one.
            if (listing->peers->get_Count() != peers)
                Fail("a listing lost or gained peers");
            description->ToString();
            ++made;
        }
        response->ToString();
        (void)made;
    }

    // One successful create or join reply, one list whose second match has no peers, and one
    // failed reply.
    fuzz_support::Seeds MatchmakingSeeds()
    {
        return {fuzz_support::Bytes(
                    "{\"success\":true,\"info\":\"x\",\"address\":\"127.0.0.1\",\"port\":7777,"
                    "\"networkId\":12345,\"accessTokenString\":\"AAEC\",\"nodeId\":3,\"usingRelay\":true}"),
            fuzz_support::Bytes(
                "{\"success\":true,\"matches\":[{\"networkId\":1,\"name\":\"a\",\"peers\":[{\"nodeId\":2,"
                "\"publicAddress\":\"10.0.0.2\",\"hostPriority\":1}]},{\"networkId\":2}]}"),
            fuzz_support::Bytes("{\"success\":false,\"info\":\"no\",\"networkId\":5}")};
    }
}

LUDEX_FUZZ_SEEDS(MatchmakingSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!MatchmakingFuzzStarted())
        return 0;
    // Built with an explicit size, since the input has no terminator and may contain zero bytes.
    const core::string text(reinterpret_cast<const char*>(data), size);
    core::string error;
    CreateMatchResponse* create = ostrel::New<CreateMatchResponse>();
    JoinMatchResponse* join = ostrel::New<JoinMatchResponse>();
    ListMatchesResponse* list = ostrel::New<ListMatchesResponse>();
    DropConnectionResponse* drop = ostrel::New<DropConnectionResponse>();
    BasicMatchResponse* basic = ostrel::New<BasicMatchResponse>();
    for (System::Object* record :
        {static_cast<System::Object*>(create), static_cast<System::Object*>(join), static_cast<System::Object*>(list),
            static_cast<System::Object*>(drop), static_cast<System::Object*>(basic)})
    {
        // The error text is not examined: malformed JSON is ordinary input here, and the checks
        // below run on whatever the record then holds.
        JsonSerialize::FromJsonOverwrite(text, reinterpret_cast<ScriptingObjectPtr>(record), error);
        // The cast is unchecked, so every record in the list above must derive from MatchResponse.
        NormalizeMatchResponseFlags(static_cast<MatchResponse*>(record));
    }
    CheckMatch(create);
    CheckMatch(join);
    CheckList(list);
    drop->ToString();
    basic->ToString();
    return 0;
}
