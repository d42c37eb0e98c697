// Animation bindings of the shape module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

// Maps indices 0 to 36 onto fields of the system's shape module: the table gives each path its
// value kind and index, and Resolve turns that index into a reference to the field. The two sides
// carry the numbering separately, so a row that is added or moved needs the matching case or range
// in Resolve. Resolve handles the stand-alone settings in a switch, then sorts the remaining
// indices into consecutive blocks by upper limit alone, which makes the order of those tests
// matter.
LUDEX_MODULE_BINDINGS(ShapeModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        // Each index equals the row's position, and the rows of one setting sit together because
        // Resolve finds a member by subtracting the first index of its block. The mesh material
        // index is listed as kFloat although Resolve reaches it through Int.
        const ModulePropertyInfo ShapeModulePropertyBindings::kTable[] = {
            {"ShapeModule.enabled", kBool, 0},
            {"ShapeModule.radius.value", kFloat, 1},
            {"ShapeModule.radius.spread", kFloat, 2},
            {"ShapeModule.radius.speed.scalar", kFloat, 3},
            {"ShapeModule.radius.speed.minScalar", kFloat, 4},
            {"ShapeModule.radiusThickness", kFloat, 5},
            {"ShapeModule.angle", kFloat, 6},
            {"ShapeModule.length", kFloat, 7},
            {"ShapeModule.boxThickness.x", kFloat, 8},
            {"ShapeModule.boxThickness.y", kFloat, 9},
            {"ShapeModule.boxThickness.z", kFloat, 10},
            {"ShapeModule.arc.value", kFloat, 11},
            {"ShapeModule.arc.spread", kFloat, 12},
            {"ShapeModule.arc.speed.scalar", kFloat, 13},
            {"ShapeModule.arc.speed.minScalar", kFloat, 14},
            {"ShapeModule.m_MeshMaterialIndex", kFloat, 15},
            {"ShapeModule.m_MeshNormalOffset", kFloat, 16},
            {"ShapeModule.m_MeshSpawn.value", kFloat, 17},
            {"ShapeModule.m_MeshSpawn.spread", kFloat, 18},
            {"ShapeModule.m_MeshSpawn.speed.scalar", kFloat, 19},
            {"ShapeModule.m_MeshSpawn.speed.minScalar", kFloat, 20},
            {"ShapeModule.alignToDirection", kBool, 21},
            {"ShapeModule.randomDirectionAmount", kFloat, 22},
            {"ShapeModule.sphericalDirectionAmount", kFloat, 23},
            {"ShapeModule.randomPositionAmount", kFloat, 24},
            {"ShapeModule.m_UseMeshMaterialIndex", kBool, 25},
            {"ShapeModule.m_UseMeshColors", kBool, 26},
            {"ShapeModule.m_Position.x", kFloat, 27},
            {"ShapeModule.m_Position.y", kFloat, 28},
            {"ShapeModule.m_Position.z", kFloat, 29},
            {"ShapeModule.m_Rotation.x", kFloat, 30},
            {"ShapeModule.m_Rotation.y", kFloat, 31},
            {"ShapeModule.m_Rotation.z", kFloat, 32},
            {"ShapeModule.m_Scale.x", kFloat, 33},
            {"ShapeModule.m_Scale.y", kFloat, 34},
            {"ShapeModule.m_Scale.z", kFloat, 35},
            {"ShapeModule.m_TextureClipThreshold", kFloat, 36},
        };

        // The rows of a value-spread-speed setting (value, spread, speed scalar, speed minScalar).
        PropertyRef MultiModeRow(MultiModeParameter& p, int k, float valueLo, float valueHi)
        {
            // Only the value takes the caller's bounds, since radius, arc and mesh spawn differ
            // there; the spread is passed 0 to 1 for all of them.
            if (k == 0)
                return Float(p.value, valueLo, valueHi);
            // Rows 2 and 3 become curve rows 0 and 1, the speed's scalar and minScalar.
            return k == 1 ? Float(p.spread, 0.0f, 1.0f) : Curve(p.speed, k - 2);
        }

        PropertyRef ShapeModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            ShapeModule& m = system.GetModules().shape;
            // These rows must be taken out first, as most of them lie between the blocks below.
            // Without case 6, for instance, the angle would pass the index <= 10 test and ask for
            // component -2 of boxThickness.
            switch (index)
            {
                case 0: return Flag(m.enabled);
                case 5: return Float(m.radiusThickness, 0.0f, 1.0f);
                case 6: return Float(m.angle, 0.0f, 90.0f);
                case 7: return Float(m.length, 0.0f);
                case 15: return Int(m.meshMaterialIndex, 0.0f, kIntTop);
                case 16: return Float(m.meshNormalOffset);
                case 21: return Flag(m.alignToDirection);
                case 22: return Float(m.randomDirectionAmount, 0.0f, 1.0f);
                case 23: return Float(m.sphericalDirectionAmount, 0.0f, 1.0f);
                case 24: return Float(m.randomPositionAmount, 0.0f);
                case 25: return Flag(m.useMeshMaterialIndex);
                case 26: return Flag(m.useMeshColors);
                case 36: return Float(m.textureClipThreshold, 0.0f, 1.0f);
                default: break;
            }
            // Index 0 has already returned, so 1 to 4 arrive here as k = 0 to 3.
            if (index <= 4)
                return MultiModeRow(m.radius, index - 1, 0.0001f, kInf);
            if (index <= 10)
                return Component(&m.boxThickness.x, 3, index - 8, 0.0f, 1.0f);
            if (index <= 14)
                return MultiModeRow(m.arc, index - 11, 0.0f, 360.0f);
            if (index <= 20)
                return MultiModeRow(m.meshSpawn, index - 17, -kInf, kInf);
            // What is left is 27 to 35, three vectors of three floats. Index 31 gives k = 4, so
            // vectors[1] and component 1, which is rotation.y as in the table.
            Vector3f* const vectors[] = {&m.position, &m.rotation, &m.scale};
            const int k = index - 27;
            return Float((&vectors[k / 3]->x)[k % 3]);
        }
    }
}
