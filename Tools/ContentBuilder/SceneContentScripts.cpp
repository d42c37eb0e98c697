// What content says of scripts and is checked against them while it builds: a script entry's fields, set on the
// script's instance (references once the whole file is built), and the methods a button's calls name.
#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/ScriptFieldContent.h"

namespace GameScenes
{
    namespace
    {
        using ContentText::Entry;

        // Only a change of pointer type: items keep their managed instance as an untyped pointer,
        // and nothing here checks what it points to.
        ScriptingObjectPtr Managed(void* instance)
        {
            return reinterpret_cast<ScriptingObjectPtr>(instance);
        }

        // Puts the separator before each name once some text exists, so "speed" and "lives" give
        // "speed, lives" and an empty list gives an empty string.
        std::string Joined(const std::vector<std::string>& names)
        {
            std::string text;
            for (const std::string& name : names)
                text += (text.empty() ? "" : ", ") + name;
            return text;
        }

        // The first entry, in file order, with an attribute nobody read.
        const Entry* FirstWithUnused(const std::vector<Entry>& entries)
        {
            for (const Entry& entry : entries)
            {
                // An entry's own attributes come before its children's, which keeps the search in
                // file order. The result points into the document, so it holds only while the
                // entries stay where they are.
                for (const ContentText::Attribute& attribute : entry.attributes)
                    if (!attribute.used)
                        return &entry;
                if (const Entry* found = FirstWithUnused(entry.children))
                    return found;
            }
            return nullptr;
        }

        // The engine's components content makes, and the entry that makes each.
        struct EngineComponentKind
        {
            // Compared whole and case-sensitively with the class name after its "LudexEngine."
            // prefix is dropped, so rows carry no namespace.
            const char* component;
            // Ends a message after a colon, so it reads as a clause without a full stop.
            const char* made;
        };
        // A component that content learns to make needs a row here; without one EngineClassNamed
        // says that content makes none.
        const EngineComponentKind kEngineComponentKinds[] = {
            {"Transform", "every node has one, placed by its x= y= z= rotation= scale="},
            {"RectTransform", "every UI node (rect, box, text, button) has one"},
            {"Camera", "a camera entry makes it"},
            {"AudioListener", "the camera entry's object has it"},
            {"Light", "a light entry makes it"},
            {"MeshFilter", "a renderer entry makes it"},
            {"MeshRenderer", "a renderer entry makes it"},
            {"Rigidbody", "a body entry makes it"},
            {"BoxCollider", "a boxcollider entry makes it"},
            {"SphereCollider", "a spherecollider entry makes it"},
            {"CapsuleCollider", "a capsulecollider entry makes it"},
            {"MeshCollider", "a meshcollider entry makes it"},
            {"SpriteRenderer", "a sprite entry (or a shape) makes it"},
            {"Rigidbody2D", "a rigidbody entry makes it"},
            {"BoxCollider2D", "a collider entry makes it"},
            {"CircleCollider2D", "a circlecollider entry makes it"},
            {"WheelJoint2D", "a wheeljoint entry makes it"},
            {"AudioSource", "an audiosource entry makes it"},
            {"Animator", "an animator entry makes it"},
        };
    }

    // An empty result means the engine has no class of this name; otherwise the text says why the
    // name can't serve as a script.
    std::string EngineClassNamed(const char* className)
    {
        // The prefix is 12 characters long: "LudexEngine.Camera" is looked up as "Camera", and a
        // name without the prefix is looked up as it stands.
        const char* name = std::strncmp(className, "LudexEngine.", 12) == 0 ? className + 12 : className;
        const ClassDescriptor* native = TypeManager::Get().ClassNameToType(name, false);
        if (native == nullptr)
            return std::string();
        if (!native->IsDerivedFrom(TypeOf<Component>()))
            return std::string(name) + " is a class of the engine, not a script of the game";
        for (const EngineComponentKind& kind : kEngineComponentKinds)
            if (std::strcmp(kind.component, name) == 0)
                return std::string(name) + " is a component of the engine, not a script of the game: " + kind.made;
        return std::string(name) + " is a component of the engine, not a script of the game, and content makes none";
    }

    // Plain values are stored at once, in the order written, and the first failure ends the work.
    // References are only queued here, for SetFieldReferences.
    bool SceneContent::SetScriptFields(const Entry& entry, const Item& item)
    {
        ScriptingObjectPtr instance = Managed(item.managed);
        const std::vector<ScriptField> fields = SerializedFields(ScriptingApi::ObjectClass(instance));
        const std::string className = entry.words[0];
        for (const ContentText::Attribute& attribute : entry.attributes)
        {
            // An attribute something else has already read is passed over, even if a field has the
            // same name.
            const ScriptField* field = attribute.used ? nullptr : FindField(fields, attribute.key);
            // Not a field: the scene's code may read it as tuning (Finish reports it when nothing did).
            if (field == nullptr)
                continue;
            // Marking it keeps UnusedScriptAttribute from reporting it later as no field of the
            // script.
            attribute.used = true;
            // "@door" on a reference field names the entry "door". A lone "@", or an "@" on a
            // field of another kind, is handled below as an ordinary value.
            if (field->kind == FieldValueKind::kReference && attribute.value.size() > 1 && attribute.value[0] == '@')
            {
                // Copied because `field` points into the local `fields`, which is gone by the time
                // the queued function runs.
                const ScriptField stored = *field;
                const std::string id = attribute.value.substr(1);
                // Kept by address for the error's place, so the entry must not move or go away
                // before the queue has run.
                const Entry* at = &entry;
                // The lookup waits because an entry may name one further down the file, which has
                // no item yet. An unknown id is therefore reported only when the queue runs.
                m_FieldReferences.push_back([this, at, instance, stored, id, className]() {
                    const Item* target = Find(id.c_str(), nullptr);
                    const std::string what = "'" + stored.name + "' of " + className;
                    if (target == nullptr)
                        return Fail(*at, what + " names @" + id + ", which is no entry of the file");
                    // What the entry made, then its object and the object's components.
                    if (StoreReference(instance, stored, Managed(target->managed)) ||
                        (target->component != nullptr &&
                            StoreReference(instance, stored, Scripting::GetManagedWrapper(target->component))))
                        return true;
                    // The first candidate that StoreReference accepts wins: the object itself,
                    // then its components by index. With two components that fit, the field gets
                    // the one with the lower index.
                    if (GameObject* go = target->object)
                    {
                        if (StoreReference(instance, stored, Scripting::GetManagedWrapper(go)))
                            return true;
                        for (int i = 0; i < go->GetComponentCount(); ++i)
                            if (StoreReference(instance, stored,
                                    Scripting::GetManagedWrapper(go->GetComponentAtIndex(i))))
                                return true;
                    }
                    return Fail(*at,
                        what + " is a reference to " + ScriptingApi::ClassName(stored.type) + ", and @" + id +
                            " has none");
                });
                continue;
            }
            // Worked on as a copy, so the attribute keeps its text as written.
            std::string text = attribute.value;
            std::string reason;
            // Only text fields pass through Resolve; other kinds go to StoreValue exactly as
            // written.
            if (field->kind == FieldValueKind::kText && !Resolve(entry, text))
                return false;
            if (!StoreValue(instance, className.c_str(), *field, text, reason))
                return Fail(entry, reason);
        }
        return m_Ok;
    }

    // Call it once every entry has its item. It stops at the first reference that fails, and those
    // queued behind it are dropped.
    bool SceneContent::SetFieldReferences()
    {
        std::vector<std::function<bool()>> pending;
        // Emptying the member first means a second call can't set the same references again, and
        // the loop runs over a list nothing else can change.
        pending.swap(m_FieldReferences);
        for (const std::function<bool()>& set : pending)
            if (!set())
                return false;
        return m_Ok;
    }

    // The call needs its target, method name and mode set beforehand. The rest of the work, after
    // a failed lookup, only builds the message.
    bool SceneContent::CheckCall(const Entry& entry, UIN::Button& button, Ev::PersistentCall& call)
    {
        if (button.m_OnClick->FindMethod(&call).value != nullptr)
            return true;
        // The methods a call of the same argument could reach, for the suggestion.
        const int parameters = call.mode == Ev::ListenerMode::Void ? 0 : 1;
        ScriptingClassPtr klass = ScriptingApi::ObjectClass(reinterpret_cast<ScriptingObjectPtr>(call.target.Get()));
        // Taken before the loop, which moves `klass` up to its parents; the message should name
        // the target's own class.
        const std::string className = ScriptingApi::ClassName(klass);
        // Methods from this base class upwards are left out of the suggestions. A target that
        // doesn't derive from it is walked until there is no parent left.
        const ScriptingClassPtr stop = GetSerializationScriptingClasses().monoBehaviour;
        std::vector<std::string> methods;
        for (; klass != nullptr && klass != stop; klass = ScriptingApi::ClassParent(klass))
        {
            dynamic_array<ScriptingMethodPtr> found(kMemTempAlloc);
            ScriptingApi::ClassGetMethods(klass, found);
            // Only the number of parameters is compared, not their type, so a method taking a text
            // can be suggested for a call with a whole number.
            for (ScriptingMethodPtr method : found)
                if (ScriptingApi::MethodIsInstance(method) && ScriptingApi::MethodParamCount(method) == parameters)
                    methods.emplace_back(ScriptingApi::MethodName(method));
        }
        const char* argument = call.mode == Ev::ListenerMode::Int
            ? "a whole number"
            : (call.mode == Ev::ListenerMode::String ? "a text" : "no argument");
        // In a call's entry the first word is the method, not a class as in a script's entry.
        return Fail(entry,
            className + " has no method " + entry.words[0] + " that a button calls with " + argument +
                Suggestion(entry.words[0], methods));
    }

    // Meaningful only after everything that reads attributes has run, since whatever is still
    // unmarked counts as unknown.
    std::string SceneContent::UnusedScriptAttribute()
    {
        const Entry* entry = FirstWithUnused(m_Document.entries);
        // Only the first unread attribute of the whole document counts: if it belongs to another
        // kind of entry the result is empty, even when a later script has one too.
        if (entry == nullptr || entry->kind != "script")
            return std::string();
        for (const Item& item : m_Items)
        {
            // Matched by address, not by name, so two scripts of the same class are told apart.
            if (item.entry != entry || item.managed == nullptr)
                continue;
            std::vector<std::string> names;
            for (const ScriptField& field : SerializedFields(ScriptingApi::ObjectClass(Managed(item.managed))))
                names.push_back(field.name);
            // An unread "sped" on a class with the fields speed and lives gives "'sped' is no
            // field of", the class, then "its fields are speed, lives" and any suggestion.
            for (const ContentText::Attribute& attribute : entry->attributes)
                if (!attribute.used)
                    return ContentText::Where(m_Document.file, entry->line,
                        "'" + attribute.key + "' is no field of " + entry->words[0] +
                            (names.empty() ? std::string(", which has none") : ": its fields are " + Joined(names)) +
                            Suggestion(attribute.key, names));
        }
        // Reached when no item of the entry has a managed instance, as there is then no class to
        // list fields from.
        return std::string();
    }
}
