// A hand-built accessibility element for tests that need element trees the
// simulated desktop does not produce (long parent chains, odd value types).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ax.h"

namespace tessellon {

// Answers attribute reads from two maps that a test fills, so any tree or value type can be built
// by hand. A read looks in the errors first and then in the values. Writes and actions are
// refused, so contents change only through set(), fail() or the public fields.
class FakeElement : public AXElement {
 public:
  static std::shared_ptr<FakeElement> make(std::optional<uint32_t> number = std::nullopt) {
    auto e = std::make_shared<FakeElement>();
    e->number = number;
    return e;
  }

  // Replaces an earlier value but leaves an error from fail() in force. The reference does not own
  // the element, so keep the pointer from make() while using it.
  FakeElement& set(const std::string& attribute, AXValue value) {
    values[attribute] = std::move(value);
    return *this;
  }
  FakeElement& fail(const std::string& attribute, AXError error) {
    errors[attribute] = error;
    return *this;
  }

  AXError copyAttributeValue(const std::string& attribute, AXValue& out) const override {
    // Counts failed reads too; it is mutable because reading is const.
    ++readCount;
    if (auto e = errors.find(attribute); e != errors.end()) return e->second;
    auto it = values.find(attribute);
    // An attribute never set reads as noValue, and out stays untouched.
    if (it == values.end()) return AXError::noValue;
    out = it->second;
    return AXError::success;
  }
  AXError setAttributeValue(const std::string&, const AXValue&) const override {
    return AXError::attributeUnsupported;
  }
  AXError performAction(const std::string&) const override { return AXError::actionUnsupported; }
  AXError getPid(int32_t& pid) const override {
    pid = 1;
    return AXError::success;
  }
  std::optional<uint32_t> windowNumber() const override { return number; }
  // Identity is the address, which hashValue() also hashes, so equal elements hash alike and two
  // fakes with the same number still differ.
  bool isEqual(const AXElement& other) const override { return &other == this; }
  size_t hashValue() const override { return std::hash<const void*>{}(this); }
  AXElementKind kind() const override { return AXElementKind::other; }
  std::string debugDescription() const override { return "fake"; }

  std::optional<uint32_t> number;
  std::map<std::string, AXValue> values;
  std::map<std::string, AXError> errors;
  mutable int readCount = 0;
};

}  // namespace tessellon
