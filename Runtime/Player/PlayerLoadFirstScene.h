// The player's first scene: an empty scene is made active, then build scene 0 is loaded from
// "level0" with its shared assets "sharedassets0.assets".
#pragma once

class LudexScene;

// Synchronously, or queued (the player loop's preload updates then finish it). Returns the
// scene being loaded.
LudexScene* PlayerLoadFirstScene(bool synchronous);
