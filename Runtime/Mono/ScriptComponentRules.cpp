// Gives the component rules of the game-object utilities what they need to know of script
// components: their script classes, script assets, attributes and script assignment.
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/Format.h"

namespace
{
    ScriptingClassPtr ScriptRulesScriptClass(const Component& component)
    {
        // The downcast below is valid only for script behaviours, so other components leave here
        // with null.
        if (!component.IsScriptBehaviour())
            return nullptr;
        const MonoBehaviour& behaviour = static_cast<const MonoBehaviour&>(component);
        // A behaviour without a managed instance answers null, exactly like a component that has
        // no script at all.
        return behaviour.GetInstance() != nullptr ? behaviour.GetClass() : nullptr;
    }

    MonoScript* ScriptRulesFindScriptForClass(ScriptingClassPtr klass)
    {
        // A null class means no script, and the manager is not searched for it.
        return klass != nullptr ? GetScriptingManager().FindLoadedScript(klass) : nullptr;
    }

    MonoScript* ScriptRulesFindScriptByName(const char* name)
    {
        return GetScriptingManager().FindLoadedScriptByName(name);
    }

    ScriptingClassPtr ScriptRulesClassOfScript(MonoScript* script)
    {
        return script->GetClass();
    }

    const char* ScriptRulesScriptClassName(MonoScript* script)
    {
        return script->GetScriptClassName().c_str();
    }

    // Only type code 0 passes. This is stricter than
    // SerializableManagedRef::CheckClassInstantiable, which also lets -2 and codes above 0
    // through; here those land in the default case and are refused with the text about deriving
    // from MonoBehaviour.
    bool ScriptRulesCheckScriptCanBeAdded(MonoScript* script, core::string* error)
    {
        const char* text = nullptr;
        if (script == nullptr)
            text = "Can't add script behaviour because the script couldn't be found.";
        else
        {
            // A script that has no cache is treated as type -1, so it gets the same "not finished
            // compilation" text as one whose cache holds -1.
            const int32_t type = script->GetScriptCache() != nullptr ? script->GetScriptCache()->scriptType : -1;
            switch (type)
            {
                case 0: return true;
                case -1:
                    text =
                        "Script {0} has not finished compilation yet. Please wait until compilation of the script has "
                        "finished and try again.";
                    break;
                case -3:
                    text = "Can't add script behaviour {0}. The scripts file name does not match the name of the class "
                           "defined in the script!";
                    break;
                case -4: text = "Can't add script behaviour {0}. The script class can't be abstract!"; break;
                case -5: text = "Can't add script behaviour {0}. The script can't be an interface!"; break;
                case -6: text = "Can't add script behaviour {0}. Generic MonoBehaviours are not supported!"; break;
                default: text = "Can't add script behaviour {0}. The script needs to derive from MonoBehaviour!"; break;
            }
        }
        // The caller may pass null when it needs only the verdict. The text for a null script has
        // no {0} and there is no name to fetch, so it is copied as it stands; a script named Door
        // with type -4 gives "Can't add script behaviour Door. The script class can't be
        // abstract!"
        if (error != nullptr)
            *error = script != nullptr ? core::Format(text, script->GetName()) : core::string(text);
        return false;
    }

    ScriptingClassPtr ScriptRulesDisallowMultiple(ScriptingClassPtr klass)
    {
        return GetOrCreateManagedAttributeManager().FindDisallowMultipleComponentClass(klass);
    }

    void ScriptRulesRequiredTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
    {
        GetOrCreateManagedAttributeManager().GetRequiredComponents(klass, out);
    }

    ScriptingClassPtr ScriptRulesManagedClassOfNative(const ClassDescriptor* type)
    {
        return Scripting::FindManagedClassForNativeType(type);
    }

    // The result tells whether the component still exists after the script was set, not whether
    // the script was usable.
    bool ScriptRulesSetBehaviourScript(Component& component, MonoScript* script, ScriptingClassPtr /*klass*/)
    {
        // There is no script to set on such a component, so nothing can have destroyed it and the
        // answer is true.
        if (!component.IsScriptBehaviour())
            return true;
        // The ID has to be read before SetScript, because afterwards the component may be gone and
        // must not be read.
        const int32_t instanceID = component.GetInstanceID();
        static_cast<MonoBehaviour&>(component).SetScript(script);
        // Only the address of the component is compared here, its memory is not touched. A missing
        // object, or another one found under the ID, gives false.
        return Object::IDToPointerThreadSafe(instanceID, false) == &component;
    }

    bool ScriptRulesIsBeingDestroyed(const Component& component)
    {
        return component.IsScriptBehaviour() && static_cast<const MonoBehaviour&>(component).IsBeingDestroyed();
    }

    // Fills the hook table from its constructor, so defining one object of this type is enough to
    // connect the functions above.
    struct ScriptRulesInstaller
    {
        ScriptRulesInstaller()
        {
            // Must stay a reference: the assignments have to reach the shared table, not a local
            // copy.
            ScriptComponentHooks& hooks = GetScriptComponentHooks();
            hooks.getScriptClass = &ScriptRulesScriptClass;
            hooks.findScriptForClass = &ScriptRulesFindScriptForClass;
            hooks.findScriptByName = &ScriptRulesFindScriptByName;
            hooks.getClassOfScript = &ScriptRulesClassOfScript;
            hooks.getScriptClassName = &ScriptRulesScriptClassName;
            hooks.checkScriptCanBeAdded = &ScriptRulesCheckScriptCanBeAdded;
            hooks.findDisallowMultipleClass = &ScriptRulesDisallowMultiple;
            hooks.getRequiredScriptTypes = &ScriptRulesRequiredTypes;
            hooks.getManagedClassOfNativeType = &ScriptRulesManagedClassOfNative;
            hooks.setBehaviourScript = &ScriptRulesSetBehaviourScript;
            hooks.isBeingDestroyed = &ScriptRulesIsBeingDestroyed;
        }
    };
    // Runs during static initialization. The order between source files is not fixed, so static
    // initializers elsewhere can't count on the hooks being set.
    ScriptRulesInstaller s_ScriptRulesInstaller;
}
