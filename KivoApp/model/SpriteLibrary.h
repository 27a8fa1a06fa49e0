// The catalogue of the cat's clips: which clips the sprite set offers, their timing metadata,
// their frames (decoded once and kept), alpha masks for hit tests, and the stage size and scale
// the cat is drawn at. One process-wide instance; tests build their own over a fixture folder.
//
//   SpriteLibrary& sprites = SpriteLibrary::shared();
//   if (sprites.hasAction("groom")) hold = sprites.duration("groom");
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KivoApp/model/Log.h"
#include "KivoApp/model/PetEnums.h"
#include "KivoApp/model/RgbaImage.h"
#include "KivoApp/model/SpriteFolder.h"

namespace KivoApp {

// Main thread only; no locks. Registration (the operations that say "registers") runs once, on
// first use, and nothing is ever reloaded or evicted. Clip names match exactly; a name that is
// not a folder of the sprite set never reaches the file system.
class SpriteLibrary {
 public:
  // Timing metadata of one clip, from its "meta.json".
  struct ActionMeta {
    double fps = 10;
    bool loop = true;
    double seconds = 1;  // one-pass duration; always positive for a registered clip
    bool pingpong = false;
    bool qualityChecked = false;
    bool sticky = false;  // stays on show until something replaces it

    bool operator==(const ActionMeta&) const = default;
  };

  // Which pixels of one frame belong to the cat (alpha above alphaHitThreshold).
  struct AlphaMask {
    std::vector<uint8_t> alpha;  // one byte per pixel, rows from the top
    int width = 0;
    int height = 0;
    bool hasContent = false;
    // Inclusive bounds of the opaque pixels, rows from the top; without any they are
    // width - 1, 0, height - 1, 0.
    int minCol = 0;
    int maxCol = 0;
    int minRow = 0;
    int maxRow = 0;
  };

  struct PointSize {
    double width = 0;
    double height = 0;
    bool operator==(const PointSize&) const = default;
  };

  using TextMap = std::map<std::string, std::string, std::less<>>;

  struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
  };

  // Points: height of the tallest sprite canvas on screen.
  static constexpr double targetTallest = 150;
  // Pixels: height of the reference sprite canvas.
  static constexpr double refCanvasH = 270;
  // A pixel is part of the cat when its alpha is greater than this.
  static constexpr uint8_t alphaHitThreshold = 24;
  // Files larger than this (frames, meta.json, manifest.json) are treated as unreadable.
  static constexpr std::uintmax_t kMaxFileBytes = 64 << 20;

  // The sprite folder is looked up from `location` on every use (findSpritesRoot); `log`
  // receives the registration lines and must outlive the catalogue.
  SpriteLibrary(BundleLocation location, Log& log);
  SpriteLibrary(const SpriteLibrary&) = delete;
  SpriteLibrary& operator=(const SpriteLibrary&) = delete;

  // The process-wide catalogue over the running executable's sprite folder and Log::shared().
  static SpriteLibrary& shared();

  // Registers every sub-folder whose meta.json has "qualityChecked" true, once; later calls
  // do nothing. Logs "registered N quality-checked actions", or the error "sprites root not
  // found" when there is no sprite folder.
  void loadAll();

  // Registers. True when the clip is registered and has at least one frame (loads its frames).
  bool hasAction(std::string_view name);
  // Registers. The registered meta, else the default meta (qualityChecked false, seconds 1).
  ActionMeta meta(std::string_view name);
  // Registers. The one-pass duration in seconds; 1 for a clip that is not registered.
  double duration(std::string_view name);
  // Registers. The state map's clip for the state when it has frames, else defaultIdle().
  std::string stateAction(PetState state);
  // Registers. True for the quiet idle clips (the keys of idleBlinkMap()).
  bool isQuietIdle(std::string_view name);
  // Registers. The registered clip names in ascending byte order.
  std::vector<std::string> allActions();

  // Registers. The clip's frame images, loaded on first request and kept; registered or not,
  // any folder the sprite set had at registration serves its frames. Empty for any other name
  // (nothing is read for it: "/", NUL, "." and ".." never reach the file system).
  const std::vector<RgbaImage>& frames(std::string_view name);
  std::size_t frameCount(std::string_view name);
  // The frame at `index` wrapped into the clip's frames (-1 is the last); null without frames.
  // The image is owned by the catalogue and lives as long as it.
  const RgbaImage* image(std::string_view name, int64_t index);
  // The alpha mask of the frame at the wrapped `index`, built once and kept; null without
  // frames. Owned by the catalogue.
  const AlphaMask* alphaMask(std::string_view name, int64_t index);
  static PixelSize pixelSize(const RgbaImage& image) { return {image.width, image.height}; }

  // Registers; computed once from the largest frame of every registered clip (1 x 1 without).
  PointSize stageSize();
  // Points per sprite pixel: targetTallest / refCanvasH.
  static constexpr double globalScale() { return targetTallest / refCanvasH; }
  // Points from the stage's right edge to the right-most opaque column of the clip's last
  // frame, drawn at globalScale and centred; 0 without frames or opaque pixels.
  double peekWallInset(std::string_view action);

  // Manifest fields; they hold their defaults until registration has read the manifest.
  const std::vector<std::string>& randomClick() const { return manifest_.randomClick; }
  const std::string& defaultIdle() const { return manifest_.defaultIdle; }
  const TextMap& idleBlinkMap() const { return manifest_.idleBlinkMap; }

 private:
  // "manifest.json": every key optional.
  struct Manifest {
    TextMap stateMap;
    std::vector<std::string> randomIdle;
    std::vector<std::string> randomClick;
    std::string blinkAction = "blink";
    std::string defaultIdle = "stand_sit";
    TextMap idleBlinkMap{{"stand_sit", "blink"}};
  };

  void readManifest(const std::filesystem::path& root);
  void registerFolder(const std::filesystem::path& folder);
  PointSize computeStage();

  BundleLocation location_;
  Log& log_;
  bool loaded_ = false;
  Manifest manifest_;
  std::map<std::string, ActionMeta, std::less<>> metas_;
  // Every direct sub-folder of the sprite folder at registration: the only folders read.
  std::set<std::string, std::less<>> folders_;
  std::map<std::string, std::vector<RgbaImage>, std::less<>> frameCache_;
  // Per clip, one slot per frame (the frame list never changes once cached).
  using MaskSlots = std::vector<std::optional<AlphaMask>>;
  std::map<std::string, MaskSlots, std::less<>> alphaMaskCache_;
  std::optional<PointSize> stageSize_;
};

}  // namespace KivoApp
