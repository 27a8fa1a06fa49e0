/*
 * Compares the service's method table with the descriptor that protobuf generates from the .proto
 * definition, then the client's table with the server's. The tests only read constant data, so
 * they do not depend on their order.
 */
#include <string>

#include <gtest/gtest.h>

#include "KivoAPI/KivoMetadata.h"
#include "KivoAPI/kivo.pb.h"

namespace {

using KivoAPI::CallType;
using KivoAPI::KivoClientMetadata;
using KivoAPI::KivoServerMetadata;

TEST(KivoMetadata, ServiceDescriptorNamesTheService) {
  const auto descriptor = KivoServerMetadata::serviceDescriptor();
  EXPECT_EQ(descriptor.name, "Kivo");
  EXPECT_EQ(descriptor.fullName, "kivo.Kivo");
  EXPECT_EQ(descriptor.methods.size(), 16u);
}

// The table must agree with the service in kivo.proto, which the generated stubs use.
TEST(KivoMetadata, MethodTableFollowsTheProtocolDefinitionInOrder) {
  const auto* service = kivo::Snapshot::descriptor()->file()->FindServiceByName("Kivo");
  ASSERT_NE(service, nullptr);
  const auto methods = KivoServerMetadata::serviceDescriptor().methods;
  // The sizes must agree before the loop, since one index reads both tables.
  ASSERT_EQ(static_cast<int>(methods.size()), service->method_count());
  for (int i = 0; i < service->method_count(); ++i) {
    const auto* expected = service->method(i);
    const auto& method = methods[static_cast<std::size_t>(i)];
    EXPECT_EQ(method.name, expected->name());
    EXPECT_EQ(method.path, "/" + service->full_name() + "/" + expected->name());
    // Comparing two booleans catches both mistakes: a streaming method listed as unary and a unary
    // one listed as streaming.
    EXPECT_EQ(method.type == CallType::serverStreaming, expected->server_streaming())
        << method.name;
    // The check above looks at the server's side alone, so a client-streaming method would pass it
    // unnoticed.
    EXPECT_FALSE(expected->client_streaming()) << method.name;
  }
}

TEST(KivoMetadata, OnlyStreamStateStreams) {
  for (const auto& method : KivoServerMetadata::Methods::all) {
    EXPECT_EQ(method.type == CallType::serverStreaming, method.name == "StreamState")
        << method.name;
  }
  // The array entry and the named constant must be equal, so code using either sees the same path
  // and type.
  EXPECT_EQ(KivoServerMetadata::Methods::all[2], KivoServerMetadata::Methods::streamState);
}

TEST(KivoMetadata, ClientMetadataEqualsServerMetadataEntryForEntry) {
  EXPECT_EQ(KivoClientMetadata::serviceDescriptor(), KivoServerMetadata::serviceDescriptor());
  EXPECT_EQ(KivoClientMetadata::Methods::completeTask.path, "/kivo.Kivo/CompleteTask");
}

}  // namespace
