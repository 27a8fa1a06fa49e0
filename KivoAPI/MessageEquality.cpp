/*
 * Compares two protobuf messages through reflection, so a new field of a supported type is covered
 * without a change here. messagesEqual walks the descriptor's fields, fieldEqual separates
 * repeated from singular ones, and valuesEqual compares by type, going back to messagesEqual for
 * nested messages. Unknown fields are compared last.
 */
#include "KivoAPI/MessageEquality.h"

#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

namespace KivoAPI {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// One value of a field: the singular value, or element `index` of a repeated field. The
// protocol uses only string, double, bool, enum and message fields.
class FieldValue {
 public:
  // Cannot clash with an element index, as those start at 0.
  static constexpr int kSingular = -1;

  FieldValue(const Message& message, const FieldDescriptor* field, int index)
      : message_(message), field_(field), index_(index) {}

  std::string text() const {
    return singular() ? reflection()->GetString(message_, field_)
                      : reflection()->GetRepeatedString(message_, field_, index_);
  }
  double number() const {
    return singular() ? reflection()->GetDouble(message_, field_)
                      : reflection()->GetRepeatedDouble(message_, field_, index_);
  }
  bool flag() const {
    return singular() ? reflection()->GetBool(message_, field_)
                      : reflection()->GetRepeatedBool(message_, field_, index_);
  }
  int enumNumber() const {
    return singular() ? reflection()->GetEnumValue(message_, field_)
                      : reflection()->GetRepeatedEnumValue(message_, field_, index_);
  }
  // Absent only for a singular message field that is not set.
  const Message* message() const {
    if (!singular()) {
      return &reflection()->GetRepeatedMessage(message_, field_, index_);
    }
    return reflection()->HasField(message_, field_) ? &reflection()->GetMessage(message_, field_)
                                                    : nullptr;
  }

 private:
  bool singular() const { return index_ == kSingular; }
  const google::protobuf::Reflection* reflection() const { return message_.GetReflection(); }

  // A reference, not a copy: the message must outlive this view.
  const Message& message_;
  const FieldDescriptor* field_;
  int index_;
};

// Scalar presence is not looked at: an unset string reads as its default and equals one set to
// that default.
bool valuesEqual(const FieldDescriptor* field, const FieldValue& a, const FieldValue& b) {
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
      return a.text() == b.text();
    case FieldDescriptor::CPPTYPE_DOUBLE:
      return a.number() == b.number();
    case FieldDescriptor::CPPTYPE_BOOL:
      return a.flag() == b.flag();
    case FieldDescriptor::CPPTYPE_ENUM:
      return a.enumNumber() == b.enumNumber();
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      const Message* left = a.message();
      const Message* right = b.message();
      // Unset on both sides is equal; unset against set is not, even if the set message is empty.
      if (left == nullptr || right == nullptr) {
        return left == right;
      }
      return messagesEqual(*left, *right);
    }
    default:
      return false;  // no such field in the protocol
  }
}

bool fieldEqual(const Message& a, const Message& b, const FieldDescriptor* field) {
  if (!field->is_repeated()) {
    return valuesEqual(field, FieldValue(a, field, FieldValue::kSingular),
                       FieldValue(b, field, FieldValue::kSingular));
  }
  const int size = a.GetReflection()->FieldSize(a, field);
  // Must come before the loop, which reads b at indexes counted from a: [1, 2] against [1] ends
  // here.
  if (size != b.GetReflection()->FieldSize(b, field)) {
    return false;
  }
  for (int index = 0; index < size; ++index) {
    if (!valuesEqual(field, FieldValue(a, field, index), FieldValue(b, field, index))) {
      return false;
    }
  }
  return true;
}

// Compared as serialized bytes, so the same unknown fields in another order count as different.
std::string unknownBytes(const Message& message) {
  std::string bytes;
  message.GetReflection()->GetUnknownFields(message).SerializeToString(&bytes);
  return bytes;
}

}  // namespace

bool messagesEqual(const Message& a, const Message& b) {
  const auto* descriptor = a.GetDescriptor();
  // Compares descriptor pointers. Past this point both messages share one type, which the
  // reflection calls need, as they use a's fields on b.
  if (descriptor != b.GetDescriptor()) {
    return false;
  }
  for (int i = 0; i < descriptor->field_count(); ++i) {
    if (!fieldEqual(a, b, descriptor->field(i))) {
      return false;
    }
  }
  return unknownBytes(a) == unknownBytes(b);
}

}  // namespace KivoAPI
