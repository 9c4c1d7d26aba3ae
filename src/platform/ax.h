// The accessibility layer: elements for the whole system, for an application
// (by process id) and for its windows and their parts; typed attribute reads
// and writes that report the accessibility error results; actions; the window
// number of an element; element equality; and observers that deliver window
// and application notifications on the main queue.
//
// Values are exactly what the window behaviour expects of the accessibility
// interface: "AXPosition" is a window's top-left corner in top-left screen
// coordinates (origin at the top-left of the primary screen, y downward) and
// "AXSize" its size in points. The behaviour converts to the program's
// bottom-left coordinates itself (y = primary top - (y + height)), so backends
// must not convert these two attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/geometry.h"
#include "platform/ax_element.h"

namespace tessellon {

// The accessibility error results. Only `success` means the call did what it was asked.
enum class AXError {
  success,
  failure,  // a generic system failure
  illegalArgument,
  invalidElement,  // the element no longer exists (window closed, process gone)
  cannotComplete,  // the application did not answer (busy, hung, or gone meanwhile)
  attributeUnsupported,
  actionUnsupported,
  notificationUnsupported,
  noValue,      // the attribute exists but has no value now
  apiDisabled,  // the process is not trusted for accessibility
  notificationAlreadyRegistered,
  notificationNotRegistered,
};

// Short text for log lines and test output ("success", "noValue", ...).
const char* axErrorName(AXError error);

using AXElementList = std::vector<AXElementRef>;

// One attribute value: a Boolean, a number, a text, a point or size value, an
// element or a list of elements.
class AXValue {
 public:
  using Storage = std::variant<bool, double, std::string, Point, Size, AXElementRef, AXElementList>;

  AXValue() : storage_(false) {}
  AXValue(bool v) : storage_(v) {}
  AXValue(int v) : storage_(static_cast<double>(v)) {}
  AXValue(double v) : storage_(v) {}
  AXValue(const char* v) : storage_(std::string(v)) {}
  AXValue(std::string v) : storage_(std::move(v)) {}
  AXValue(Point v) : storage_(v) {}
  AXValue(Size v) : storage_(v) {}
  AXValue(AXElementRef v) : storage_(std::move(v)) {}
  AXValue(AXElementList v) : storage_(std::move(v)) {}

  // Typed access; nullptr when the value holds another type.
  const bool* asBool() const { return std::get_if<bool>(&storage_); }
  const double* asNumber() const { return std::get_if<double>(&storage_); }
  const std::string* asString() const { return std::get_if<std::string>(&storage_); }
  const Point* asPoint() const { return std::get_if<Point>(&storage_); }
  const Size* asSize() const { return std::get_if<Size>(&storage_); }
  // An element value; nullptr also when the stored element handle is null.
  const AXElementRef* asElement() const;
  const AXElementList* asElementList() const { return std::get_if<AXElementList>(&storage_); }

  const Storage& storage() const { return storage_; }

 private:
  Storage storage_;
};

// The outcome of a typed read: the error result, and the value when the read
// succeeded and the value had the asked type. A successful read of a value of
// another type gives `error == success` and no value, as the behaviour's
// "reads as a Boolean" tests expect.
template <typename T>
struct AXResult {
  AXError error = AXError::failure;
  std::optional<T> value;
  bool ok() const { return error == AXError::success && value.has_value(); }
};

// What an element is in the backend's model. Feature code uses roles, not this.
enum class AXElementKind { systemWide, application, window, other };

// An accessibility element. Elements are handles: two handles may refer to the
// same element (compare with isEqual / axEqual, never by pointer), and a handle
// outlives its element (reads then give invalidElement). All calls are made on
// the main thread.
class AXElement {
 public:
  virtual ~AXElement() = default;

  // The raw attribute read (AXUIElementCopyAttributeValue).
  virtual AXError copyAttributeValue(const std::string& attribute, AXValue& out) const = 0;
  // The raw attribute write (AXUIElementSetAttributeValue).
  virtual AXError setAttributeValue(const std::string& attribute, const AXValue& value) const = 0;
  // Performs an action such as "AXRaise".
  virtual AXError performAction(const std::string& action) const = 0;
  // The process id of the element's application (AXUIElementGetPid).
  virtual AXError getPid(int32_t& pid) const = 0;
  // The window server's number of a window element; none for other elements,
  // for a number of 0 and when the number cannot be read.
  virtual std::optional<uint32_t> windowNumber() const = 0;
  // True when both handles refer to the same element (CFEqual).
  virtual bool isEqual(const AXElement& other) const = 0;
  // Equal elements have equal hashes.
  virtual size_t hashValue() const = 0;
  virtual AXElementKind kind() const = 0;
  // A short description for log lines and test output.
  virtual std::string debugDescription() const = 0;

  // Typed reads over copyAttributeValue.
  AXResult<AXValue> read(const std::string& attribute) const;
  AXResult<bool> readBool(const std::string& attribute) const;
  AXResult<double> readNumber(const std::string& attribute) const;
  AXResult<std::string> readString(const std::string& attribute) const;
  AXResult<Point> readPoint(const std::string& attribute) const;
  AXResult<Size> readSize(const std::string& attribute) const;
  AXResult<AXElementRef> readElement(const std::string& attribute) const;
  AXResult<AXElementList> readElements(const std::string& attribute) const;
  // The process id, or none when it cannot be read.
  std::optional<int32_t> pid() const;

  // Typed writes over setAttributeValue.
  AXError setBool(const std::string& attribute, bool value) const;
  AXError setPoint(const std::string& attribute, Point value) const;
  AXError setSize(const std::string& attribute, Size value) const;
  AXError setElement(const std::string& attribute, const AXElementRef& value) const;
};

// Element equality over handles: both null, or both set and equal.
bool axEqual(const AXElementRef& a, const AXElementRef& b);

// Hash and equality for unordered containers keyed by element.
struct AXElementHash {
  size_t operator()(const AXElementRef& e) const { return e ? e->hashValue() : 0; }
};
struct AXElementEqual {
  bool operator()(const AXElementRef& a, const AXElementRef& b) const { return axEqual(a, b); }
};

// Called with the element and the notification name, on the main queue.
using AXObserverCallback =
    std::function<void(const AXElementRef& element, const std::string& notification)>;

// An observer for one process. Notifications registered on its elements are
// delivered to its callback on the main queue while it is scheduled on the
// main loop (the run-loop source in the default mode, in the behaviour's words).
class AXObserver {
 public:
  virtual ~AXObserver() = default;
  virtual int32_t pid() const = 0;
  virtual AXError addNotification(const AXElementRef& element, const std::string& notification) = 0;
  virtual AXError removeNotification(const AXElementRef& element,
                                     const std::string& notification) = 0;
  // Adds the observer to the main loop / removes it; notifications are
  // delivered only in between. Removing also drops notifications not yet delivered.
  virtual void scheduleOnMainLoop() = 0;
  virtual void unscheduleFromMainLoop() = 0;
  virtual bool isScheduled() const = 0;
};
using AXObserverRef = std::shared_ptr<AXObserver>;

// The entry to the accessibility layer.
class Accessibility {
 public:
  virtual ~Accessibility() = default;
  // AXIsProcessTrusted: whether this process may use the accessibility interface.
  virtual bool isProcessTrusted() const = 0;
  // What the desktop lacks for this process to be trusted, in plain words for
  // the user; empty where the user grants the access in the system's settings.
  virtual std::string missingTrustReason() const { return {}; }
  // The system-wide element ("AXFocusedApplication" and the like).
  virtual AXElementRef systemWideElement() const = 0;
  // AXUIElementCreateApplication: always an element, even for a process id
  // that does not run (its reads then fail).
  virtual AXElementRef applicationElement(int32_t pid) const = 0;
  // AXObserverCreate for a process, with the callback that receives its
  // notifications. None with an error result when it cannot be made.
  virtual AXResult<AXObserverRef> createObserver(int32_t pid, AXObserverCallback callback) = 0;
};

// Names the behaviour uses, as the accessibility interface spells them.
namespace ax {
// Attributes.
inline constexpr const char* kRole = "AXRole";
inline constexpr const char* kSubrole = "AXSubrole";
inline constexpr const char* kTitle = "AXTitle";
inline constexpr const char* kIdentifier = "AXIdentifier";
inline constexpr const char* kValue = "AXValue";
inline constexpr const char* kMinValue = "AXMinValue";
inline constexpr const char* kMaxValue = "AXMaxValue";
inline constexpr const char* kDescription = "AXDescription";
inline constexpr const char* kPosition = "AXPosition";
inline constexpr const char* kSize = "AXSize";
inline constexpr const char* kMinimized = "AXMinimized";
inline constexpr const char* kFullScreen = "AXFullScreen";
// Read only: the window manager keeps the window maximized, either way or both.
inline constexpr const char* kMaximized = "AXMaximized";
inline constexpr const char* kModal = "AXModal";
inline constexpr const char* kMain = "AXMain";
inline constexpr const char* kFocused = "AXFocused";
inline constexpr const char* kWindows = "AXWindows";
inline constexpr const char* kSheets = "AXSheets";
inline constexpr const char* kChildren = "AXChildren";
inline constexpr const char* kParent = "AXParent";
inline constexpr const char* kWindow = "AXWindow";
inline constexpr const char* kTopLevelUIElement = "AXTopLevelUIElement";
inline constexpr const char* kTitleUIElement = "AXTitleUIElement";
inline constexpr const char* kFocusedWindow = "AXFocusedWindow";
inline constexpr const char* kMainWindow = "AXMainWindow";
inline constexpr const char* kFocusedApplication = "AXFocusedApplication";
inline constexpr const char* kFrontmost = "AXFrontmost";
inline constexpr const char* kHidden = "AXHidden";
inline constexpr const char* kEnhancedUserInterface = "AXEnhancedUserInterface";
inline constexpr const char* kCloseButton = "AXCloseButton";
inline constexpr const char* kMinimizeButton = "AXMinimizeButton";
inline constexpr const char* kZoomButton = "AXZoomButton";
inline constexpr const char* kFullScreenButton = "AXFullScreenButton";
inline constexpr const char* kDefaultButton = "AXDefaultButton";
inline constexpr const char* kCancelButton = "AXCancelButton";

// Roles.
inline constexpr const char* kRoleSystemWide = "AXSystemWide";
inline constexpr const char* kRoleApplication = "AXApplication";
inline constexpr const char* kRoleWindow = "AXWindow";
inline constexpr const char* kRoleSheet = "AXSheet";
inline constexpr const char* kRoleButton = "AXButton";
inline constexpr const char* kRoleStaticText = "AXStaticText";
inline constexpr const char* kRoleGroup = "AXGroup";
inline constexpr const char* kRoleProgressIndicator = "AXProgressIndicator";
inline constexpr const char* kRoleBusyIndicator = "AXBusyIndicator";

// Subroles.
inline constexpr const char* kSubroleStandardWindow = "AXStandardWindow";
inline constexpr const char* kSubroleDialog = "AXDialog";
inline constexpr const char* kSubroleSystemDialog = "AXSystemDialog";
inline constexpr const char* kSubroleFloatingWindow = "AXFloatingWindow";
inline constexpr const char* kSubroleSystemFloatingWindow = "AXSystemFloatingWindow";
inline constexpr const char* kSubroleFullScreenWindow = "AXFullScreenWindow";
inline constexpr const char* kSubroleDesktop = "AXDesktop";
inline constexpr const char* kSubroleCloseButton = "AXCloseButton";
inline constexpr const char* kSubroleMinimizeButton = "AXMinimizeButton";

// Actions.
inline constexpr const char* kRaise = "AXRaise";
inline constexpr const char* kPress = "AXPress";

// Notifications.
inline constexpr const char* kWindowCreated = "AXWindowCreated";
inline constexpr const char* kWindowMoved = "AXWindowMoved";
inline constexpr const char* kWindowResized = "AXWindowResized";
inline constexpr const char* kWindowMiniaturized = "AXWindowMiniaturized";
inline constexpr const char* kWindowDeminiaturized = "AXWindowDeminiaturized";
inline constexpr const char* kUIElementDestroyed = "AXUIElementDestroyed";
inline constexpr const char* kSheetCreated = "AXSheetCreated";
inline constexpr const char* kFocusedWindowChanged = "AXFocusedWindowChanged";
inline constexpr const char* kMainWindowChanged = "AXMainWindowChanged";
inline constexpr const char* kTitleChanged = "AXTitleChanged";
inline constexpr const char* kApplicationActivated = "AXApplicationActivated";
inline constexpr const char* kApplicationDeactivated = "AXApplicationDeactivated";
inline constexpr const char* kApplicationHidden = "AXApplicationHidden";
inline constexpr const char* kApplicationShown = "AXApplicationShown";

// Whether a window takes `value` for its position (finite coordinates) or its
// size (a finite width and height above 0). Every backend refuses anything
// else with illegalArgument and leaves the window where it is.
bool isValidFrameWrite(const std::string& attribute, const AXValue& value);

// Whether the desktop posts `notification`: an observer registering any other
// is refused with notificationUnsupported (the simulated desktop also takes
// "AXSheetCreated", as only it has sheets).
bool isDesktopNotification(const std::string& notification);
}  // namespace ax

// The process-wide accessibility layer (installed with the platform, see platform.h).
Accessibility& accessibility();

}  // namespace tessellon
