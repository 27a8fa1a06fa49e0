// The HTTP/1.1 gRPC-Web side of the control port, spoken byte by byte over a raw socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/control/grpcweb/Base64.h"
#include "KivoApp/model/AsciiText.h"
#include "tests/control/GrpcWebWire.h"
#include "tests/control/SendCounter.h"
#include "tests/control/ServerFixture.h"
#include "tests/support/control/TcpClient.h"

namespace KivoTest {
namespace {

using KivoApp::ControlLimits::kMaxMessageBytes;
using ::testing::HasSubstr;
using ::testing::Not;
namespace Wire = GrpcWebWire;

// Drives the server through a plain socket, so the tests control exactly which bytes are sent and
// when. The helpers send one request and parse its reply, or split a longer run of replies.
class GrpcWebTransportTest : public ServerFixture {
 protected:
  // Media types are case-insensitive, hence the lowercase copy. True means that the body is base64
  // text instead of raw frames.
  static bool bodyIsText(std::string_view contentType) {
    return KivoApp::asciiLowercase(contentType).find("-text") != std::string::npos;
  }

  // A send still incomplete after this time counts as held back by the reader.
  static constexpr std::chrono::milliseconds kStallLimit{1500};
  static constexpr std::size_t kChunkBytes = 256 * 1024;
  static constexpr int kMostUnreadSends = 256;
  // A small receive buffer on the client makes the server's writes stall after fewer bytes.
  static constexpr int kSmallReceiveBuffer = 16 * 1024;

  Wire::Reply call(TcpClient& client, std::string_view path, std::string_view body,
                   std::string_view contentType = Wire::kBinary) {
    // received() keeps growing over the life of the connection. Searching from its present size
    // stops an earlier reply's end marker from being taken for the end of this one.
    const std::size_t from = client.received().size();
    client.write(Wire::request(path, body, contentType));
    const bool text = bodyIsText(contentType);
    return Wire::parseReply(client.readUntil(Wire::kReplyEnd, TcpClient::kReadLimit, from), text);
  }

  // The binary replies in `raw`, one after another, as far as they are complete.
  static std::vector<Wire::Reply> replies(const std::string& raw) {
    std::vector<Wire::Reply> found;
    // Each slice runs through its end marker, and the next search starts right behind it. An
    // incomplete reply at the end has no marker and is left out.
    for (std::size_t from = 0;;) {
      const std::size_t end = raw.find(Wire::kReplyEnd, from);
      if (end == std::string::npos) {
        return found;
      }
      const std::size_t next = end + Wire::kReplyEnd.size();
      found.push_back(Wire::parseReply(raw.substr(from, next - from)));
      from = next;
    }
  }

  // Also checks that each reply ended with OK. EXPECT is used because ASSERT returns without a
  // value and would not compile in a function that returns one.
  static std::vector<std::string> messagesOf(const std::vector<Wire::Reply>& replies) {
    std::vector<std::string> messages;
    for (const Wire::Reply& reply : replies) {
      EXPECT_EQ(reply.trailers, "grpc-status:0\r\n");
      messages.insert(messages.end(), reply.messages.begin(), reply.messages.end());
    }
    return messages;
  }
};

// `text` says whether this media type carries base64, which decides how the test encodes the
// request and which reply type it expects.
struct ContentTypeCase {
  const char* contentType;
  bool text;
};

class GrpcWebContentTypeTest : public GrpcWebTransportTest,
                               public ::testing::WithParamInterface<ContentTypeCase> {};

TEST_P(GrpcWebContentTypeTest, UnaryEchoAnswersOneMessageAndAnOkTrailer) {
  startServer();
  TcpClient client(port);
  const std::string frame = Wire::frame("hello");
  // In text mode the whole frame is encoded, its five header bytes included, not just the message.
  const std::string body = GetParam().text ? KivoApp::Base64::encode(frame) : frame;
  const Wire::Reply reply = call(client, FakeRpcHandler::kEcho, body, GetParam().contentType);
  ASSERT_TRUE(reply.complete) << client.received();
  EXPECT_THAT(reply.head, HasSubstr("http/1.1 200"));
  // The reply type is not an echo of the request's: plain "application/grpc-web" is answered with
  // "+proto", and parameters such as the charset are not required back. The text check is a prefix
  // that also admits a suffix.
  EXPECT_THAT(reply.head, HasSubstr(GetParam().text ? "content-type: application/grpc-web-text"
                                                    : "content-type: application/grpc-web+proto"));
  EXPECT_THAT(reply.head, HasSubstr("access-control-allow-origin: *"));
  EXPECT_THAT(reply.head, HasSubstr("access-control-expose-headers: grpc-status, grpc-message"));
  EXPECT_EQ(reply.messages, std::vector<std::string>{"hello"});
  EXPECT_EQ(reply.trailers, "grpc-status:0\r\n");
  EXPECT_EQ(handler->methods(), std::vector<std::string>{FakeRpcHandler::kEcho});
}

INSTANTIATE_TEST_SUITE_P(
    AllMediaTypes, GrpcWebContentTypeTest,
    ::testing::Values(ContentTypeCase{"application/grpc-web", false},
                      ContentTypeCase{"application/grpc-web+proto", false},
                      ContentTypeCase{"Application/GRPC-Web+proto; charset=utf-8", false},
                      ContentTypeCase{"application/grpc-web-text", true},
                      ContentTypeCase{"application/grpc-web-text+proto", true}));

TEST_F(GrpcWebTransportTest, ServerStreamArrivesAsChunksInOrder) {
  startServer();
  TcpClient client(port);
  const Wire::Reply reply = call(client, FakeRpcHandler::kStream, Wire::frame("tick"));
  ASSERT_TRUE(reply.complete);
  EXPECT_THAT(reply.head, HasSubstr("transfer-encoding: chunked"));
  EXPECT_EQ(reply.messages, std::vector<std::string>(FakeRpcHandler::kStreamCount, "tick"));
  EXPECT_EQ(reply.trailers, "grpc-status:0\r\n");
}

// Both calls share one socket, so the first reply must leave the connection open and the session
// ready for another request.
TEST_F(GrpcWebTransportTest, ConnectionServesRequestsOneAfterAnother) {
  startServer();
  TcpClient client(port);
  EXPECT_EQ(call(client, FakeRpcHandler::kEcho, Wire::frame("one")).messages,
            std::vector<std::string>{"one"});
  EXPECT_EQ(call(client, FakeRpcHandler::kEcho, Wire::frame("two")).messages,
            std::vector<std::string>{"two"});
}

TEST_F(GrpcWebTransportTest, PipelinedRequestsInOneWriteGetTheirAnswersInOrder) {
  startServer();
  TcpClient client(port);
  const std::vector<std::string> sent{"one", "two", "three"};
  std::string requests;
  for (const std::string& message : sent) {
    requests += Wire::request(FakeRpcHandler::kEcho, Wire::frame(message));
  }
  // One write puts all three requests on the wire before any answer is read, so the server has to
  // keep the later ones until their turn.
  client.write(requests);
  std::size_t from = 0;
  for (std::size_t answered = 0; answered < sent.size(); ++answered) {
    const std::string tail = client.readUntil(Wire::kReplyEnd, TcpClient::kReadLimit, from);
    ASSERT_NE(tail.find(Wire::kReplyEnd), std::string::npos) << answered << " answered";
    // The find result counts from the start of `tail`, which itself begins at `from`; adding both
    // and the marker's size gives the start of the next reply.
    from += tail.find(Wire::kReplyEnd) + Wire::kReplyEnd.size();
  }
  EXPECT_EQ(messagesOf(replies(client.received())), sent);
}

// `sent` holds the raw bytes written before the client shuts down its sending side; `answered`
// holds the messages expected back, in order.
struct HalfCloseCase {
  const char* name;
  std::string sent;
  std::vector<std::string> answered;
};

class GrpcWebHalfCloseTest : public GrpcWebTransportTest,
                             public ::testing::WithParamInterface<HalfCloseCase> {};

// The connection closes once the answers are out, long before the idle timeout.
TEST_P(GrpcWebHalfCloseTest, AnswersTheCompleteRequestsThenCloses) {
  startServer();
  TcpClient client(port);
  client.write(GetParam().sent);
  // Ends only the client's sending direction. The socket can still receive, so the server must not
  // treat the end of input as a vanished peer.
  client.shutdownWrite();
  ASSERT_TRUE(client.waitForClose());
  EXPECT_EQ(messagesOf(replies(client.received())), GetParam().answered) << client.received();
  // A request cut off by the half-close must not reach the handler, so its calls match the answers
  // in number.
  EXPECT_EQ(handler->methods().size(), GetParam().answered.size());
}

// The substr() cases cut a request after its first 20 or 30 bytes. With "a" complete and "b" cut,
// one answer is expected; with the sole request cut, the connection closes with none.
INSTANTIATE_TEST_SUITE_P(
    , GrpcWebHalfCloseTest,
    ::testing::Values(
        HalfCloseCase{
            "AfterARequest", Wire::request(FakeRpcHandler::kEcho, Wire::frame("hi")), {"hi"}},
        HalfCloseCase{"AfterTwoPipelinedRequests",
                      Wire::request(FakeRpcHandler::kEcho, Wire::frame("a")) +
                          Wire::request(FakeRpcHandler::kEcho, Wire::frame("b")),
                      {"a", "b"}},
        HalfCloseCase{"InsideTheSecondRequest",
                      Wire::request(FakeRpcHandler::kEcho, Wire::frame("a")) +
                          Wire::request(FakeRpcHandler::kEcho, Wire::frame("b")).substr(0, 20),
                      {"a"}},
        HalfCloseCase{"InsideTheFirstRequest",
                      Wire::request(FakeRpcHandler::kEcho, Wire::frame("a")).substr(0, 30),
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GrpcWebTransportTest, StatusMessageIsPercentEncodedInTheTrailer) {
  startServer();
  TcpClient client(port);
  const Wire::Reply reply = call(client, FakeRpcHandler::kFail, Wire::frame(""));
  EXPECT_TRUE(reply.messages.empty());
  // The percent sign becomes %25, the two UTF-8 bytes of the accented letter %C3%A9 and the
  // newline %0A. Left raw, the newline would break the trailer's line structure.
  EXPECT_EQ(reply.trailers, "grpc-status:3\r\ngrpc-message:bad 100%25 caf%C3%A9%0Aline\r\n");
}

TEST_F(GrpcWebTransportTest, PreflightAllowsAnyOriginAndTheGrpcWebHeaders) {
  startServer();
  TcpClient client(port);
  client.write(
      "OPTIONS /kivo.Kivo/Ping HTTP/1.1\r\nHost: localhost\r\nOrigin: http://example.test\r\n"
      "Access-Control-Request-Method: POST\r\n"
      "Access-Control-Request-Headers: content-type,x-grpc-web,x-user-agent\r\n\r\n");
  // A 204 reply has no body, so the blank line after the headers is its end. Lowercasing makes the
  // checks independent of how the header names are written.
  const std::string head = KivoApp::asciiLowercase(client.readUntil("\r\n\r\n"));
  EXPECT_THAT(head, HasSubstr("http/1.1 204"));
  EXPECT_THAT(head, HasSubstr("access-control-allow-origin: *"));
  EXPECT_THAT(head, HasSubstr("access-control-allow-methods: post, options"));
  EXPECT_THAT(head,
              HasSubstr("access-control-allow-headers: content-type, x-grpc-web, x-user-agent"));
  EXPECT_THAT(head, HasSubstr("access-control-expose-headers: grpc-status, grpc-message"));
  EXPECT_TRUE(handler->methods().empty());
  // The preflight must leave the connection usable, since the real request may follow on the same
  // one.
  EXPECT_EQ(call(client, FakeRpcHandler::kEcho, Wire::frame("after")).messages,
            std::vector<std::string>{"after"});
}

// `status` is the gRPC status number expected in the trailer: 13 is INTERNAL and 8 is
// RESOURCE_EXHAUSTED.
struct BadBodyCase {
  const char* name;
  std::string body;
  const char* contentType;
  int status;
};

class GrpcWebBadBodyTest : public GrpcWebTransportTest,
                           public ::testing::WithParamInterface<BadBodyCase> {};

TEST_P(GrpcWebBadBodyTest, EndsWithAStatusWithoutCallingTheHandler) {
  startServer();
  TcpClient client(port);
  const bool text = bodyIsText(GetParam().contentType);
  const Wire::Reply reply =
      call(client, FakeRpcHandler::kEcho, GetParam().body, GetParam().contentType);
  ASSERT_TRUE(reply.complete) << client.received();
  // A substring is enough because an error trailer may carry a grpc-message line as well.
  EXPECT_THAT(reply.trailers, HasSubstr("grpc-status:" + std::to_string(GetParam().status)));
  EXPECT_TRUE(handler->methods().empty());
  // The connection goes on serving.
  const std::string frame = Wire::frame("ok");
  EXPECT_EQ(call(client, FakeRpcHandler::kEcho, text ? KivoApp::Base64::encode(frame) : frame,
                 GetParam().contentType)
                .messages.back(),
            "ok");
}

// "AAAA!AAA" has eight characters, so it fails on the "!" and not on its length.
// LengthOverTheLimit sends no payload: the declared size alone must give 8.
// LengthBeyondTheBytesSent declares 1000 bytes and carries 3, which gives 13 because the size
// itself is allowed.
INSTANTIATE_TEST_SUITE_P(
    Frames, GrpcWebBadBodyTest,
    ::testing::Values(
        BadBodyCase{"InvalidBase64", "AAAA!AAA", "application/grpc-web-text", 13},
        BadBodyCase{"Base64WithDataAfterPadding", "AA=A", "application/grpc-web-text", 13},
        BadBodyCase{"LengthOverTheLimit",
                    Wire::frame("", 0, static_cast<std::uint32_t>(kMaxMessageBytes + 1)),
                    "application/grpc-web", 8},
        BadBodyCase{"LengthBeyondTheBytesSent", Wire::frame("abc", 0, 1000), "application/grpc-web",
                    13},
        BadBodyCase{"CompressedFlag", Wire::frame("abc", 1), "application/grpc-web", 13},
        BadBodyCase{"NoFrame", "", "application/grpc-web", 13}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the oversized bytes are really sent, unlike the case that merely declares them. The client
// still gets a status, but the connection closes afterwards instead of serving on.
TEST_F(GrpcWebTransportTest, BodyOverTheLimitEndsWithResourceExhaustedAndCloses) {
  startServer();
  TcpClient client(port);
  const Wire::Reply reply =
      call(client, FakeRpcHandler::kEcho, Wire::frame(std::string(kMaxMessageBytes + 1, 'x')));
  EXPECT_THAT(reply.trailers, HasSubstr("grpc-status:8")) << client.received().substr(0, 300);
  EXPECT_TRUE(client.waitForClose());
  EXPECT_TRUE(handler->methods().empty());
}

TEST_F(GrpcWebTransportTest, HeadersOverSixtyFourKibibytesGet431AndClose) {
  startServer();
  TcpClient client(port);
  // The filler value alone takes up the full 64 KiB, so the header name and the rest of the head
  // push it over the limit.
  const std::string bigHeader = "X-Filler: " + std::string(64 * 1024, 'a') + "\r\n";
  client.write(Wire::request(FakeRpcHandler::kEcho, Wire::frame("x"), Wire::kBinary, bigHeader));
  EXPECT_TRUE(client.waitForClose());
  // The refusal is an ordinary HTTP error and not a gRPC-Web reply, so the raw bytes are searched
  // instead of being parsed into frames.
  EXPECT_THAT(client.received(), HasSubstr("HTTP/1.1 431"));
  EXPECT_TRUE(handler->methods().empty());
}

struct EndlessBodyLineCase {
  const char* name;
  const char* bodyStart;  // after the head; the same byte follows without end
};

class GrpcWebEndlessBodyLineTest : public GrpcWebTransportTest,
                                   public ::testing::WithParamInterface<EndlessBodyLineCase> {};

// The parser waits for the end of a chunk-size line or of the trailers however long they get:
// the session must stop taking bytes and close instead of holding what the peer streams.
TEST_P(GrpcWebEndlessBodyLineTest, ClosesTheConnectionInsteadOfHoldingTheLine) {
  // Must exceed what the socket buffers at both ends can absorb; otherwise the write could succeed
  // without the session having read anything.
  constexpr std::size_t kStreamedBytes = 16 * 1024 * 1024;
  startServer();
  TcpClient client(port);
  ASSERT_TRUE(client.write(
      "POST /test.Fake/Echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/grpc-web\r\n"
      "Transfer-Encoding: chunked\r\n\r\n" +
      std::string(GetParam().bodyStart)));
  // The write is expected to fail, because the server closes the connection while the client is
  // still streaming.
  EXPECT_FALSE(client.write(std::string(kStreamedBytes, 'x'))) << "the session took it all";
  EXPECT_TRUE(client.waitForClose());
  EXPECT_TRUE(handler->methods().empty());
}

// A semicolon after the chunk size opens an extension that runs to the next CR LF, which never
// comes. The second case does the same in the last chunk, after a valid one of 3 bytes. The third
// ends the chunks and leaves a trailer field open.
INSTANTIATE_TEST_SUITE_P(Lines, GrpcWebEndlessBodyLineTest,
                         ::testing::Values(EndlessBodyLineCase{"ChunkSizeLine", "7;"},
                                           EndlessBodyLineCase{"ChunkSizeLineAfterAChunk",
                                                               "3\r\nabc\r\n0;"},
                                           EndlessBodyLineCase{"Trailers", "0\r\nX-Trailer: "}),
                         [](const auto& info) { return std::string(info.param.name); });

// One client sends nothing at all, the other declares 10 body bytes and sends 3. Both must be
// closed by the timeout without a single byte of reply.
TEST_F(GrpcWebTransportTest, HalfRequestIsClosedAfterTheIdleTimeout) {
  startServer({.idleTimeout = std::chrono::milliseconds(200)});
  TcpClient silent(port);
  TcpClient half(port);
  half.write("POST /test.Fake/Echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc");
  EXPECT_TRUE(silent.waitForClose());
  EXPECT_TRUE(half.waitForClose());
  EXPECT_TRUE(silent.received().empty());
  EXPECT_TRUE(half.received().empty());
}

TEST_F(GrpcWebTransportTest, ClientThatVanishesMidStreamRunsTheCancelHandler) {
  startServer();
  TcpClient client(port);
  client.write(Wire::request(FakeRpcHandler::kHold, Wire::frame("")));
  // The client may close only after the handler holds the call; closing earlier could end the
  // connection before there is a call to cancel.
  const auto held = handler->waitForHeldCall(0);
  ASSERT_NE(held, nullptr);
  client.close();
  EXPECT_TRUE(handler->waitForCancellations(1));
}

TEST_F(GrpcWebTransportTest, SlowReaderHoldsBackSendCompletion) {
  startServer();
  TcpClient client(port, kSmallReceiveBuffer);
  client.write(Wire::request(FakeRpcHandler::kHold, Wire::frame("")));
  const auto held = handler->waitForHeldCall(0);
  ASSERT_NE(held, nullptr);
  SendCounter counter(held, std::string(kChunkBytes, 'x'));
  // Stops at the first send that does not complete in time. Reaching kMostUnreadSends instead
  // means that completions did not wait for the reader, which the assertion below reports.
  while (counter.started() < kMostUnreadSends && counter.sendAndWait(kStallLimit)) {
  }
  ASSERT_LT(counter.started(), kMostUnreadSends) << "sends completed without a reader";
  // The call is finished while a send is still pending. The status must queue behind the messages,
  // so the reader gets each started send first and the trailer last.
  held->finish(KivoApp::RpcStatus::ok());
  const std::string raw = client.readUntil(Wire::kReplyEnd);
  EXPECT_TRUE(counter.waitForCompleted(counter.started(), TcpClient::kReadLimit));
  EXPECT_TRUE(counter.allSent());
  const Wire::Reply reply = Wire::parseReply(raw);
  EXPECT_EQ(reply.messages.size(), static_cast<std::size_t>(counter.started()));
  EXPECT_EQ(reply.trailers, "grpc-status:0\r\n");
}

// The reader never reads: the stalled write is dropped with its bytes and the call cancelled.
TEST_F(GrpcWebTransportTest, ReaderThatStopsReadingIsClosedAfterTheWriteDeadline) {
  // The deadline of 300 ms is well below kStallLimit, so a stalled send is dropped while
  // sendAndWait() is still waiting for it.
  startServer({.writeDeadline = std::chrono::milliseconds(300)});
  TcpClient client(port, kSmallReceiveBuffer);
  client.write(Wire::request(FakeRpcHandler::kHold, Wire::frame("")));
  const auto held = handler->waitForHeldCall(0);
  ASSERT_NE(held, nullptr);
  SendCounter counter(held, std::string(kChunkBytes, 'x'));
  // A dropped send counts as completed but not as sent, so allSent() turning false is the expected
  // way out. The other two conditions keep the loop finite if that never happens.
  while (counter.allSent() && counter.started() < kMostUnreadSends &&
         counter.sendAndWait(kStallLimit)) {
  }
  EXPECT_FALSE(counter.allSent()) << "the stalled send was neither dropped nor completed";
  EXPECT_TRUE(handler->waitForCancellations(1));
  EXPECT_TRUE(client.waitForClose());
}

TEST_F(GrpcWebTransportTest, StopCancelsOpenCallsAndClosesTheConnection) {
  startServer();
  TcpClient client(port);
  client.write(Wire::request(FakeRpcHandler::kHold, Wire::frame("")));
  ASSERT_NE(handler->waitForHeldCall(0), nullptr);
  server->stop();
  // Destroying the server waits for its shutdown, so the cancellation count is final when it is
  // read and the client's socket is due to see the close.
  server.reset();
  EXPECT_EQ(handler->cancellations(), 1);
  EXPECT_TRUE(client.waitForClose());
}

}  // namespace
}  // namespace KivoTest
