// Every native class whose managed class of the same name lives in a module's assembly is registered
// with that module, so wrappers, script fields and GetComponent see it as that class.
#include <gtest/gtest.h>

#include <string>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

// Starts the managed runtime, gives a fresh MonoManager the engine assembly plus one assembly per
// listed module, then checks each native type derived from Object against each module. A pair
// counts when the module has a managed class of the native class's name that derives from the
// managed Object. For such a pair the type's module name and the manager's class lookup must both
// agree with the module where the class was found.
TEST(ModuleManagedClassesTest, NativeClassesBelongToTheModuleHoldingTheirManagedClass)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    const char* const modules[] = {"Core", "Audio", "TextRendering", "Animation", "ParticleSystem", "Physics2D", "UI",
        "InputLegacy"};
    MonoManager* manager = Physics2DTests::Produce<MonoManager>();
    dynamic_array<core::string> names(kMemTempAlloc);
    dynamic_array<int32_t> kinds(kMemTempAlloc);
    names.push_back(core::string("LudexEngine.dll"));
    kinds.push_back(0);
    for (const char* module : modules)
    {
        names.push_back(core::string((std::string("LudexEngine.") + module + "Module.dll").c_str()));
        kinds.push_back(2);
    }
    manager->SetAssemblyList(names, kinds);
    manager->AwakeFromLoad(0);

    ScriptingClassPtr engineObject = Scripting::FindClassInAssembly("LudexEngine.dll", "LudexEngine", "Object");
    ASSERT_NE(nullptr, engineObject);
    dynamic_array<const ClassDescriptor*> types(kMemTempAlloc);
    FindAllDerivedTypes(TypeOf<Object>(), types, false);
    int checked = 0;
    for (const ClassDescriptor* type : types)
        for (const char* module : modules)
        {
            // Most pairs find nothing and are passed over; the null test has to come first, so
            // that the subclass check gets a real class.
            ScriptingClassPtr klass = ScriptingManager::FindModuleClass(type->className, module);
            if (klass == nullptr || !ScriptingApi::ClassIsSubclassOf(klass, engineObject))
                continue;
            ++checked;
            EXPECT_STREQ(module, type->moduleName) << type->className;
            EXPECT_EQ(klass, manager->GetScriptingClassOfNativeType(type)) << type->className;
        }
    // Without this floor the test would pass when no lookup succeeds, since the loop would then
    // check nothing.
    EXPECT_GT(checked, 20);
    Object::DestroyObject(manager);
}
