/*
 * Exercises the loader against real files in a temporary folder and compares both the
 * configuration it returns and the exact log lines. A load looks for a sprite folder, reads and
 * decodes behavior.json there, and falls back to a built-in profile when a step fails. The result,
 * fallback included, is kept under the requested id, so a loader answers a repeated id without
 * looking at the disk. That is why tests that change the file create a new loader or ask for
 * another id.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/JsonFile.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/TempFolder.h"

namespace KivoApp {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The line names the id of the profile that was loaded, not the one requested; the fallback
// profile is itself called "cat" and has no actions.
constexpr const char* kFallbackLine = "INFO behavior config loaded: profile=cat actions=0";

// Makes a small valid document: an actionCount of 2 yields the actions a0 and a1, with a comma
// before each one but the first. The id is inserted without escaping, so it must not contain
// quotes or backslashes.
std::string documentWith(const std::string& id, int actionCount) {
  std::string actions;
  for (int i = 0; i < actionCount; ++i) {
    actions += (i ? "," : "") + std::string(R"({"id": "a)") + std::to_string(i) + "\"}";
  }
  return R"({"profile": {"id": ")" + id +
         R"(", "tick": 0.5, "idleStates": [], "defaultIdle": "sit"}, "actions": [)" + actions +
         "]}";
}

// A fake installation: <root>/bin is the bundle folder, <root>/share/kivo the resources folder.
class BehaviorConfigLoaderTest : public ::testing::Test {
 protected:
  BundleLocation location() const {
    return {.bundleFolder = folder_.path() / "bin",
            .resourcesFolder = folder_.path() / "share" / "kivo"};
  }
  fs::path bundledSprites() const { return folder_.path() / "bin/kivo_KivoApp.bundle/sprites"; }
  fs::path behaviorFile() const { return bundledSprites() / "behavior.json"; }
  // TempFolder::write is given paths relative to the folder, so the absolute path is cut down
  // first. This is done on the path text alone and works before the file exists.
  void writeBehaviorFile(const std::string& content) const {
    folder_.write(behaviorFile().lexically_relative(folder_.path()), content);
  }
  std::vector<std::string> messages() const { return recorder_.messages(); }

  // The order of these members matters: loader_ is initialized last, from a location that reads
  // folder_ and from the log of recorder_.
  KivoTest::TempFolder folder_;
  KivoTest::LogRecorder recorder_;
  BehaviorConfigLoader loader_{location(), recorder_.log()};
};

// Without a sprite folder there is no error line. The error about a missing file appears only when
// the folder exists but yields no readable behavior.json.
TEST_F(BehaviorConfigLoaderTest, WithoutSpriteFolderFallsBackLoggingOnlyTheInfoLine) {
  EXPECT_EQ(loader_.load("cat"), BehaviorConfigLoader::fallbackProfile());
  EXPECT_THAT(messages(), ElementsAre(kFallbackLine));
}

TEST_F(BehaviorConfigLoaderTest, MissingOrUnreadableFileIsReportedWithItsPathThenFallsBack) {
  // Each arrange step builds its own state from an absent bin folder. needsPermissions marks the
  // case that depends on file modes being enforced.
  const struct {
    const char* name;
    std::function<void()> arrange;
    bool needsPermissions;
  } cases[] = {
      {"missing", [&] { fs::create_directories(bundledSprites()); }, false},
      {"a folder", [&] { fs::create_directories(behaviorFile()); }, false},
      {"dangling symbolic link",
       [&] {
         fs::create_directories(bundledSprites());
         fs::create_symlink(bundledSprites() / "gone.json", behaviorFile());
       },
       false},
      {"symbolic link loop",
       [&] {
         fs::create_directories(bundledSprites());
         fs::create_symlink(behaviorFile(), behaviorFile());
       },
       false},
      {"a named pipe",
       [&] {
         // An ordinary blocking open of a pipe waits for a writer, and none ever comes here, so a
         // loader that simply opened the path would hang.
         fs::create_directories(bundledSprites());
         ASSERT_EQ(::mkfifo(behaviorFile().c_str(), 0600), 0);
       },
       false},
      {"a device",
       [&] {
         // Reading /dev/zero never reaches an end. The link has to be judged by what it points to,
         // not by the fact that the path exists.
         fs::create_directories(bundledSprites());
         fs::create_symlink("/dev/zero", behaviorFile());
       },
       false},
      {"no read permission",
       [&] {
         writeBehaviorFile(documentWith("kitty", 1));
         fs::permissions(behaviorFile(), fs::perms::none);
       },
       true},
  };
  for (const auto& c : cases) {
    if (c.needsPermissions && ::geteuid() == 0) {
      continue;  // root reads the file regardless of its mode
    }
    // A new loader per case is needed because the first load of "cat" keeps its result; a shared
    // one would answer the later cases without touching the file.
    KivoTest::LogRecorder recorder;
    BehaviorConfigLoader loader(location(), recorder.log());
    // Clears what the previous case left. remove_all deletes symbolic links themselves and doesn't
    // follow them, so the device is not affected.
    fs::remove_all(folder_.path() / "bin");
    c.arrange();
    EXPECT_EQ(loader.load("cat"), BehaviorConfigLoader::fallbackProfile()) << c.name;
    EXPECT_THAT(
        recorder.messages(),
        ElementsAre("ERROR behavior.json not found at " + behaviorFile().string(), kFallbackLine))
        << c.name;
  }
}

TEST_F(BehaviorConfigLoaderTest, NotFoundLineNamesTheAbsolutePath) {
  fs::create_directories(bundledSprites());
  // Expressed relative to the working directory. The log must still show a full path, and
  // fs::absolute below puts the working directory in front in the same way, without resolving any
  // ".." parts.
  const fs::path relative = fs::relative(folder_.path() / "bin");
  ASSERT_TRUE(relative.is_relative());
  BehaviorConfigLoader loader({.bundleFolder = relative, .resourcesFolder = std::nullopt},
                              recorder_.log());
  loader.load("cat");
  EXPECT_THAT(messages(), ElementsAre("ERROR behavior.json not found at " +
                                          fs::absolute(relative / "kivo_KivoApp.bundle/sprites/"
                                                                  "behavior.json")
                                              .string(),
                                      kFallbackLine));
}

TEST_F(BehaviorConfigLoaderTest, UndecodableFileIsReportedThenFallsBackWithoutRetrying) {
  // The unfinished text is 12 characters long, so its end is reported at column 13. The 100,000
  // brackets stay below the size limit of 1048576 bytes, which is why that case fails on depth and
  // not on size.
  const struct {
    const char* name;
    std::string content;
    std::string description;
  } cases[] = {
      {"syntax error", "{\"profile\": ",
       "not valid JSON: parse error at line 1, column 13: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {"missing id",
       R"({"profile": {"tick": 1, "idleStates": [], "defaultIdle": ""}, "actions": []})",
       "profile.id: required key is missing"},
      {"tick as a string",
       R"({"profile": {"id": "x", "tick": "1", "idleStates": [], "defaultIdle": ""},
           "actions": []})",
       "profile.tick: expected a number, found string"},
      {"deep nesting", std::string(100'000, '['), "nested deeper than 256 levels"},
  };
  for (const auto& c : cases) {
    KivoTest::LogRecorder recorder;
    BehaviorConfigLoader loader(location(), recorder.log());
    writeBehaviorFile(c.content);
    EXPECT_EQ(loader.load("cat"), BehaviorConfigLoader::fallbackProfile()) << c.name;
    EXPECT_THAT(recorder.messages(),
                ElementsAre("ERROR behavior.json decode failed: " + c.description, kFallbackLine))
        << c.name;
    // The file is valid now, yet the same loader must still return the fallback and add no log
    // line: the count stays at the error and the info line of the first load.
    writeBehaviorFile(documentWith("cat", 3));
    EXPECT_EQ(loader.load("cat"), BehaviorConfigLoader::fallbackProfile()) << c.name;
    EXPECT_EQ(recorder.messages().size(), 2u) << c.name;
  }
}

// A file beyond the size limit is never read: it is undecodable, however much it claims to hold.
TEST_F(BehaviorConfigLoaderTest, AnOversizedFileIsUndecodableWithoutBeingRead) {
  const std::string document = documentWith("kitty", 1);
  std::string atTheLimit = document;
  // Blanks after the document are valid JSON, so padding brings the file to exactly the limit
  // without changing its meaning. The limit itself is still allowed.
  atTheLimit.resize(JsonFile::maxBytes, ' ');
  writeBehaviorFile(atTheLimit);
  // The ids differ between the two loads so that the second one reads the file again.
  EXPECT_EQ(loader_.load("at the limit").profile.id, "kitty");

  // Sparse: two terabytes of nothing cost no disk, and more memory than any machine offers.
  constexpr std::uintmax_t kHuge = std::uintmax_t{1} << 41;
  // The file starts with a valid document, so only its size can be the reason for the failure.
  writeBehaviorFile(document);
  std::error_code refused;
  // The error_code form reports a refusal instead of throwing, which lets the test be skipped
  // where the file system can't hold such a file.
  fs::resize_file(behaviorFile(), kHuge, refused);
  if (refused) {
    GTEST_SKIP() << "the file system holds no sparse file that large: " << refused.message();
  }
  EXPECT_EQ(loader_.load("huge"), BehaviorConfigLoader::fallbackProfile());
  EXPECT_THAT(
      messages(),
      ElementsAre("INFO behavior config loaded: profile=kitty actions=1",
                  "ERROR behavior.json decode failed: larger than 1048576 bytes", kFallbackLine));
}

TEST_F(BehaviorConfigLoaderTest, DecodedFileIsLoggedWithItsOwnProfileIdAndKeptUnderTheRequestedId) {
  writeBehaviorFile(documentWith("kitty", 2));
  const BehaviorConfig config = loader_.load("cat");
  EXPECT_EQ(config.profile.id, "kitty");
  EXPECT_EQ(config.actions.size(), 2u);
  EXPECT_THAT(messages(), ElementsAre("INFO behavior config loaded: profile=kitty actions=2"));

  // With the file gone, a second read would log an error. The result is found under "cat", the id
  // asked for, although the profile calls itself "kitty".
  fs::remove(behaviorFile());
  EXPECT_EQ(loader_.load("cat"), config);
  EXPECT_EQ(messages().size(), 1u);
}

TEST_F(BehaviorConfigLoaderTest, LaterLoadsOfAnIdTouchNoFileWhileOtherIdsReadItAgain) {
  writeBehaviorFile(documentWith("first", 1));
  const BehaviorConfig first = loader_.load("cat");
  // Not seen by "cat", whose value is already kept, but picked up below by "dog".
  writeBehaviorFile(documentWith("second", 4));
  EXPECT_EQ(loader_.load("cat"), first);
  // With the whole folder gone the kept value still comes back.
  fs::rename(folder_.path() / "bin", folder_.path() / "moved");
  EXPECT_EQ(loader_.load("cat"), first);
  // Moved back because "dog" has not been loaded yet and needs the file on disk.
  fs::rename(folder_.path() / "moved", folder_.path() / "bin");

  const BehaviorConfig other = loader_.load("dog");
  EXPECT_EQ(other.profile.id, "second");
  EXPECT_THAT(messages(), ElementsAre("INFO behavior config loaded: profile=first actions=1",
                                      "INFO behavior config loaded: profile=second actions=4"));
}

// Files are added from the lowest priority to the highest, and each new one must win over those
// already there. The order is the bundle beside the program, then sprites directly in the
// resources folder, then the bundle inside the resources folder.
TEST_F(BehaviorConfigLoaderTest, SpriteFolderCandidatesAreTriedInOrder) {
  const fs::path resources = folder_.path() / "share/kivo";
  folder_.write("share/kivo/kivo_KivoApp.bundle/sprites/behavior.json", documentWith("third", 0));
  EXPECT_EQ(BehaviorConfigLoader(location(), recorder_.log()).load("cat").profile.id, "third");
  folder_.write("share/kivo/sprites/behavior.json", documentWith("second", 0));
  EXPECT_EQ(BehaviorConfigLoader(location(), recorder_.log()).load("cat").profile.id, "second");
  writeBehaviorFile(documentWith("first", 0));
  EXPECT_EQ(BehaviorConfigLoader(location(), recorder_.log()).load("cat").profile.id, "first");
}

TEST_F(BehaviorConfigLoaderTest, WithoutResourcesFolderOnlyTheBundleFolderIsTried) {
  folder_.write("share/kivo/sprites/behavior.json", documentWith("resources", 0));
  // The empty braces leave resourcesFolder without a value. If the file under share were found
  // anyway, the id would be "resources" instead of "cat".
  BehaviorConfigLoader loader({.bundleFolder = folder_.path() / "bin", .resourcesFolder = {}},
                              recorder_.log());
  EXPECT_EQ(loader.load("cat").profile.id, "cat");
  EXPECT_THAT(messages(), ElementsAre(kFallbackLine));
}

TEST(BehaviorConfigLoader, FallbackProfileHasTheBuiltInValues) {
  const BehaviorConfig fallback = BehaviorConfigLoader::fallbackProfile();
  const ProfileConfig& p = fallback.profile;
  EXPECT_EQ(p.id, "cat");
  EXPECT_EQ(p.tick, 0.2);
  // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
  // inside the braces.
  EXPECT_EQ(p.idleStates, (std::vector<IdleStateDef>{
                              {.id = "stand", .action = "stand_sit", .posture = "standing"},
                              {.id = "sit", .action = "sitrest", .posture = "sitting"}}));
  EXPECT_EQ(p.defaultIdle, "stand");
  EXPECT_EQ(p.idleFiller, (CadenceDef{.action = "idleloop", .everyMin = 1, .everyMax = 3}));
  EXPECT_EQ(p.idleLoops, (std::vector<std::string>{"idleloop", "swayidle"}));
  EXPECT_EQ(p.lookAtCursorEvery, (RangeDef{.min = 3, .max = 8}));
  EXPECT_EQ(p.randomActionEvery, (RangeDef{.min = 5, .max = 18}));
  EXPECT_EQ(p.idleActionEvery, (RangeDef{.min = 1, .max = 3}));
  EXPECT_EQ(p.idleLoopWeight, 8);
  EXPECT_EQ(p.longActionThreshold, 6);
  EXPECT_EQ(p.longActionWeight, 0.35);
  EXPECT_EQ(p.mediumActionWeight, 1);
  EXPECT_EQ(p.nap, (NapDef{.chance = 0.2, .min = 25, .max = 55}));
  EXPECT_EQ(p.busyVariants, (std::vector<std::string>{"write", "phone"}));
  EXPECT_EQ(p.restVariants, (std::vector<std::string>{"sleep", "tuck"}));
  EXPECT_EQ(p.activity, 1);
  EXPECT_EQ(p.idleSleepAfter, 20);
  EXPECT_EQ(p.actionGap, 0.5);
  // An optional converts to true when it holds a value, whatever that value is, so even a
  // fishCount of 0 would fail here. These fields must be absent, not merely zero or empty.
  EXPECT_FALSE(p.reactNearRadius || p.reactDwellSeconds || p.reactEvery || p.activityRhythm ||
               p.awayForceActionAfter || p.awayRestAfter || p.awayRestSeconds || p.awaySleepAfter ||
               p.playActions || p.playCount || p.playGap || p.fishVariants || p.fishCount ||
               p.fishPerActionSeconds || p.context);
  EXPECT_TRUE(fallback.actions.empty());
}

}  // namespace
}  // namespace KivoApp
