// The pure parts of gRPC-Web: base64 with concatenated padded pieces, frames and trailers.
#include <initializer_list>

#include <gtest/gtest.h>

#include "KivoApp/control/grpcweb/Base64.h"
#include "KivoApp/control/grpcweb/GrpcWebFraming.h"

namespace KivoApp {
namespace {

// Lengths 0, 1, 2, 3 and 4 cover each remainder modulo 3, and so no padding, two characters and
// one. The last sample also holds a NUL and bytes above 0x7F, which must survive unchanged.
TEST(Base64Test, RoundTripsEveryRemainderLength) {
  for (const std::string& bytes : {std::string(), std::string("a"), std::string("ab"),
                                   std::string("abc"), std::string("\0\xff\x10\x80", 4)}) {
    const auto decoded = Base64::decode(Base64::encode(bytes));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), bytes);
    EXPECT_EQ(Base64::encode(bytes).size(), Base64::encodedLength(bytes.size()));
  }
  EXPECT_EQ(Base64::encode("hello"), "aGVsbG8=");
}

TEST(Base64Test, AcceptsPaddedPiecesOneAfterAnother) {
  // Three separately encoded pieces: "YQ==" is "a", "YWI=" is "ab" and "YWJj" is "abc", joined to
  // "aababc". Padding in the middle is legal as long as it ends a group of four.
  const auto decoded = Base64::decode("YQ==YWI=YWJj");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value(), "aababc");
}

TEST(Base64Test, RejectsMalformedText) {
  struct Case {
    const char* text;
    const char* fault;
  };
  // "YQ==Y" has five characters, so the length fault is the one reported although data also
  // follows padding. The remaining texts have whole groups and reach the checks on characters and
  // padding.
  for (const Case& c : std::initializer_list<Case>{
           {"abc", "length is not a multiple of 4"},
           {"YQ==Y", "length is not a multiple of 4"},
           {"ab!d", "a character outside the base64 alphabet"},
           {"AA=A", "a data character after padding"},
           {"=AAA", "a data character after padding"},
           {"a===", "more than two padding characters in a group"},
       }) {
    const auto decoded = Base64::decode(c.text);
    ASSERT_FALSE(decoded.ok()) << c.text;
    EXPECT_EQ(decoded.error(), c.fault) << c.text;
  }
}

TEST(GrpcWebFramingTest, TakesTheFirstFrameOfABody) {
  // The stray "x" after the frame is ignored rather than refused.
  const auto message = GrpcWebFraming::takeRequestMessage(GrpcWebFraming::dataFrame("abc") + "x");
  ASSERT_TRUE(std::holds_alternative<std::string>(message));
  EXPECT_EQ(std::get<std::string>(message), "abc");
}

TEST(GrpcWebFramingTest, ChecksTheDeclaredLengthBeforeCopying) {
  // Declares 0xFFFFFFFF bytes but carries none: refused as too large, nothing allocated.
  const auto huge = GrpcWebFraming::takeRequestMessage(std::string("\0\xff\xff\xff\xff", 5));
  ASSERT_TRUE(std::holds_alternative<RpcStatus>(huge));
  EXPECT_EQ(std::get<RpcStatus>(huge).code, RpcStatus::kResourceExhausted);
  // The header declares 9 bytes but only 3 follow, which makes 5 + 3 = 8 bytes in all. The literal
  // is split because "\x09abc" would be read as one long hex escape.
  const auto truncated =
      GrpcWebFraming::takeRequestMessage(std::string("\0\0\0\0\x09"
                                                     "abc",
                                                     8));
  ASSERT_TRUE(std::holds_alternative<RpcStatus>(truncated));
  EXPECT_EQ(std::get<RpcStatus>(truncated).code, RpcStatus::kInternal);
}

TEST(GrpcWebFramingTest, TrailerFrameCarriesStatusAndEncodedMessage) {
  // The flag byte 0x80 marks a trailer frame, and the length 0x0f is 15, the size of
  // "grpc-status:0" plus CR LF.
  EXPECT_EQ(GrpcWebFraming::trailerFrame(RpcStatus::ok()),
            std::string("\x80\0\0\0\x0f", 5) + "grpc-status:0\r\n");
  // The check mark is encoded byte by byte as %E2%9C%93, CR LF becomes %0D%0A and the percent sign
  // itself %25, so that decoding is unambiguous. Spaces, quotes and slashes stay as they are.
  const std::string path = "'/kivo.Kivo/\xE2\x9C\x93\r\n%' is not implemented";
  EXPECT_EQ(GrpcWebFraming::percentEncode(path),
            "'/kivo.Kivo/%E2%9C%93%0D%0A%25' is not implemented");
}

}  // namespace
}  // namespace KivoApp
