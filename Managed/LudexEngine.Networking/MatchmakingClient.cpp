// The matchmaking client: one form POST per operation under the base address, read back as JSON.
#include <string>

#include "Managed/Corlib/CorlibUri.h"
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.JSONSerializeModule/JsonUtility.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WWWForm.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/Matchmaking.h"
#include "Managed/LudexEngine.Networking/NetworkTransport.h"

namespace LudexEngine::Networking::Match
{
    namespace
    {
        using LudexEngineWebRequest = LudexWebRequestModule::Networking::LudexWebRequest;

        // The platform whose players have no matchmaking.
        constexpr int32_t kUnsupportedPlatform = 17;

        // The name is for log lines, the path for the address. The path needs its leading slash:
        // without it, it would be resolved relative to the base's own path instead of replacing
        // it.
        struct OperationInfo
        {
            const char* name;
            const char* path;
        };

        // Indexed directly by the Operation value, with no range check, so the rows must stay in
        // the order of the enum. kDropConnection is 3 and picks the fourth row, "/match/drop".
        const OperationInfo kOperations[] = {
            {"CreateMatch", "/match/create"},
            {"JoinMatch", "/match/join"},
            {"DestroyMatch", "/match/destroy"},
            {"DropConnection", "/match/drop"},
            {"ListMatches", "/match/list"},
            {"SetMatchAttributes", "/match/attributes"},
        };

        // Goes through c_str, so the managed text ends at the first zero character.
        System::String* Text(const std::string& text)
        {
            return ostrel::NewString(text.c_str());
        }

        // Also taken for a plain C string such as the result of Word, which converts to
        // std::string but not to a managed string.
        void Field(WWWForm* form, const char* name, const std::string& value)
        {
            form->AddField(Text(name), Text(value));
        }

        void Field(WWWForm* form, const char* name, System::String* value)
        {
            // A null text is sent as an empty value, so the service gets the same set of fields
            // whatever the caller left out.
            form->AddField(Text(name), value != nullptr ? value : Text(""));
        }

        // The spelling with a capital letter is that of .NET's own Boolean text. It is part of
        // what goes to the service, so it is not free to change.
        const char* Word(bool value)
        {
            return value ? "True" : "False";
        }

        // The fields every request starts with; "0" as the token of an operation that has none yet.
        WWWForm* CommonForm(int32_t domain, const std::string& token)
        {
            WWWForm* form = ostrel::New<WWWForm>();
            Field(form, "version", std::to_string(MatchRequest::kVersion));
            Field(form, "projectId", Application::get_cloudProjectId());
            // The hash was sign-extended to 64 bits and is printed unsigned: a hash of 5 is sent
            // as 5, but a hash of -1 as 18446744073709551615.
            Field(form, "sourceId", std::to_string(MatchAccessTokens::GetSourceId()));
            Field(form, "accessTokenString", token);
            Field(form, "domain", std::to_string(domain));
            return form;
        }

        // Needs no null check on the token: a network with no stored token gives an all-zero one,
        // and the request goes out with its text. Base64 is pure ASCII, so NetTextOf changes
        // nothing in it.
        std::string TokenOf(uint64_t network)
        {
            return NetTextOf(MatchAccessTokens::GetAccessTokenForNetwork(network)->GetByteString());
        }

        // The callback is asked for before the request is read: without one the operation stops after one
        // line, whatever the request.
        bool HasCallback(int32_t operation, System::Object* callback)
        {
            if (callback != nullptr)
                return true;
            // The operation indexes the table here too; a join without a callback is logged as
            // "JoinMatch has no callback".
            NetLogLine("Matchmaking: %s has no callback; request aborted", kOperations[operation].name);
            return false;
        }

        // Turns a null request into the managed null reference exception before any field is read
        // through it. The record forms call it for this check and ignore the result.
        template<typename Request>
        Request* Present(Request* request)
        {
            if (request == nullptr)
                ostrel_aot_throw_null_reference();
            return request;
        }

        // The type chosen here must match the cast in Complete, which trusts the operation number
        // alone. Destroy and attributes take the default.
        MatchResponse* NewResponse(int32_t operation)
        {
            switch (operation)
            {
                case MatchmakingClient::kCreate: return ostrel::New<CreateMatchResponse>();
                case MatchmakingClient::kJoin: return ostrel::New<JoinMatchResponse>();
                case MatchmakingClient::kDropConnection: return ostrel::New<DropConnectionResponse>();
                case MatchmakingClient::kList: return ostrel::New<ListMatchesResponse>();
                default: return ostrel::New<BasicMatchResponse>();
            }
        }

        // Turns the response into what the caller's callback expects. It also runs after a
        // failure, so the callback hears of that too. Both casts, of response and callback, rest
        // on the operation number.
        void Complete(int32_t operation, MatchResponse* response, System::Object* callback)
        {
            if (operation == MatchmakingClient::kCreate || operation == MatchmakingClient::kJoin)
            {
                CreateMatchResponse* match = static_cast<CreateMatchResponse*>(response);
                // The token is stored before the callback runs. A callback that at once destroys
                // the match it has just created therefore finds the token through TokenOf. A
                // failed operation leaves the map alone.
                if (match->success)
                    MatchAccessTokens::SetAccessTokenForNetwork(match->networkId,
                        ostrel::New<MatchAccessToken>(match->accessTokenString.Get()));
                // Built on failure as well, from whatever the response holds then.
                static_cast<MatchInfoResponseCallback*>(callback)->Invoke(match->success, match->info,
                    ostrel::New<MatchInfo>(match));
                return;
            }
            if (operation == MatchmakingClient::kList)
            {
                ListMatchesResponse* list = static_cast<ListMatchesResponse*>(response);
                MatchListingList* listings = ostrel::New<MatchListingList>();
                // A null list ends the loop before its first step and leaves listings empty, so
                // the callback still gets a list.
                for (int32_t i = 0; list->matches != nullptr && i < list->matches->get_Count(); ++i)
                    listings->Add(ostrel::New<MatchListing>(list->matches->get_Item(i)));
                static_cast<MatchListResponseCallback*>(callback)->Invoke(list->success, list->info, listings);
                return;
            }
            // Reached by destroy, drop and attributes. The network id in a drop response is not
            // passed on.
            static_cast<BasicResponseCallback*>(callback)->Invoke(response->success, response->info);
        }
    }

    void MatchmakingClient::_ctor()
    {
        MonoBehaviour::_ctor();
        m_BaseUri = Text(kMatchmakingDefaultAddress);
    }

    // Does the work up to sending in the caller's own call: a bad base address raises its
    // exception there, not later inside the coroutine, and no callback runs for it.
    Coroutine* MatchmakingClient::Start(int32_t operation, WWWForm* form, System::Object* callback)
    {
        const OperationInfo& info = kOperations[operation];
        // Resolved as a reference: the operation's absolute path replaces the base's own path. A base that
        // is no absolute URI raises UriFormatException.
        System::Uri* base = ostrel::New<System::Uri>(m_BaseUri.Get());
        // With a base path of /api/v2, a create still goes to /match/create on the base's host and
        // port; the /api/v2 part is gone.
        const std::string address = NetTextOf(ostrel::New<System::Uri>(base, Text(info.path))->get_AbsoluteUri());
        NetLogLine("Matchmaking: %s to %s", info.name, address.c_str());
        LudexEngineWebRequest* request = LudexEngineWebRequest::Post(Text(address), form);
        request->SetRequestHeader(Text("X-Matchmaking-Client"), Text("3"));
        System::Collections::IEnumerator* routine = ProcessMatchResponse(request, operation, callback);
        // The replacement gets the routine before it has been handed to the behaviour, and its
        // return value becomes the result of the public call.
        if (s_CoroutineStarter != nullptr)
            return s_CoroutineStarter(this, routine);
        return StartCoroutine(routine);
    }

    ostrel::Coroutine MatchmakingClient::ProcessMatchResponse(LudexEngineWebRequest* request, int32_t operation,
        System::Object* callback)
    {
        // Everything below waits until the web request has ended, whether well or badly.
        co_yield request->SendWebRequest();
        // Made before the outcome is looked at, because a failure is reported through this same
        // object.
        ostrel::Ref<MatchResponse> response = NewResponse(operation);
        // Read while the request still exists: the handler belongs to it, and Dispose comes
        // further down. Without a handler the body is null.
        System::String* body = request->get_downloadHandler() != nullptr
            ? request->get_downloadHandler()->get_text()
            : nullptr;
        // The body is read as JSON only when both the connection and the HTTP status were good.
        // The body of an error reply is quoted in info instead.
        if (!request->get_isNetworkError() && !request->get_isHttpError())
        {
            try
            {
                // Fills the object that already exists, so the fields of its actual type, such as
                // the match list, are read although the variable is only a MatchResponse.
                JsonUtility::FromJsonOverwrite(body, response);
                // Has to come before Complete, which branches on success. A flag sent as the
                // number 2 would otherwise remain a byte that is neither 0 nor 1.
                NormalizeMatchResponseFlags(response);
            }
            catch (const ostrel::ManagedException& exception)
            {
                System::Exception* raised = static_cast<System::Exception*>(exception.Get());
                // An ArgumentException is how the reader reports text that is not valid JSON. That
                // becomes a failed response, and the callback still runs. Anything else is passed
                // on, and then no callback runs.
                if (ostrel::As<System::ArgumentException>(raised) == nullptr)
                {
                    // The rethrow leaves the coroutine and skips the Dispose below, so the request
                    // has to be released here.
                    request->Dispose();
                    throw;
                }
                response->SetFailure(Text("Matchmaking reply could not be read: " + NetTextOf(raised->_message)));
            }
        }
        else
        {
            // A null error or body becomes empty text, so a request that got no reply ends in "Raw
            // response: []".
            response->SetFailure(Text("Matchmaking request failed: [" + NetTextOf(request->get_error()) +
                "] Raw response: [" + NetTextOf(body) + "]"));
        }
        // Released before the callback: the response already holds what was needed, and an
        // exception thrown by the callback cannot leave the request open.
        request->Dispose();
        Complete(operation, response, callback);
    }

    Coroutine* MatchmakingClient::CreateMatch(System::String* matchName, uint32_t matchSize, bool matchAdvertise,
        System::String* matchPassword, System::String* publicClientAddress, System::String* privateClientAddress,
        int32_t eloScoreForMatch, int32_t requestDomain, MatchInfoResponseCallback* callback)
    {
        // Tested before anything else, so even a call without a callback gets this error line. The
        // callback is not run; the null result is the only sign the caller gets.
        if (NetworkEnvironment::Platform() == kUnsupportedPlatform)
        {
            NetLogError("Matchmaking is not supported on this platform");
            return nullptr;
        }
        // The texts are copied over as they are, null included; the form turns null into an empty
        // value later.
        CreateMatchRequest* request = ostrel::New<CreateMatchRequest>();
        request->name = matchName;
        request->size = matchSize;
        request->advertise = matchAdvertise;
        request->password = matchPassword;
        request->publicAddress = publicClientAddress;
        request->privateAddress = privateClientAddress;
        request->eloScore = eloScoreForMatch;
        request->domain = requestDomain;
        return CreateMatch(request, callback);
    }

    Coroutine* MatchmakingClient::CreateMatch(CreateMatchRequest* request, MatchInfoResponseCallback* callback)
    {
        if (!HasCallback(kCreate, callback))
            return nullptr;
        Present(request);
        // Both checks come first because this line already reads the request.
        WWWForm* form = CommonForm(request->domain, "0");
        Field(form, "name", request->name);
        // The size is unsigned and is printed so: the largest value goes out as 4294967295, not as
        // -1.
        Field(form, "size", std::to_string(request->size));
        Field(form, "advertise", Word(request->advertise));
        Field(form, "password", request->password);
        Field(form, "publicAddress", request->publicAddress);
        Field(form, "privateAddress", request->privateAddress);
        Field(form, "eloScore", std::to_string(request->eloScore));
        return Start(kCreate, form, callback);
    }

    Coroutine* MatchmakingClient::JoinMatch(uint64_t netId, System::String* matchPassword,
        System::String* publicClientAddress, System::String* privateClientAddress, int32_t eloScoreForClient,
        int32_t requestDomain, MatchInfoResponseCallback* callback)
    {
        // Filled field by field, since several arguments share a type: the two addresses could be
        // swapped without the compiler noticing.
        JoinMatchRequest* request = ostrel::New<JoinMatchRequest>();
        request->networkId = netId;
        request->password = matchPassword;
        request->publicAddress = publicClientAddress;
        request->privateAddress = privateClientAddress;
        request->eloScore = eloScoreForClient;
        request->domain = requestDomain;
        return JoinMatch(request, callback);
    }

    Coroutine* MatchmakingClient::JoinMatch(JoinMatchRequest* request, MatchInfoResponseCallback* callback)
    {
        if (!HasCallback(kJoin, callback))
            return nullptr;
        Present(request);
        // Sends "0" even if a token for this network is already stored; a successful reply
        // replaces the stored one.
        WWWForm* form = CommonForm(request->domain, "0");
        // The key ends in a capital ID, unlike the networkId field of the records. The number is
        // sent as decimal text, so all 64 bits arrive intact.
        Field(form, "networkID", std::to_string(request->networkId));
        Field(form, "password", request->password);
        Field(form, "publicAddress", request->publicAddress);
        Field(form, "privateAddress", request->privateAddress);
        Field(form, "eloScore", std::to_string(request->eloScore));
        return Start(kJoin, form, callback);
    }

    Coroutine* MatchmakingClient::DestroyMatch(uint64_t netId, int32_t requestDomain, BasicResponseCallback* callback)
    {
        // The token is not asked for here; the record form looks it up by networkId.
        DestroyMatchRequest* request = ostrel::New<DestroyMatchRequest>();
        request->networkId = netId;
        request->domain = requestDomain;
        return DestroyMatch(request, callback);
    }

    Coroutine* MatchmakingClient::DestroyMatch(DestroyMatchRequest* request, BasicResponseCallback* callback)
    {
        if (!HasCallback(kDestroy, callback))
            return nullptr;
        Present(request);
        // The token is read now and copied into the form, so one stored while the request is under
        // way does not affect it.
        WWWForm* form = CommonForm(request->domain, TokenOf(request->networkId));
        Field(form, "networkID", std::to_string(request->networkId));
        return Start(kDestroy, form, callback);
    }

    Coroutine* MatchmakingClient::DropConnection(uint64_t netId, uint16_t dropNodeId, int32_t requestDomain,
        BasicResponseCallback* callback)
    {
        // The node id is passed on as given; whether the network has such a node is not checked
        // here.
        DropConnectionRequest* request = ostrel::New<DropConnectionRequest>();
        request->networkId = netId;
        request->nodeId = dropNodeId;
        request->domain = requestDomain;
        return DropConnection(request, callback);
    }

    Coroutine* MatchmakingClient::DropConnection(DropConnectionRequest* request, BasicResponseCallback* callback)
    {
        if (!HasCallback(kDropConnection, callback))
            return nullptr;
        Present(request);
        WWWForm* form = CommonForm(request->domain, TokenOf(request->networkId));
        Field(form, "networkID", std::to_string(request->networkId));
        // The 16-bit id is widened to int before printing, so it appears as a number from 0 to
        // 65535.
        Field(form, "nodeID", std::to_string(request->nodeId));
        return Start(kDropConnection, form, callback);
    }

    Coroutine* MatchmakingClient::ListMatches(int32_t startPageNumber, int32_t resultPageSize,
        System::String* matchNameFilter, bool filterOutPrivateMatchesFromResults, int32_t eloScoreTarget,
        int32_t requestDomain, MatchListResponseCallback* callback)
    {
        // The same early stop as in CreateMatch: one error line, no callback and a null result.
        if (NetworkEnvironment::Platform() == kUnsupportedPlatform)
        {
            NetLogError("Matchmaking is not supported on this platform");
            return nullptr;
        }
        ListMatchesRequest* request = ostrel::New<ListMatchesRequest>();
        // The page number is the first argument and the page size the second, both of type
        // int32_t. Swapped arguments compile, and page 0 with 20 results would become page 20 with
        // none.
        request->startPageNumber = startPageNumber;
        request->resultPageSize = resultPageSize;
        request->nameFilter = matchNameFilter;
        request->filterOutPrivateMatches = filterOutPrivateMatchesFromResults;
        request->eloScore = eloScoreTarget;
        request->domain = requestDomain;
        return ListMatches(request, callback);
    }

    Coroutine* MatchmakingClient::ListMatches(ListMatchesRequest* request, MatchListResponseCallback* callback)
    {
        if (!HasCallback(kList, callback))
            return nullptr;
        Present(request);
        // A search concerns no single network, so there is no token to look up.
        WWWForm* form = CommonForm(request->domain, "0");
        Field(form, "pageSize", std::to_string(request->resultPageSize));
        Field(form, "pageNum", std::to_string(request->startPageNumber));
        // Without a filter the field is still sent, with an empty value.
        Field(form, "nameFilter", request->nameFilter);
        Field(form, "filterOutPrivateMatches", Word(request->filterOutPrivateMatches));
        Field(form, "eloScore", std::to_string(request->eloScore));
        return Start(kList, form, callback);
    }

    Coroutine* MatchmakingClient::SetMatchAttributes(uint64_t networkId, bool isListed, int32_t requestDomain,
        BasicResponseCallback* callback)
    {
        // Only the listing flag can be changed this way; the record has no place for other
        // attributes.
        SetMatchAttributesRequest* request = ostrel::New<SetMatchAttributesRequest>();
        request->networkId = networkId;
        request->isListed = isListed;
        request->domain = requestDomain;
        return SetMatchAttributes(request, callback);
    }

    Coroutine* MatchmakingClient::SetMatchAttributes(SetMatchAttributesRequest* request,
        BasicResponseCallback* callback)
    {
        if (!HasCallback(kSetAttributes, callback))
            return nullptr;
        Present(request);
        // Needs the network's token, so the match should have been created or joined earlier in
        // this same run: the tokens are held in memory only.
        WWWForm* form = CommonForm(request->domain, TokenOf(request->networkId));
        Field(form, "networkID", std::to_string(request->networkId));
        Field(form, "isListed", Word(request->isListed));
        return Start(kSetAttributes, form, callback);
    }
}

using namespace LudexEngine::Networking::Match;

// clang-format off
OSTREL_CLASS(MatchmakingClient, LudexEngine::MonoBehaviour)
{
    // Each method with two forms is registered once per signature, since its name alone does not
    // say which overload is meant. A change to a parameter list has to be made here as well. Start
    // and the replaceable coroutine starter are not registered.
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString("The matchmaker and relay feature will be removed in the future, minimal "
                                           "support will continue until this can be safely done.")))
    OSTREL_FIELD(m_BaseUri, Private)
    OSTREL_CTOR(void())
    OSTREL_METHODS(get_baseUri, set_baseUri, ProcessMatchResponse)
    OSTREL_OVERLOAD(CreateMatch, LudexEngine::Coroutine*(System::String*, uint32_t, bool, System::String*,
        System::String*, System::String*, int32_t, int32_t, MatchInfoResponseCallback*))
    OSTREL_OVERLOAD(CreateMatch, LudexEngine::Coroutine*(CreateMatchRequest*, MatchInfoResponseCallback*))
    OSTREL_OVERLOAD(JoinMatch, LudexEngine::Coroutine*(uint64_t, System::String*, System::String*, System::String*,
        int32_t, int32_t, MatchInfoResponseCallback*))
    OSTREL_OVERLOAD(JoinMatch, LudexEngine::Coroutine*(JoinMatchRequest*, MatchInfoResponseCallback*))
    OSTREL_OVERLOAD(DestroyMatch, LudexEngine::Coroutine*(uint64_t, int32_t, BasicResponseCallback*))
    OSTREL_OVERLOAD(DestroyMatch, LudexEngine::Coroutine*(DestroyMatchRequest*, BasicResponseCallback*))
    OSTREL_OVERLOAD(DropConnection, LudexEngine::Coroutine*(uint64_t, uint16_t, int32_t, BasicResponseCallback*))
    OSTREL_OVERLOAD(DropConnection, LudexEngine::Coroutine*(DropConnectionRequest*, BasicResponseCallback*))
    OSTREL_OVERLOAD(ListMatches, LudexEngine::Coroutine*(int32_t, int32_t, System::String*, bool, int32_t, int32_t,
        MatchListResponseCallback*))
    OSTREL_OVERLOAD(ListMatches, LudexEngine::Coroutine*(ListMatchesRequest*, MatchListResponseCallback*))
    OSTREL_OVERLOAD(SetMatchAttributes, LudexEngine::Coroutine*(uint64_t, bool, int32_t, BasicResponseCallback*))
    OSTREL_OVERLOAD(SetMatchAttributes, LudexEngine::Coroutine*(SetMatchAttributesRequest*, BasicResponseCallback*))
}
// clang-format on
