// Arbitrary bytes read into the classes the player reads only inside whole scenes and bundles:
// materials, shader objects, cameras, canvases and canvas renderers, sprite renderers, animators,
// audio listeners and the settings managers. Same checks as the file classes' driver: after the
// read the object is written, read back into a fresh object and written again, and both writes
// must be equal. Shared by the fuzz target and its mutation test.
#pragma once

#include "Modules/Animation/Animator.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/Fuzz/ClassStreamFuzzDriver.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace scene_class_stream_fuzz
{
    inline const class_stream_fuzz::ClassTable& SceneClasses()
    {
        static const class_stream_fuzz::ClassTable classes = {
            TypeOf<Material>(),
            TypeOf<Shader>(),
            TypeOf<Camera>(),
            TypeOf<UI::Canvas>(),
            TypeOf<UI::CanvasRenderer>(),
            TypeOf<SpriteRenderer>(),
            TypeOf<Animator>(),
            TypeOf<AudioListener>(),
            TypeOf<QualitySettings>(),
            TypeOf<GraphicsSettings>(),
            TypeOf<TimeManager>(),
            TypeOf<InputManager>(),
            TypeOf<AudioManager>(),
            TypeOf<Physics2DSettings>(),
            TypeOf<ScriptMapper>(),
            TypeOf<ResourceManager>(),
        };
        return classes;
    }

    // Null when the checks hold, else what failed.
    inline const char* Run(const uint8_t* data, size_t size)
    {
        return class_stream_fuzz::Run(SceneClasses(), data, size);
    }

    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        return class_stream_fuzz::Seeds(SceneClasses());
    }
}
