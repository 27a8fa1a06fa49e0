/*
 * Keeps the pet's commands as one compile-time table and serves the same rows in two ways: as a
 * read-only span, and as handlers in a controller's action registry. Each row joins an id and a
 * title to a CommandCall, which clip() builds for plain animations and designated initialisers
 * build for the other commands. When an action is triggered, its handler passes the row to
 * runCommand(), so behaviour is chosen by the row's data and not by code written per action. The
 * handlers refer to the rows in place, which works because the table has static storage.
 */
#include "KivoApp/shell/core/DefaultActions.h"

#include <array>
#include <string>
#include <string_view>

namespace KivoApp {

namespace {

// A row of the table.
constexpr DefaultAction row(std::string_view id, std::string_view title, CommandCall call) {
  // The call comes first because DefaultAction is an aggregate whose base, CommandCall, is
  // initialised before its own members; id and title follow in declaration order.
  return {call, id, title};
}

// The call that plays `name` as a user request.
constexpr CommandCall clip(std::string_view name) {
  // Fields not named here keep the defaults CommandCall gives them. The argument is a view, so
  // `name` must outlive the row; the table passes string literals, which do.
  return {.command = DefaultCommand::playAnimation, .argument = name};
}

// The array size is fixed by kDefaultActionCount, so the constant and the rows must change
// together: an extra row does not compile, but a missing one leaves a last row with an empty id
// that would still be registered. An id need not match its clip or command: "knitonce" plays the
// clip "knit", while the id "knit" starts work with the argument "knit", and "workdone" and
// "fishstop" both run stopWork. The state rows cover music, video, coding and office; movie and
// terminal have none. Row order is the registration order, so moving a row changes it.
constexpr std::array<DefaultAction, kDefaultActionCount> kTable{
    row("groom", "Groom (舔爪理毛)", clip("groom")),
    row("stretchyawn", "Stretch & yawn (伸展打哈欠)", clip("stretchyawn")),
    row("playalone", "Play alone (独自玩耍)", clip("playalone")),
    row("happy1", "Happy 1 (开心1)", clip("happy1")),
    row("happy2", "Happy 2 (开心2)", clip("happy2")),
    row("happy3", "Happy 3 (开心3)", clip("happy3")),
    row("joy", "Joy (喜-开心惊喜)", clip("joy")),
    row("anger", "Anger (怒-生气发怒)", clip("anger")),
    row("sorrow", "Sorrow (哀-伤心难过)", clip("sorrow")),
    row("cheer", "Cheer (乐-欢乐大笑)", clip("cheer")),
    row("scared", "Scared (惊吓-受惊吓)", clip("scared")),
    row("sobface", "Sob (委屈捂脸大哭)", clip("sobface")),
    row("childday", "Children's Day (六一儿童节)", clip("childday")),
    row("gangnam", "Gangnam Style (江南Style骑马舞)", clip("gangnam")),
    row("christmas", "Christmas (圣诞节)", clip("christmas")),
    row("stinkdance", "Stink dance (散味儿舞)", clip("stinkdance")),
    row("takeoff", "Take off (表情包起飞)", clip("takeoff")),
    row("boxing", "Boxing (拳击)", clip("boxing")),
    row("bounce", "Bounce (开心蹦跳)", clip("bounce")),
    row("wiggle", "Wiggle (开心扭扭)", clip("wiggle")),
    row("pawwave", "Paw wave (开心挥爪)", clip("pawwave")),
    row("chasetail", "Chase tail (追尾巴)", clip("chasetail")),
    row("knead", "Knead (踩奶)", clip("knead")),
    row("batpaw", "Bat paw (拍空气)", clip("batpaw")),
    row("pounce", "Pounce (扑跳)", clip("pounce")),
    row("spin", "Spin (开心转圈)", clip("spin")),
    row("slack1", "Slack: stretch (摸鱼伸懒腰)", clip("slack1")),
    row("slack2", "Slack: zone out (摸鱼走神)", clip("slack2")),
    row("slack3", "Slack: doze (摸鱼打盹)", clip("slack3")),
    row("slack4", "Slack: wash (摸鱼洗脸)", clip("slack4")),
    row("slack5", "Slack: flop (摸鱼瘫软)", clip("slack5")),
    row("slack6", "Slack: nibble (摸鱼啃爪)", clip("slack6")),
    row("slack7", "Slack: peek (摸鱼盯梢)", clip("slack7")),
    row("idleloop", "Idle loop (静息循环)", clip("idleloop")),
    row("lazystretch", "Lazy stretch (伸懒腰)", clip("lazystretch")),
    row("ballplay", "Ball play (玩小球)", clip("ballplay")),
    row("batball", "Bat ball (拍打小球)", clip("batball")),
    row("sniffscratch", "Sniff & scratch (嗅闻抓地板)", clip("sniffscratch")),
    row("butterflyplay1", "Butterfly play 1 (蝴蝶嬉戏1)", clip("butterflyplay1")),
    row("plead", "Plead (卖萌可怜特写)", clip("plead")),
    row("walk", "Walk with toys (走路玩玩具)", clip("walk")),
    row("jump", "Jump (正面跳跃)", clip("jump")),
    row("jumpleft", "Jump left (向左跳跃)", clip("jumpleft")),
    row("jumpright", "Jump right (向右跳跃)", clip("jumpright")),
    row("lazystretch2", "Lazy stretch 2 (伸懒腰2)", clip("lazystretch2")),
    row("headpat", "Head pat (摸摸头)", clip("headpat")),
    row("tailstretch", "Tail & stretch (踩尾巴-伸懒腰)", clip("tailstretch")),
    row("rollover", "Roll over (躺下打滚)", clip("rollover")),
    row("scratchear", "Scratch ear (前爪挠耳朵)", clip("scratchear")),
    row("knitonce", "Knit once (织毛衣一次)", clip("knit")),
    row("lickpit", "Lick flank (舔嘎吱窝)", clip("lickpit")),
    row("heart", "Heart gesture (比心)", clip("heart")),
    row("eat", "Eat (吃饭)", clip("eat")),
    row("drink", "Drink (喝水)", clip("drink")),
    row("swayidle", "Sway (左右摇摆静息)", clip("swayidle")),
    row("lookup", "Look up (抬头看)", clip("lookup")),
    row("lookdown", "Look down (低头看)", clip("lookdown")),
    row("lookleft", "Look left (看左)", clip("lookleft")),
    row("lookright", "Look right (看右)", clip("lookright")),
    row("lookupleft", "Look up-left (看左上)", clip("lookupleft")),
    row("lookupright", "Look up-right (看右上)", clip("lookupright")),
    row("lookdownleft", "Look down-left (看左下)", clip("lookdownleft")),
    row("lookdownright", "Look down-right (看右下)", clip("lookdownright")),
    row("lie", "Lie down (趴下休息)", {.command = DefaultCommand::lieRest}),
    row("swapsit", "Sit posture (切换坐姿)", {.command = DefaultCommand::swapToSit}),
    row("swapstand", "Stand posture (切换站姿)", {.command = DefaultCommand::swapToStand}),
    row("sleep", "Sleep (睡觉)", {.command = DefaultCommand::sleep}),
    row("tuck", "Rest: paw-tuck (休息-农民揣)",
        {.command = DefaultCommand::rest, .argument = "tuck"}),
    row("wakeup", "Wake up (起床)", {.command = DefaultCommand::wakeUp}),
    row("work", "Work: writing (忙碌-写字)",
        {.command = DefaultCommand::work, .argument = "write"}),
    row("phone", "Work: phone (忙碌-玩手机)",
        {.command = DefaultCommand::work, .argument = "phone"}),
    row("knit", "Knit state (织毛衣-持续)", {.command = DefaultCommand::work, .argument = "knit"}),
    row("workdone", "Finish work (忙完收工)", {.command = DefaultCommand::stopWork}),
    row("fish", "Touch fish (摸鱼)", {.command = DefaultCommand::fish}),
    row("fishstop", "Stop fish (不摸辣)", {.command = DefaultCommand::stopWork}),
    row("play", "Play (玩耍)", {.command = DefaultCommand::play}),
    row("playstop", "Stop play (结束玩耍)", {.command = DefaultCommand::stopPlay}),
    row("hideleft", "Hide: left wall (贴左墙藏起)",
        {.command = DefaultCommand::hideToWall, .side = WallSide::left}),
    row("hideright", "Hide: right wall (贴右墙藏起)",
        {.command = DefaultCommand::hideToWall, .side = WallSide::right}),
    row("comeout", "Come out (出来吧!)", {.command = DefaultCommand::comeOutFromWall}),
    row("keepawake", "Toggle keep-awake (别让电脑关机)",
        {.command = DefaultCommand::toggleKeepAwake}),
    row("screenshot", "Camera pose (举相机)", clip("screenshot")),
    row("screenrecord", "Camcorder pose (举摄像机)", clip("screenrecord")),
    row("ctx-music", "State: music (听音乐)",
        {.command = DefaultCommand::startSystemActivity, .activity = SystemActivity::music}),
    row("ctx-video", "State: video (看视频)",
        {.command = DefaultCommand::startSystemActivity, .activity = SystemActivity::video}),
    row("ctx-coding", "State: coding (编程)",
        {.command = DefaultCommand::startSystemActivity, .activity = SystemActivity::coding}),
    row("ctx-office", "State: office (办公)",
        {.command = DefaultCommand::startSystemActivity, .activity = SystemActivity::office}),
    row("ctx-stop", "Stop state (歇会儿)", {.command = DefaultCommand::stopSystemActivity}),
};

}  // namespace

// Gives a view of the table itself, without a copy. The extent is part of the span's type, so a
// table of another size would not convert.
std::span<const DefaultAction, kDefaultActionCount> defaultActions() {
  return kTable;
}

// `controller` must not be null, since its registry is used directly. Rows are registered one by
// one, each with a handler that holds just a weak pointer and a reference to its row.
void registerDefaultActions(const std::shared_ptr<PetController>& controller) {
  // A shared pointer captured in the handlers would let the controller own itself through its
  // registry, and it would never be destroyed.
  std::weak_ptr<PetController> weak = controller;
  // The loop variable has to stay a reference: the handler captures it by reference, and a
  // per-iteration copy would be gone by the time the action is triggered.
  for (const DefaultAction& action : kTable) {
    // The registry is given strings built from the views, while the handler goes on using the row
    // in the table.
    controller->actions.registerAction(std::string(action.id), std::string(action.title),
                                       [weak, &action] {
                                         // The locked pointer keeps the controller alive until the
                                         // command returns, even if the command leads to its last
                                         // other owner letting go.
                                         if (auto pet = weak.lock()) {
                                           // The row can be passed as it is because it derives
                                           // from CommandCall. Triggering "tuck", for example,
                                           // runs the rest command with the argument "tuck", and
                                           // "hideleft" runs hideToWall with the left side.
                                           runCommand(*pet, action);
                                         }
                                       });
  }
}

}  // namespace KivoApp
