// Value equality for the generated protocol messages: doubles compare numerically, enums by
// number, lists element by element and unknown fields byte for byte. Including this header
// gives every kivo:: message an operator==.
//
//   kivo::Snapshot a, b;
//   b.set_x(-0.0);
//   assert(a == b);  // -0.0 equals +0.0, although b encodes field 9 and a does not
#pragma once

#include <concepts>

#include <google/protobuf/message.h>

namespace KivoAPI {

// True when both are of the same message type and every field, in declaration order, is equal:
// strings and booleans directly, doubles numerically (+0.0 == -0.0, NaN equals nothing), enums
// by number, repeated fields by length and element, a singular message field by presence and
// then recursively; finally the unknown-field bytes. Messages of different types are unequal.
bool messagesEqual(const google::protobuf::Message& a, const google::protobuf::Message& b);

}  // namespace KivoAPI

namespace kivo {

template <class M>
requires std::derived_from<M, google::protobuf::Message>
bool operator==(const M& a, const M& b) {
  return KivoAPI::messagesEqual(a, b);
}

}  // namespace kivo
