// Typed reads and writes over the raw accessibility calls, and the names of
// the error results.
#include "platform/ax.h"

#include <cmath>

namespace tessellon {

const char* axErrorName(AXError error) {
  switch (error) {
    case AXError::success:
      return "success";
    case AXError::failure:
      return "failure";
    case AXError::illegalArgument:
      return "illegalArgument";
    case AXError::invalidElement:
      return "invalidElement";
    case AXError::cannotComplete:
      return "cannotComplete";
    case AXError::attributeUnsupported:
      return "attributeUnsupported";
    case AXError::actionUnsupported:
      return "actionUnsupported";
    case AXError::notificationUnsupported:
      return "notificationUnsupported";
    case AXError::noValue:
      return "noValue";
    case AXError::apiDisabled:
      return "apiDisabled";
    case AXError::notificationAlreadyRegistered:
      return "notificationAlreadyRegistered";
    case AXError::notificationNotRegistered:
      return "notificationNotRegistered";
  }
  // Reached only by a value outside the enumerators, as the switch names each one. Leaving out a
  // default lets the compiler warn when a new enumerator has no name here.
  return "unknown";
}

const AXElementRef* AXValue::asElement() const {
  const auto* element = std::get_if<AXElementRef>(&storage_);
  // A stored null handle counts as no element, so readElement() then reports success without a
  // value, and a handle it does return can be dereferenced.
  return element && *element ? element : nullptr;
}

namespace {

// Reads the attribute and keeps the value only when `pick` finds the asked type in it.
template <typename T, typename Pick>
AXResult<T> typedRead(const AXElement& element, const std::string& attribute, Pick pick) {
  AXResult<T> result;
  AXValue value;
  result.error = element.copyAttributeValue(attribute, value);
  if (result.error == AXError::success) {
    // The pointer from pick leads into the local value, so the content is copied out before that
    // local goes away. On a type mismatch, such as readBool() on a number, the error stays
    // success, the value stays empty and ok() is false.
    if (const auto* typed = pick(value)) result.value = *typed;
  }
  return result;
}

}  // namespace

AXResult<AXValue> AXElement::read(const std::string& attribute) const {
  AXResult<AXValue> result;
  AXValue value;
  result.error = copyAttributeValue(attribute, value);
  // On an error the result stays empty, even if the backend wrote something into the local.
  if (result.error == AXError::success) result.value = std::move(value);
  return result;
}

AXResult<bool> AXElement::readBool(const std::string& attribute) const {
  return typedRead<bool>(*this, attribute, [](const AXValue& v) { return v.asBool(); });
}

AXResult<double> AXElement::readNumber(const std::string& attribute) const {
  return typedRead<double>(*this, attribute, [](const AXValue& v) { return v.asNumber(); });
}

AXResult<std::string> AXElement::readString(const std::string& attribute) const {
  return typedRead<std::string>(*this, attribute, [](const AXValue& v) { return v.asString(); });
}

AXResult<Point> AXElement::readPoint(const std::string& attribute) const {
  return typedRead<Point>(*this, attribute, [](const AXValue& v) { return v.asPoint(); });
}

AXResult<Size> AXElement::readSize(const std::string& attribute) const {
  return typedRead<Size>(*this, attribute, [](const AXValue& v) { return v.asSize(); });
}

AXResult<AXElementRef> AXElement::readElement(const std::string& attribute) const {
  return typedRead<AXElementRef>(*this, attribute, [](const AXValue& v) { return v.asElement(); });
}

AXResult<AXElementList> AXElement::readElements(const std::string& attribute) const {
  // An empty list is still a value: ok() is true and the caller gets zero elements.
  return typedRead<AXElementList>(*this, attribute,
                                  [](const AXValue& v) { return v.asElementList(); });
}

std::optional<int32_t> AXElement::pid() const {
  int32_t value = 0;
  // The error is dropped here; a caller that must tell a vanished element from a busy application
  // needs getPid() itself.
  if (getPid(value) != AXError::success) return std::nullopt;
  return value;
}

AXError AXElement::setBool(const std::string& attribute, bool value) const {
  return setAttributeValue(attribute, AXValue(value));
}

AXError AXElement::setPoint(const std::string& attribute, Point value) const {
  return setAttributeValue(attribute, AXValue(value));
}

AXError AXElement::setSize(const std::string& attribute, Size value) const {
  return setAttributeValue(attribute, AXValue(value));
}

AXError AXElement::setElement(const std::string& attribute, const AXElementRef& value) const {
  // A null handle is not refused here but passed on inside the value, so the answer to it comes
  // from setAttributeValue().
  return setAttributeValue(attribute, AXValue(value));
}

bool axEqual(const AXElementRef& a, const AXElementRef& b) {
  // With either handle null the answer is settled here, so the dereferences below only see set
  // handles.
  if (!a || !b) return !a && !b;
  // The pointer comparison is just a shortcut; two different handles may still name the same
  // element, which isEqual() decides.
  return a.get() == b.get() || a->isEqual(*b);
}

bool ax::isValidFrameWrite(const std::string& attribute, const AXValue& value) {
  if (attribute == kPosition) {
    const Point* p = value.asPoint();
    // A value of another type gives a null pointer and is refused. Negative coordinates pass; only
    // infinities and NaN do not.
    return p && std::isfinite(p->x) && std::isfinite(p->y);
  }
  if (attribute == kSize) {
    const Size* s = value.asSize();
    // For example, 800 x 0 is refused while 0.5 x 0.5 passes, as there is no minimum beyond being
    // above 0.
    return s && std::isfinite(s->width) && std::isfinite(s->height) && s->width > 0 &&
           s->height > 0;
  }
  // Other attributes end up here whatever their value, so ask only about position and size.
  return false;
}

bool ax::isDesktopNotification(const std::string& notification) {
  // A new notification constant must also be added to this list, or it counts as one the desktop
  // does not post. kSheetCreated is absent, so it gives false.
  for (const char* name :
       {kWindowCreated, kWindowMoved, kWindowResized, kWindowMiniaturized, kWindowDeminiaturized,
        kUIElementDestroyed, kFocusedWindowChanged, kMainWindowChanged, kTitleChanged,
        kApplicationActivated, kApplicationDeactivated, kApplicationHidden, kApplicationShown})
    if (notification == name) return true;
  return false;
}

}  // namespace tessellon
