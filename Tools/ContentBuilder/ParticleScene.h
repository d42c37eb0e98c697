// The particle showcase the content builder can add to the first scene: one seeded burst of
// camera-facing particles on a soft disc texture, coloured over their lifetime, seen by the scene's
// orthographic main camera. The player's pixel test renders it at 256 x 256. A variant gives the
// particles trails that stay after the particles have died; another stretches a ball of particles
// along their velocities and draws them sorted by distance; the last pushes, limits, sizes and colours
// the burst by the modules that follow age and speed.
#pragma once

class MonoManager;
class PlayerDataBuilder;

struct ParticleScene
{
    static constexpr int kScreenSize = 256;

    // The content's objects at local IDs 2000 and up; the shaders and camera come from the bundle.
    static void Add(PlayerDataBuilder& builder, MonoManager& scripts);
    // The same burst of short-lived particles leaving trails that outlive them.
    static void AddWithTrails(PlayerDataBuilder& builder, MonoManager& scripts);
    // Stretched billboards of many colours at many depths, sorted by distance.
    static void AddSortedStretched(PlayerDataBuilder& builder, MonoManager& scripts);
    // The burst blown sideways by a force, slowed to a speed limit, sized and coloured by speed.
    static void AddWithModules(PlayerDataBuilder& builder, MonoManager& scripts);
};
