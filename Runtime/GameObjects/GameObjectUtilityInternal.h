// What the game object utility's sources share.
#pragma once

inline constexpr const char* kUtilitySource = "Runtime/Misc/GameObjectUtility";
