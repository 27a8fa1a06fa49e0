/*
 * Converts between JSON and the behaviour records from one set of tables: each Schema pairs keys
 * with member pointers, and both Decoder and Encoder walk the same tuple, so a row added there is
 * read and written alike. Decoding parses the bytes, then descends record by record into a local
 * config, with one shared key path that grows and shrinks along the way. The first failure stops
 * the whole descent and its text becomes the result. Encoding is the mirror walk without a failure
 * path.
 */
#include "KivoApp/model/BehaviorConfigCodec.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "KivoApp/model/JsonFile.h"
#include "KivoApp/model/NumericConversion.h"

namespace KivoApp {
namespace {

using Json = nlohmann::json;

// One key of a record and the member it fills. A std::optional member is an optional key,
// any other member a required one; the member's type gives the JSON type it takes.
template <class Record, class Value>
struct Field {
  // The view owns nothing. The tables pass string literals, which live as long as the program; a
  // temporary string here would dangle.
  std::string_view key;
  Value Record::*member;
};

// Deduces both template arguments from the member pointer, so a table row names only the key and
// the member.
template <class Record, class Value>
constexpr Field<Record, Value> field(std::string_view key, Value Record::*member) {
  return {key, member};
}

// The keys of each record of the file, in field order.
template <class Record>
struct Schema;

// True for types with a Schema specialisation. The primary template is only declared, so for a
// double or a vector the expression is ill-formed and the concept is simply false, which keeps the
// record overloads of read and write out of their way. A specialisation must stand before the
// first use that tests its type.
template <class T>
concept Record = requires {
  Schema<T>::fields;
};

// Rows are read in the order listed and reading stops at the first failure, so when both ends are
// wrong only "min" is reported.
template <>
struct Schema<RangeDef> {
  static constexpr auto fields =
      std::tuple{field("min", &RangeDef::min), field("max", &RangeDef::max)};
};

template <>
struct Schema<CadenceDef> {
  static constexpr auto fields =
      std::tuple{field("action", &CadenceDef::action), field("everyMin", &CadenceDef::everyMin),
                 field("everyMax", &CadenceDef::everyMax)};
};

template <>
struct Schema<NapDef> {
  static constexpr auto fields = std::tuple{field("chance", &NapDef::chance),
                                            field("min", &NapDef::min), field("max", &NapDef::max)};
};

template <>
struct Schema<IdleStateDef> {
  static constexpr auto fields =
      std::tuple{field("id", &IdleStateDef::id), field("action", &IdleStateDef::action),
                 field("posture", &IdleStateDef::posture)};
};

// Every member is optional, so an empty object decodes to a level with nothing set, but a value
// that is not an object still fails.
template <>
struct Schema<RhythmLevel> {
  static constexpr auto fields = std::tuple{
      field("apm", &RhythmLevel::apm), field("delayMin", &RhythmLevel::delayMin),
      field("delayMax", &RhythmLevel::delayMax), field("lookScale", &RhythmLevel::lookScale),
      field("awayScale", &RhythmLevel::awayScale)};
};

// "from" and "to" are taken as plain text. A text such as "7pm" therefore decodes without failure,
// and RhythmPeriod::contains later treats it as an absent end.
template <>
struct Schema<RhythmPeriod> {
  static constexpr auto fields = std::tuple{field("name", &RhythmPeriod::name),
                                            field("from", &RhythmPeriod::from),
                                            field("to", &RhythmPeriod::to),
                                            field("apm", &RhythmPeriod::apm),
                                            field("delayMin", &RhythmPeriod::delayMin),
                                            field("delayMax", &RhythmPeriod::delayMax),
                                            field("lookScale", &RhythmPeriod::lookScale),
                                            field("awayScale", &RhythmPeriod::awayScale)};
};

// The keys are the stored members' names, not the accessors'. A file that writes "perAction"
// instead of "perActionCost" has an unknown key, which is ignored, and perAction() keeps answering
// 0.05.
template <>
struct Schema<FatigueConfig> {
  static constexpr auto fields = std::tuple{field("enabled", &FatigueConfig::enabled),
                                            field("perActionCost", &FatigueConfig::perActionCost),
                                            field("recoverRate", &FatigueConfig::recoverRate),
                                            field("maxSlow", &FatigueConfig::maxSlow)};
};

template <>
struct Schema<ActivityRhythmConfig> {
  static constexpr auto fields = std::tuple{field("enabled", &ActivityRhythmConfig::enabled),
                                            field("defaults", &ActivityRhythmConfig::defaults),
                                            field("periods", &ActivityRhythmConfig::periods),
                                            field("fatigue", &ActivityRhythmConfig::fatigue)};
};

template <>
struct Schema<ContextConfig> {
  static constexpr auto fields =
      std::tuple{field("audioSustainSec", &ContextConfig::audioSustainSec),
                 field("movieIdleSec", &ContextConfig::movieIdleSec),
                 field("debounceSec", &ContextConfig::debounceSec),
                 field("cooldownSec", &ContextConfig::cooldownSec),
                 field("holdSec", &ContextConfig::holdSec),
                 field("breakActionsMax", &ContextConfig::breakActionsMax),
                 field("music", &ContextConfig::music),
                 field("video", &ContextConfig::video),
                 field("browser", &ContextConfig::browser),
                 field("office", &ContextConfig::office),
                 field("coding", &ContextConfig::coding),
                 field("terminal", &ContextConfig::terminal),
                 field("variants", &ContextConfig::variants)};
};

// Whether a key may be missing is decided by the member's type in ProfileConfig, not here:
// changing a member to or from std::optional changes which files are accepted, with no edit to
// this table.
template <>
struct Schema<ProfileConfig> {
  using P = ProfileConfig;
  static constexpr auto fields = std::tuple{field("id", &P::id),
                                            field("tick", &P::tick),
                                            field("idleStates", &P::idleStates),
                                            field("defaultIdle", &P::defaultIdle),
                                            field("idleFiller", &P::idleFiller),
                                            field("idleLoops", &P::idleLoops),
                                            field("lookAtCursorEvery", &P::lookAtCursorEvery),
                                            field("reactNearRadius", &P::reactNearRadius),
                                            field("reactDwellSeconds", &P::reactDwellSeconds),
                                            field("reactEvery", &P::reactEvery),
                                            field("randomActionEvery", &P::randomActionEvery),
                                            field("idleActionEvery", &P::idleActionEvery),
                                            field("idleLoopWeight", &P::idleLoopWeight),
                                            field("longActionThreshold", &P::longActionThreshold),
                                            field("longActionWeight", &P::longActionWeight),
                                            field("mediumActionWeight", &P::mediumActionWeight),
                                            field("nap", &P::nap),
                                            field("busyVariants", &P::busyVariants),
                                            field("restVariants", &P::restVariants),
                                            field("activity", &P::activity),
                                            field("activityRhythm", &P::activityRhythm),
                                            field("idleSleepAfter", &P::idleSleepAfter),
                                            field("awayForceActionAfter", &P::awayForceActionAfter),
                                            field("awayRestAfter", &P::awayRestAfter),
                                            field("awayRestSeconds", &P::awayRestSeconds),
                                            field("awaySleepAfter", &P::awaySleepAfter),
                                            field("actionGap", &P::actionGap),
                                            field("playActions", &P::playActions),
                                            field("playCount", &P::playCount),
                                            field("playGap", &P::playGap),
                                            field("fishVariants", &P::fishVariants),
                                            field("fishCount", &P::fishCount),
                                            field("fishPerActionSeconds", &P::fishPerActionSeconds),
                                            field("context", &P::context)};
};

template <>
struct Schema<SequenceStepDef> {
  static constexpr auto fields = std::tuple{
      field("clip", &SequenceStepDef::clip), field("persist", &SequenceStepDef::persist),
      field("pause", &SequenceStepDef::pause), field("postPause", &SequenceStepDef::postPause)};
};

template <>
struct Schema<ActionDef> {
  using A = ActionDef;
  static constexpr auto fields = std::tuple{field("id", &A::id),
                                            field("category", &A::category),
                                            field("loopType", &A::loopType),
                                            field("weight", &A::weight),
                                            field("trigger", &A::trigger),
                                            field("clip", &A::clip),
                                            field("sequence", &A::sequence),
                                            field("exitSequence", &A::exitSequence),
                                            field("variants", &A::variants),
                                            field("holdAction", &A::holdAction),
                                            field("holdIdle", &A::holdIdle),
                                            field("holdPosture", &A::holdPosture),
                                            field("requiresIdle", &A::requiresIdle),
                                            field("requiresPosture", &A::requiresPosture),
                                            field("lockClick", &A::lockClick)};
};

// Neither member is optional, so both keys must be present, though "actions" may be an empty
// array. The document {} fails with "profile: required key is missing", since profile is read
// first.
template <>
struct Schema<BehaviorConfig> {
  static constexpr auto fields = std::tuple{field("profile", &BehaviorConfig::profile),
                                            field("actions", &BehaviorConfig::actions)};
};

// Tells at compile time whether a member is a std::optional; the partial specialisation below
// catches the optional case. readField and writeField branch on it.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A map key as it appears in a key path: JSON-quoted and ASCII-only, so control characters or
// odd bytes from the file cannot leak into a log line.
std::string quotedKey(const std::string& key) {
  return Json(key).dump(-1, ' ', true, Json::error_handler_t::replace);
}

// Reads JSON values into record fields by their C++ types, keeping the key path of the value
// in hand so a failure can name it. Recursion follows the schema, never the document.
class Decoder {
 public:
  // Set after a read returned false.
  std::string failure() const { return failure_; }

  bool read(const Json& value, std::string& out) {
    if (!value.is_string()) {
      return mismatch("a string", value);
    }
    // get_ref gives access to the stored string without an intermediate copy. It throws on any
    // other JSON type, so the check above has to come first.
    out = value.get_ref<const std::string&>();
    return true;
  }

  // Integers count as numbers too, so 8 and 8.0 both give 8.0. Integers beyond 2^53 may be rounded
  // to the nearest double.
  bool read(const Json& value, double& out) {
    if (!value.is_number()) {
      return mismatch("a number", value);
    }
    out = value.get<double>();
    return true;
  }

  // The JSON library stores whole numbers in different ways, each with its own range check: parsed
  // text -3 takes the first branch, 3 the second and 3.0 the third. A value that fits none leaves
  // `whole` empty and ends in the mismatch.
  bool read(const Json& value, int64_t& out) {
    std::optional<int64_t> whole;
    // is_number_integer is also true for unsigned values, so these are excluded here; otherwise a
    // huge one would be converted to int64_t before its range was checked.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
      whole = value.get<int64_t>();
    } else if (value.is_number_unsigned()) {
      // The comparison is made in uint64_t, before the cast. 9223372036854775807 is accepted; one
      // more would not fit and leaves `whole` empty.
      if (const auto n = value.get<uint64_t>();
          n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        whole = static_cast<int64_t>(n);
      }
    } else if (value.is_number_float()) {
      // Reached by numbers written with a fraction or exponent, and by integers too large for the
      // library's 64-bit types, which it stores as doubles.
      whole = exactInteger<int64_t>(value.get<double>());
    }
    if (!whole) {
      return mismatch("a whole number within the signed 64-bit range", value);
    }
    out = *whole;
    return true;
  }

  // Nothing is coerced: 0, 1 and "true" are all refused.
  bool read(const Json& value, bool& out) {
    if (!value.is_boolean()) {
      return mismatch("true or false", value);
    }
    out = value.get<bool>();
    return true;
  }

  template <class T>
  bool read(const Json& value, std::vector<T>& out) {
    if (!value.is_array()) {
      return mismatch("an array", value);
    }
    // Earlier contents are dropped, so the result holds just the elements of this array.
    out.clear();
    out.reserve(value.size());
    // Elements are never optional: a null element is a wrong type like any other.
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Lives for one pass of the loop, so "[0]" is gone from the path before "[1]" is added.
      const PathSegment segment(path_, "[" + std::to_string(i) + "]");
      // The element is created first and then filled in place. After a failure the vector keeps a
      // partly read last element, which is harmless because decodeDocument discards the whole
      // config.
      if (!read(value[i], out.emplace_back())) {
        return false;
      }
    }
    return true;
  }

  // For objects whose keys are data rather than field names, so no key is unknown here. As with
  // array elements, a null member is a wrong type unless T itself accepts it.
  template <class T>
  bool read(const Json& value, std::map<std::string, T>& out) {
    if (!value.is_object()) {
      return mismatch("an object", value);
    }
    out.clear();
    for (const auto& [key, member] : value.items()) {
      // Map keys go into quoted brackets while record fields follow a dot, so a key that itself
      // contains a dot cannot be mistaken for two steps.
      const PathSegment segment(path_, "[" + quotedKey(key) + "]");
      if (!read(member, out[key])) {
        return false;
      }
    }
    return true;
  }

  template <Record R>
  bool read(const Json& value, R& out) {
    if (!value.is_object()) {
      return mismatch("an object", value);
    }
    // The && fold runs in table order and stops at the first false, so a later field cannot
    // overwrite the failure text. Only keys in the table are looked up, which is why unknown keys
    // pass unnoticed.
    return std::apply([&](const auto&... f) { return (readField(value, f, out) && ...); },
                      Schema<R>::fields);
  }

 private:
  // Appends one step to the key path for the life of the object.
  class PathSegment {
   public:
    // The length is saved before the step is appended; that length is all the destructor needs to
    // undo it.
    PathSegment(std::string& path, std::string_view step) : path_(path), size_(path.size()) {
      path_ += step;
    }
    // Cutting back to the saved length is right only if segments end in reverse order of creation,
    // which scoped locals guarantee. Copies are deleted because a second destructor would cut the
    // path at the wrong time.
    ~PathSegment() { path_.resize(size_); }
    PathSegment(const PathSegment&) = delete;
    PathSegment& operator=(const PathSegment&) = delete;

   private:
    std::string& path_;
    std::size_t size_;
  };

  template <class R, class V>
  bool readField(const Json& object, const Field<R, V>& f, R& out) {
    // Added before the lookup so that a missing key is named as well. The dot is left out at the
    // top: "profile", ".idleStates", "[2]" and ".posture" join to "profile.idleStates[2].posture".
    const PathSegment segment(path_, path_.empty() ? std::string(f.key) : "." + std::string(f.key));
    const auto found = object.find(std::string(f.key));
    const bool missing = found == object.end();
    // The branch has to be if constexpr: reset and emplace do not exist on a plain member such as
    // a double, so the unused branch must not be instantiated.
    if constexpr (IsOptional<V>::value) {
      // `missing` is tested first because the end iterator must not be dereferenced.
      if (missing || found->is_null()) {
        (out.*f.member).reset();
        return true;
      }
      // emplace puts a default value into the optional and returns a reference to it, so the
      // ordinary overload for the inner type can fill it in place.
      return read(*found, (out.*f.member).emplace());
    } else {
      if (missing) {
        return fail("required key is missing");
      }
      if (found->is_null()) {
        return fail("required key is null");
      }
      return read(*found, out.*f.member);
    }
  }

  // A number is quoted by value, so a bad 2.5 shows up as "found 2.5". Anything else is named by
  // type only, which keeps strings and whole objects from the file out of the message.
  bool mismatch(std::string_view expected, const Json& value) {
    const std::string found = value.is_number() ? value.dump() : value.type_name();
    return fail("expected " + std::string(expected) + ", found " + found);
  }

  // Must run while the caller's path segments are alive, since the path is copied into the text
  // here. At the top level the path is empty, giving for instance "document: expected an object,
  // found array". The constant false lets callers return the call directly.
  bool fail(std::string_view problem) {
    failure_ = (path_.empty() ? std::string("document") : path_) + ": " + std::string(problem);
    return false;
  }

  // Shared by all nested reads and changed only through PathSegment, so it is empty again after
  // each outermost read, failed or not.
  std::string path_;
  std::string failure_;
};

// Writes records back with the same keys; absent optional fields are left out.
class Encoder {
 public:
  // Arguments need exactly one of these four types. A string literal would pick the bool overload,
  // because pointer to bool is a built-in conversion and ranks above building a std::string; an
  // int would be ambiguous.
  Json write(const std::string& value) const { return value; }
  Json write(double value) const { return value; }
  Json write(int64_t value) const { return value; }
  Json write(bool value) const { return value; }

  template <class T>
  Json write(const std::vector<T>& values) const {
    // Made an array explicitly: a default Json is null, so an empty vector would be written as
    // null, which the decoder refuses for a required key.
    Json array = Json::array();
    for (const auto& value : values) {
      array.push_back(write(value));
    }
    return array;
  }

  template <class T>
  Json write(const std::map<std::string, T>& values) const {
    // Explicit for the same reason: an empty map has to come out as {} and not as null.
    Json object = Json::object();
    for (const auto& [key, value] : values) {
      object[key] = write(value);
    }
    return object;
  }

  template <Record R>
  Json write(const R& record) const {
    Json object = Json::object();
    // The fold visits fields in table order, but nlohmann::json keeps object keys sorted, so the
    // output is alphabetical and reordering a table does not change it.
    std::apply([&](const auto&... f) { (writeField(object, f, record), ...); }, Schema<R>::fields);
    return object;
  }

 private:
  template <class R, class V>
  void writeField(Json& object, const Field<R, V>& f, const R& record) const {
    const auto& value = record.*f.member;
    if constexpr (IsOptional<V>::value) {
      // Only an absent value drops the key. An optional that holds an empty vector is written as
      // [], so the two stay distinct after decoding.
      if (value) {
        object[std::string(f.key)] = write(*value);
      }
    } else {
      object[std::string(f.key)] = write(value);
    }
  }
};

}  // namespace

// A parse failure is passed on as it is, so it does not carry a key path from the Decoder.
Result<BehaviorConfig> BehaviorConfigCodec::decode(std::string_view bytes) {
  const auto document = JsonFile::parse(bytes);
  if (!document) {
    return document.failure();
  }
  return decodeDocument(document.value());
}

Result<BehaviorConfig> BehaviorConfigCodec::decodeDocument(const nlohmann::json& document) {
  try {
    Decoder decoder;
    // Filled locally and returned only after a complete read, so callers never receive a
    // half-decoded configuration.
    BehaviorConfig config;
    if (!decoder.read(document, config)) {
      return Failure{decoder.failure()};
    }
    return config;
  } catch (const std::exception& error) {
    // Only resource exhaustion gets here.
    return Failure{std::string("cannot decode: ") + error.what()};
  }
}

std::string BehaviorConfigCodec::encode(const BehaviorConfig& config) {
  // The -1 means no line breaks or indentation. Unlike in quotedKey, ASCII escaping is off, so
  // valid UTF-8 in names and ids is written unchanged.
  return Encoder{}.write(config).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace KivoApp
