// A scene of every 3D kind of content text, each line of it correct: a seed of the scene content fuzz target and the
// scene the user content tests damage line by line.
#pragma once

inline constexpr const char kWorldSceneSample[] =
    "lighting ambient=303848 fog=linear fogColor=1b2030 fogStart=5 fogEnd=20\n"
    "material Grey color=c8ccd4 @grey\n"
    "mesh Wedge @wedge\n"
    "  vertices 0,0,0 0,1,0 1,0,0\n"
    "  triangles 0 1 2\n"
    "camera sky=1b2030 fov=50 near=0.5 far=30 y=3 z=-6 rotation=25,0,0\n"
    "node Floor scale=8,1,8\n"
    "  renderer mesh=plane material=@grey\n"
    "  boxcollider size=1,0.1,1 center=0,-0.05,0\n"
    "node Ball y=2 rotation=0,45,0\n"
    "  renderer mesh=sphere material=@grey castShadows=false\n"
    "  spherecollider radius=0.5\n"
    "  body mass=2 drag=0.1\n"
    "node Pill x=2\n"
    "  renderer mesh=@wedge material=@grey\n"
    "  capsulecollider radius=0.5 height=2 direction=y\n"
    "  meshcollider mesh=@wedge convex=true trigger=true\n"
    "node Sun rotation=50,30,0\n"
    "  light type=directional color=fff2df shadows=soft shadowStrength=0.8\n"
    "node Lamp x=-2 y=1\n"
    "  light type=spot range=6 angle=60 shadows=hard\n";
