#include "KivoApp/model/JsonFile.h"

#include <exception>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "KivoApp/model/RegularFile.h"

namespace KivoApp::JsonFile {
namespace {

using Json = nlohmann::json;

// Bytes outside printable ASCII as \xNN, for texts that may quote raw input.
std::string printable(std::string_view text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  static constexpr unsigned char firstPrintable = 0x20;
  static constexpr unsigned char lastPrintable = 0x7e;
  std::string result;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= firstPrintable && byte <= lastPrintable) {
      result += c;
    } else {
      result += "\\x";
      result += hexDigits[byte >> 4];
      result += hexDigits[byte & 0xf];
    }
  }
  return result;
}

// nlohmann's messages start with "[json.exception.<kind>.<id>] "; the rest names the problem.
std::string parseProblem(const std::exception& error) {
  std::string_view message = error.what();
  if (const auto end = message.find("] ");
      message.starts_with("[json.exception.") && end != std::string_view::npos) {
    message.remove_prefix(end + 2);
  }
  return "not valid JSON: " + printable(message);
}

// SAX pass over the text that stops at the first syntax error or at nesting deeper than the
// limit, before any value is built. The parser itself keeps its nesting on the heap.
class NestingGuard {
 public:
  const std::string& problem() const { return problem_; }

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool key(Json::string_t&) { return true; }
  bool start_object(std::size_t) { return enter(); }
  bool end_object() { return leave(); }
  bool start_array(std::size_t) { return enter(); }
  bool end_array() { return leave(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
    problem_ = parseProblem(error);
    return false;
  }

 private:
  bool enter() {
    if (++depth_ > maxNestingDepth) {
      problem_ = "nested deeper than " + std::to_string(maxNestingDepth) + " levels";
      return false;
    }
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  std::string problem_;
};

}  // namespace

Result<Json> parse(std::string_view bytes) {
  try {
    NestingGuard guard;
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &guard)) {
      return Failure{guard.problem()};
    }
    Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) {
      return Failure{"not valid JSON"};
    }
    return document;
  } catch (const std::exception& error) {
    // Only resource exhaustion gets here; the parse itself reports through the guard.
    return Failure{std::string("cannot decode: ") + error.what()};
  }
}

std::optional<Result<Json>> read(const std::filesystem::path& path) {
  const auto content = readBoundedFile(path, maxBytes);
  if (const auto* problem = std::get_if<FileReadProblem>(&content)) {
    if (*problem == FileReadProblem::unreadable) {
      return std::nullopt;
    }
    return Failure{"larger than " + std::to_string(maxBytes) + " bytes"};
  }
  return parse(std::get<std::string>(content));
}

}  // namespace KivoApp::JsonFile
