// The game's interface texts that pass through BuiltInTexts: the key (the English text) with its
// Simplified and Traditional Chinese translations, UTF-8. Shared by the scripts and the content
// builder.
#pragma once

namespace GameTexts
{
    // One text in its three forms. The fields point at string literals, which live as long as the
    // program, so an entry owns nothing and can be copied freely.
    struct Entry
    {
        // The English wording is itself the key, so rewording it here makes a different key.
        const char* key;
        const char* simplified;
        const char* traditional;
    };

    // Each row fills all three columns, even where the two Chinese forms are the same, as for
    // "OK". Keys that differ only in their ending, such as "Claim" and "Claimed", are separate
    // entries.
    constexpr Entry kEntries[] = {
        {"Daily Reward", "每日奖励", "每日獎勵"},
        {"Claim", "领取", "領取"},
        {"Claimed", "已领取", "已領取"},
        {"Come back tomorrow", "明天再来", "明天再來"},
        {"Free Coins", "免费金币", "免費金幣"},
        {"Watch Video", "观看视频", "觀看視頻"},
        {"Free Gift", "免费礼物", "免費禮物"},
        {"OK", "好的", "好的"},
        {"Gift ready!", "礼物已就绪！", "禮物已就緒！"},
        {"Coins", "金币", "金幣"},
        {"Your daily reward is ready!", "你的每日奖励已就绪！", "你的每日獎勵已就緒！"},
        {"Come back and play!", "回来玩吧！", "回來玩吧！"},
        {"Free coins are waiting for you", "免费金币正在等你", "免費金幣正在等你"},
        {"Damage", "伤害", "傷害"},
        {"Flips", "翻转", "翻轉"},
        {"Air Time", "空中时间", "空中時間"},
        {"Severe Hits", "重击", "重擊"},
        {"Vehicle Parts", "车辆零件", "車輛零件"},
        {"Total", "总计", "總計"},
        {"Best", "最佳", "最佳"},
        {"New Best!", "新纪录！", "新紀錄！"},
        {"Score", "得分", "得分"},
        {"Challenge", "挑战", "挑戰"},
        {"Challenge Complete!", "挑战完成！", "挑戰完成！"},
        {"Reward", "奖励", "獎勵"},
        {"Locked", "未解锁", "未解鎖"},
        {"Unlocked", "已解锁", "已解鎖"},
        {"Buy", "购买", "購買"},
        {"Select", "选择", "選擇"},
        {"Selected", "已选择", "已選擇"},
        {"Not enough coins", "金币不足", "金幣不足"},
        {"Stuntman", "特技人", "特技人"},
        {"Ninja", "忍者", "忍者"},
        {"Samurai", "武士", "武士"},
        {"Clown", "小丑", "小丑"},
        {"Zombie", "僵尸", "殭屍"},
        {"Police", "警察", "警察"},
        {"Sailor", "水手", "水手"},
        {"Knight", "骑士", "騎士"},
        {"Cowboy", "牛仔", "牛仔"},
        {"Mummy", "木乃伊", "木乃伊"},
        {"Boxer", "拳手", "拳手"},
        {"Superhero", "超级英雄", "超級英雄"},
        {"Play", "开始", "開始"},
        {"Retry", "重试", "重試"},
        {"Shop", "商店", "商店"},
        {"Resume", "继续", "繼續"},
        {"Rank", "排名", "排名"},
    };
    // Bytes of the whole table over bytes of one row, so the count follows the rows without being
    // kept by hand.
    constexpr int kEntryCount = int(sizeof(kEntries) / sizeof(kEntries[0]));
    // Adding or dropping a row stops the build until this number is changed too. Only the count is
    // checked: a reworded or repeated key still passes.
    static_assert(kEntryCount == 48, "both tables hold the same 48 keys");
}
