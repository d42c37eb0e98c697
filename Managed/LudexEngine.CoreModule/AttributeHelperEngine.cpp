// The attribute queries the engine makes when it loads a script class.
#include <array>
#include <vector>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"

namespace LudexEngine
{
    namespace
    {
        using TypeArray = ostrel::Array<ostrel::Ref<System::Type>>;

        System::Type* TypeOfClass(ostrel::Class* klass)
        {
            return static_cast<System::Type*>(ostrel_api_type_object(ostrel_api_class_type(klass)));
        }

        // The class itself and its bases below MonoBehaviour.
        template<typename Visit>
        void WalkBelowMonoBehaviour(System::Type* type, Visit&& visit)
        {
            // The walk ends before MonoBehaviour itself. A class that does not derive from it is
            // followed up to the root, where the parent is null, and a null type visits nothing.
            ostrel::Class* stop = ostrel::ClassOf<MonoBehaviour>();
            for (ostrel::Class* klass = type != nullptr ? type->GetClass() : nullptr; klass != nullptr && klass != stop;
                 klass = ostrel_api_class_parent(klass))
            {
                // The visitor returns false to end the walk early.
                if (!visit(klass))
                    return;
            }
        }

        // The attributes of the class declared on it (not inherited), of the attribute class.
        template<typename A, typename Visit>
        void ForOwnAttributes(ostrel::Class* klass, Visit&& visit)
        {
            OstrelCustomAttrInfo* info = ostrel_api_custom_attrs_of_class(klass);
            if (info == nullptr)
                return;
            // The array is built from info, so it has to be fetched before info is freed; the
            // attribute objects are managed and outlive it.
            auto* all = reinterpret_cast<ostrel::Array<ostrel::Ref<System::Object>>*>(
                ostrel_api_custom_attrs_array(info));
            ostrel_api_custom_attrs_free(info);
            for (int64_t i = 0; all != nullptr && i < all->Length(); ++i)
            {
                // As yields null for attributes of other classes, which are passed over.
                if (A* attribute = ostrel::As<A>((*all)[i].Get()))
                    visit(attribute);
            }
        }

        bool Declares(ostrel::Class* klass, ostrel::Class* attribute)
        {
            // Asks only whether the attribute is present on this class, so it needs no attribute
            // array, unlike ForOwnAttributes.
            OstrelCustomAttrInfo* info = ostrel_api_custom_attrs_of_class(klass);
            const bool found = info != nullptr && ostrel_api_custom_attrs_has(info, attribute);
            ostrel_api_custom_attrs_free(info);
            return found;
        }
    }

    System::Type* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(System::Type* type)
    {
        // Overwritten at each hit on the way up, so the marked class nearest to MonoBehaviour
        // wins. For C : B : A : MonoBehaviour with A and C marked, the result is A.
        ostrel::Class* last = nullptr;
        WalkBelowMonoBehaviour(type, [&](ostrel::Class* klass) {
            if (Declares(klass, ostrel::ClassOf<DisallowMultipleComponent>()))
                last = klass;
            return true;
        });
        return last != nullptr ? TypeOfClass(last) : nullptr;
    }

    ostrel::Array<ostrel::Ref<System::Type>>* AttributeHelperEngine::GetRequiredComponents(System::Type* klass)
    {
        ostrel::Class* script = ostrel::ClassOf<MonoBehaviour>();
        std::vector<System::Type*> found;
        bool any = false;
        TypeArray* single = nullptr;
        WalkBelowMonoBehaviour(klass, [&](ostrel::Class* current) {
            // Type objects are never collected; the attribute objects may be once read.
            std::vector<std::array<System::Type*, 3>> own;
            ForOwnAttributes<RequireComponent>(current, [&](RequireComponent* a) {
                own.push_back({a->m_Type0.Get(), a->m_Type1.Get(), a->m_Type2.Get()});
            });
            // A lone attribute on a direct child of MonoBehaviour, with nothing found below it, is
            // returned as its three slots, nulls included: one required type X gives [X, null,
            // null]. Callers must therefore accept null elements.
            if (!any && own.size() == 1 && ostrel_api_class_parent(current) == script)
            {
                single = TypeArray::New(3);
                for (int64_t i = 0; i < 3; ++i)
                    (*single)[i] = own[0][size_t(i)];
                return false;
            }
            for (const auto& types : own)
            {
                // Set even when all three types are null, so the result is then an empty array,
                // while null means that no attribute was found.
                any = true;
                for (System::Type* t : types)
                {
                    // The merged form drops null slots but keeps duplicates, derived classes
                    // first: X and Y on the derived class and X on its base give [X, Y, X].
                    if (t != nullptr)
                        found.push_back(t);
                }
            }
            return true;
        });
        if (single != nullptr)
            return single;
        if (!any)
            return nullptr;
        TypeArray* result = TypeArray::New(int64_t(found.size()));
        for (size_t i = 0; i < found.size(); ++i)
            (*result)[int64_t(i)] = found[i];
        return result;
    }

    int32_t AttributeHelperEngine::GetExecuteMode(System::Type* klass)
    {
        if (klass == nullptr)
            ostrel_aot_throw_null_reference();
        // Tested first, so a class with both attributes yields 2. Only the class itself is
        // examined; CheckIsEditorScript adds the bases.
        if (Declares(klass->GetClass(), ostrel::ClassOf<ExecuteAlways>()))
            return 2;
        if (Declares(klass->GetClass(), ostrel::ClassOf<ExecuteInEditMode>()))
            return 1;
        return 0;
    }

    int32_t AttributeHelperEngine::CheckIsEditorScript(System::Type* klass)
    {
        int32_t mode = 0;
        WalkBelowMonoBehaviour(klass, [&](ostrel::Class* current) {
            // The nearest class with a mode decides: ExecuteInEditMode on a derived class gives 1
            // even if its base has ExecuteAlways.
            mode = GetExecuteMode(TypeOfClass(current));
            return mode == 0;
        });
        return mode;
    }

    int32_t AttributeHelperEngine::GetDefaultExecutionOrderFor(System::Type* klass)
    {
        if (klass == nullptr)
            ostrel_aot_throw_null_reference();
        // Unlike the other walks, this one does not stop at MonoBehaviour but goes on to the root.
        for (ostrel::Class* current = klass->GetClass(); current != nullptr; current = ostrel_api_class_parent(current))
        {
            int32_t order = 0;
            bool found = false;
            ForOwnAttributes<DefaultExecutionOrder>(current, [&](DefaultExecutionOrder* a) {
                // The first attribute on the class counts and any further ones are ignored.
                if (!found)
                    order = a->m_Order;
                found = true;
            });
            // Found is tracked apart from the order because 0 is a valid explicit order: 0 on a
            // derived class hides 100 on its base.
            if (found)
                return order;
        }
        return 0;
    }
}
