// The catalogue of the cat's clips: which clips the sprite set offers, their timing metadata,
// their frames (kept encoded, decoded on demand and cut to the cat's box into a cache bounded
// by bytes), alpha masks for hit tests, and the stage size and scale the cat is drawn at. One
// process-wide instance; tests build their own over a fixture folder.
//
//   SpriteLibrary& sprites = SpriteLibrary::shared();
//   if (sprites.hasAction("groom")) hold = sprites.duration("groom");
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KivoApp/model/ClipNames.h"
#include "KivoApp/model/Log.h"
#include "KivoApp/model/PetEnums.h"
#include "KivoApp/model/RgbaImage.h"
#include "KivoApp/model/SpriteFolder.h"
#include "KivoApp/model/SpriteFrame.h"

namespace KivoApp {

// Main thread only; no locks. Registration (the operations that say "registers") runs once, on
// first use, and nothing is ever reloaded; it also finds each registered clip's first frame
// file that loads, so that hasAction() never reads a file later. A clip's other frame files are
// read on the first request of its frames or of the stage, each file once, and kept as PNG
// bytes, one copy for files with the same bytes. Each distinct content is checked once, when a
// frame list or the stage needs to know that it loads: a frame asked for of a clip whose frames
// are not counted yet by decoding the clip's new frames, kept in the cache as far as they fit in
// it beside each other (the clip is about to be shown), anything else, frameCount() included,
// without decoding it (PngImage::verify).
// Decoded frames (cropped, see SpriteFrame) and their masks live in a least-recently-used cache
// of at most the given bytes, so an image or mask handed out stays valid for as long as its
// holder keeps it, whatever the cache drops. Clip names match exactly; a name that is not a
// folder of the sprite set never reaches the file system.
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

  // Which pixels of one frame belong to the cat (alpha above alphaHitThreshold). It reads the
  // frame's own alpha, which it holds.
  struct AlphaMask {
    std::shared_ptr<const SpriteFrame> frame;
    int width = 0;
    int height = 0;
    bool hasContent = false;
    // Inclusive bounds of the opaque pixels, rows from the top; without any they are
    // width - 1, 0, height - 1, 0.
    int minCol = 0;
    int maxCol = 0;
    int minRow = 0;
    int maxRow = 0;

    // True when pixel (column, row) of the frame, rows from the top, belongs to the cat; false
    // outside the frame.
    bool covers(int column, int row) const {
      return frame->alphaAt(column, row) > alphaHitThreshold;
    }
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
  // Frame files larger than this are treated as unreadable (the JSON files have JsonFile's).
  static constexpr std::uintmax_t kMaxFileBytes = 64 << 20;
  // Bytes of decoded frames the catalogue keeps at most: about 28 cropped frames of the shipped
  // set (150 KiB on average), its longest looping clip (14 frames, 2.5 MiB) and the idle frames.
  static constexpr std::size_t kDecodedCacheBytes = 4 << 20;

  // The sprite folder is looked up from `location` on every use (findSpritesRoot); `log`
  // receives the registration lines and must outlive the catalogue. `decodedCacheBytes` bounds
  // the decoded frames kept; the frame in use is kept even when it alone is larger.
  SpriteLibrary(BundleLocation location, Log& log,
                std::size_t decodedCacheBytes = kDecodedCacheBytes);
  SpriteLibrary(const SpriteLibrary&) = delete;
  SpriteLibrary& operator=(const SpriteLibrary&) = delete;

  // The process-wide catalogue over the running executable's sprite folder and Log::shared().
  static SpriteLibrary& shared();

  // Registers every sub-folder whose meta.json has "qualityChecked" true, once; later calls
  // do nothing. Logs "registered N quality-checked actions", or the error "sprites root not
  // found" when there is no sprite folder.
  void loadAll();

  // Registers. True when the clip is registered and has at least one frame that loads.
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

  // Registers. The number of frame files of the clip that decode, read and checked on first
  // request without decoding them; registered or not, any folder the sprite set had at
  // registration serves its frames. 0 for any other name (nothing is read for it: "/", NUL, "."
  // and ".." never reach the file system).
  std::size_t frameCount(std::string_view name);
  // The frame at `index` wrapped into the clip's frames (-1 is the last); null without frames.
  // Decoded on demand; the frame is shared with the cache and lives while anyone holds it.
  std::shared_ptr<const SpriteFrame> image(std::string_view name, int64_t index);
  // The alpha mask of the frame at the wrapped `index`, kept with the decoded frame in the
  // cache; null without frames.
  std::shared_ptr<const AlphaMask> alphaMask(std::string_view name, int64_t index);
  // Bytes of decoded frames the cache holds now (the pixels inside their boxes).
  std::size_t decodedBytes() const { return cachedBytes_; }
  // Frame decodes the catalogue did so far, ahead or on demand; a check that a file loads is not
  // one, nor a frame decoded elsewhere and kept with keepDecoded().
  std::size_t framesDecoded() const { return framesDecoded_; }

  // The frame at the wrapped `index` as stored, known without decoding it: frames of any clip
  // with the same bytes have the same id. None without frames.
  struct StoredFrame {
    std::size_t id = 0;
    PixelSize size;  // of the whole frame, from the PNG header
    bool operator==(const StoredFrame&) const = default;
  };
  std::optional<StoredFrame> storedFrame(std::string_view name, int64_t index);
  // For a decode elsewhere (another thread may do it): the frame at the wrapped `index` and a
  // copy of its PNG bytes, which decode with PngImage::Checksums::skip; none when it is decoded
  // already or the clip has no frames.
  struct EncodedFrame {
    std::size_t id = 0;
    std::string png;
  };
  std::optional<EncodedFrame> undecodedFrame(std::string_view name, int64_t index);
  // The frame at the wrapped `index` when the cache holds it decoded, else null; never decodes.
  std::shared_ptr<const SpriteFrame> decodedImage(std::string_view name, int64_t index);
  // Keeps a frame decoded from undecodedFrame()'s bytes in the cache, as the one used last,
  // unless it is there already; the frame kept.
  std::shared_ptr<const SpriteFrame> keepDecoded(std::size_t id, SpriteFrame frame);
  static PixelSize pixelSize(const SpriteFrame& frame) { return {frame.width, frame.height}; }

  // Registers; computed once from every registered clip's frames that load: the largest width
  // and height (1 x 1 without). Measured from the PNG headers; nothing is decoded, and only a
  // file that would widen the stage is checked.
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
    std::string blinkAction{ClipNames::blink};
    std::string defaultIdle{ClipNames::standSit};
    TextMap idleBlinkMap{{std::string(ClipNames::standSit), std::string(ClipNames::blink)}};
  };

  // One distinct content of the set's frame files: files with the same bytes share it, and with
  // it the check, the decoded frame and its mask.
  struct StoredPng {
    std::string png;
    PixelSize size;             // from the header
    std::optional<bool> loads;  // known once checked
  };
  using PngId = std::size_t;  // index into pngs_
  // A clip's frame files: the names listed once; each file read at most once and checked in
  // order, as far as needed.
  struct ClipFiles {
    std::vector<std::string> names;          // "frame_*.png" in byte order
    std::vector<std::optional<PngId>> read;  // the first files of names; none when not a PNG
    std::size_t checked = 0;                 // names before this index have been checked
    std::vector<PngId> frames;               // those of them that load
  };
  struct Decoded {
    PngId png = 0;
    std::shared_ptr<const SpriteFrame> image;
    std::shared_ptr<const AlphaMask> mask;  // built on first request
    std::size_t bytes = 0;
  };
  using DecodedList = std::list<Decoded>;

  void readManifest(const std::filesystem::path& root);
  void registerFolder(const std::filesystem::path& folder);
  PointSize computeStage();
  // The clip's frame files, listed on first use; null for a name that is not a folder of the set.
  ClipFiles* clipFiles(std::string_view name);
  // Reads the clip's files up to the first `count` names, each once, from the clip's folder in
  // `root` (the sprite folder found; none when it is gone).
  void readFiles(const std::optional<std::filesystem::path>& root, std::string_view name,
                 ClipFiles& clip, std::size_t count);
  // The content of `png`, shared with the files read before that hold the same bytes; none when
  // its header does not read as a PNG.
  std::optional<PngId> store(std::string png);
  // Whether the content decodes; checked on first request, without decoding it.
  bool loads(PngId id);
  // The same, checked by decoding it; the frame is kept when `aheadBytes` (the frames decoded so
  // before it, to which it adds its own) stay within the cache's bound.
  bool loadsDecodingAhead(PngId id, std::size_t& aheadBytes);
  // Checks the clip's files in order until `wanted` of them load or none is left; by decoding
  // them when `decodeAhead` is set.
  void checkFrames(std::string_view name, ClipFiles& clip, std::size_t wanted,
                   bool decodeAhead = false);
  // Every frame of the clip that loads, read and checked on first request; by decoding them
  // when `decodeAhead` is set (the frames are about to be shown).
  const std::vector<PngId>& storedFrames(std::string_view name, bool decodeAhead = true);
  // The cache entry of a frame, decoding it when absent; null without frames.
  Decoded* decoded(std::string_view name, int64_t index);
  Decoded& remember(PngId png, SpriteFrame image);
  void shrinkCache();

  BundleLocation location_;
  Log& log_;
  bool loaded_ = false;
  Manifest manifest_;
  std::map<std::string, ActionMeta, std::less<>> metas_;
  // Every direct sub-folder of the sprite folder at registration: the only folders read.
  std::set<std::string, std::less<>> folders_;
  std::map<std::string, ClipFiles, std::less<>> clips_;
  std::size_t cacheLimit_;
  std::size_t cachedBytes_ = 0;
  std::size_t framesDecoded_ = 0;
  DecodedList decoded_;  // most recently used first
  std::unordered_map<PngId, DecodedList::iterator> decodedIndex_;
  std::vector<StoredPng> pngs_;
  // pngs_ by a hash of their bytes.
  std::unordered_multimap<std::size_t, PngId> pngsByHash_;
  std::optional<PointSize> stageSize_;
};

}  // namespace KivoApp
