/*
 * Turns a constant table of command rows into entries of the controller's action registry, and
 * runs a row when its entry is triggered. registerDefaultActions() walks the table once and ties
 * each row's id and title to a handler; the handler later locks the controller and hands it, with
 * the row, to runDefaultAction(), whose switch picks the controller call from the row's command.
 * defaultActions() shows the same rows to callers that want to read them or run one directly. The
 * table is never written, so the state that changes lives in the controller.
 */
#include "KivoApp/shell/DefaultActions.h"

#include <array>
#include <optional>
#include <string>

namespace KivoApp {

namespace {

// The size is fixed by kDefaultActionCount, so adding or removing a row means changing that count
// too: one row too many does not compile, while one too few leaves a last row with an empty id and
// the first enumerator, playAnimation, as its command. Initializers follow the field order of
// DefaultAction, and omitted fields take its defaults. Id and argument are separate names even
// where they match: "knitonce" plays the clip "knit", the id "knit" calls work("knit"), and the id
// "work" passes "write". Ids are distinct, since trigger() names an action by its id alone.
constexpr std::array<DefaultAction, kDefaultActionCount> kTable{{
    {.id = "groom",
     .title = "Groom (舔爪理毛)",
     .command = DefaultCommand::playAnimation,
     .argument = "groom"},
    {.id = "stretchyawn",
     .title = "Stretch & yawn (伸展打哈欠)",
     .command = DefaultCommand::playAnimation,
     .argument = "stretchyawn"},
    {.id = "playalone",
     .title = "Play alone (独自玩耍)",
     .command = DefaultCommand::playAnimation,
     .argument = "playalone"},
    {.id = "happy1",
     .title = "Happy 1 (开心1)",
     .command = DefaultCommand::playAnimation,
     .argument = "happy1"},
    {.id = "happy2",
     .title = "Happy 2 (开心2)",
     .command = DefaultCommand::playAnimation,
     .argument = "happy2"},
    {.id = "happy3",
     .title = "Happy 3 (开心3)",
     .command = DefaultCommand::playAnimation,
     .argument = "happy3"},
    {.id = "joy",
     .title = "Joy (喜-开心惊喜)",
     .command = DefaultCommand::playAnimation,
     .argument = "joy"},
    {.id = "anger",
     .title = "Anger (怒-生气发怒)",
     .command = DefaultCommand::playAnimation,
     .argument = "anger"},
    {.id = "sorrow",
     .title = "Sorrow (哀-伤心难过)",
     .command = DefaultCommand::playAnimation,
     .argument = "sorrow"},
    {.id = "cheer",
     .title = "Cheer (乐-欢乐大笑)",
     .command = DefaultCommand::playAnimation,
     .argument = "cheer"},
    {.id = "scared",
     .title = "Scared (惊吓-受惊吓)",
     .command = DefaultCommand::playAnimation,
     .argument = "scared"},
    {.id = "sobface",
     .title = "Sob (委屈捂脸大哭)",
     .command = DefaultCommand::playAnimation,
     .argument = "sobface"},
    {.id = "childday",
     .title = "Children's Day (六一儿童节)",
     .command = DefaultCommand::playAnimation,
     .argument = "childday"},
    {.id = "gangnam",
     .title = "Gangnam Style (江南Style骑马舞)",
     .command = DefaultCommand::playAnimation,
     .argument = "gangnam"},
    {.id = "christmas",
     .title = "Christmas (圣诞节)",
     .command = DefaultCommand::playAnimation,
     .argument = "christmas"},
    {.id = "stinkdance",
     .title = "Stink dance (散味儿舞)",
     .command = DefaultCommand::playAnimation,
     .argument = "stinkdance"},
    {.id = "takeoff",
     .title = "Take off (表情包起飞)",
     .command = DefaultCommand::playAnimation,
     .argument = "takeoff"},
    {.id = "boxing",
     .title = "Boxing (拳击)",
     .command = DefaultCommand::playAnimation,
     .argument = "boxing"},
    {.id = "bounce",
     .title = "Bounce (开心蹦跳)",
     .command = DefaultCommand::playAnimation,
     .argument = "bounce"},
    {.id = "wiggle",
     .title = "Wiggle (开心扭扭)",
     .command = DefaultCommand::playAnimation,
     .argument = "wiggle"},
    {.id = "pawwave",
     .title = "Paw wave (开心挥爪)",
     .command = DefaultCommand::playAnimation,
     .argument = "pawwave"},
    {.id = "chasetail",
     .title = "Chase tail (追尾巴)",
     .command = DefaultCommand::playAnimation,
     .argument = "chasetail"},
    {.id = "knead",
     .title = "Knead (踩奶)",
     .command = DefaultCommand::playAnimation,
     .argument = "knead"},
    {.id = "batpaw",
     .title = "Bat paw (拍空气)",
     .command = DefaultCommand::playAnimation,
     .argument = "batpaw"},
    {.id = "pounce",
     .title = "Pounce (扑跳)",
     .command = DefaultCommand::playAnimation,
     .argument = "pounce"},
    {.id = "spin",
     .title = "Spin (开心转圈)",
     .command = DefaultCommand::playAnimation,
     .argument = "spin"},
    {.id = "slack1",
     .title = "Slack: stretch (摸鱼伸懒腰)",
     .command = DefaultCommand::playAnimation,
     .argument = "slack1"},
    {.id = "slack2",
     .title = "Slack: zone out (摸鱼走神)",
     .command = DefaultCommand::playAnimation,
     .argument = "slack2"},
    {.id = "slack3",
     .title = "Slack: doze (摸鱼打盹)",
     .command = DefaultCommand::playAnimation,
     .argument = "slack3"},
    {.id = "slack4",
     .title = "Slack: wash (摸鱼洗脸)",
     .command = DefaultCommand::playAnimation,
     .argument = "slack4"},
    {.id = "slack5",
     .title = "Slack: flop (摸鱼瘫软)",
     .command = DefaultCommand::playAnimation,
     .argument = "slack5"},
    {.id = "slack6",
     .title = "Slack: nibble (摸鱼啃爪)",
     .command = DefaultCommand::playAnimation,
     .argument = "slack6"},
    {.id = "slack7",
     .title = "Slack: peek (摸鱼盯梢)",
     .command = DefaultCommand::playAnimation,
     .argument = "slack7"},
    {.id = "idleloop",
     .title = "Idle loop (静息循环)",
     .command = DefaultCommand::playAnimation,
     .argument = "idleloop"},
    {.id = "lazystretch",
     .title = "Lazy stretch (伸懒腰)",
     .command = DefaultCommand::playAnimation,
     .argument = "lazystretch"},
    {.id = "ballplay",
     .title = "Ball play (玩小球)",
     .command = DefaultCommand::playAnimation,
     .argument = "ballplay"},
    {.id = "batball",
     .title = "Bat ball (拍打小球)",
     .command = DefaultCommand::playAnimation,
     .argument = "batball"},
    {.id = "sniffscratch",
     .title = "Sniff & scratch (嗅闻抓地板)",
     .command = DefaultCommand::playAnimation,
     .argument = "sniffscratch"},
    {.id = "butterflyplay1",
     .title = "Butterfly play 1 (蝴蝶嬉戏1)",
     .command = DefaultCommand::playAnimation,
     .argument = "butterflyplay1"},
    {.id = "plead",
     .title = "Plead (卖萌可怜特写)",
     .command = DefaultCommand::playAnimation,
     .argument = "plead"},
    {.id = "walk",
     .title = "Walk with toys (走路玩玩具)",
     .command = DefaultCommand::playAnimation,
     .argument = "walk"},
    {.id = "jump",
     .title = "Jump (正面跳跃)",
     .command = DefaultCommand::playAnimation,
     .argument = "jump"},
    {.id = "jumpleft",
     .title = "Jump left (向左跳跃)",
     .command = DefaultCommand::playAnimation,
     .argument = "jumpleft"},
    {.id = "jumpright",
     .title = "Jump right (向右跳跃)",
     .command = DefaultCommand::playAnimation,
     .argument = "jumpright"},
    {.id = "lazystretch2",
     .title = "Lazy stretch 2 (伸懒腰2)",
     .command = DefaultCommand::playAnimation,
     .argument = "lazystretch2"},
    {.id = "headpat",
     .title = "Head pat (摸摸头)",
     .command = DefaultCommand::playAnimation,
     .argument = "headpat"},
    {.id = "tailstretch",
     .title = "Tail & stretch (踩尾巴-伸懒腰)",
     .command = DefaultCommand::playAnimation,
     .argument = "tailstretch"},
    {.id = "rollover",
     .title = "Roll over (躺下打滚)",
     .command = DefaultCommand::playAnimation,
     .argument = "rollover"},
    {.id = "scratchear",
     .title = "Scratch ear (前爪挠耳朵)",
     .command = DefaultCommand::playAnimation,
     .argument = "scratchear"},
    {.id = "knitonce",
     .title = "Knit once (织毛衣一次)",
     .command = DefaultCommand::playAnimation,
     .argument = "knit"},
    {.id = "lickpit",
     .title = "Lick flank (舔嘎吱窝)",
     .command = DefaultCommand::playAnimation,
     .argument = "lickpit"},
    {.id = "heart",
     .title = "Heart gesture (比心)",
     .command = DefaultCommand::playAnimation,
     .argument = "heart"},
    {.id = "eat",
     .title = "Eat (吃饭)",
     .command = DefaultCommand::playAnimation,
     .argument = "eat"},
    {.id = "drink",
     .title = "Drink (喝水)",
     .command = DefaultCommand::playAnimation,
     .argument = "drink"},
    {.id = "swayidle",
     .title = "Sway (左右摇摆静息)",
     .command = DefaultCommand::playAnimation,
     .argument = "swayidle"},
    {.id = "lookup",
     .title = "Look up (抬头看)",
     .command = DefaultCommand::playAnimation,
     .argument = "lookup"},
    {.id = "lookdown",
     .title = "Look down (低头看)",
     .command = DefaultCommand::playAnimation,
     .argument = "lookdown"},
    {.id = "lookleft",
     .title = "Look left (看左)",
     .command = DefaultCommand::playAnimation,
     .argument = "lookleft"},
    {.id = "lookright",
     .title = "Look right (看右)",
     .command = DefaultCommand::playAnimation,
     .argument = "lookright"},
    {.id = "lookupleft",
     .title = "Look up-left (看左上)",
     .command = DefaultCommand::playAnimation,
     .argument = "lookupleft"},
    {.id = "lookupright",
     .title = "Look up-right (看右上)",
     .command = DefaultCommand::playAnimation,
     .argument = "lookupright"},
    {.id = "lookdownleft",
     .title = "Look down-left (看左下)",
     .command = DefaultCommand::playAnimation,
     .argument = "lookdownleft"},
    {.id = "lookdownright",
     .title = "Look down-right (看右下)",
     .command = DefaultCommand::playAnimation,
     .argument = "lookdownright"},
    {.id = "lie", .title = "Lie down (趴下休息)", .command = DefaultCommand::lieRest},
    {.id = "swapsit", .title = "Sit posture (切换坐姿)", .command = DefaultCommand::swapToSit},
    {.id = "swapstand",
     .title = "Stand posture (切换站姿)",
     .command = DefaultCommand::swapToStand},
    {.id = "sleep", .title = "Sleep (睡觉)", .command = DefaultCommand::sleep},
    {.id = "tuck",
     .title = "Rest: paw-tuck (休息-农民揣)",
     .command = DefaultCommand::rest,
     .argument = "tuck"},
    {.id = "wakeup", .title = "Wake up (起床)", .command = DefaultCommand::wakeUp},
    {.id = "work",
     .title = "Work: writing (忙碌-写字)",
     .command = DefaultCommand::work,
     .argument = "write"},
    {.id = "phone",
     .title = "Work: phone (忙碌-玩手机)",
     .command = DefaultCommand::work,
     .argument = "phone"},
    {.id = "knit",
     .title = "Knit state (织毛衣-持续)",
     .command = DefaultCommand::work,
     .argument = "knit"},
    {.id = "workdone", .title = "Finish work (忙完收工)", .command = DefaultCommand::stopWork},
    {.id = "fish", .title = "Touch fish (摸鱼)", .command = DefaultCommand::fish},
    {.id = "fishstop", .title = "Stop fish (不摸辣)", .command = DefaultCommand::stopWork},
    {.id = "play", .title = "Play (玩耍)", .command = DefaultCommand::play},
    {.id = "playstop", .title = "Stop play (结束玩耍)", .command = DefaultCommand::stopPlay},
    {.id = "hideleft",
     .title = "Hide: left wall (贴左墙藏起)",
     .command = DefaultCommand::hideToWall,
     .side = WallSide::left},
    {.id = "hideright",
     .title = "Hide: right wall (贴右墙藏起)",
     .command = DefaultCommand::hideToWall,
     .side = WallSide::right},
    {.id = "comeout", .title = "Come out (出来吧!)", .command = DefaultCommand::comeOutFromWall},
    {.id = "keepawake",
     .title = "Toggle keep-awake (别让电脑关机)",
     .command = DefaultCommand::toggleKeepAwake},
    {.id = "screenshot",
     .title = "Camera pose (举相机)",
     .command = DefaultCommand::playAnimation,
     .argument = "screenshot"},
    {.id = "screenrecord",
     .title = "Camcorder pose (举摄像机)",
     .command = DefaultCommand::playAnimation,
     .argument = "screenrecord"},
    {.id = "ctx-music",
     .title = "State: music (听音乐)",
     .command = DefaultCommand::startSystemActivity,
     .activity = SystemActivity::music},
    {.id = "ctx-video",
     .title = "State: video (看视频)",
     .command = DefaultCommand::startSystemActivity,
     .activity = SystemActivity::video},
    {.id = "ctx-coding",
     .title = "State: coding (编程)",
     .command = DefaultCommand::startSystemActivity,
     .activity = SystemActivity::coding},
    {.id = "ctx-office",
     .title = "State: office (办公)",
     .command = DefaultCommand::startSystemActivity,
     .activity = SystemActivity::office},
    {.id = "ctx-stop",
     .title = "Stop state (歇会儿)",
     .command = DefaultCommand::stopSystemActivity},
}};

}  // namespace

// Gives a view of the table, not a copy. The length is part of the span's type, so callers can
// rely on it at compile time, and the rows can be read before registerDefaultActions() has run and
// without a controller.
std::span<const DefaultAction, kDefaultActionCount> defaultActions() {
  return kTable;
}

// Serves the registered handlers and direct callers alike. Just the fields that the chosen case
// reads matter: "hideleft" becomes hideToWall(WallSide::left, true) and its empty argument goes
// unused, while "ctx-music" becomes startSystemActivity(SystemActivity::music, true). Nothing is
// returned, so the outcome shows only in the controller.
void runDefaultAction(PetController& controller, const DefaultAction& action) {
  // These names stand in for bare true and false in the calls below, where the two flags of
  // playAnimation() would be easy to swap. They hold for every row; a command that needs another
  // value needs a new field in DefaultAction.
  static constexpr bool kLockClick = false;
  static constexpr bool kUserInitiated = true;
  static constexpr bool kWalk = true;
  static constexpr bool kPersistent = true;
  // Copied out of the view once, ahead of the switch, because a declaration with an initializer
  // inside a case would need its own braces. Rows without an argument, such as "sleep", give an
  // empty string that their case does not read.
  const std::string argument(action.argument);
  // There is no default case, so a compiler that checks switches over enums can point out a new
  // DefaultCommand that has no call here. A value outside the enum matches no case, and the
  // function returns without touching the controller.
  switch (action.command) {
    // The clip comes from the argument, not from the id: "knitonce" ends up as
    // playAnimation("knit", false, true). The "screenshot" and "screenrecord" rows also come this
    // way, so they play a clip and capture nothing themselves.
    case DefaultCommand::playAnimation:
      controller.playAnimation(argument, kLockClick, kUserInitiated);
      break;
    case DefaultCommand::lieRest:
      controller.lieRest();
      break;
    case DefaultCommand::swapToSit:
      controller.swapToSit();
      break;
    case DefaultCommand::swapToStand:
      controller.swapToStand();
      break;
    case DefaultCommand::sleep:
      controller.sleep(std::nullopt);
      break;
    case DefaultCommand::rest:
      controller.rest(argument);
      break;
    case DefaultCommand::wakeUp:
      controller.wakeUp();
      break;
    // Three rows share this case and differ only in the argument: "work" passes "write", "phone"
    // passes "phone" and "knit" passes "knit".
    case DefaultCommand::work:
      controller.work(argument);
      break;
    // Both "workdone" and "fishstop" arrive here, so a change to stopWork() affects the end of
    // fish() as well as the end of work().
    case DefaultCommand::stopWork:
      controller.stopWork();
      break;
    case DefaultCommand::fish:
      controller.fish();
      break;
    case DefaultCommand::play:
      controller.play();
      break;
    case DefaultCommand::stopPlay:
      controller.stopPlay();
      break;
    // A row that leaves out its side gets WallSide::right from DefaultAction, so a left-wall row
    // has to name its side, as "hideleft" does. Coming out takes no side.
    case DefaultCommand::hideToWall:
      controller.hideToWall(action.side, kWalk);
      break;
    case DefaultCommand::comeOutFromWall:
      controller.comeOutFromWall();
      break;
    case DefaultCommand::toggleKeepAwake:
      controller.toggleKeepAwake();
      break;
    // The activity must be set in the row: left out, it would be SystemActivity::idle. The four
    // rows that start one name music, video, coding and office; the single stop row passes no
    // activity, so it serves all four.
    case DefaultCommand::startSystemActivity:
      controller.startSystemActivity(action.activity, kPersistent);
      break;
    case DefaultCommand::stopSystemActivity:
      controller.stopSystemActivity();
      break;
  }
}

// The pointer must not be null, because the loop dereferences it for each row. Registration only
// stores the handlers; no controller operation runs until an action is triggered.
void registerDefaultActions(const std::shared_ptr<PetController>& controller) {
  // Made once here and copied into each handler. A shared pointer in its place would form a cycle,
  // from the controller to its registry, to the handler and back to the controller, and the
  // controller would never be destroyed.
  std::weak_ptr<PetController> weak = controller;
  // The loop variable has to be a reference. The handlers capture it by reference and so refer to
  // the table row itself, which lasts as long as the program; a by-value loop variable would be
  // gone after each pass and leave them dangling.
  for (const DefaultAction& action : kTable) {
    // Id and title are turned from views into strings for the registry, while the handler keeps to
    // the row and reads its command and arguments only when it is triggered.
    controller->actions.registerAction(std::string(action.id), std::string(action.title),
                                       [weak, &action] {
                                         // Locking yields an owning pointer that lives until the
                                         // end of the block, so the controller cannot be destroyed
                                         // halfway through the action, even if its last other
                                         // owner lets go during the call.
                                         if (auto pet = weak.lock()) {
                                           runDefaultAction(*pet, action);
                                         }
                                       });
  }
}

}  // namespace KivoApp
