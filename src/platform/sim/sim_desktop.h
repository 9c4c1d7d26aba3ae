// The simulated desktop: an in-memory model of screens, applications, windows
// (with roles, titles, frames, minimum sizes, sheets, minimized and
// full-screen state), focus, stacking order, the pointer, the keyboard and the
// system's sleep, for unit tests and the self-test. Tests script it as a user
// and the system would (launch, quit, open and close windows, drag them,
// press keys, sleep and wake); the program talks to it through the platform
// interfaces, which the adapters of sim_platform.h implement over this model.
//
// It behaves the way a real system does where the window behaviour depends
// on it: frame writes are clamped to a window's minimum (and maximum) size and
// may be snapped to a size step, ignored or applied late; notifications are
// posted through the main queue, never inside the call that caused them; and
// every call made through the interfaces is recorded for assertions.
//
// Coordinates: scripting takes and returns frames in the program's
// coordinates (bottom-left origin, y up). Internally, and through the
// accessibility and window-server interfaces, frames are top-left
// (origin at the top-left of the primary screen, y down), as on the real system.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/bundle_info.h"
#include "base/geometry.h"
#include "platform/ax.h"
#include "platform/events.h"
#include "platform/hotkeys.h"
#include "platform/own_windows.h"
#include "platform/pixel_image.h"
#include "platform/screens.h"
#include "platform/sim/sim_screens.h"
#include "platform/workspace.h"

namespace tessellon {

class MainQueue;
class SimAXObserver;

// A part of a window (a button, a text, a group, an indicator), for the
// behaviour that searches a window's element tree.
enum class SimButtonKind { none, close, minimize, zoom, defaultButton, cancel };

struct SimUIElementSpec {
  std::string role = ax::kRoleGroup;
  std::optional<std::string> subrole;
  std::optional<std::string> title;
  std::optional<std::string> value;   // "AXValue" as text
  std::optional<double> numberValue;  // "AXValue" as a number (wins over `value`)
  std::optional<double> minValue;
  std::optional<double> maxValue;
  std::optional<std::string> description;
  std::optional<Rect> frameInWindow;  // offset from the window's top-left, y down
  SimButtonKind button = SimButtonKind::none;
  bool isTitleElement = false;  // the window's "AXTitleUIElement"
  std::vector<SimUIElementSpec> children;
};

struct SimAppSpec {
  std::string name;  // localized name
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> bundlePath;
  ActivationPolicy activationPolicy = ActivationPolicy::regular;
  std::optional<PixelImage> icon;
  int32_t pid = 0;            // 0: the desktop picks the next free id
  bool reportsNoPid = false;  // listed with process id -1, as some system processes are
};

// What a window is to the desktop. Docks, the desktop itself, splash screens
// and notifications are never listed among their application's windows.
enum class SimWindowType { normal, dock, desktop, splash, notification };

// The desktop number of a window shown on every virtual desktop (Space).
inline constexpr uint32_t kSimAllDesktops = 0xFFFFFFFF;

struct SimWindowSpec {
  std::string role = ax::kRoleWindow;
  std::optional<std::string> subrole = std::string(ax::kSubroleStandardWindow);
  std::optional<std::string> title;
  std::optional<std::string> identifier;
  Rect frame{100, 100, 800, 600};  // the program's coordinates
  Size minimumSize{0, 0};
  std::optional<Size> maximumSize;
  Size sizeStep{0, 0};  // sizes snap down to multiples (terminals); 0 = none
  // The proportions the window keeps (width to height, as a video player's):
  // a size of other proportions gives up some of one side to fit them.
  std::optional<Size> aspectRatio;
  bool modal = false;
  bool hasCloseButton = true;
  bool hasMinimizeButton = true;
  bool hasDefaultButton = false;
  bool hasCancelButton = false;
  int layer = 0;                                // the window-server layer
  std::optional<std::string> windowServerName;  // the window list's name; the title when absent
  bool hasWindowNumber = true;                  // false: the window-number call fails
  std::vector<SimUIElementSpec> parts;          // further parts of the window's element tree
  SimWindowType type = SimWindowType::normal;
  uint32_t desktop = 0;  // the virtual desktop it is on (kSimAllDesktops: every one)
  // The application's window it is a dialog of (X11's transient parent): it
  // is minimized and restored with that window, and its subrole is
  // "AXDialog" unless another than the standard window's is given. 0: none.
  uint32_t transientFor = 0;
  std::optional<uint32_t>
      contentColour;  // ARGB its captures show; a colour from its number when absent
  // What it keeps of the screens' edges while it is open (a panel's strut),
  // minimized or on another desktop too, as the X11 backend counts a client's.
  SimStrut strut;
};

// A recorded call made to the simulated desktop through a platform interface.
struct SimCall {
  std::string api;     // "ax", "workspace", "windowServer", "hotKeys", "events"
  std::string name;    // "set", "read", "action", "activate", "registerHotKey", ...
  std::string detail;  // what was asked, for example "AXPosition window 101 = (10, 20)"
  std::string text() const { return api + "." + name + " " + detail; }
};

// A read or write answer forced on one attribute of one element.
using SimAttributeOverride = std::variant<AXError, AXValue>;

class SimDesktop : public std::enable_shared_from_this<SimDesktop> {
 public:
  // An element named by what it refers to; the accessibility adapter wraps it.
  struct ElementId {
    AXElementKind kind = AXElementKind::systemWide;
    int32_t pid = 0;
    uint32_t window = 0;
    std::vector<int> path;  // parts below the window
    bool operator==(const ElementId&) const = default;
  };

  // `queue` carries notifications and delayed writes (null: the process-wide
  // main queue); `screens` is the screen list shared with the screens interface
  // (null: a new empty one).
  static std::shared_ptr<SimDesktop> create(std::shared_ptr<MainQueue> queue = nullptr,
                                            std::shared_ptr<SimScreens> screens = nullptr);
  ~SimDesktop();

  // ----- Scripting: screens -----
  SimScreens& simScreens() { return *screens_; }
  std::shared_ptr<SimScreens> sharedSimScreens() const { return screens_; }
  // Adds a screen (the first one added is the primary screen).
  void addScreen(const ScreenInfo& screen);
  void removeScreen(uint32_t displayId);
  // The primary screen's top in the program's coordinates (0 without screens).
  double primaryTop() const;

  // ----- Scripting: applications -----
  // Launches an application; returns its process id. As on X11, the workspace
  // lists it (and posts didLaunchApplication) once it opens a window, and
  // ends it (didTerminateApplication) when its last window closes; its
  // process runs on, and a window after that starts it again.
  // An application with that bundle identifier already running (not this
  // program) is not launched again: its id is returned and nothing is posted,
  // as a second process of one application joins it on X11.
  int32_t launchApplication(const SimAppSpec& spec);
  // This program's own process (its windows are the program's panels).
  int32_t launchOwnProcess(const std::string& name = bundle_info::kProgramName);
  // Quits the application: its windows are destroyed (each posts
  // "AXUIElementDestroyed"; the last one's going ends the application on the
  // workspace), its process is gone, and when it was frontmost the
  // application of the front window takes over.
  void quitApplication(int32_t pid);
  // Makes the application frontmost as a user click in the task switcher would:
  // its focused window (else its front one) is activated as focusWindow does
  // it. With `allWindows` every window of it shown comes forward, keeping
  // their order. One without a window it lists is left as it is.
  void activateAsUser(int32_t pid, bool allWindows = false);
  // Activation asked through the platform interfaces: as on X11, only an
  // application with a window it lists can be activated (false otherwise).
  bool activateThroughAWindow(int32_t pid, bool allWindows);
  // An installed application that is not running (found by name through the workspace).
  void installApplicationBundle(const std::string& name, const std::string& path,
                                std::optional<PixelImage> icon = std::nullopt);
  // Hiding minimizes the application's windows, as X11 hides: unhiding brings
  // back the windows the hiding minimized, not one minimized before. Both are
  // refused (false) for an application with no window, as on X11. Posts
  // "AXApplicationHidden" and "AXApplicationShown" to the application's
  // observers.
  bool hideApplication(int32_t pid);
  bool unhideApplication(int32_t pid);
  // An application that stops answering: its accessibility calls give cannotComplete.
  void setApplicationResponsive(int32_t pid, bool responsive);

  // ----- Scripting: windows -----
  // Opens a window of the application; returns its window number (0 when the
  // application does not run). A new window the application lists is
  // activated as an X11 window manager activates it: in front, focused, its
  // application frontmost (a click, see focusWindow). An application that is
  // not regular gets it as its main and focused window without activation,
  // in front when it is frontmost (or none is), else just behind the
  // frontmost application's windows. Posts "AXWindowCreated", then the focus
  // changes. A hidden application shows with it (see showAlone).
  uint32_t openWindow(int32_t pid, const SimWindowSpec& spec);
  // Opens a sheet on a window; returns its number. Only the SimWindowSpec's size is
  // used: the sheet hangs centred below the window's title bar and moves with
  // it. Posts "AXSheetCreated" to the window's and the application's observers.
  uint32_t openSheet(uint32_t parentWindow, const SimWindowSpec& spec);
  // Closes a window or sheet (and its sheets). Posts "AXUIElementDestroyed".
  void closeWindow(uint32_t window);
  // The application takes a window off the screen without closing it (to a
  // tray icon, say), and shows it again. Withdrawn, it is gone for the
  // desktop as X11 drops it from the managed windows: "AXUIElementDestroyed"
  // is posted, its sheets close, and its application ends with its last
  // window. Shown again, it comes back under its number, with its frame, as
  // a new window (see openWindow).
  void withdrawWindow(uint32_t window);
  void showWithdrawnWindow(uint32_t window);
  // A window closed or minimized passes the focus on as a window manager
  // does (see frontmostAfterLoss); one restored stays where it was in the
  // stacking and takes no focus, and shows a hidden application (see showAlone).
  // Its dialogs (`transientFor`) are minimized and restored with it.
  void setMinimized(uint32_t window, bool minimized);
  // Full screen fills the screen that holds the window's centre; leaving restores the frame.
  void setFullScreen(uint32_t window, bool fullScreen);
  // The application names the window; "AXTitleChanged" only when that changes its title.
  void setTitle(uint32_t window, const std::optional<std::string>& title);
  // The user clicks the window: its application becomes frontmost, the window
  // comes to the front and takes focus. A minimized window is restored; of a
  // hidden application only this window comes back (see showAlone).
  void focusWindow(uint32_t window);
  // The user moves or resizes the window (clamped like every frame change).
  void moveWindowAsUser(uint32_t window, Point origin);  // bottom-left origin
  void resizeWindowAsUser(uint32_t window, const Rect& frame);
  // Where the toolkit shows one of our windows (given traits through the
  // own-windows interface; program's coordinates), an empty frame while it
  // is hidden: the pointer's input there is ours unless the window lets
  // clicks through or its shape leaves the point out, as on X11. Shown, a
  // focusable one not on all desktops stays on the desktop shown then.
  // False when the window is unknown.
  bool placeOwnWindow(NativeWindowId window, const Rect& frame);

  // How the window answers frame writes through the accessibility interface:
  // the next `count` position or size writes are ignored (reported as success),
  // and writes take effect `seconds` later instead of at once. With a size
  // write delay only the size waits, as a window manager that moves the frame
  // at once and resizes it once the client has answered.
  void ignoreNextFrameWrites(uint32_t window, int count);
  void setFrameWriteDelay(uint32_t window, double seconds);
  void setSizeWriteDelay(uint32_t window, double seconds);
  // Holds the window manager back, as one behind on a loaded machine: what
  // waits for it to catch up waits until it is let go (or, as on X11, for
  // WindowServer::kCatchUpLimit seconds at most).
  void holdWindowManager(bool held);
  // Runs `then` in a later turn of the queue, once the window manager is not held.
  void whenWindowManagerCaughtUp(std::function<void()> then);
  // Forces a read result (an error, or a value) of one attribute of a window,
  // or of an application when `window` is 0; nullopt removes the override.
  void overrideAttribute(int32_t pid, uint32_t window, const std::string& attribute,
                         std::optional<SimAttributeOverride> answer);

  // ----- Scripting: pointer, keyboard, system -----
  // Mouse at a point (program's coordinates). A left, right or middle press on
  // a window activates it and brings it forward, as openbox binds them (one
  // of our panels that never takes the focus excepted: no window manager
  // handles it on X11); a left press in the top 28 points of a window starts
  // dragging it, and drags move it with the pointer until the release.
  void moveMouse(Point location);
  void mouseDown(Point location, uint32_t button = kLeftMouseButton);
  void mouseDrag(Point location);
  void mouseUp(Point location, uint32_t button = kLeftMouseButton);
  // A mouse wheel turned by whole or fractional lines (positive: up, left).
  void scroll(double deltaX, double deltaY);
  // Precise scrolling (a touchpad), in points, with the gesture's phases.
  // X11 reports no gesture phases: every precise event there is "changed"
  // with no momentum, which is the default here.
  void scrollPrecise(double pointsX, double pointsY, uint32_t phase = kEventPhaseChanged,
                     uint32_t momentumPhase = kEventPhaseNone);
  // Holds exactly these modifier keys (NSEvent bits); posts a flags-changed
  // event. The function key's bit is dropped here and in `pressKey`: X11 has
  // no such modifier, so it never reports it.
  void setModifierFlags(uint64_t flags);
  // Presses and releases a key with the modifiers held (NSEvent bits, which are
  // also held for the press), as X11 delivers them: taps see both events
  // first. A registered hot key grabs the key: global monitors still see it
  // (unless one of this program's windows has the focus), then the hot-key
  // handler runs; local monitors and applications get neither event.
  // Otherwise the local monitors see it when one of this program's windows
  // has the focus, the global ones when not, and the frontmost application
  // receives it unless a local monitor consumed it.
  void pressKey(uint16_t keyCode, uint64_t modifierFlags = 0, const std::string& characters = "");
  // Key presses that reached an application, as "pid:keyCode".
  const std::vector<std::string>& keysReceivedByApplications() const { return keysDelivered_; }
  // Another application holds this combination: registering it fails.
  void reserveHotKey(uint16_t keyCode, uint32_t carbonModifiers);
  // Hands a hot-key event to the installed handler through the main queue, for
  // events a key press cannot produce (one whose identity cannot be read).
  void deliverHotKeyEvent(const HotKeyEvent& event);

  void systemSleep();
  void systemWake();
  void screensSleep();
  void screensWake();
  void sessionResignActive();
  void sessionBecomeActive();
  void changeSpace();
  // Shows another virtual desktop (a Space change when it differs): windows on
  // other desktops leave the screen and their application's window list.
  // Unless the focused window shows on every desktop, the window manager's
  // choice takes the focus: the ordinary window of a regular application
  // shown now that was focused last (see frontmostAfterLoss), activated; with
  // none, no application is frontmost.
  void switchDesktop(uint32_t desktop);
  // Moves a window (with its sheets) to a desktop, kSimAllDesktops for every
  // one. The focused window sent away from the desktop shown passes the focus
  // on as a closed one does (see frontmostAfterLoss).
  void moveWindowToDesktop(uint32_t window, uint32_t desktop);

  // The system turns the event taps off (with that notice type).
  void disableEventTaps(EventType notice);
  // Whether the system grants filtering and listen-only taps. Filtering taps
  // are refused by default, as on X11; only tests of the simulated desktop
  // itself switch them on.
  void setEventTapsAvailable(bool filtering, bool listenOnly);
  // Whether the system grants global monitors (granted by default). An X
  // server without XInput 2.2 refuses them, as it refuses listen-only taps
  // (setEventTapsAvailable).
  void setGlobalMonitorsAvailable(bool available);

  // ----- Scripting: system switches -----
  void setAccessibilityTrusted(bool trusted);
  // What the desktop says is missing while the process is not trusted (as
  // X11 names a missing window manager); empty, as by default, for a desktop
  // whose settings grant the access.
  void setMissingTrustReason(std::string reason);
  void setScreenCaptureAccess(bool granted);
  // Which capture paths work (the primary one by default; the fallback not).
  void setCapturePaths(bool primary, bool fallback);
  void setWindowListAvailable(bool available);
  void setWindowServerConnection(uint32_t connection);
  void failObserverCreation(int32_t pid, bool fail);
  // Whether the desktop has a handler for the URLs the program opens (it has by default).
  void setOpensURLs(bool opens);

  // ----- Inspection -----
  const std::vector<SimCall>& calls() const { return calls_; }
  std::vector<std::string> callTexts() const;
  // Calls of one api and name, in order.
  std::vector<SimCall> callsNamed(const std::string& api, const std::string& name) const;
  void clearCalls() { calls_.clear(); }

  std::optional<Rect> windowFrame(uint32_t window) const;    // program's coordinates
  std::optional<Rect> windowAXFrame(uint32_t window) const;  // top-left coordinates
  bool windowExists(uint32_t window) const;
  bool isMinimized(uint32_t window) const;
  bool isFullScreen(uint32_t window) const;
  // On-screen windows, front to back (sheets included).
  std::vector<uint32_t> stackingOrder() const;
  std::vector<uint32_t> windowsOf(int32_t pid) const;  // in front-to-back order, sheets excluded
  // The application's window list ("AXWindows"): its windows on the current
  // desktop (or all), front to back, without sheets, docks, the desktop,
  // splash screens and notifications.
  std::vector<uint32_t> listedWindowsOf(int32_t pid) const;
  uint32_t currentDesktop() const { return currentDesktop_; }
  std::vector<uint32_t> sheetsOf(uint32_t window) const;
  std::optional<int32_t> frontmostPid() const;
  // As X11 reads them: of the frontmost application, the window it holds when
  // it lists it (or it is a sheet on one) and it is not minimized; of any
  // other, and failing that, its front window it lists that is not minimized;
  // else none.
  std::optional<uint32_t> focusedWindow(int32_t pid) const;
  std::optional<uint32_t> mainWindow(int32_t pid) const;
  bool isRunning(int32_t pid) const;
  bool isHidden(int32_t pid) const;
  bool enhancedUserInterface(int32_t pid) const;
  // Screen-update pauses currently in force.
  int updatePauseDepth() const { return updatePauseDepth_; }
  std::vector<std::pair<uint16_t, uint32_t>> registeredHotKeys() const;  // (key, Carbon mask)
  // One of our own windows (given traits through the own-windows interface):
  // its window number in the stacking order, and its traits. None when unknown.
  std::optional<uint32_t> ownWindowNumber(NativeWindowId window) const;
  std::optional<OwnWindowTraits> ownWindowTraits(NativeWindowId window) const;
  // One of our windows' shape as last set (none: its whole rectangle).
  std::optional<std::vector<PixelRect>> ownWindowShape(NativeWindowId window) const;
  // Whether a compositing manager runs (yes until told otherwise); a change
  // reaches the compositing observers on the main queue.
  void setCompositing(bool compositing);
  bool isCompositing() const { return compositing_; }
  MainQueue& queue() const;

 private:
  friend class SimAXElement;
  friend class SimAXObserver;
  friend class SimAccessibility;
  friend class SimWorkspace;
  friend class SimWindowServer;
  friend class SimHotKeys;
  friend class SimEvents;
  friend class SimOwnWindows;

  struct Part {
    SimUIElementSpec spec;
    std::vector<int> path;  // indexes from the window down to this part
  };
  struct Window {
    uint32_t id = 0;
    int32_t pid = 0;
    SimWindowSpec spec;
    Rect frame;  // top-left coordinates
    bool minimized = false;
    bool fullScreen = false;
    std::optional<Rect> frameBeforeFullScreen;
    uint32_t sheetParent = 0;  // set for sheets
    std::vector<uint32_t> sheets;
    std::vector<SimUIElementSpec> parts;  // buttons first, then the SimWindowSpec's parts
    int ignoreWrites = 0;
    double writeDelay = 0;
    double sizeWriteDelay = 0;
    std::map<std::string, SimAttributeOverride> overrides;
    std::optional<OwnWindowTraits> ownTraits;        // set for our own windows (panels)
    std::optional<std::vector<PixelRect>> ownShape;  // theirs, when cut to rectangles
  };
  struct App {
    int32_t pid = 0;
    SimAppSpec spec;
    bool hidden = false;
    std::set<uint32_t> windowsHidden;  // the windows the hiding minimized
    bool responsive = true;
    bool isOwn = false;
    bool listed = false;  // by the workspace: while it has a window (see listApplication)
    uint32_t idBase = 0;  // its range of window numbers (see newWindowNumber)
    uint32_t focusedWindow = 0;
    uint32_t mainWindow = 0;
    std::optional<bool> enhancedUserInterface;
    std::map<std::string, SimAttributeOverride> overrides;
  };
  struct HotKey {
    uint16_t keyCode = 0;
    uint32_t modifiers = 0;
    HotKeyID id;
  };
  struct Monitor {
    EventMask mask = 0;
    bool local = false;
    GlobalMonitorHandler global;
    LocalMonitorHandler localHandler;
  };
  struct Tap {
    EventMask mask = 0;
    EventTapOption option = EventTapOption::filtering;
    EventTapHandler handler;
    bool enabled = true;
  };

  SimDesktop(std::shared_ptr<MainQueue> queue, std::shared_ptr<SimScreens> screens);

  // Model helpers (sim_desktop.cpp).
  void record(const std::string& api, const std::string& name, const std::string& detail);
  Window* findWindow(uint32_t id);
  const Window* findWindow(uint32_t id) const;
  // One of our own windows by its toolkit's id; null when unknown.
  Window* findOwnWindow(NativeWindowId window);
  const Window* findOwnWindow(NativeWindowId window) const;
  // The window of that number while it is the process's: once it has gone,
  // its number may name another process's window (see newWindowNumber).
  Window* findWindow(int32_t pid, uint32_t id);
  const Window* findWindow(int32_t pid, uint32_t id) const;
  App* findApp(int32_t pid);
  const App* findApp(int32_t pid) const;
  bool isOnScreen(const Window& w) const;
  bool isOnCurrentDesktop(const Window& w) const;
  // Naming a window its application's main window ("AXMain", "AXMainWindow"),
  // as the X11 backend does it: in the frontmost application it is activated
  // (focusWindow); otherwise it comes to the front as its application's main
  // window without the focus.
  void makeMain(uint32_t window);
  Rect toTopLeft(const Rect& r) const;
  Rect fromTopLeft(const Rect& r) const;
  Size clampSize(const Window& w, Size s) const;
  // Applies a frame (top-left) and posts moved/resized notifications for what changed.
  void applyFrame(Window& w, const Rect& frame);
  // In front of its rank (see frontSlot); with `behind`, behind that window,
  // its sheets and its dialogs where they lead the rank.
  void bringToFront(uint32_t id, uint32_t behind = 0);
  // Where a window goes to be in front: behind every window of a higher rank.
  std::vector<uint32_t>::iterator frontSlot(const Window& w);
  static bool isOwnPanel(const Window& w) { return w.ownTraits.has_value(); }
  // The desktop one of our windows shows on once shown: every one when it is
  // sticky or never focused (on X11 no window manager handles those), else
  // the desktop shown then, where the window manager puts it.
  uint32_t ownWindowDesktop(const Window& w) const {
    const bool everywhere = w.ownTraits->onAllDesktops || w.ownTraits->neverFocused;
    return everywhere ? kSimAllDesktops : currentDesktop_;
  }
  // The window-server layer: docks and the desktop by their type, as X11
  // window managers stack them, else the layer asked for (an own panel's level).
  static int layerOf(const Window& w);
  // What a window stays in front of: our own windows above the normal level
  // before every other (the X11 backend keeps them there), then as X11
  // window managers stack windows: a full-screen window while it or its
  // dialog has the focus (with that dialog), docks, floating windows,
  // ordinary ones, the desktop.
  std::pair<int, int> stackingRank(const Window& w) const;
  std::map<uint32_t, std::pair<int, int>> stackingRanks() const;
  // The active window, a sheet's window for the sheet; 0 for none.
  uint32_t activeStackedWindow() const;
  // After a change of the focus or of full screen: a window whose rank rose
  // comes in front of its new rank; one whose rank fell goes to the front of
  // its new one, behind the active window and its dialogs when they lead it
  // (as openbox and metacity put a full-screen window that lost the focus).
  void restackChangedRanks(const std::map<uint32_t, std::pair<int, int>>& before);
  void setFrontmost(std::optional<int32_t> pid);
  // Holds the application's focused and main window (either may be left as
  // it is); only a change of the active window is announced.
  void setFocus(App& app, uint32_t window, bool focused, bool main);
  // X11 has one focused window, the window manager's active one (the
  // frontmost application's focused window here): when it becomes another
  // window, that window's application hears "AXFocusedWindowChanged" and
  // "AXMainWindowChanged", as the X11 backend posts them; nothing is posted
  // for an application in the background.
  void announceActiveWindow();
  void destroyWindow(uint32_t id);
  // Hands the open windows' struts to the screens.
  void updateStruts();
  // Puts a window just entered into `windows_` on the desktop: in the
  // stacking, its application listed, "AXWindowCreated", the focus.
  void enterWindow(uint32_t id);
  // The window at the top of the chain of windows `id` is a dialog of; `id`
  // itself when it is no dialog.
  uint32_t dialogRoot(uint32_t id) const;
  // Takes a window (not a sheet) off the desktop after its sheets went.
  void forgetWindow(uint32_t id);
  void frontmostAfterLoss();
  // The frontmost application's focused window; null when there is none.
  const Window* frontFocusedWindow() const;
  // The application's window left the screen (closed or minimized): its focus
  // passes on as a window manager passes it (frontmostAfterLoss) when the
  // application is frontmost, else to the application's front window shown.
  void windowGone(App& app, bool wasFocused, bool wasMain);
  // The workspace's running list, as X11 keeps it from managed windows.
  void listApplication(App& app);
  void unlistApplicationWithoutWindows(App& app);
  // A window of a hidden application shows (activated, restored or opened):
  // the application is hidden no more, and only that window comes back, its
  // other windows staying minimized, as on X11.
  void showAlone(App& app);
  RunningApplication snapshot(const App& app) const;
  // The next window number in a process's range. The X server hands each
  // client a range of ids, the lowest one no connected client holds, and the
  // client numbers its windows up from its base, so a process started after
  // another has quit numbers its windows as the gone one did. This program's
  // connection holds the first range throughout.
  static constexpr uint32_t kClientShift = 21;
  static constexpr uint32_t kOwnIdBase = 1u << kClientShift;
  uint32_t newWindowNumber(uint32_t idBase) { return idBase | ++lastIds_[idBase]; }

  // Notifications (sim_desktop_notify.cpp).
  static ElementId appElement(int32_t pid) { return {AXElementKind::application, pid, 0, {}}; }
  AXElementRef makeElement(const ElementId& id) const;
  void postAX(const ElementId& subject, const std::string& notification,
              std::vector<ElementId> receivers);
  void postWindowNotification(const Window& w, const std::string& notification);
  void postAppNotification(int32_t pid, uint32_t window, const std::string& notification);
  void postWorkspace(WorkspaceEvent event, std::optional<RunningApplication> app);
  void registerObserver(const std::shared_ptr<SimAXObserver>& observer);

  // Input routing (sim_desktop_input.cpp).
  // A hot key that grabbed a key press: it takes the press and its release.
  struct Grab {
    bool grabbed = false;
    std::optional<HotKeyID> id;  // set for the press
  };
  // The taps and global monitors that hear an event, decided when it happens
  // (as on X11): one disabled or added later changes nothing for it.
  using Receivers = std::vector<uint64_t>;
  // A new physical event with its own timestamp and its target window.
  InputEvent makeEvent(EventType type);
  // Runs taps, then monitors, then (for grabbed key presses) the hot key;
  // true when the event got through.
  bool routeEvent(InputEvent event, const Grab& grab, const Receivers& receivers);
  // Routes the event later, on the main queue, as the system delivers input.
  void dispatchEvent(const InputEvent& event, const Grab& grab);
  void dispatchEvent(const InputEvent& event) { dispatchEvent(event, Grab()); }
  // The front on-screen window under a point (program's coordinates) that
  // takes the pointer there; 0 for none.
  uint32_t windowAt(Point location) const;
  bool takesPointerAt(const Window& w, Point location) const;
  // Where the pointer lands when sent to `location`: kept on the screens' area
  // as the X server keeps it on the root window, in X11's reading of pixel
  // rows (the top row is the top edge, the bottom row one above the bottom).
  Point confinedPointer(Point location) const;
  void noteInput(EventType type);

  std::shared_ptr<MainQueue> queue_;
  std::shared_ptr<SimScreens> screens_;
  bool windowManagerHeld_ = false;
  std::vector<std::function<void()>> waitingForWindowManager_;
  int screensObserverToken_ = 0;

  std::map<int32_t, App> apps_;
  std::vector<int32_t> launchOrder_;
  std::map<uint32_t, Window> windows_;
  std::map<uint32_t, Window> withdrawn_;  // off the screen, not closed (withdrawWindow)
  std::vector<uint32_t> stacking_;        // front to back, every window
  std::optional<int32_t> frontmost_;
  uint32_t announcedActive_ = 0;      // the active window last announced
  std::vector<uint32_t> focusOrder_;  // windows as they were focused, the last first
  int32_t ownPid_ = 0;
  uint32_t currentDesktop_ = 0;
  int32_t nextPid_ = 500;
  std::map<uint32_t, uint32_t> lastIds_;           // a range's last window number handed out
  std::map<NativeWindowId, uint32_t> ownWindows_;  // native id to window number
  bool compositing_ = true;
  std::map<int, std::function<void(bool)>> compositingObservers_;
  int nextCompositingObserver_ = 1;

  bool trusted_ = true;
  std::string missingTrustReason_;
  bool screenCaptureAccess_ = true;
  bool capturePrimary_ = true;
  bool captureFallback_ = false;
  bool windowListAvailable_ = true;
  uint32_t connection_ = 1;
  bool opensURLs_ = true;
  int updatePauseDepth_ = 0;
  std::set<int32_t> observerCreationFails_;
  std::vector<std::weak_ptr<SimAXObserver>> observers_;

  std::map<int, std::pair<WorkspaceEvent, WorkspaceObserver>> workspaceObservers_;
  int nextWorkspaceToken_ = 1;

  HotKeyHandler hotKeyHandler_;
  std::map<uint64_t, HotKey> hotKeys_;
  std::set<std::pair<uint16_t, uint32_t>> reservedHotKeys_;
  uint64_t nextHotKeyRef_ = 1;

  std::map<uint64_t, Monitor> monitors_;
  std::map<uint64_t, Tap> taps_;
  uint64_t nextHandlerRef_ = 1;
  bool filteringTapsAvailable_ = false;
  bool listenOnlyTapsAvailable_ = true;
  bool globalMonitorsAvailable_ = true;

  Point mouse_;
  uint32_t buttons_ = 0;
  uint64_t flags_ = 0;
  std::map<uint32_t, double> lastInput_;  // event type to main-queue time
  std::optional<double> lastAnyInput_;
  double lastEventTime_ = -1;
  uint32_t pressTarget_ = 0;  // the window a held button was pressed in
  uint32_t dragWindow_ = 0;
  Point dragLast_;
  std::vector<std::string> keysDelivered_;
  std::map<std::string, std::pair<std::string, std::optional<PixelImage>>> bundles_;

  std::vector<SimCall> calls_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessellon
