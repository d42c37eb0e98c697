// Checks for a module's requirement list: what adding a class to a game object brings along.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GameObjects/ComponentRequirement.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

namespace ComponentRequirementTests
{
    inline std::vector<std::string> ComponentNames(const GameObject& go)
    {
        std::vector<std::string> names;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            names.push_back(go.GetComponentAtIndex(i)->GetType()->GetName());
        return names;
    }

    // A class added to a game object without components, and the classes the object then holds.
    struct RequirementCase
    {
        const ClassDescriptor* type;
        std::vector<std::string> components;
    };

    inline void ExpectAddingBringsRequiredComponents(const std::vector<RequirementCase>& cases)
    {
        // Built again from the module lists, as at the first question after start-up.
        ComponentRequirement::Cleanup();
        for (const RequirementCase& c : cases)
        {
            GameObject& go = CreateGameObject("go", nullptr);
            core::string error;
            EXPECT_NE(nullptr, AddComponent(go, c.type, nullptr, &error)) << c.type->GetName() << ": " << error.c_str();
            EXPECT_EQ(c.components, ComponentNames(go)) << c.type->GetName();
            DestroyObjectHighLevel(&go);
        }
    }
}
