/*
 * Registers the quality-checked clip folders once, then serves their frames, masks and timing. A
 * clip's files move through stages held in its ClipFiles: names listed, bytes read into pngs_,
 * where equal contents share one id, and contents checked, after which the ids that load are added
 * to its frames. Decoded images sit in a list ordered by last use, with decodedIndex_ pointing
 * into it and cachedBytes_ keeping the total; these three must change together. Lookups by clip
 * name run loadAll() first, so callers need no set-up call.
 */
#include "KivoApp/model/SpriteLibrary.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "KivoApp/model/JsonFile.h"
#include "KivoApp/model/NumericConversion.h"
#include "KivoApp/model/PngImage.h"
#include "KivoApp/model/RegularFile.h"

namespace KivoApp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kManifestFile = "manifest.json";
constexpr const char* kMetaFile = "meta.json";
constexpr std::string_view kFramePrefix = "frame_";
constexpr const char* kFrameExtension = ".png";
// The seconds of a clip that fps and frame count cannot time: max(count, 1) / max(fps, 0.1).
constexpr double kSlowestFps = 0.1;

// The whole file, or absent when it is not a regular file, cannot be read or is larger than
// kMaxFileBytes.
std::optional<std::string> readFile(const fs::path& path) {
  return readRegularFile(path, SpriteLibrary::kMaxFileBytes);
}

// A JSON object read from `path`, else absent (missing, unreadable, too large, unparsable, too
// deep, not an object).
std::optional<json> readObject(const fs::path& path) {
  auto document = JsonFile::read(path);
  // The order matters: value() is asked for only once both an absent document and a failed one are
  // ruled out.
  if (!document || !*document || !document->value().is_object()) {
    return std::nullopt;
  }
  return std::move(*document).value();
}

// A missing key and a value of the wrong type both give the fallback, so get() is never asked to
// convert a mismatched type. An integer such as 12 is accepted where a double is wanted.
template <class T>
T valueOr(const json& object, const char* key, T fallback) {
  const auto found = object.find(key);
  if (found == object.end()) {
    return fallback;
  }
  if constexpr (std::is_same_v<T, bool>) {
    return found->is_boolean() ? found->get<bool>() : fallback;
  } else if constexpr (std::is_same_v<T, double>) {
    return found->is_number() ? found->get<double>() : fallback;
  } else {
    return found->is_string() ? found->get<std::string>() : fallback;
  }
}

// Keys whose value has another type (or a map with one non-string value) leave `target`.
void readTextMap(const json& manifest, const char* key, SpriteLibrary::TextMap& target) {
  const auto found = manifest.find(key);
  if (found == manifest.end() || !found->is_object()) {
    return;
  }
  // Values are gathered aside and moved over at the end, so a bad entry half-way cannot leave
  // `target` partly replaced.
  SpriteLibrary::TextMap values;
  for (const auto& [name, value] : found->items()) {
    if (!value.is_string()) {
      return;
    }
    values.emplace(name, value.get<std::string>());
  }
  target = std::move(values);
}

// The list is taken whole or not at all: ["a", 3] leaves `target` as it was, while an empty array
// does replace it with an empty list.
void readTextList(const json& manifest, const char* key, std::vector<std::string>& target) {
  const auto found = manifest.find(key);
  if (found == manifest.end() || !found->is_array()) {
    return;
  }
  std::vector<std::string> values;
  for (const auto& value : *found) {
    if (!value.is_string()) {
      return;
    }
    values.push_back(value.get<std::string>());
  }
  target = std::move(values);
}

// A name that can only denote a direct sub-folder: not empty, no path separator or NUL, and
// not one of the folder's own links.
bool isPlainFolderName(std::string_view name) {
  // The explicit length 2 keeps the NUL in the set of characters searched for; without it the view
  // would end at the slash.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The frame files of one folder: "frame_*.png" names in byte order; none when the folder
// cannot be listed.
std::vector<std::string> frameFileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : listFolder(folder).value_or(std::vector<FolderEntry>{})) {
    // The comparison is case-sensitive, so "frame_1.PNG" is left out.
    if (fs::path(entry.name).extension() == kFrameExtension &&
        entry.name.starts_with(kFramePrefix)) {
      names.push_back(entry.name);
    }
  }
  // The listing comes in whatever order the file system gives, and this order becomes the playing
  // order. By bytes "frame_10.png" sorts before "frame_2.png", so numbers need leading zeros to
  // play in sequence.
  std::sort(names.begin(), names.end());
  return names;
}

// The stored one-pass seconds: the file's when positive, else count / fps, else the slowest
// timing; a quotient that overflows (a tiny fps) also falls back, so it is always finite.
double clipSeconds(double fileSeconds, double fps, int64_t frameCount) {
  // 24 frames at 12 fps without file seconds give 2 s. With fps 0, 8 frames skip the division and
  // take the last step: 8 / 0.1 = 80 s. No frames at 12 fps count as one, 1 / 12 s. The negated
  // comparisons also send a NaN on to the next step.
  double seconds = fileSeconds;
  if (!(seconds > 0) && fps > 0 && frameCount >= 1) {
    seconds = static_cast<double>(frameCount) / fps;
  }
  if (!(seconds > 0) || !std::isfinite(seconds)) {
    seconds = static_cast<double>(std::max<int64_t>(frameCount, 1)) / std::max(fps, kSlowestFps);
  }
  return seconds;
}

// The opaque box is measured inside the frame's own box, so boxLeft and boxTop are added to get
// whole-frame positions: boxLeft 10 with opaque columns 2 to 6 gives minCol 12 and maxCol 16.
// Without content the bounds are the reversed extremes, so hasContent must be looked at first.
SpriteLibrary::AlphaMask buildMask(std::shared_ptr<const SpriteFrame> frame) {
  const RgbaImage& box = frame->box;
  const SpriteFrame::Box opaque = SpriteFrame::inkBox(box.width, box.height, [&](int y, int x) {
    return box.pixels[box.offset(x, y) + 3] > SpriteLibrary::alphaHitThreshold;
  });
  const bool hasContent = opaque.width > 0;
  // `frame` is copied rather than moved here because the initialisers that follow still read
  // through it.
  return {.frame = frame,
          .width = frame->width,
          .height = frame->height,
          .hasContent = hasContent,
          .minCol = hasContent ? frame->boxLeft + opaque.left : frame->width - 1,
          .maxCol = hasContent ? frame->boxLeft + opaque.left + opaque.width - 1 : 0,
          .minRow = hasContent ? frame->boxTop + opaque.top : frame->height - 1,
          .maxRow = hasContent ? frame->boxTop + opaque.top + opaque.height - 1 : 0};
}

// The remainder of a negative number is negative in C++, hence the added n: with 5 frames, -1
// becomes 4 and 7 becomes 2. `count` must not be 0; callers return early for a clip without
// frames.
std::size_t wrappedIndex(int64_t index, std::size_t count) {
  const auto n = static_cast<int64_t>(count);
  return static_cast<std::size_t>(((index % n) + n) % n);
}

}  // namespace

SpriteLibrary::SpriteLibrary(BundleLocation location, Log& log, std::size_t decodedCacheBytes)
    : location_(std::move(location)), log_(log), cacheLimit_(decodedCacheBytes) {}

SpriteLibrary& SpriteLibrary::shared() {
  // Built on the first call, and the language makes that initialisation thread-safe; later calls
  // get the same object.
  static SpriteLibrary instance(BundleLocation::ofRunningExecutable(), Log::shared());
  return instance;
}

void SpriteLibrary::loadAll() {
  if (loaded_) {
    return;
  }
  // Set before the work starts, because registerFolder() can reach clipFiles(), which calls
  // loadAll() again; set later, this would recurse without end. It also means a failed load is not
  // tried again.
  loaded_ = true;
  metas_.clear();
  const auto root = findSpritesRoot(location_);
  if (!root) {
    log_.error("sprites root not found");
    return;
  }
  readManifest(*root);
  const auto entries = listFolder(*root);
  if (!entries) {
    return;
  }
  for (const FolderEntry& entry : *entries) {
    if (entry.isFolder) {
      // The name must be in folders_ before registerFolder() runs: counting frames there goes
      // through clipFiles(), which refuses names it does not find in the set.
      folders_.insert(entry.name);
      registerFolder(*root / entry.name);
    }
  }
  // The engine asks hasAction() of clips at any time; answer every one from here on without
  // reading a file.
  for (const auto& registered : metas_) {
    if (ClipFiles* clip = clipFiles(registered.first)) {
      checkFrames(registered.first, *clip, 1);
    }
  }
  log_.info("registered " + std::to_string(metas_.size()) + " quality-checked actions");
}

void SpriteLibrary::readManifest(const fs::path& root) {
  const auto manifest = readObject(root / kManifestFile);
  if (!manifest) {
    return;
  }
  readTextMap(*manifest, "stateMap", manifest_.stateMap);
  readTextList(*manifest, "randomIdle", manifest_.randomIdle);
  readTextList(*manifest, "randomClick", manifest_.randomClick);
  // The present value is passed as the fallback, so a missing or wrongly typed key keeps the
  // default.
  manifest_.blinkAction = valueOr(*manifest, "blink", manifest_.blinkAction);
  manifest_.defaultIdle = valueOr(*manifest, "defaultIdle", manifest_.defaultIdle);
  readTextMap(*manifest, "idleBlink", manifest_.idleBlinkMap);
}

void SpriteLibrary::registerFolder(const fs::path& folder) {
  const auto meta = readObject(folder / kMetaFile);
  // Only the boolean true registers a clip; the string "true" does not. A folder turned away stays
  // in folders_, so its frames can still be fetched by name although hasAction() denies it.
  if (!meta || !valueOr(*meta, "qualityChecked", false)) {
    return;
  }
  const ActionMeta defaults;
  const double fps = valueOr(*meta, "fps", defaults.fps);
  // A count given in the file only times the clip; its fraction is dropped, and a negative or
  // huge value saturates instead of overflowing.
  const auto givenCount = meta->find("frameCount");
  // Without a given count, the clip's files are read and checked here, so the time is based on the
  // frames that load and not on the number of names.
  const int64_t frameCount =
      givenCount != meta->end() && givenCount->is_number()
          ? saturatingInt64(givenCount->get<double>())
          : static_cast<int64_t>(storedFrames(folder.filename().string(), false).size());
  metas_[folder.filename().string()] = ActionMeta{
      .fps = fps,
      .loop = valueOr(*meta, "loop", defaults.loop),
      .seconds = clipSeconds(valueOr(*meta, "seconds", 0.0), fps, frameCount),
      .pingpong = valueOr(*meta, "pingpong", defaults.pingpong),
      .qualityChecked = true,
      .sticky = valueOr(*meta, "sticky", defaults.sticky),
  };
}

// Being registered is not enough: a clip whose files all fail to load is reported as absent. Once
// loadAll() has finished, checkFrames() finds either a frame or no file left to check, and returns
// at once.
bool SpriteLibrary::hasAction(std::string_view name) {
  loadAll();
  if (!metas_.contains(name)) {
    return false;
  }
  ClipFiles* clip = clipFiles(name);
  if (!clip) {
    return false;
  }
  checkFrames(name, *clip, 1);
  return !clip->frames.empty();
}

// An unknown name gives default values rather than an error, so a caller who must tell the
// difference asks hasAction().
SpriteLibrary::ActionMeta SpriteLibrary::meta(std::string_view name) {
  loadAll();
  const auto found = metas_.find(name);
  return found != metas_.end() ? found->second : ActionMeta{};
}

double SpriteLibrary::duration(std::string_view name) {
  loadAll();
  const auto found = metas_.find(name);
  if (found == metas_.end()) {
    return ActionMeta{}.seconds;
  }
  if (found->second.seconds > 0) {
    return found->second.seconds;
  }
  return static_cast<double>(std::max<std::size_t>(frameCount(name), 1)) /
         std::max(found->second.fps, kSlowestFps);
}

// A state without a mapping and a mapped clip without frames both lead to the default idle. That
// name is returned without being checked itself.
std::string SpriteLibrary::stateAction(PetState state) {
  loadAll();
  const auto mapped = manifest_.stateMap.find(toString(state));
  const std::string& clip =
      mapped != manifest_.stateMap.end() ? mapped->second : manifest_.defaultIdle;
  return hasAction(clip) ? clip : manifest_.defaultIdle;
}

// Being a key of the idleBlink map is what counts; the clip it maps to is not looked at.
bool SpriteLibrary::isQuietIdle(std::string_view name) {
  loadAll();
  return manifest_.idleBlinkMap.contains(name);
}

// Registered names, including clips none of whose files load; hasAction() is the stricter test.
std::vector<std::string> SpriteLibrary::allActions() {
  loadAll();
  std::vector<std::string> names;
  names.reserve(metas_.size());
  for (const auto& entry : metas_) {
    names.push_back(entry.first);
  }
  return names;
}

SpriteLibrary::ClipFiles* SpriteLibrary::clipFiles(std::string_view name) {
  loadAll();
  // Only listed folder names are ever kept, so a hit needs no further check.
  if (const auto kept = clips_.find(name); kept != clips_.end()) {
    return &kept->second;
  }
  if (!isPlainFolderName(name) || !folders_.contains(name)) {
    return nullptr;
  }
  ClipFiles clip;
  // If the root is gone by now, the clip is still kept, with no names, so later calls see a clip
  // without frames and do not search again.
  if (const auto root = findSpritesRoot(location_)) {
    clip.names = frameFileNames(*root / std::string(name));
  }
  return &clips_.emplace(std::string(name), std::move(clip)).first->second;
}

// The size of `read` doubles as the index of the next file, so read[i] belongs to names[i]. A file
// that fails must therefore still push an empty slot. `count` must not exceed the number of names.
void SpriteLibrary::readFiles(const std::optional<fs::path>& root, std::string_view name,
                              ClipFiles& clip, std::size_t count) {
  const fs::path folder = root ? *root / std::string(name) : fs::path();
  while (clip.read.size() < count) {
    // Without the folder (it is gone), the files not read yet count as unreadable.
    auto bytes = root ? readFile(folder / clip.names[clip.read.size()]) : std::nullopt;
    clip.read.push_back(bytes ? store(std::move(*bytes)) : std::nullopt);
  }
}

// The hash only narrows the search; comparing the bytes decides. Files with equal contents, even
// in different clips, get one id and so share one check and one decoded image.
std::optional<SpriteLibrary::PngId> SpriteLibrary::store(std::string png) {
  const std::size_t hash = std::hash<std::string_view>{}(png);
  const auto [first, last] = pngsByHash_.equal_range(hash);
  for (auto candidate = first; candidate != last; ++candidate) {
    if (pngs_[candidate->second].png == png) {
      return candidate->second;
    }
  }
  const auto size = PngImage::readSize(png);
  if (!size) {
    return std::nullopt;
  }
  // The id is the index in pngs_, so entries must not be removed or reordered while clips or the
  // cache hold ids. The empty last field means not checked yet.
  pngs_.push_back({std::move(png), {size.value().width, size.value().height}, std::nullopt});
  pngsByHash_.emplace(hash, pngs_.size() - 1);
  return pngs_.size() - 1;
}

// `loads` has three states: unset until the first check, then true or false for good. A failure is
// remembered too, so a bad file is not verified again.
bool SpriteLibrary::loads(PngId id) {
  StoredPng& stored = pngs_[id];
  if (!stored.loads) {
    // A file that does not load is left out; the check reads it through without decoding it.
    stored.loads = PngImage::verify(stored.png).ok();
  }
  return *stored.loads;
}

// Decoding doubles as the check, so a clip about to be shown is not read through twice. With a
// limit of 100 and frames of 40 bytes, two are kept, the third reaches 120 and is dropped after
// passing, and the fourth is merely verified. Keeping more would push out the clip's own first
// frames.
bool SpriteLibrary::loadsDecodingAhead(PngId id, std::size_t& aheadBytes) {
  StoredPng& stored = pngs_[id];
  if (stored.loads || aheadBytes > cacheLimit_) {
    return loads(id);
  }
  auto frame = PngImage::decodeFrame(stored.png);
  ++framesDecoded_;
  stored.loads = frame.ok();
  if (frame) {
    aheadBytes += frame.value().box.pixels.size();
    if (aheadBytes <= cacheLimit_) {
      remember(id, std::move(frame).value());
    }
  }
  return *stored.loads;
}

void SpriteLibrary::checkFrames(std::string_view name, ClipFiles& clip, std::size_t wanted,
                                bool decodeAhead) {
  // The sprite folder is looked up once, when a file must be read.
  bool lookedUp = false;
  std::optional<fs::path> root;
  std::size_t aheadBytes = 0;
  // `wanted` is the total number of frames, not how many to add, and work resumes where the last
  // call stopped. With 10 names and 4 wanted, 4 files are read; if one fails, 3 frames stand after
  // 4 checks, so the next read goes up to min(10, 4 + 4 - 3) = 5, one more file.
  while (clip.frames.size() < wanted && clip.checked < clip.names.size()) {
    if (clip.read.size() == clip.checked) {
      if (!lookedUp) {
        root = findSpritesRoot(location_);
        lookedUp = true;
      }
      // As many as are wanted, should they all load.
      readFiles(root, name, clip,
                std::min(clip.names.size(), clip.checked + wanted - clip.frames.size()));
    }
    // The position moves on whether or not the file loads, which ends the loop and keeps a bad
    // file from being checked again.
    const std::optional<PngId> id = clip.read[clip.checked++];
    if (id && (decodeAhead ? loadsDecodingAhead(*id, aheadBytes) : loads(*id))) {
      clip.frames.push_back(*id);
    }
  }
}

const std::vector<SpriteLibrary::PngId>& SpriteLibrary::storedFrames(std::string_view name,
                                                                     bool decodeAhead) {
  // Static because the function returns a reference, which must outlive the call for an unknown
  // clip as well.
  static const std::vector<PngId> kNone;
  ClipFiles* clip = clipFiles(name);
  if (!clip) {
    return kNone;
  }
  checkFrames(name, *clip, clip->names.size(), decodeAhead);
  return clip->frames;
}

std::size_t SpriteLibrary::frameCount(std::string_view name) {
  return storedFrames(name, false).size();
}

// The pointer leads into the cache and holds until a later addition evicts the entry, so callers
// copy the shared pointer out at once.
SpriteLibrary::Decoded* SpriteLibrary::decoded(std::string_view name, int64_t index) {
  const auto& frames = storedFrames(name);
  if (frames.empty()) {
    return nullptr;
  }
  const PngId id = frames[wrappedIndex(index, frames.size())];
  if (const auto found = decodedIndex_.find(id); found != decodedIndex_.end()) {
    // Splicing moves the list node itself, so the iterator in decodedIndex_ stays valid and needs
    // no update.
    decoded_.splice(decoded_.begin(), decoded_, found->second);
    return &decoded_.front();
  }
  // The bytes passed the check when the clip was read and have stayed in memory since.
  auto image = PngImage::decodeFrame(pngs_[id].png, PngImage::Checksums::skip);
  ++framesDecoded_;
  if (!image) {
    return nullptr;  // does not happen
  }
  return &remember(id, std::move(image).value());
}

std::optional<SpriteLibrary::StoredFrame> SpriteLibrary::storedFrame(std::string_view name,
                                                                     int64_t index) {
  const auto& frames = storedFrames(name, false);
  if (frames.empty()) {
    return std::nullopt;
  }
  const PngId id = frames[wrappedIndex(index, frames.size())];
  return StoredFrame{.id = id, .size = pngs_[id].size};
}

// Absent can mean that there is no such frame or that it is already decoded; decodedImage() tells
// the two apart. The id is the one to hand to keepDecoded() with the decoded result.
std::optional<SpriteLibrary::EncodedFrame> SpriteLibrary::undecodedFrame(std::string_view name,
                                                                         int64_t index) {
  const std::optional<StoredFrame> frame = storedFrame(name, index);
  if (!frame || decodedIndex_.contains(frame->id)) {
    return std::nullopt;
  }
  return EncodedFrame{.id = frame->id, .png = pngs_[frame->id].png};
}

// Looks without decoding and without moving the entry to the front, so asking does not delay its
// eviction.
std::shared_ptr<const SpriteFrame> SpriteLibrary::decodedImage(std::string_view name,
                                                               int64_t index) {
  const std::optional<StoredFrame> frame = storedFrame(name, index);
  if (!frame) {
    return nullptr;
  }
  const auto found = decodedIndex_.find(frame->id);
  return found != decodedIndex_.end() ? found->second->image : nullptr;
}

std::shared_ptr<const SpriteFrame> SpriteLibrary::keepDecoded(std::size_t id, SpriteFrame frame) {
  // The frame may have entered the cache in the meantime. A second entry would count its bytes
  // twice and sit in the list unknown to the index, so the kept image wins.
  if (const auto found = decodedIndex_.find(id); found != decodedIndex_.end()) {
    return found->second->image;
  }
  return remember(id, std::move(frame)).image;
}

// `png` must not be cached already. The bytes are counted before the image is moved away, and the
// returned reference stays valid because shrinkCache() never drops the front.
SpriteLibrary::Decoded& SpriteLibrary::remember(PngId png, SpriteFrame image) {
  const std::size_t bytes = image.box.pixels.size();
  decoded_.push_front(
      Decoded{png, std::make_shared<const SpriteFrame>(std::move(image)), nullptr, bytes});
  decodedIndex_.emplace(png, decoded_.begin());
  cachedBytes_ += bytes;
  shrinkCache();
  return decoded_.front();
}

void SpriteLibrary::shrinkCache() {
  // The front entry is the one in use; it stays even when it alone exceeds the limit.
  while (cachedBytes_ > cacheLimit_ && decoded_.size() > 1) {
    // The index entry is erased while back() can still name its id. Images that callers hold live
    // on through their shared pointers after eviction.
    cachedBytes_ -= decoded_.back().bytes;
    decodedIndex_.erase(decoded_.back().png);
    decoded_.pop_back();
  }
}

std::shared_ptr<const SpriteFrame> SpriteLibrary::image(std::string_view name, int64_t index) {
  Decoded* entry = decoded(name, index);
  return entry ? entry->image : nullptr;
}

std::shared_ptr<const SpriteLibrary::AlphaMask> SpriteLibrary::alphaMask(std::string_view name,
                                                                         int64_t index) {
  Decoded* entry = decoded(name, index);
  if (!entry) {
    return nullptr;
  }
  if (!entry->mask) {
    // Built on first request and dropped with the cache entry. The mask shares ownership of its
    // frame, so it remains usable after that.
    entry->mask = std::make_shared<const AlphaMask>(buildMask(entry->image));
  }
  return entry->mask;
}

SpriteLibrary::PointSize SpriteLibrary::stageSize() {
  if (!stageSize_) {
    stageSize_ = computeStage();
  }
  return *stageSize_;
}

SpriteLibrary::PointSize SpriteLibrary::computeStage() {
  loadAll();
  // Every file of the registered clips is read, once; their headers give the sizes. Of the
  // contents not checked yet only one that would widen the stage is checked, largest first.
  std::vector<PngId> contents;
  const auto root = findSpritesRoot(location_);
  for (const auto& registered : metas_) {
    if (ClipFiles* clip = clipFiles(registered.first)) {
      readFiles(root, registered.first, *clip, clip->names.size());
      for (const std::optional<PngId>& id : clip->read) {
        if (id) {
          contents.push_back(*id);
        }
      }
    }
  }
  // Shared contents appear once per file that has them; unique() removes only neighbours, hence
  // the sort.
  std::sort(contents.begin(), contents.end());
  contents.erase(std::unique(contents.begin(), contents.end()), contents.end());
  // Takes the side as a member pointer so one search serves width and height. It starts at 1, so
  // the stage is never empty even without a frame.
  const auto largest = [&](int PixelSize::*side) {
    int found = 1;
    std::vector<PngId> unchecked;
    for (const PngId id : contents) {
      if (!pngs_[id].loads) {
        unchecked.push_back(id);
      } else if (*pngs_[id].loads) {
        found = std::max(found, pngs_[id].size.*side);
      }
    }
    std::sort(unchecked.begin(), unchecked.end(),
              [&](PngId a, PngId b) { return pngs_[a].size.*side > pngs_[b].size.*side; });
    // With 64 already known good and 80, 72 and 50 unchecked: if 80 fails and 72 loads, 72 is the
    // answer and 50 is never checked. If both fail, 50 cannot beat 64 and the loop stops.
    for (const PngId id : unchecked) {
      if (pngs_[id].size.*side <= found) {
        break;
      }
      if (loads(id)) {
        return pngs_[id].size.*side;
      }
    }
    return found;
  };
  // Width and height may come from different files, so the stage can be larger than any single
  // frame.
  const int widest = largest(&PixelSize::width);
  const int tallest = largest(&PixelSize::height);
  return {std::ceil(widest * globalScale()), std::ceil(tallest * globalScale())};
}

double SpriteLibrary::peekWallInset(std::string_view action) {
  const auto count = frameCount(action);
  if (count == 0) {
    return 0;
  }
  // frameCount() has already checked the clip without decoding, so just the last frame is decoded
  // here.
  const auto mask = alphaMask(action, static_cast<int64_t>(count) - 1);
  if (!mask || !mask->hasContent) {
    return 0;
  }
  // Adds the scaled empty columns right of the last opaque one to half the width the stage has
  // over the frame. At scale 0.5, a 100-wide frame with maxCol 89 on a stage 60 wide gives 0.5 *
  // 10 + (60 - 50) * 0.5 = 10.
  const double inset = globalScale() * (mask->width - mask->maxCol - 1) +
                       (stageSize().width - globalScale() * mask->width) * 0.5;
  // The stage is sized from registered clips, so a frame of an unregistered folder can be wider
  // and make the sum negative.
  return std::max(inset, 0.0);
}

}  // namespace KivoApp
