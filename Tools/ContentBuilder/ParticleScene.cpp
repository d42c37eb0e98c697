/*
 * Puts a single burst of 40 particles into level0, with the texture and material it is drawn with.
 * AddBurst makes the objects and the basic settings, and the public methods then override parts of
 * them to bring out sorting and stretching, speed-driven modules or trails. Because AddBurst uses
 * fixed object IDs, the public methods are alternatives: two of them run on one builder would ask
 * for the same IDs twice.
 */
#include "Tools/ContentBuilder/ParticleScene.h"

#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

namespace
{
    // Compares exact names among the shaders loaded at this moment and returns the first match, or
    // null when there is none. The shader therefore has to be loaded before a burst is added.
    Shader* FindParticleSceneShader(const char* name)
    {
        dynamic_array<Object*> shaders(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Shader>(), shaders);
        for (Object* object : shaders)
        {
            Shader* shader = static_cast<Shader*>(object);
            if (std::strcmp(shader->GetShaderName(), name) == 0)
                return shader;
        }
        return nullptr;
    }

    // A white disc that fades from the middle to a transparent edge.
    Texture2D& MakeParticleTexture(PlayerDataBuilder& b)
    {
        const int size = 32;
        Texture2D& texture = b.Make<Texture2D>("sharedassets0.assets", 2000);
        texture.SetName("ParticleDisc");
        texture.InitTexture(size, size, kTexFormatRGBA32, 0);
        texture.SetFilterMode(1);
        SharedTextureData* data = texture.AcquireSharedTextureData();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                // The half moves from a texel's corner to its middle, so the disc is centred
                // between texels 15 and 16 and stays symmetric.
                const float dx = float(x) + 0.5f - 16.0f, dy = float(y) + 0.5f - 16.0f;
                // Dividing by 15 rather than 16 keeps the outermost texels, at least 15.5 away,
                // fully transparent, so the quad's edge does not show.
                const float d = std::sqrt(dx * dx + dy * dy) / 15.0f;
                // Texel (23, 16) lies at 7.5 and 0.5 from the centre: d * d is 56.5 / 225 = 0.251,
                // alpha 0.749, and the stored byte 191. The cut at d = 1 keeps alpha from going
                // negative, which would not fit the byte.
                const float alpha = d >= 1.0f ? 0.0f : 1.0f - d * d;
                uint8_t* out = data->m_Data.data() + (size_t(y) * size + size_t(x)) * 4;
                // Transparent texels are white as well, so blending between neighbouring texels
                // brings in no dark rim.
                out[0] = out[1] = out[2] = 255;
                out[3] = uint8_t(std::lround(alpha * 255.0f));
            }
        // Gives back the reference taken by AcquireSharedTextureData, once the last texel is
        // written.
        data->Release();
        return texture;
    }
}

namespace
{
    // Declared ahead because the public methods call it before its definition at the end; both
    // unnamed namespace blocks are the same namespace.
    ParticleSystem& AddBurst(PlayerDataBuilder& b, Material*& outMaterial);
}

void ParticleScene::AddSortedStretched(PlayerDataBuilder& b, MonoManager&)
{
    Material* material = nullptr;
    ParticleSystem& system = AddBurst(b, material);
    ParticleSystemModuleSet& modules = system.GetModules();
    // A ball of particles at many depths, each its own colour and fully opaque in the middle, so
    // the drawing order shows where they overlap.
    modules.shape.type = kShapeSphere;
    modules.shape.radius.Reset(1.0f);
    // Speed and size are already in two-constants mode from AddBurst, so setting the two ends is
    // enough. Speeds now run from 2 to 6 instead of 6 to 14.
    modules.initial.startSpeed.minScalar = 2.0f;
    modules.initial.startSpeed.scalar = 6.0f;
    modules.initial.startSize.minScalar = 0.5f;
    modules.initial.startSize.scalar = 0.9f;
    modules.initial.startLifetime.Reset(kMMCScalar, 2.0f);
    modules.initial.startColor.Reset(kMMGRandomBetweenTwoColors);
    modules.initial.startColor.minColor = ColorRGBAf(0.1f, 0.3f, 1.0f, 1.0f);
    modules.initial.startColor.maxColor = ColorRGBAf(1.0f, 0.85f, 0.1f, 1.0f);
    // The burst's gradient would tint and fade the particles over their life and blur the
    // two-colour mix the overlaps are judged by.
    modules.color.enabled = false;
    ParticleRendererSettings& settings = system.GetGameObject().QueryComponent<ParticleSystemRenderer>()->GetSettings();
    // Replaces the youngest-in-front order set by AddBurst.
    settings.sortMode = kParticleSortDistance;
    settings.renderMode = kParticleRenderStretched;
    settings.velocityScale = 0.25f;
    settings.lengthScale = 1.0f;
}

// The burst as AddBurst leaves it; the material it hands out is not needed here.
void ParticleScene::Add(PlayerDataBuilder& b, MonoManager&)
{
    Material* material = nullptr;
    AddBurst(b, material);
}

void ParticleScene::AddWithModules(PlayerDataBuilder& b, MonoManager&)
{
    Material* material = nullptr;
    ParticleSystem& system = AddBurst(b, material);
    ParticleSystemModuleSet& modules = system.GetModules();
    // Twice the burst's lifetime, which gives the force and the speed limit time to show.
    modules.initial.startLifetime.Reset(kMMCScalar, 1.0f);
    // Turned off so that the colour by speed below is not mixed with the colour over lifetime.
    modules.color.enabled = false;
    // Blown to the right, and held to a speed of 4 at a quarter of the excess per 1/30 s.
    modules.force.enabled = true;
    modules.force.x.Reset(kMMCScalar, 12.0f);
    modules.clampVelocity.enabled = true;
    modules.clampVelocity.magnitude.Reset(kMMCScalar, 4.0f);
    // At speed 12 the excess over 4 is 8, so one such step takes off 2 and leaves 10; the next
    // takes 1.5 and leaves 8.5. The speed nears the limit gradually instead of being cut to it.
    modules.clampVelocity.dampen = 0.25f;
    // Fast particles large and red, slow ones small and blue.
    modules.sizeBySpeed.enabled = true;
    // The range maps speed to the curve's 0 to 1: speed 7 is (7 - 2) / 10 = 0.5, where the ramp
    // gives 0.3 + 0.5 * 0.7 = 0.65 of the particle's size. The colour range below is the same, so
    // size and colour change together.
    modules.sizeBySpeed.range = Vector2f(2.0f, 12.0f);
    modules.sizeBySpeed.curve.Reset(kMMCCurve, 1.0f);
    AnimationCurve& ramp = modules.sizeBySpeed.curve.GetOrCreateMaxCurve().curve;
    Keyframe keys[2] = {Keyframe(0.0f, 0.3f), Keyframe(1.0f, 1.0f)};
    // The slope 0.7 is the rise from 0.3 to 1.0 over a length of 1, which makes the ramp a
    // straight line.
    keys[0].outSlope = keys[1].inSlope = keys[0].inSlope = keys[1].outSlope = 0.7f;
    ramp.SetKeys(keys, 2);
    // The polynomial form is derived from the keys, so it has to be rebuilt after they are set.
    modules.sizeBySpeed.curve.RebuildPolynomial();
    modules.colorBySpeed.enabled = true;
    modules.colorBySpeed.range = Vector2f(2.0f, 12.0f);
    modules.colorBySpeed.gradient.Reset(kMMGGradient);
    const GradientColorKey colors[2] = {{ColorRGBAf(0.2f, 0.4f, 1.0f, 1.0f), 0.0f},
        {ColorRGBAf(1.0f, 0.2f, 0.1f, 1.0f), 1.0f}};
    modules.colorBySpeed.gradient.GetOrCreateMaxGradient().SetColorKeys(colors, 2);
}

void ParticleScene::AddWithTrails(PlayerDataBuilder& b, MonoManager&)
{
    Material* material = nullptr;
    ParticleSystem& system = AddBurst(b, material);
    ParticleSystemModuleSet& modules = system.GetModules();
    // The particles die early on purpose of the setting below: with dieWithParticles off, their
    // trails remain to be seen after them.
    modules.initial.startLifetime.Reset(kMMCScalar, 0.3f);
    TrailModule& trail = modules.trail;
    trail.enabled = true;
    trail.dieWithParticles = false;
    // Limits the points of a trail: a particle at speed 6 covers 1.8 in its 0.3 s, which is at
    // most about 36 steps of 0.05.
    trail.minVertexDistance = 0.05f;
    trail.lifetime.Reset(kMMCScalar, 1.0f);
    trail.widthOverTrail.Reset(kMMCScalar, 0.25f);
    // The particles fade out as they die; their trails keep a colour of their own.
    trail.inheritParticleColor = false;
    trail.colorOverLifetime.Reset(kMMGColor);
    trail.colorOverLifetime.maxColor = ColorRGBAf(1.0f, 0.55f, 0.15f, 0.9f);
    // Slot 1 is the trails' material. AddBurst makes room for it but fills slot 0 alone, so
    // without this line the trails would have no material; they share the particles' one.
    system.GetGameObject().QueryComponent<ParticleSystemRenderer>()->SetMaterial(material->GetInstanceID(), 1);
}

namespace
{
    // Makes the texture first, then the material that points to it, then the object whose renderer
    // points to the material. The caller gets the system to adjust and, through outMaterial, the
    // material for a further slot.
    ParticleSystem& AddBurst(PlayerDataBuilder& b, Material*& outMaterial)
    {
        Texture2D& texture = MakeParticleTexture(b);
        Material& material = b.Make<Material>("sharedassets0.assets", 2010);
        material.SetName("Particles-Burst");
        material.SetShader(FindParticleSceneShader("Sprites/Default"));
        // The stored texture slot: the shader's properties are not built in the content tools.
        material.GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex").index].m_Texture = texture.GetInstanceID();

        GameObject& go = b.Node("level0", 2100, "Burst", nullptr, "ParticleSystem");
        go.QueryTransform()->SetLocalPosition(Vector3f(0.0f, -0.5f, 0.0f));
        ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
        ParticleSystemReadOnlyState& main = system.GetReadOnlyState();
        // A fixed seed instead of an automatic one makes the random speeds and sizes repeat from
        // run to run.
        main.autoRandomSeed = false;
        main.randomSeed = 20261218u;
        main.looping = false;
        main.playOnAwake = true;
        main.lengthInSec = 5.0f;
        main.moveWithTransform = 1;
        ParticleSystemModuleSet& modules = system.GetModules();
        modules.initial.startLifetime.Reset(kMMCScalar, 0.5f);
        // Reset picks the mode and must come before the two ends are written, as it sets the
        // curve's values itself.
        modules.initial.startSpeed.Reset(kMMCTwoConstants, 1.0f);
        modules.initial.startSpeed.minScalar = 6.0f;
        modules.initial.startSpeed.scalar = 14.0f;
        modules.initial.startSize.Reset(kMMCTwoConstants, 1.0f);
        modules.initial.startSize.minScalar = 0.6f;
        modules.initial.startSize.scalar = 1.4f;
        modules.initial.gravityModifier.Reset(kMMCScalar, 0.0f);
        modules.shape.enabled = true;
        modules.shape.type = kShapeCircle;
        modules.shape.radius.Reset(0.5f);
        modules.emission.enabled = true;
        // With no steady rate, the one burst at time 0 is the sole source: 40 particles, gone
        // after their 0.5 s, although the system runs for 5.
        modules.emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
        modules.emission.data.burstCount = 1;
        modules.emission.data.bursts[0].time = 0.0f;
        modules.emission.data.bursts[0].countCurve.Reset(kMMCScalar, 40.0f);
        // Colour over lifetime: warm yellow to red, fading out.
        modules.color.enabled = true;
        modules.color.gradient.Reset(kMMGGradient);
        Gradient& gradient = modules.color.gradient.GetOrCreateMaxGradient();
        const GradientColorKey colors[3] = {{ColorRGBAf(1.0f, 0.95f, 0.4f, 1.0f), 0.0f},
            {ColorRGBAf(1.0f, 0.45f, 0.1f, 1.0f), 0.5f}, {ColorRGBAf(0.8f, 0.1f, 0.2f, 1.0f), 1.0f}};
        gradient.SetColorKeys(colors, 3);
        // Alpha comes first and time second in these keys: opaque at birth, half transparent at
        // mid-life, when the colour is orange, and invisible at death.
        const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
        gradient.SetAlphaKeys(alphas, 2);

        // The system came with its renderer.
        ParticleSystemRenderer& renderer = *go.QueryComponent<ParticleSystemRenderer>();
        // The renderer was created along with the system rather than through Make, so it is given
        // its file and ID here.
        b.writer.Place(renderer, "level0", 2103);
        // Two slots, though one is filled here: AddWithTrails sets slot 1 later.
        renderer.SetMaterialCount(2);
        renderer.SetMaterial(material.GetInstanceID(), 0);
        renderer.GetSettings().sortMode = kParticleSortYoungestInFront;
        outMaterial = &material;
        return system;
    }
}
