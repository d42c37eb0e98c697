// What the MonoBehaviour's sources share.
#pragma once

inline constexpr const char* kMonoBehaviourSource = "Runtime/Mono/MonoBehaviour";
