// What the player loop reaches of managed code: the managed types of its phases and steps, the
// managed update of a custom loop's nodes, the scripts' posted tasks and their before-render event.
#pragma once

// Installs the scripting side of the player loop and of the player core's steps.
void InstallPlayerLoopScripting();
