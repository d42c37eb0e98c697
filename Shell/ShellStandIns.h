// Shell functions the engine calls whose devices this player does not have: the on-screen
// keyboard and full-screen video. They answer as a device without them does.
#pragma once

#include "Shell/DisplayManager.h"
#include "Shell/MotionSensors.h"

// The on-screen keyboard. The headless player has no system keyboard: the stand-in keeps the one
// keyboard's text, selection and state as scripts set them and nobody types. Before the first open
// it is inactive with status 2, an empty text and an empty selection, and setters are ignored.
// Status: 0 visible, 1 done, 2 cancelled, 3 lost focus.
void LudexOpenOnScreenKeyboard(int keyboardType, int autocorrection, int multiline, int secure, int appearance,
    const char* text, const char* placeholder, int characterLimit);
void LudexShowOnScreenKeyboard();
// The keyboard loses focus: inactive, status 3.
void LudexHideOnScreenKeyboard();
void LudexSetOnScreenKeyboardText(const char* text);
// UTF-8; valid until the next keyboard call.
const char* LudexGetOnScreenKeyboardText();
int LudexIsOnScreenKeyboardActive();
int LudexGetOnScreenKeyboardStatus();
void LudexSetOnScreenKeyboardInputHidden(int hidden);
// In UTF-16 units, as scripts count text; 0 or less: no limit. The text is cut to it.
void LudexSetOnScreenKeyboardCharacterLimit(int limit);
void LudexGetOnScreenKeyboardSelection(int* location, int* length);
// Kept within the text (UTF-16 units).
void LudexSetOnScreenKeyboardSelection(int location, int length);
// The keyboard's open and show requests so far, and forgetting the keyboard (tests).
int OnScreenKeyboardShowCountForTests();
void ResetOnScreenKeyboardForTests();

// No full-screen video plays on this player.
bool LudexIsFullScreenVideoActive();
void LudexResumeFullScreenVideo();
