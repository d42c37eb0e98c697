// Every class of the game's scripts, for the users that name most of them: their managed-class
// declarations and the content builder's scenes.
#pragma once

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/ChallengeAndSelect.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/GameAudio.h"
#include "Game/Scripts/HomeAndMenus.h"
#include "Game/Scripts/Leaderboards.h"
#include "Game/Scripts/MenuBehaviours.h"
#include "Game/Scripts/MenuScreens.h"
#include "Game/Scripts/Notifications.h"
#include "Game/Scripts/PromoPanels.h"
#include "Game/Scripts/Promotion.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/Rewards.h"
#include "Game/Scripts/Shop.h"
#include "Game/Scripts/StageBehaviours.h"
#include "Game/Scripts/WebPage.h"
