#include "KivoApp/model/SpriteLibrary.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <type_traits>

#include <nlohmann/json.hpp>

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

// A JSON object read from `path`, else absent (missing, unreadable, unparsable, not an object).
std::optional<json> readObject(const fs::path& path) {
  auto text = readFile(path);
  if (!text) {
    return std::nullopt;
  }
  auto document = json::parse(*text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return std::nullopt;
  }
  return document;
}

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
  SpriteLibrary::TextMap values;
  for (const auto& [name, value] : found->items()) {
    if (!value.is_string()) {
      return;
    }
    values.emplace(name, value.get<std::string>());
  }
  target = std::move(values);
}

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
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The frame files of one folder: "frame_*.png" names in byte order; none when the folder
// cannot be listed.
std::vector<std::string> frameFileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : listFolder(folder).value_or(std::vector<FolderEntry>{})) {
    if (fs::path(entry.name).extension() == kFrameExtension &&
        entry.name.starts_with(kFramePrefix)) {
      names.push_back(entry.name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The stored one-pass seconds: the file's when positive, else count / fps, else the slowest
// timing; a quotient that overflows (a tiny fps) also falls back, so it is always finite.
double clipSeconds(double fileSeconds, double fps, int64_t frameCount) {
  double seconds = fileSeconds;
  if (!(seconds > 0) && fps > 0 && frameCount >= 1) {
    seconds = static_cast<double>(frameCount) / fps;
  }
  if (!(seconds > 0) || !std::isfinite(seconds)) {
    seconds = static_cast<double>(std::max<int64_t>(frameCount, 1)) / std::max(fps, kSlowestFps);
  }
  return seconds;
}

SpriteLibrary::AlphaMask buildMask(std::shared_ptr<const SpriteFrame> frame) {
  SpriteLibrary::AlphaMask mask{.frame = frame,
                                .width = frame->width,
                                .height = frame->height,
                                .minCol = frame->width - 1,
                                .maxCol = 0,
                                .minRow = frame->height - 1,
                                .maxRow = 0};
  const RgbaImage& box = frame->box;
  for (int y = 0; y < box.height; ++y) {
    for (int x = 0; x < box.width; ++x) {
      if (box.pixels[box.offset(x, y) + 3] > SpriteLibrary::alphaHitThreshold) {
        mask.hasContent = true;
        mask.minCol = std::min(mask.minCol, frame->boxLeft + x);
        mask.maxCol = std::max(mask.maxCol, frame->boxLeft + x);
        mask.minRow = std::min(mask.minRow, frame->boxTop + y);
        mask.maxRow = std::max(mask.maxRow, frame->boxTop + y);
      }
    }
  }
  return mask;
}

std::size_t wrappedIndex(int64_t index, std::size_t count) {
  const auto n = static_cast<int64_t>(count);
  return static_cast<std::size_t>(((index % n) + n) % n);
}

}  // namespace

SpriteLibrary::SpriteLibrary(BundleLocation location, Log& log, std::size_t decodedCacheBytes)
    : location_(std::move(location)), log_(log), cacheLimit_(decodedCacheBytes) {}

SpriteLibrary& SpriteLibrary::shared() {
  static SpriteLibrary instance(BundleLocation::ofRunningExecutable(), Log::shared());
  return instance;
}

void SpriteLibrary::loadAll() {
  if (loaded_) {
    return;
  }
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
  manifest_.blinkAction = valueOr(*manifest, "blink", manifest_.blinkAction);
  manifest_.defaultIdle = valueOr(*manifest, "defaultIdle", manifest_.defaultIdle);
  readTextMap(*manifest, "idleBlink", manifest_.idleBlinkMap);
}

void SpriteLibrary::registerFolder(const fs::path& folder) {
  const auto meta = readObject(folder / kMetaFile);
  if (!meta || !valueOr(*meta, "qualityChecked", false)) {
    return;
  }
  const ActionMeta defaults;
  const double fps = valueOr(*meta, "fps", defaults.fps);
  // A count given in the file only times the clip; its fraction is dropped, and a negative or
  // huge value saturates instead of overflowing.
  const auto givenCount = meta->find("frameCount");
  const int64_t frameCount =
      givenCount != meta->end() && givenCount->is_number()
          ? saturatingInt64(givenCount->get<double>())
          : static_cast<int64_t>(storedFrames(folder.filename().string()).size());
  metas_[folder.filename().string()] = ActionMeta{
      .fps = fps,
      .loop = valueOr(*meta, "loop", defaults.loop),
      .seconds = clipSeconds(valueOr(*meta, "seconds", 0.0), fps, frameCount),
      .pingpong = valueOr(*meta, "pingpong", defaults.pingpong),
      .qualityChecked = true,
      .sticky = valueOr(*meta, "sticky", defaults.sticky),
  };
}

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

std::string SpriteLibrary::stateAction(PetState state) {
  loadAll();
  const auto mapped = manifest_.stateMap.find(toString(state));
  const std::string& clip =
      mapped != manifest_.stateMap.end() ? mapped->second : manifest_.defaultIdle;
  return hasAction(clip) ? clip : manifest_.defaultIdle;
}

bool SpriteLibrary::isQuietIdle(std::string_view name) {
  loadAll();
  return manifest_.idleBlinkMap.contains(name);
}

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
  if (const auto root = findSpritesRoot(location_)) {
    clip.names = frameFileNames(*root / std::string(name));
  }
  return &clips_.emplace(std::string(name), std::move(clip)).first->second;
}

void SpriteLibrary::checkFrames(std::string_view name, ClipFiles& clip, std::size_t wanted) {
  if (clip.frames.size() >= wanted || clip.checked == clip.names.size()) {
    return;
  }
  const auto root = findSpritesRoot(location_);
  if (!root) {
    clip.checked = clip.names.size();  // the folder is gone: the frames found so far are all
    return;
  }
  const fs::path folder = *root / std::string(name);
  while (clip.frames.size() < wanted && clip.checked < clip.names.size()) {
    auto bytes = readFile(folder / clip.names[clip.checked++]);
    // A file that does not load is left out; the check reads it through without decoding it.
    const auto size = bytes ? PngImage::verify(*bytes) : Result<PngImage::Size>(Failure{});
    if (!size) {
      continue;
    }
    StoredFrame frame{std::move(*bytes), {size.value().width, size.value().height}, {}};
    frame.sameAs = earlierCopy(frame.png);
    if (frame.sameAs) {
      std::string().swap(frame.png);
    } else {
      framesByHash_.emplace(std::hash<std::string_view>{}(frame.png),
                            FrameKey{std::string(name), clip.frames.size()});
    }
    clip.frames.push_back(std::move(frame));
  }
}

const std::vector<SpriteLibrary::StoredFrame>& SpriteLibrary::storedFrames(std::string_view name) {
  static const std::vector<StoredFrame> kNone;
  ClipFiles* clip = clipFiles(name);
  if (!clip) {
    return kNone;
  }
  checkFrames(name, *clip, clip->names.size());
  return clip->frames;
}

std::size_t SpriteLibrary::frameCount(std::string_view name) {
  return storedFrames(name).size();
}

std::optional<SpriteLibrary::FrameKey> SpriteLibrary::earlierCopy(const std::string& png) const {
  const auto [first, last] = framesByHash_.equal_range(std::hash<std::string_view>{}(png));
  for (auto candidate = first; candidate != last; ++candidate) {
    const FrameKey& key = candidate->second;
    if (clips_.find(key.first)->second.frames[key.second].png == png) {
      return key;
    }
  }
  return std::nullopt;
}

SpriteLibrary::Decoded* SpriteLibrary::decoded(std::string_view name, int64_t index) {
  const auto& stored = storedFrames(name);
  if (stored.empty()) {
    return nullptr;
  }
  FrameKey key{std::string(name), wrappedIndex(index, stored.size())};
  const StoredFrame* frame = &stored[key.second];
  if (frame->sameAs) {
    key = *frame->sameAs;
    frame = &clips_.find(key.first)->second.frames[key.second];
  }
  if (const auto found = decodedIndex_.find(key); found != decodedIndex_.end()) {
    decoded_.splice(decoded_.begin(), decoded_, found->second);
    return &decoded_.front();
  }
  auto image = PngImage::decode(frame->png);
  if (!image) {
    return nullptr;  // the bytes passed the check when the clip was read: does not happen
  }
  return &remember(std::move(key), SpriteFrame::cropped(image.value()));
}

SpriteLibrary::Decoded& SpriteLibrary::remember(FrameKey key, SpriteFrame image) {
  const std::size_t bytes = image.box.pixels.size();
  decoded_.push_front(
      Decoded{key, std::make_shared<const SpriteFrame>(std::move(image)), nullptr, bytes});
  decodedIndex_.emplace(std::move(key), decoded_.begin());
  cachedBytes_ += bytes;
  shrinkCache();
  return decoded_.front();
}

void SpriteLibrary::shrinkCache() {
  // The front entry is the one in use; it stays even when it alone exceeds the limit.
  while (cachedBytes_ > cacheLimit_ && decoded_.size() > 1) {
    cachedBytes_ -= decoded_.back().bytes;
    decodedIndex_.erase(decoded_.back().key);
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
  // The sizes of the frames known to load, and the header sizes of the files not checked yet;
  // only a file that would widen the stage is checked, largest first.
  std::vector<PixelSize> loading;
  std::vector<std::pair<PixelSize, std::string>> unchecked;
  const auto root = findSpritesRoot(location_);
  for (const auto& registered : metas_) {
    ClipFiles* clip = clipFiles(registered.first);
    if (!clip) {
      continue;
    }
    for (const StoredFrame& frame : clip->frames) {
      loading.push_back(frame.size);
    }
    for (std::size_t i = clip->checked; root && i < clip->names.size(); ++i) {
      auto bytes = readFile(*root / registered.first / clip->names[i]);
      const auto size = bytes ? PngImage::readSize(*bytes) : Result<PngImage::Size>(Failure{});
      if (size) {
        unchecked.emplace_back(PixelSize{size.value().width, size.value().height},
                               std::move(*bytes));
      }
    }
  }
  const auto largest = [&](int PixelSize::*side) {
    int found = 1;
    for (const PixelSize& size : loading) {
      found = std::max(found, size.*side);
    }
    std::sort(unchecked.begin(), unchecked.end(),
              [side](const auto& a, const auto& b) { return a.first.*side > b.first.*side; });
    for (const auto& [size, png] : unchecked) {
      if (size.*side <= found) {
        break;
      }
      if (PngImage::verify(png)) {
        return size.*side;
      }
    }
    return found;
  };
  const int widest = largest(&PixelSize::width);
  const int tallest = largest(&PixelSize::height);
  return {std::ceil(widest * globalScale()), std::ceil(tallest * globalScale())};
}

double SpriteLibrary::peekWallInset(std::string_view action) {
  const auto count = frameCount(action);
  if (count == 0) {
    return 0;
  }
  const auto mask = alphaMask(action, static_cast<int64_t>(count) - 1);
  if (!mask || !mask->hasContent) {
    return 0;
  }
  const double inset = globalScale() * (mask->width - mask->maxCol - 1) +
                       (stageSize().width - globalScale() * mask->width) * 0.5;
  return std::max(inset, 0.0);
}

}  // namespace KivoApp
