// Frame headers are found wherever the chunks of a connection's bytes happen to split them.
#include <gtest/gtest.h>

#include "KivoApp/control/server/Http2FrameScanner.h"
#include "tests/support/control/Http2Wire.h"

namespace KivoTest {
namespace {

using KivoApp::Http2FrameScanner;
namespace Frame = KivoApp::Http2Frame;

// A copy of the header fields with a defaulted comparison, so that whole lists can be compared in
// one check.
struct Seen {
  std::uint32_t length;
  std::uint8_t type;
  std::uint8_t flags;
  std::uint32_t streamId;
  bool operator==(const Seen&) const = default;
};

// One scanner takes all the chunks in turn, so a header cut in two is found only if its first part
// is remembered between calls. `leading` is the number of bytes before the first frame.
std::vector<Seen> scanInChunks(const std::string& bytes, std::size_t chunk, std::size_t leading) {
  Http2FrameScanner scanner(leading);
  std::vector<Seen> seen;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::string part = bytes.substr(at, chunk);
    scanner.scan(std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()),
                 [&](const Frame::Header& header) {
                   seen.push_back({header.length, header.type, header.flags, header.streamId});
                 });
  }
  EXPECT_TRUE(scanner.atFrameBoundary()) << "chunks of " << chunk;
  return seen;
}

TEST(Http2FrameScannerTest, FindsEveryHeaderHoweverTheBytesAreSplit) {
  const std::string payload(300, 'p');
  // The lengths need one, two and three bytes: 70000 is 0x011170. The stream id 0x80000005 has the
  // reserved top bit set, which must be dropped to give 5.
  const std::string bytes =
      "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + Http2Wire::frame(Http2Wire::kSettings, 0, 0, "") +
      Http2Wire::frame(Http2Wire::kHeaders, Http2Wire::kEndHeaders, 0x7fffffff, payload) +
      Http2Wire::frame(Http2Wire::kData, Http2Wire::kEndStream, 3, "") +
      Http2Wire::frame(Http2Wire::kContinuation, 0, 0x80000005, std::string(70000, 'c'));
  const std::vector<Seen> expected{{0, Http2Wire::kSettings, 0, 0},
                                   {300, Frame::kHeaders, Frame::kEndHeaders, 0x7fffffff},
                                   {0, Frame::kData, Frame::kEndStream, 3},
                                   {70000, Frame::kContinuation, 0, 5}};
  // One byte cuts headers at every place, 8 is just short of a header, 9 is exactly one, 4096
  // splits the long payload, and the last size passes everything at once.
  for (const std::size_t chunk :
       {std::size_t{1}, std::size_t{8}, std::size_t{9}, std::size_t{4096}, bytes.size()}) {
    EXPECT_EQ(scanInChunks(bytes, chunk, Frame::kClientPrefaceBytes), expected) << chunk;
  }
}

TEST(Http2FrameScannerTest, CountsTheBytesToTheNextBoundary) {
  Http2FrameScanner scanner;
  const std::string bytes = Http2Wire::frame(Http2Wire::kData, 0, 1, std::string(100, 'd'));
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  scanner.scan(std::span(data, 4), [](const Frame::Header&) {});
  // Four of the nine header bytes are in, so five are left.
  EXPECT_EQ(scanner.bytesToBoundary(), 5u);  // the rest of the header; its length is not known
  scanner.scan(std::span(data + 4, 50), [](const Frame::Header&) {});
  // Of the 50 bytes, 5 finish the header and 45 belong to the payload of 100, which leaves 55.
  EXPECT_EQ(scanner.bytesToBoundary(), 100u - 45u);
  scanner.scan(std::span(data + 54, bytes.size() - 54), [](const Frame::Header&) {});
  EXPECT_TRUE(scanner.atFrameBoundary());
}

}  // namespace
}  // namespace KivoTest
