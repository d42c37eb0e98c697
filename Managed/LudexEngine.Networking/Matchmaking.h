// The matchmaking client: a behaviour that posts forms to a matchmaking service over web requests,
// reads its JSON replies into response records and hands the results to the caller's callbacks; the
// request, response and result records; and the per-network access tokens.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WWWForm.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WebRequest.h"

namespace LudexEngine::Networking::Match
{
    // Text keys with signed 64-bit values. A description and the listing built from it refer to
    // the same map, so a change made through one shows in the other.
    typedef System::Collections::Generic::Dictionary<System::String*, int64_t> MatchAttributes;

    // The secret of one matchmade network: 64 bytes, Base64 as text.
    struct MatchAccessToken : System::Object
    {
        // As Base64 text, 64 bytes take 88 characters: 21 full groups of three bytes give 84, and
        // the one byte left over gives a last group of four with two padding signs.
        static constexpr int32_t kLength = 64;
        ostrel::Ref<ostrel::Array<uint8_t>> m_Bytes;

        void _ctor();
        // Text that is missing or not Base64 gives 64 zero bytes.
        void _ctor(System::String* text);
        System::String* GetByteString();
        // Tests only that the array is there and has 64 bytes, not what they hold. The zero bytes
        // given for missing text therefore pass as well.
        bool IsValid() { return m_Bytes != nullptr && m_Bytes->Length() == kLength; }
    };

    // Keyed by network id, the same id that the destroy, drop and attributes requests carry.
    typedef System::Collections::Generic::Dictionary<uint64_t, MatchAccessToken*> MatchTokenMap;

    // The tokens of the networks this program created or joined; never cleared.
    struct MatchAccessTokens : System::Object
    {
        // One map for the whole program, not one per client: a token stored after one client's
        // create or join is found when another client destroys that match.
        static inline ostrel::Ref<MatchTokenMap> s_Tokens;

        // Called once a create or join has succeeded and before the caller's callback runs, so
        // that the callback can already start operations that need the token.
        static void SetAccessTokenForNetwork(uint64_t network, MatchAccessToken* token);
        // A new all-zero token when none is stored (the map is not changed).
        static MatchAccessToken* GetAccessTokenForNetwork(uint64_t network);
        // The 32-bit hash of the device identifier, sign-extended.
        static uint64_t GetSourceId();
    };

    struct MatchRequest : System::Object
    {
        // Sent as the form field "version" with every operation. The request header written in
        // MatchmakingClient::Start has its own literal and does not follow this constant.
        static constexpr int32_t kVersion = 3;
        int32_t domain;
    };

    // The text fields may be null; the form then carries them as empty values. The request has no
    // token field, since the network does not exist yet and its token comes with the reply.
    struct CreateMatchRequest : MatchRequest
    {
        ostrel::Ref<System::String> name;
        uint32_t size;
        bool advertise;
        ostrel::Ref<System::String> password;
        ostrel::Ref<System::String> publicAddress;
        ostrel::Ref<System::String> privateAddress;
        int32_t eloScore;
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    struct JoinMatchRequest : MatchRequest
    {
        // Names the network to join. No stored token is looked up for it: the reply brings one,
        // which is then stored under the network id in that reply.
        uint64_t networkId;
        ostrel::Ref<System::String> publicAddress;
        ostrel::Ref<System::String> privateAddress;
        int32_t eloScore;
        ostrel::Ref<System::String> password;
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    struct DestroyMatchRequest : MatchRequest
    {
        // Serves twice: it is sent as the network to destroy, and it selects the stored token that
        // goes along with it.
        uint64_t networkId;
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    struct DropConnectionRequest : MatchRequest
    {
        // Selects the token to send as well as the network; nodeId then tells which of its
        // connections to drop.
        uint64_t networkId;
        uint16_t nodeId;
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    struct ListMatchesRequest : MatchRequest
    {
        // Sent as "pageSize", while startPageNumber goes out as "pageNum". Both are plain signed
        // numbers, and the client does no range check on them.
        int32_t resultPageSize;
        int32_t startPageNumber;
        ostrel::Ref<System::String> nameFilter;
        bool filterOutPrivateMatches;
        int32_t eloScore;
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    struct SetMatchAttributesRequest : MatchRequest
    {
        // Also the key under which the token for this request is looked up.
        uint64_t networkId;
        bool isListed;
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    // The part that replies have in common, and what every callback receives first. A failed
    // request or an unreadable reply is recorded here too, so callers learn of it by the same
    // route as of a refusal by the service.
    struct MatchResponse : System::Object
    {
        bool success;
        ostrel::Ref<System::String> info;

        // success false, the text appended to info.
        void SetFailure(System::String* text);
    };

    // Adds no data. It serves the operations whose callback needs only success and info:
    // destroying a match and setting its attributes.
    struct BasicMatchResponse : MatchResponse
    {
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    struct CreateMatchResponse : MatchResponse
    {
        ostrel::Ref<System::String> address;
        int32_t port;
        int32_t domain;
        uint64_t networkId;
        // The token in its Base64 form. On success it is decoded into a MatchAccessToken and
        // stored under networkId.
        ostrel::Ref<System::String> accessTokenString;
        uint16_t nodeId;
        bool usingRelay;
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    // Must stay derived from CreateMatchResponse: the completion step handles both operations in
    // one branch and casts either response to that type.
    struct JoinMatchResponse : CreateMatchResponse
    {
    };

    struct DropConnectionResponse : MatchResponse
    {
        // Stays in the response: the drop callback is a BasicResponseCallback and gets only
        // success and info.
        uint64_t networkId;
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    // A peer as the reply describes it. Callers get a MatchListingPeer built from it instead.
    struct MatchPeerInfo : System::Object
    {
        uint16_t nodeId;
        ostrel::Ref<System::String> publicAddress;
        ostrel::Ref<System::String> privateAddress;
        int32_t hostPriority;
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    typedef System::Collections::Generic::List<MatchPeerInfo*> MatchPeerInfoList;

    // One match as the reply describes it. It lives inside the response, and each one is turned
    // into a MatchListing before the callback runs.
    struct MatchDescription : System::Object
    {
        uint64_t networkId;
        ostrel::Ref<System::String> name;
        int32_t averageEloScore;
        int32_t maxSize;
        int32_t currentSize;
        bool isPrivate;
        ostrel::Ref<MatchAttributes> attributes;
        uint16_t hostNodeId;
        ostrel::Ref<MatchPeerInfoList> peers;

        void _ctor();
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    typedef System::Collections::Generic::List<MatchDescription*> MatchDescriptionList;

    struct ListMatchesResponse : MatchResponse
    {
        // May be null by the time it is read; the completion step checks for that and hands the
        // callback an empty list.
        ostrel::Ref<MatchDescriptionList> matches;

        void _ctor();
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    // What a create or join hands to its callback. It is built from the response whether or not
    // the operation succeeded, so its fields mean something only when success is true.
    struct MatchInfo : System::Object
    {
        ostrel::Ref<System::String> address;
        int32_t port;
        int32_t domain;
        uint64_t networkId;
        // An object here, where the response holds the same token as text.
        ostrel::Ref<MatchAccessToken> accessToken;
        uint16_t nodeId;
        bool usingRelay;

        // A JoinMatchResponse fits as well, being derived from CreateMatchResponse.
        void _ctor(CreateMatchResponse* response);
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };

    struct MatchListingPeer : System::Object
    {
        uint16_t nodeId;
        ostrel::Ref<System::String> publicAddress;
        ostrel::Ref<System::String> privateAddress;
        int32_t hostPriority;

        void _ctor(MatchPeerInfo* peer);
    };

    typedef System::Collections::Generic::List<MatchListingPeer*> MatchListingPeerList;

    // The caller's view of one found match, built from its description with the peers in a list of
    // their own type.
    struct MatchListing : System::Object
    {
        uint64_t networkId;
        uint16_t hostNodeId;
        ostrel::Ref<System::String> name;
        int32_t averageEloScore;
        int32_t maxSize;
        int32_t currentSize;
        bool isPrivate;
        // The description's own map.
        ostrel::Ref<MatchAttributes> attributes;
        ostrel::Ref<MatchListingPeerList> peers;

        void _ctor(MatchDescription* description);
    };

    typedef System::Collections::Generic::List<MatchListing*> MatchListingList;

    // The JSON reader stores a number given for a flag as its low byte: every flag of a filled response
    // becomes true or false again before anything reads it.
    void NormalizeMatchResponseFlags(MatchResponse* response);

    // Used for destroy, drop and attributes. All three callback types travel through the client as
    // plain System::Object and are cast back by operation number, so an operation must be started
    // with its own callback type.
    struct BasicResponseCallback : System::MulticastDelegate
    {
        void Invoke(bool success, System::String* info) { ostrel::InvokeDelegate<void>(this, success, info); }
        OSTREL_DELEGATE_ASYNC
    };

    struct MatchInfoResponseCallback : System::MulticastDelegate
    {
        // A match object is passed on failure too, so test success and not the pointer.
        void Invoke(bool success, System::String* info, MatchInfo* match)
        {
            ostrel::InvokeDelegate<void>(this, success, info, match);
        }
        OSTREL_DELEGATE_ASYNC
    };

    struct MatchListResponseCallback : System::MulticastDelegate
    {
        // The list is made new for each call and belongs to no response; no matches means an empty
        // list, not null.
        void Invoke(bool success, System::String* info, MatchListingList* matches)
        {
            ostrel::InvokeDelegate<void>(this, success, info, matches);
        }
        OSTREL_DELEGATE_ASYNC
    };

    // No outside default: a service on this machine unless BaseAddress says otherwise.
    constexpr const char* kMatchmakingDefaultAddress = "http://127.0.0.1:8090";

    struct MatchmakingClient : MonoBehaviour
    {
        // The values index the table of names and paths in MatchmakingClient.cpp, so the order
        // there must be the same. A new operation also needs a response type and, unless the basic
        // callback suits it, a branch in the completion step.
        enum Operation : int32_t
        {
            kCreate = 0,
            kJoin = 1,
            kDestroy = 2,
            kDropConnection = 3,
            kList = 4,
            kSetAttributes = 5,
        };

        // Has to be an absolute URI, but this is checked only when an operation starts.
        ostrel::Ref<System::String> m_BaseUri;
        // Tests step the coroutines themselves; null starts them on the behaviour.
        static inline Coroutine* (*s_CoroutineStarter)(MatchmakingClient*, System::Collections::IEnumerator*) = nullptr;

        void _ctor();
        System::String* get_baseUri() { return m_BaseUri; }
        // Takes effect with the next operation. One already started keeps its address, which was
        // worked out at its start.
        void set_baseUri(System::String* value) { m_BaseUri = value; }

        // Each operation has two forms: this kind packs its arguments into a request record and
        // passes it to the other, which builds the form and starts it. A null return means that
        // nothing was sent and that the callback will not run.
        Coroutine* CreateMatch(System::String* matchName, uint32_t matchSize, bool matchAdvertise,
            System::String* matchPassword, System::String* publicClientAddress, System::String* privateClientAddress,
            int32_t eloScoreForMatch, int32_t requestDomain, MatchInfoResponseCallback* callback);
        Coroutine* CreateMatch(CreateMatchRequest* request, MatchInfoResponseCallback* callback);
        Coroutine* JoinMatch(uint64_t netId, System::String* matchPassword, System::String* publicClientAddress,
            System::String* privateClientAddress, int32_t eloScoreForClient, int32_t requestDomain,
            MatchInfoResponseCallback* callback);
        Coroutine* JoinMatch(JoinMatchRequest* request, MatchInfoResponseCallback* callback);
        Coroutine* DestroyMatch(uint64_t netId, int32_t requestDomain, BasicResponseCallback* callback);
        Coroutine* DestroyMatch(DestroyMatchRequest* request, BasicResponseCallback* callback);
        Coroutine* DropConnection(uint64_t netId, uint16_t dropNodeId, int32_t requestDomain,
            BasicResponseCallback* callback);
        Coroutine* DropConnection(DropConnectionRequest* request, BasicResponseCallback* callback);
        Coroutine* ListMatches(int32_t startPageNumber, int32_t resultPageSize, System::String* matchNameFilter,
            bool filterOutPrivateMatchesFromResults, int32_t eloScoreTarget, int32_t requestDomain,
            MatchListResponseCallback* callback);
        Coroutine* ListMatches(ListMatchesRequest* request, MatchListResponseCallback* callback);
        Coroutine* SetMatchAttributes(uint64_t networkId, bool isListed, int32_t requestDomain,
            BasicResponseCallback* callback);
        Coroutine* SetMatchAttributes(SetMatchAttributesRequest* request, BasicResponseCallback* callback);

        // Sends the request, reads the reply into a response of the operation's kind and completes it.
        ostrel::Coroutine ProcessMatchResponse(LudexWebRequestModule::Networking::LudexWebRequest* request,
            int32_t operation, System::Object* callback);

    private:
        // The last step of every operation. The form must be complete by now, and the callback
        // must be of the type that belongs to the operation, since the later cast does not check
        // it.
        Coroutine* Start(int32_t operation, LudexEngine::WWWForm* form, System::Object* callback);
    };
}
