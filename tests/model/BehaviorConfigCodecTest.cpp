/*
 * Checks how behavior configurations are decoded from JSON text and encoded back, with one large
 * document as the common yardstick. The raw text at the top and the value built by fullConfig()
 * state the same content twice, so a field changed in one has to be changed in the other. Tests
 * for null, unknown, missing or mistyped keys parse that text into a json tree, alter the tree and
 * pass it on as text through decodeJson(). Input that a json tree can't hold or write, such as
 * repeated keys, number spellings and broken bytes, is given as raw text instead.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "KivoApp/model/BehaviorConfigCodec.h"

namespace KivoApp {
namespace {

using nlohmann::json;

// Every record of the file with every key given.
constexpr const char* kFullDocument = R"({
  "profile": {
    "id": "cat", "tick": 0.25,
    "idleStates": [{"id": "stand", "action": "stand_sit", "posture": "standing"},
                   {"id": "sit", "action": "sitrest", "posture": "sitting"}],
    "defaultIdle": "stand",
    "idleFiller": {"action": "filler", "everyMin": 1, "everyMax": 3.5},
    "idleLoops": ["idleloop", "swayidle"],
    "lookAtCursorEvery": {"min": 3, "max": 8},
    "reactNearRadius": 150, "reactDwellSeconds": 2.5,
    "reactEvery": {"min": 12, "max": 6},
    "randomActionEvery": {"min": 5, "max": 18},
    "idleActionEvery": {"min": 1, "max": 2},
    "idleLoopWeight": 7, "longActionThreshold": 5, "longActionWeight": 0.25,
    "mediumActionWeight": 0.9,
    "nap": {"chance": 0.2, "min": 25, "max": 55},
    "busyVariants": ["write", "knit"], "restVariants": [],
    "activity": 1.5,
    "activityRhythm": {
      "enabled": true,
      "defaults": {"apm": 10, "delayMin": 1, "delayMax": 20, "lookScale": 1.5, "awayScale": 2},
      "periods": [{"name": "night", "from": "22:00", "to": "6:30", "apm": 2, "delayMin": 3,
                   "delayMax": 9, "lookScale": 0.5, "awayScale": 0.25}],
      "fatigue": {"enabled": true, "perActionCost": 0.1, "recoverRate": 0.02, "maxSlow": 0.5}
    },
    "idleSleepAfter": 20, "awayForceActionAfter": 31, "awayRestAfter": 61,
    "awayRestSeconds": 11, "awaySleepAfter": 181, "actionGap": -1,
    "playActions": ["jump"], "playCount": 4, "playGap": 0.5,
    "fishVariants": ["fish9"], "fishCount": 0, "fishPerActionSeconds": 12,
    "context": {
      "audioSustainSec": 2, "movieIdleSec": 50, "debounceSec": 4, "cooldownSec": 6,
      "holdSec": 0, "breakActionsMax": -1,
      "music": ["com.spotify"], "video": ["vlc"], "browser": ["firefox"],
      "office": ["libreoffice"], "coding": ["code"], "terminal": ["xterm", "xterm"],
      "variants": {"music": ["listen"], "coding": []}
    }
  },
  "actions": [
    {"id": "sleep", "category": "rest", "loopType": "action", "weight": 2, "trigger": "autonomy",
     "clip": "sleeploop",
     "sequence": [{"clip": "lie", "persist": false, "pause": 0.5, "postPause": 1},
                  {"clip": "sleeploop", "persist": true}],
     "exitSequence": [{"clip": "wake"}],
     "variants": {"write": ["writeenter", "writeloop*"]},
     "holdAction": "sleeploop", "holdIdle": "sit", "holdPosture": "sleeping",
     "requiresIdle": "sit", "requiresPosture": "sitting", "lockClick": true},
    {"id": "groom"}
  ]
})";

// Builds the expected value by hand, without calling the codec, so a decoding mistake can't slip
// into the expectation. Some values look out of order on purpose of the comparison: reactEvery
// runs from 12 down to 6 and actionGap is -1. They must arrive unchanged, which shows that
// decoding neither swaps the ends of a range nor clamps a negative number.
BehaviorConfig fullConfig() {
  BehaviorConfig config;
  ProfileConfig& p = config.profile;
  p.id = "cat";
  p.tick = 0.25;
  p.idleStates = {{.id = "stand", .action = "stand_sit", .posture = "standing"},
                  {.id = "sit", .action = "sitrest", .posture = "sitting"}};
  p.defaultIdle = "stand";
  p.idleFiller = CadenceDef{.action = "filler", .everyMin = 1, .everyMax = 3.5};
  p.idleLoops = std::vector<std::string>{"idleloop", "swayidle"};
  p.lookAtCursorEvery = RangeDef{.min = 3, .max = 8};
  p.reactNearRadius = 150;
  p.reactDwellSeconds = 2.5;
  p.reactEvery = RangeDef{.min = 12, .max = 6};
  p.randomActionEvery = RangeDef{.min = 5, .max = 18};
  p.idleActionEvery = RangeDef{.min = 1, .max = 2};
  p.idleLoopWeight = 7;
  p.longActionThreshold = 5;
  p.longActionWeight = 0.25;
  p.mediumActionWeight = 0.9;
  p.nap = NapDef{.chance = 0.2, .min = 25, .max = 55};
  p.busyVariants = std::vector<std::string>{"write", "knit"};
  // An empty list is a present value, distinct from an absent key. The vector type is spelled out
  // because assigning bare braces to an optional would clear it, and the comparison with
  // "restVariants": [] would then fail.
  p.restVariants = std::vector<std::string>{};
  p.activity = 1.5;
  p.activityRhythm = ActivityRhythmConfig{
      .enabled = true,
      .defaults =
          RhythmLevel{.apm = 10, .delayMin = 1, .delayMax = 20, .lookScale = 1.5, .awayScale = 2},
      .periods = std::vector<RhythmPeriod>{{.name = "night",
                                            .from = "22:00",
                                            .to = "6:30",
                                            .apm = 2,
                                            .delayMin = 3,
                                            .delayMax = 9,
                                            .lookScale = 0.5,
                                            .awayScale = 0.25}},
      .fatigue = FatigueConfig{
          .enabled = true, .perActionCost = 0.1, .recoverRate = 0.02, .maxSlow = 0.5}};
  p.idleSleepAfter = 20;
  p.awayForceActionAfter = 31;
  p.awayRestAfter = 61;
  p.awayRestSeconds = 11;
  p.awaySleepAfter = 181;
  p.actionGap = -1;
  p.playActions = std::vector<std::string>{"jump"};
  p.playCount = 4;
  p.playGap = 0.5;
  p.fishVariants = std::vector<std::string>{"fish9"};
  // Zero counts as present too: a decoder that treated 0 as "not given" would leave this field
  // empty and break the equality. The same goes for holdSec below.
  p.fishCount = 0;
  p.fishPerActionSeconds = 12;
  // The lists keep order and duplicates, so "xterm" stays in terminal twice. In variants, "coding"
  // keeps its map entry although its list is empty.
  p.context = ContextConfig{.audioSustainSec = 2,
                            .movieIdleSec = 50,
                            .debounceSec = 4,
                            .cooldownSec = 6,
                            .holdSec = 0,
                            .breakActionsMax = -1,
                            .music = std::vector<std::string>{"com.spotify"},
                            .video = std::vector<std::string>{"vlc"},
                            .browser = std::vector<std::string>{"firefox"},
                            .office = std::vector<std::string>{"libreoffice"},
                            .coding = std::vector<std::string>{"code"},
                            .terminal = std::vector<std::string>{"xterm", "xterm"},
                            .variants = std::map<std::string, std::vector<std::string>>{
                                {"music", {"listen"}}, {"coding", {}}}};
  // Keys the document omits must come out as nullopt, not as 0 or false. The second step of the
  // sequence gives no pause or postPause, the exit step gives only its clip, and "groom" gives
  // only its id. The asterisk in "writeloop*" is ordinary text to the codec and is kept.
  config.actions = {
      ActionDef{.id = "sleep",
                .category = "rest",
                .loopType = "action",
                .weight = 2,
                .trigger = "autonomy",
                .clip = "sleeploop",
                .sequence =
                    std::vector<SequenceStepDef>{
                        {.clip = "lie", .persist = false, .pause = 0.5, .postPause = 1},
                        {.clip = "sleeploop",
                         .persist = true,
                         .pause = std::nullopt,
                         .postPause = std::nullopt}},
                .exitSequence = std::vector<SequenceStepDef>{{.clip = "wake",
                                                              .persist = std::nullopt,
                                                              .pause = std::nullopt,
                                                              .postPause = std::nullopt}},
                .variants =
                    std::map<std::string, std::vector<std::string>>{
                        {"write", {"writeenter", "writeloop*"}}},
                .holdAction = "sleeploop",
                .holdIdle = "sit",
                .holdPosture = "sleeping",
                .requiresIdle = "sit",
                .requiresPosture = "sitting",
                .lockClick = true},
      ActionDef{.id = "groom"},
  };
  return config;
}

// Parses afresh on each call, so a test may alter its tree without affecting the next test or the
// next case of a loop.
json fullDocument() {
  return json::parse(kFullDocument);
}

// Holds just the keys that decoding insists on; removing one makes decoding fail. The empty lists
// are written as json::array() because a bare pair of braces would not produce an array, and both
// keys are refused with another type.
json minimalDocument() {
  return {{"profile",
           {{"id", "cat"}, {"tick", 0.2}, {"idleStates", json::array()}, {"defaultIdle", "stand"}}},
          {"actions", json::array()}};
}

// Goes through text because decode() takes bytes, not a tree. dump() throws on strings that are
// not valid UTF-8, so tests with broken bytes call decode() directly.
Result<BehaviorConfig> decodeJson(const json& document) {
  return BehaviorConfigCodec::decode(document.dump());
}

TEST(BehaviorConfigCodec, DecodesEveryRecordAndKey) {
  const auto decoded = BehaviorConfigCodec::decode(kFullDocument);
  ASSERT_TRUE(decoded) << decoded.error();
  // Comparing whole configurations catches a key that is dropped as well as one that lands in the
  // wrong field.
  EXPECT_EQ(decoded.value(), fullConfig());
}

TEST(BehaviorConfigCodec, SmallestDocumentLeavesEveryOptionalFieldAbsent) {
  const auto decoded = decodeJson(minimalDocument());
  ASSERT_TRUE(decoded) << decoded.error();
  // Fields not assigned here keep the state of a new configuration. A decoder that filled in a
  // default for a missing key would therefore fail this comparison, even if the default were a
  // sensible one.
  BehaviorConfig expected;
  expected.profile.id = "cat";
  expected.profile.tick = 0.2;
  expected.profile.defaultIdle = "stand";
  EXPECT_EQ(decoded.value(), expected);
}

TEST(BehaviorConfigCodec, EncodedConfigurationDecodesToTheSameValue) {
  // The two values are the extremes: one with the optional fields filled, one with none. The
  // second still has to produce the required keys, empty strings and empty list included, because
  // decode() refuses a profile without them.
  for (const auto& config : {fullConfig(), BehaviorConfig{}}) {
    const auto decoded = BehaviorConfigCodec::decode(BehaviorConfigCodec::encode(config));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), config);
  }
}

TEST(BehaviorConfigCodec, EncodingLeavesAbsentOptionalFieldsOut) {
  BehaviorConfig config;
  config.actions.push_back(ActionDef{.id = "groom"});
  // The encoded text is parsed again so that the checks don't depend on spacing or key order.
  // Comparing the action with exactly {"id": "groom"} also rules out absent fields written as
  // null, which decode() would accept and a round trip would not notice.
  const json encoded = json::parse(BehaviorConfigCodec::encode(config));
  EXPECT_EQ(encoded["actions"], json::parse(R"([{"id": "groom"}])"));
  EXPECT_FALSE(encoded["profile"].contains("context"));
}

// Every optional key of every record set to null: all of them read as absent.
TEST(BehaviorConfigCodec, NullOptionalKeysCountAsAbsent) {
  // Sets values to null in place and leaves the keys where they are, since a removed key would
  // test something else. The names in kept are skipped: they are either required, where null is an
  // error, or hold a nested record that has to stay an object so its own null keys get read.
  const auto nullAllBut = [](json& record, std::initializer_list<std::string> kept) {
    for (auto& [key, value] : record.items()) {
      if (std::find(kept.begin(), kept.end(), key) == kept.end()) {
        value = nullptr;
      }
    }
  };
  json document = fullDocument();
  json& profile = document["profile"];
  json& rhythm = profile["activityRhythm"];
  // These records may be nulled completely because they have no required key, not even the name or
  // the times of a period. The references into the document stay valid throughout, as values are
  // overwritten and no key is added or removed.
  nullAllBut(rhythm["defaults"], {});
  nullAllBut(rhythm["periods"][0], {});
  nullAllBut(rhythm["fatigue"], {});
  nullAllBut(rhythm, {"defaults", "periods", "fatigue"});
  nullAllBut(profile["context"], {});
  nullAllBut(profile, {"id", "tick", "idleStates", "defaultIdle", "activityRhythm", "context"});
  json& action = document["actions"][0];
  // Only the second step is changed, and its clip stays because a step without one is refused. The
  // first step keeps its pause of 0.5, which shows that absence is judged per step.
  nullAllBut(action["sequence"][1], {"clip"});
  nullAllBut(action, {"id", "sequence"});

  BehaviorConfig expected = fullConfig();
  ProfileConfig& p = expected.profile;
  // The temporary is built completely before the assignment, so reading p on the right while
  // replacing it is fine. Fields not listed here, such as reactEvery, become absent.
  p = ProfileConfig{
      .id = p.id, .tick = p.tick, .idleStates = p.idleStates, .defaultIdle = p.defaultIdle};
  // A record whose keys are null is still present. Hence defaults, fatigue and context hold empty
  // records rather than nullopt, and the inner braces of periods make one empty period, not an
  // empty list.
  p.activityRhythm = ActivityRhythmConfig{.enabled = std::nullopt,
                                          .defaults = RhythmLevel{},
                                          .periods = std::vector<RhythmPeriod>{{}},
                                          .fatigue = FatigueConfig{}};
  p.context = ContextConfig{};
  // Copied out first, because assigning a new ActionDef below discards the old sequence along with
  // the other fields.
  auto steps = *expected.actions[0].sequence;
  steps[1] = SequenceStepDef{.clip = "sleeploop",
                             .persist = std::nullopt,
                             .pause = std::nullopt,
                             .postPause = std::nullopt};
  expected.actions[0] = ActionDef{.id = "sleep", .sequence = steps};
  const auto decoded = decodeJson(document);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value(), expected);

  // Second round: now the nested records themselves are null, where before only their contents
  // were. profile and action still refer into document, and p into expected, so both sides change
  // together and the three sections must turn from empty records into absent ones.
  profile["activityRhythm"] = nullptr;
  profile["context"] = nullptr;
  action["sequence"] = nullptr;
  p.activityRhythm.reset();
  p.context.reset();
  expected.actions[0].sequence.reset();
  const auto withoutSections = decodeJson(document);
  ASSERT_TRUE(withoutSections) << withoutSections.error();
  EXPECT_EQ(withoutSections.value(), expected);
}

TEST(BehaviorConfigCodec, UnknownKeysAreIgnoredAtEveryLevel) {
  json document = fullDocument();
  // Mixes null, nested containers, a string and a boolean, so that skipping an unknown key has to
  // cope with a value of arbitrary shape.
  const json odd = json::parse(R"({"x": [null, {"deep": [1, "two"]}], "y": true})");
  document["extra"] = odd;
  // Differs from the real key only in case and holds a string. If keys were matched without regard
  // to case, this would either replace the tick of 0.25 or fail with a type error.
  document["profile"]["Tick"] = "not a number";
  document["profile"]["idleStates"][0]["colour"] = odd;
  document["profile"]["activityRhythm"]["periods"][0]["note"] = 5;
  document["profile"]["activityRhythm"]["fatigue"]["x"] = odd;
  document["profile"]["context"]["games"] = "steam";
  document["actions"][0]["sequence"][0]["speed"] = "fast";
  document["actions"][1]["unused"] = odd;
  const auto decoded = decodeJson(document);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value(), fullConfig());
}

TEST(BehaviorConfigCodec, LastOfRepeatedKeysCounts) {
  // Written as raw text because a json object holds one value per key, so the repetition could not
  // survive in a tree. Here "b" replaces "a" without an error.
  const auto decoded = BehaviorConfigCodec::decode(
      R"({"profile": {"id": "a", "id": "b", "tick": 1, "idleStates": [], "defaultIdle": ""},
          "actions": []})");
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value().profile.id, "b");
}

// A change to the full document and the failure it must produce, key path first.
struct Rejection {
  std::string pointer;  // JSON pointer of the value to change
  json value;           // the new value; discarded means: remove the key
  std::string description;
};

// A discarded value can't be confused with a real replacement. Null would not do as the marker,
// since several cases put null into the document and expect a different message from that of a
// missing key.
const json kRemove = json(json::value_t::discarded);

TEST(BehaviorConfigCodec, RejectsMissingKeysAndWrongTypesNamingTheKeyPath) {
  // Shared by the integer cases. What follows "found" depends on the value: numbers are shown
  // themselves, as in 2.5 or 1e+19, while other values are named by type, as in "boolean" or
  // "null".
  const std::string wholeNumber = "expected a whole number within the signed 64-bit range, found ";
  // In the key path, list positions appear as [1] and map keys as ["music"], while record keys are
  // joined with dots. Null has two messages: a required key set to null is "required key is null",
  // but a null list element is a type error, "found null". The fishCount of 9223372036854775808 is
  // one more than the largest signed 64-bit value, so it is the first whole number that must fail.
  const std::vector<Rejection> cases = {
      {"/actions", kRemove, "actions: required key is missing"},
      {"/actions", json::object(), "actions: expected an array, found object"},
      {"/actions/0", "groom", "actions[0]: expected an object, found string"},
      {"/profile", json::array(), "profile: expected an object, found array"},
      {"/profile/id", kRemove, "profile.id: required key is missing"},
      {"/profile/tick", kRemove, "profile.tick: required key is missing"},
      {"/profile/tick", nullptr, "profile.tick: required key is null"},
      {"/profile/tick", "0.2", "profile.tick: expected a number, found string"},
      {"/profile/idleStates", kRemove, "profile.idleStates: required key is missing"},
      {"/profile/defaultIdle", false, "profile.defaultIdle: expected a string, found boolean"},
      {"/profile/idleStates/1/posture", 3,
       "profile.idleStates[1].posture: expected a string, "
       "found 3"},
      {"/profile/idleStates/0/action", kRemove,
       "profile.idleStates[0].action: required key is missing"},
      {"/profile/idleStates/1", nullptr, "profile.idleStates[1]: expected an object, found null"},
      {"/profile/idleFiller/everyMin", kRemove,
       "profile.idleFiller.everyMin: required key is missing"},
      {"/profile/nap/max", kRemove, "profile.nap.max: required key is missing"},
      {"/profile/reactEvery", json::array({6, 12}),
       "profile.reactEvery: expected an object, found array"},
      {"/profile/lookAtCursorEvery/min", "3",
       "profile.lookAtCursorEvery.min: expected a number, found string"},
      {"/profile/randomActionEvery/max", nullptr,
       "profile.randomActionEvery.max: required key is null"},
      {"/profile/playCount", 2.5, "profile.playCount: " + wholeNumber + "2.5"},
      {"/profile/fishCount", 9223372036854775808u,
       "profile.fishCount: " + wholeNumber + "9223372036854775808"},
      {"/profile/fishCount", 1e19, "profile.fishCount: " + wholeNumber + "1e+19"},
      {"/profile/fishCount", true, "profile.fishCount: " + wholeNumber + "boolean"},
      {"/profile/idleLoops/1", nullptr, "profile.idleLoops[1]: expected a string, found null"},
      {"/profile/busyVariants", "write", "profile.busyVariants: expected an array, found string"},
      {"/profile/activity", "1", "profile.activity: expected a number, found string"},
      {"/profile/activityRhythm/enabled", 1,
       "profile.activityRhythm.enabled: expected true or false, found 1"},
      {"/profile/activityRhythm/defaults/apm", "8",
       "profile.activityRhythm.defaults.apm: expected a number, found string"},
      {"/profile/activityRhythm/periods/0/from", 900,
       "profile.activityRhythm.periods[0].from: expected a string, found 900"},
      {"/profile/activityRhythm/periods", json::object(),
       "profile.activityRhythm.periods: expected an array, found object"},
      {"/profile/activityRhythm/fatigue/maxSlow", true,
       "profile.activityRhythm.fatigue.maxSlow: expected a number, found boolean"},
      {"/profile/context/holdSec", "15",
       "profile.context.holdSec: expected a number, found string"},
      {"/profile/context/breakActionsMax", 2.5,
       "profile.context.breakActionsMax: " + wholeNumber + "2.5"},
      {"/profile/context/terminal/1", 1, "profile.context.terminal[1]: expected a string, found 1"},
      {"/profile/context/variants/music", "listen",
       R"(profile.context.variants["music"]: expected an array, found string)"},
      {"/profile/context/variants/coding", json::array({nullptr}),
       R"(profile.context.variants["coding"][0]: expected a string, found null)"},
      {"/profile/context/variants", json::array(),
       "profile.context.variants: expected an object, found array"},
      {"/actions/1/id", kRemove, "actions[1].id: required key is missing"},
      {"/actions/0/lockClick", "yes", "actions[0].lockClick: expected true or false, found string"},
      {"/actions/0/weight", "1", "actions[0].weight: expected a number, found string"},
      {"/actions/0/sequence/0/clip", kRemove,
       "actions[0].sequence[0].clip: required key is missing"},
      {"/actions/0/exitSequence/0/persist", 0,
       "actions[0].exitSequence[0].persist: expected true or false, found 0"},
      {"/actions/0/variants/write/1", 5,
       R"(actions[0].variants["write"][1]: expected a string, found 5)"},
  };
  for (const auto& c : cases) {
    // Starting from the intact document means that each case has exactly one thing wrong, so the
    // description can be compared in full without depending on which of several errors is found
    // first.
    json document = fullDocument();
    const json::json_pointer pointer(c.pointer);
    if (c.value.is_discarded()) {
      // Removal works on the parent: for "/actions/1/id" that is "/actions/1", from which "id" is
      // erased. at() throws if the parent doesn't exist, and the last part must be an object key,
      // not a list position.
      document.at(pointer.parent_pointer()).erase(pointer.back());
    } else {
      // Unlike at(), this form creates a missing object key instead of throwing, so a mistyped
      // pointer would add an unknown key. Decoding would then succeed and the assertion below
      // would report the case.
      document[pointer] = c.value;
    }
    const auto decoded = decodeJson(document);
    ASSERT_FALSE(decoded) << c.pointer << " should fail";
    EXPECT_EQ(decoded.error(), c.description) << c.pointer;
  }
}

TEST(BehaviorConfigCodec, KeysMatchOnlyInTheirExactSpelling) {
  json document = minimalDocument();
  document["profile"].erase("tick");
  // Neither a different case nor a trailing blank may stand in for the key, so decoding still
  // reports tick as missing although two near matches carry a valid number.
  document["profile"]["Tick"] = 0.2;
  document["profile"]["tick "] = 0.2;
  const auto decoded = decodeJson(document);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "profile.tick: required key is missing");
}

TEST(BehaviorConfigCodec, MapKeysInTheKeyPathAreQuotedAndEscaped) {
  json document = minimalDocument();
  document["profile"]["context"]["variants"]["line\nbreak\x01"] = 1;
  const auto decoded = decodeJson(document);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(),
            R"(profile.context.variants["line\nbreak\u0001"]: expected an array, found 1)");
}

// Integer fields take whole numbers in any spelling, within the signed 64-bit range.
TEST(BehaviorConfigCodec, IntegerFieldsTakeWholeNumbersWithinInt64) {
  // No expected value means that the text must be refused. 30e-1 equals 3 and is taken, and -0.0
  // becomes plain 0. INT64_MAX has to be read as an integer, because as a double it would round up
  // to 2^63 and fall out of range. -9.223372036854775808e18 is exactly -2^63, which a double
  // represents, so it is still accepted.
  const struct {
    std::string text;
    std::optional<int64_t> expected;
  } cases[] = {
      {"3", 3},
      {"3.0", 3},
      {"3e0", 3},
      {"30e-1", 3},
      {"-5", -5},
      {"-0.0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9.223372036854775808e18", INT64_MIN},
      {"2.5", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"9.3e18", std::nullopt},
      {"-9.3e18", std::nullopt},
      {"1e308", std::nullopt},
      {"\"3\"", std::nullopt},
  };
  for (const auto& c : cases) {
    // The number is spliced in as text because a json tree keeps only the parsed number: 3e0 and
    // 3.0 would be written back alike, and the spelling under test would be lost.
    const std::string document =
        R"({"actions": [], "profile": {"id": "", "tick": 1, "idleStates": [], "defaultIdle": "",
            "playCount": )" +
        c.text + "}}";
    const auto decoded = BehaviorConfigCodec::decode(document);
    if (c.expected) {
      ASSERT_TRUE(decoded) << c.text << ": " << decoded.error();
      EXPECT_EQ(decoded.value().profile.playCount, c.expected) << c.text;
    } else {
      ASSERT_FALSE(decoded) << c.text << " should fail";
      // Only the start is compared, as the end of the message repeats the value found and so
      // differs from case to case.
      EXPECT_TRUE(decoded.error().starts_with("profile.playCount: expected a whole number"))
          << decoded.error();
    }
  }
}

TEST(BehaviorConfigCodec, NumberFieldsTakeWholeAndHugeIntegers) {
  json document = minimalDocument();
  document["profile"]["tick"] = 1;
  // This is 2^64 - 1, beyond the signed range that integer fields accept. A double can't hold it
  // exactly, so it rounds to 2^64; the literal in the expectation rounds the same way and the two
  // are equal.
  document["profile"]["playGap"] = 18446744073709551615u;
  const auto decoded = decodeJson(document);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value().profile.tick, 1.0);
  EXPECT_EQ(decoded.value().profile.playGap, 18446744073709551615.0);
}

// Repeats open and then close, with nothing in between: nested(2, "[", "]") gives [[]], which is
// valid JSON. A depth of 0 gives an empty string.
std::string nested(int depth, std::string_view open, std::string_view close) {
  std::string text;
  for (int i = 0; i < depth; ++i) {
    text += open;
  }
  for (int i = 0; i < depth; ++i) {
    text += close;
  }
  return text;
}

// Each input fails with a description that starts as given.
TEST(BehaviorConfigCodec, BadInputFailsWithADescription) {
  const std::string deepArrays = nested(100'000, "[", "]");
  // At its centre this text has a key without a value, as in {"a":{"a":}}, so it is also
  // malformed. The expected message is the one about depth, which therefore has to be raised
  // before the parser gets to the middle.
  const std::string deepObjects = nested(100'000, R"({"a":)", "}");
  // The description is a prefix, and some cases give only as much of it as matters. Positions
  // count bytes from 1: in the text with \xff, the opening quote is column 13 and the bad byte
  // column 14. The case with a NUL byte passes its length of 3, since otherwise the string would
  // end after the brace. A number like 1e400 is refused even under the unknown key "x", because
  // the whole text has to parse before keys are looked at.
  const struct {
    std::string name;
    std::string bytes;
    std::string description;
  } cases[] = {
      {"empty", "", "not valid JSON: parse error at line 1, column 1"},
      {"blank", " \n\t", "not valid JSON: parse error at line 2, column 2"},
      {"not JSON", "behavior", "not valid JSON: parse error at line 1, column 1"},
      {"truncated", R"({"profile": {)", "not valid JSON: parse error"},
      {"trailing text", "{} x", "not valid JSON: parse error at line 1, column 4"},
      {"comment", "// c\n{}", "not valid JSON: parse error"},
      {"NaN literal", R"({"profile": NaN})", "not valid JSON: parse error"},
      {"array document", "[]", "document: expected an object, found array"},
      {"number document", "7", "document: expected an object, found 7"},
      {"null document", "null", "document: expected an object, found null"},
      {"empty object", "{}", "profile: required key is missing"},
      {"invalid UTF-8 in a string", "{\"profile\": \"\xff\"}",
       "not valid JSON: parse error at line 1, column 14: syntax error while parsing value - "
       "invalid string: ill-formed UTF-8 byte; last read: '\"\\xff'"},
      {"overlong UTF-8", "{\"x\": \"\xc0\xaf\"}", "not valid JSON: parse error"},
      {"lone surrogate escape", R"({"x": "\ud800"})", "not valid JSON: parse error"},
      {"invalid UTF-8 outside strings", "{\xc3\x28}", "not valid JSON: parse error"},
      {"NUL byte", std::string("{\0}", 3), "not valid JSON: parse error"},
      {"number too large for a double", R"({"x": 1e400})",
       "not valid JSON: number overflow parsing '1e400'"},
      {"negative number too large", R"({"x": [-1e400]})",
       "not valid JSON: number overflow parsing '-1e400'"},
      {"arrays nested 100,000 deep", deepArrays, "nested deeper than 256 levels"},
      {"objects nested 100,000 deep", deepObjects, "nested deeper than 256 levels"},
      {"unclosed arrays 100,000 deep", std::string(100'000, '['), "nested deeper than 256 levels"},
  };
  for (const auto& c : cases) {
    const auto decoded = BehaviorConfigCodec::decode(c.bytes);
    // A failed assertion ends the test, so later cases don't run; the name tells which input was
    // at fault.
    ASSERT_FALSE(decoded) << c.name << " should fail";
    EXPECT_TRUE(decoded.error().starts_with(c.description))
        << c.name << ": got \"" << decoded.error() << "\"";
  }
}

TEST(BehaviorConfigCodec, NestingUpToTheLimitIsAccepted) {
  // Inserts the nested arrays right after the opening brace, giving {"deep": [[]],"actions": ...
  // for a depth of 2. The trailing comma is valid because the minimal document has further keys.
  // As "deep" is unknown, success also shows that ignored values count towards the limit but are
  // otherwise accepted.
  const auto withUnknownKey = [](int valueDepth) {
    json document = minimalDocument();
    std::string text = document.dump();
    text.insert(1, R"("deep": )" + nested(valueDepth, "[", "]") + ",");
    return text;
  };
  // The document object is the first level.
  const int deepest = BehaviorConfigCodec::maxNestingDepth - 1;
  EXPECT_TRUE(BehaviorConfigCodec::decode(withUnknownKey(deepest)));
  const auto tooDeep = BehaviorConfigCodec::decode(withUnknownKey(deepest + 1));
  ASSERT_FALSE(tooDeep);
  EXPECT_EQ(tooDeep.error(), "nested deeper than 256 levels");
}

TEST(BehaviorConfigCodec, ByteOrderMarkIsSkipped) {
  // The three bytes are the UTF-8 byte order mark. JSON grammar has no place for them, so they
  // must be dropped before the document begins.
  const auto decoded = BehaviorConfigCodec::decode("\xEF\xBB\xBF" + minimalDocument().dump());
  EXPECT_TRUE(decoded) << decoded.error();
}

}  // namespace
}  // namespace KivoApp
