/*
 * Delivers events by text key to whoever has subscribed, and keeps the progress values that the
 * notifier passes on. Subscriptions go through the shared messenger to its registry, which stores
 * one combined delegate per key and checks that handlers under a key have the same type. A
 * broadcast fetches that delegate and calls its members one after another. The notifier subscribes
 * while it is enabled and, on a progress event, copies the progress model's flag to the app
 * bootstrap. Messenger, registry and model are each created on first use.
 */
#include "Game/Scripts/Messenger.h"

#include <cstdio>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/Persistence.h"

namespace Game
{
    using Text::Str;

    namespace
    {
        // Reads the object's class directly, so it needs a real object. The two checks below call
        // Formatted only once both delegates are known to be non-null.
        std::string TypeName(System::Object* object)
        {
            return ostrel_api_type_name(ostrel_api_class_type(object->klass));
        }

        std::string Formatted(const char* format, System::String* key, System::Object* current, System::Object* offered)
        {
            const std::string keyText = Text::Utf8(key);
            const std::string currentName = TypeName(current);
            const std::string offeredName = TypeName(offered);
            // The first pass writes nothing and only measures the text. The second fills the
            // string, with one more byte for the terminator: 40 characters need a limit of 41.
            const int size = std::snprintf(nullptr, 0, format, keyText.c_str(), currentName.c_str(),
                offeredName.c_str());
            std::string text(size_t(size), '\0');
            std::snprintf(text.data(), text.size() + 1, format, keyText.c_str(), currentName.c_str(),
                offeredName.c_str());
            return text;
        }
    }

    void MessengerRegistry::_ctor()
    {
        table = ostrel::New<HandlerTable>();
    }

    // Leaves the key present in the table, with a null delegate if it is new, so that AddListener
    // can read the item afterwards.
    void MessengerRegistry::CheckAdding(System::String* key, System::Delegate* handler)
    {
        System::Delegate* current = nullptr;
        if (!table->TryGetValue(key, current))
        {
            table->Add(key, nullptr);
            return;
        }
        // Handlers under one key must have the same delegate class, so adding a bool callback to a
        // key that holds plain callbacks raises. A key whose delegate is null takes a handler of
        // any class.
        if (current != nullptr && handler != nullptr && current->klass != handler->klass)
            Text::Raise<ListenerException>(Formatted(GameLiterals::kListenerAddMismatch, key, current, handler));
    }

    // Tells RemoveListener whether the key exists. A known key without handlers also gives true,
    // and a handler of another class than the stored one raises.
    bool MessengerRegistry::CheckRemoving(System::String* key, System::Delegate* handler)
    {
        System::Delegate* current = nullptr;
        if (!table->TryGetValue(key, current))
            return false;
        if (current == nullptr)
            return true;
        if (handler != nullptr && current->klass != handler->klass)
            Text::Raise<ListenerException>(Formatted(GameLiterals::kListenerRemoveMismatch, key, current, handler));
        return true;
    }

    void MessengerRegistry::AddListener(System::String* key, System::Delegate* handler)
    {
        CheckAdding(key, handler);
        // Combine returns a new delegate and leaves the old one unchanged, so the result has to be
        // stored back. A handler added twice is called twice.
        table->set_Item(key, System::Delegate::Combine(table->get_Item(key), handler));
    }

    void MessengerRegistry::RemoveListener(System::String* key, System::Delegate* handler)
    {
        if (!CheckRemoving(key, handler))
            return;
        // Removing the last handler stores null and keeps the key, which then accepts a handler of
        // another type.
        table->set_Item(key, System::Delegate::Remove(table->get_Item(key), handler));
    }

    // Gives null both for an unknown key and for a key whose handlers are all gone; Broadcast
    // treats the two alike.
    System::Delegate* MessengerRegistry::HandlerOf(System::String* key)
    {
        System::Delegate* current = nullptr;
        table->TryGetValue(key, current);
        return current;
    }

    Messenger* Messenger::get_Shared()
    {
        if (s_Shared.Get() == nullptr)
            s_Shared = ostrel::New<Messenger>();
        return s_Shared;
    }

    MessengerRegistry* Messenger::get_Registry()
    {
        if (registry.Get() == nullptr)
            registry = ostrel::New<MessengerRegistry>();
        return registry;
    }

    void Messenger::AddListener(System::String* key, Callback* handler)
    {
        get_Shared()->get_Registry()->AddListener(key, handler);
    }

    void Messenger::RemoveListener(System::String* key, Callback* handler)
    {
        get_Shared()->get_Registry()->RemoveListener(key, handler);
    }

    void Messenger::Broadcast(System::String* key)
    {
        // Delegates do not change once made, so a handler that adds or removes listeners during
        // the broadcast affects the next one, not this loop.
        System::Delegate* combined = get_Shared()->get_Registry()->HandlerOf(key);
        if (combined == nullptr)
            return;
        ostrel::Array<Ref<System::Delegate>>* members = combined->_invocationList.Get();
        // A delegate with a single handler has no invocation list and is itself the only member,
        // hence the count of 1.
        const int64_t count = members == nullptr ? 1 : members->Length();
        for (int64_t i = 0; i < count; ++i)
        {
            System::Delegate* member = members == nullptr ? combined : (*members)[i].Get();
            // A member that takes an argument is not a plain Callback and gives null. The error
            // raised for it lies outside the try, so it reaches the caller and the remaining
            // members are not called.
            Callback* handler = ostrel::As<Callback>(member);
            if (handler == nullptr)
                RaiseWrongSignature(key);
            // A managed exception from one handler is logged and the loop goes on, so one failing
            // listener does not keep the event from the others.
            try
            {
                handler->Invoke();
            }
            catch (const ostrel::ManagedException& failure)
            {
                LogHandlerFailure(failure);
            }
        }
    }

    void Messenger::RaiseWrongSignature(System::String* key)
    {
        Text::Raise<BroadcastException>(GameLiterals::kBroadcastMismatchPrefix + Text::Utf8(key));
    }

    void Messenger::LogHandlerFailure(const ostrel::ManagedException& failure)
    {
        auto* exception = static_cast<System::Exception*>(failure.Get());
        LudexEngine::Debug::LogError(exception->get_Message());
    }

    void ProgressModel::_ctor()
    {
        code = Str(GameLiterals::Progress::kDefaultCode);
        firstNumber = GameLiterals::Progress::kFirstNumber;
        secondNumber = GameLiterals::Progress::kSecondNumber;
        secondText = Str("");
        flag = true;
        secondFlag = false;
        entries = ostrel::New<EntryTable>();
    }

    ProgressModel* ProgressModel::get_Instance()
    {
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<ProgressModel>();
        return s_Instance;
    }

    System::String* ProgressModel::MapCode()
    {
        for (int i = 0; i < 5; ++i)
            if (Text::Equals(secondText, GameLiterals::Progress::kCodes[i]))
                return Str(GameLiterals::Progress::kCodeResults[i]);
        // A text that matches none of the five codes gets the same result as the first code.
        return Str(GameLiterals::Progress::kCodeResults[0]);
    }

    namespace
    {
        System::String* NameOf(const char* format, int32_t number)
        {
            char name[48];
            // Names longer than 47 characters are cut to fit the buffer with its terminator.
            std::snprintf(name, sizeof(name), format, number);
            return Str(name);
        }
    }

    int32_t ProgressModel::ItemValue(int32_t number)
    {
        return PlayerData::get_Instance()->GetItemValue(NameOf(GameLiterals::Progress::kItemNameFormat, number));
    }

    // Numbers start at 1 and the count itself is left out: a count of 4 adds up items 1, 2 and 3,
    // and a count of 1 or less gives 0.
    int32_t ProgressModel::CountItems(int32_t count)
    {
        int32_t sum = 0;
        for (int32_t i = 1; i < count; ++i)
            sum = WrapAdd(sum,
                PlayerData::get_Instance()->GetValueOr1(NameOf(GameLiterals::Progress::kCountNameFormat, i)));
        return sum;
    }

    void ProgressModel::Register(ProgressEntry* entry)
    {
        // The first entry registered for an id stays; a later one with the same id is dropped
        // without an error.
        if (!entries->ContainsKey(entry->id))
            entries->Add(entry->id, entry);
    }

    void ProgressNotifier::OnDestroy()
    {
        // Clears Instance only if it still points at this object, so a newer notifier stays
        // registered.
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    void ProgressNotifier::OnEnable()
    {
        Messenger::AddListener(Str(GameLiterals::Events::kProgressChanged),
            ostrel::NewDelegate<Callback, &ProgressNotifier::OnProgress>(this));
        // Sends the stored float setting out at once, so listeners already subscribed get the
        // current value without waiting for a change.
        Messenger::Broadcast<float>(Str(GameLiterals::Events::kFloatSettingChanged),
            PlayerData::get_Instance()->GetFloatSetting());
        // The ads manager may be absent, in which case there is no banner to hide.
        if (AdsManager::Instance)
            AdsManager::Instance->HideBanner();
    }

    void ProgressNotifier::OnDisable()
    {
        // The flag lives in the shared model and would otherwise stay set after this object is
        // disabled.
        ProgressModel::get_Instance()->secondFlag = false;
        Messenger::RemoveListener(Str(GameLiterals::Events::kProgressChanged),
            ostrel::NewDelegate<Callback, &ProgressNotifier::OnProgress>(this));
    }

    // The state is 6 while the flag is copied and 2 once the method is done, so code that runs
    // afterwards sees 2. AppBootstrap must exist by the time the event comes.
    void ProgressNotifier::OnProgress()
    {
        set_State(6);
        value = ProgressModel::get_Instance()->flag;
        AppBootstrap::Instance->copiedValue = value ? 1 : 0;
        set_State(2);
    }

    void ProgressNotifier::CountOccasion()
    {
        AppBootstrap* bootstrap = AppBootstrap::Instance;
        bootstrap->occasionCounter = WrapAdd(Ref<AppBootstrap>(bootstrap)->occasionCounter, 1);
    }

    void ProgressNotifier::CountOccasionIf(bool flag)
    {
        if (flag)
            CountOccasion();
    }

    void ProgressNotifier::set_State(int32_t newState)
    {
        if (state != newState)
            state = newState;
    }

    ostrel::Coroutine ProgressNotifier::DelayedAction(Callback* action, float seconds)
    {
        // The wait follows game time, so it stretches when the time scale is lowered.
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(seconds);
        Ref<Callback>(action)->Invoke();
    }
}

// clang-format off
OSTREL_CLASS(Game::MessengerRegistry, System::Object)
{
    OSTREL_FIELD(table, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(Contains, Clear, Table, CheckAdding, CheckRemoving, AddListener, RemoveListener)
    OSTREL_METHOD(HandlerOf, Internal)
}

OSTREL_CLASS(Game::Messenger, System::Object)
{
    // The static functions below are listed with their signatures because the same names also
    // exist with a type argument, such as Broadcast<float>, and a bare name would not settle which
    // one is meant.
    OSTREL_FIELD(registry, Private)
    OSTREL_FIELD(s_Shared, Private)
    OSTREL_METHODS(get_Shared, get_Registry)
    OSTREL_STATIC_OVERLOAD(AddListener, void(System::String*, Game::Callback*))
    OSTREL_STATIC_OVERLOAD(RemoveListener, void(System::String*, Game::Callback*))
    OSTREL_STATIC_OVERLOAD(Broadcast, void(System::String*))
    OSTREL_METHOD(RaiseWrongSignature, Private)
}

OSTREL_CLASS(Game::ProgressEntry, System::Object)
{
    OSTREL_FIELDS(id)
    OSTREL_CTOR()
}

OSTREL_CLASS(Game::ProgressModel, System::Object)
{
    OSTREL_FIELDS(code, firstNumber, secondNumber, secondText, flag, secondFlag)
    OSTREL_FIELD(entries, Private)
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Instance, MapCode, ItemValue, CountItems, Register, Entries)
}

OSTREL_CLASS(Game::ProgressNotifier, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(state, value, Instance)
    OSTREL_METHODS(Awake, OnDestroy, OnEnable, OnDisable, OnProgress, CountOccasion, CountOccasionIf, get_State,
        set_State, DelayedAction)
}
