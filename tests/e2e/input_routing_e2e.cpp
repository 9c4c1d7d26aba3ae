// Where input goes, run as one scenario on the simulated desktop and on a
// real X server (Xvfb, openbox, a Qt window of ours, a client window, input
// through XTest): keys by the focus, the pointer by the window under it, our
// own windows' input to local monitors only (unless a bar of ours lets the
// click through to the window below, or it can take the focus and another
// desktop shows), one timestamp per event on every path,
// one key code on both paths, each held button on its own, a drag kept by
// the window it began in wherever the pointer goes, a drag by a
// window's title bar heard step by step as the window moves, and a hot key's
// press reaching taps and global monitors before the hot key. Then the grabs
// only the X server has: our popup's and another client's.
#include <xcb/xtest.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <thread>

#include "e2e_fixture.h"
#include "platform/keys.h"
#include "platform/qt/qt_own_window.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_screens.h"
#include "platform/x11/x11_events.h"
#include "platform/x11/x11_hotkeys.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_own_windows.h"
#include "platform/x11/x11_screens.h"

namespace tessellon::testing::e2e {
namespace {

constexpr uint16_t kKeyA = 0x00, kKeyK = 0x28, kKey1 = 0x12, kKeyTab = 0x30;

// One desktop with our window and a client's window, driven as a user would.
class InputDesk {
 public:
  virtual ~InputDesk() = default;
  virtual Events& events() = 0;
  virtual HotKeys& hotKeys() = 0;
  virtual uint32_t ownWindow() const = 0;
  virtual uint32_t clientWindow() const = 0;
  // Gives the window the keyboard focus and waits until it has it.
  virtual bool focus(uint32_t window) = 0;
  virtual void typeA() = 0;
  virtual void pressCommandOptionK() = 0;
  // Types a key with Shift held: `xKey` names it to xdotool, the rest is how
  // the simulated desktop types it.
  virtual void typeShifted(uint16_t keyCode, const std::string& characters,
                           const std::string& xKey) = 0;
  // Types the key that gives `keysym` (an X keysym, in any column) with no
  // modifier; the simulated desktop types `keyCode`.
  virtual void typeKey(uint16_t keyCode, uint32_t keysym) = 0;
  // Lays out the number row as French AZERTY does, the punctuation unshifted
  // and the digit with Shift; false when it could not.
  virtual bool useFrenchNumberRow() = 0;
  // Where on a window (its outer frame) the pointer goes: the middle, its top
  // or bottom row, the row just below it, or 10 points below its top (in the
  // title bar the window manager draws).
  enum class Spot { middle, topRow, bottomRow, belowBottom, titleBar };
  virtual bool pointAt(uint32_t window, Spot spot = Spot::middle) = 0;
  // Moves the pointer by (dx, dy) points, y down the screen.
  virtual void moveBy(int dx, int dy) = 0;
  // The top-left corner of a window's outer frame, y down from the primary
  // screen's top; none when the window has no frame.
  virtual std::optional<Point> topLeftOf(uint32_t window) = 0;
  virtual void click() = 0;
  virtual void scrollUp() = 0;
  // Presses or releases a button by its X number (2 middle, 8 and 9 the side
  // ones) and moves the pointer a little.
  virtual void pressButton(uint32_t button) = 0;
  virtual void releaseButton(uint32_t button) = 0;
  virtual void nudge() = 0;
  // Runs the desktop's events until `condition` holds; false at the deadline.
  virtual bool waitFor(const std::function<bool()>& condition) = 0;
  // Shows a bar of ours with `traits` (barTraits: the status level, never
  // focused), 60 wide and 40 tall, across the middle of the client's window
  // at `left` from its left edge, cut to `shape` when given; its window, 0
  // when it did not show.
  virtual uint32_t showBar(int left, const OwnWindowTraits& traits,
                           const std::optional<std::vector<PixelRect>>& shape = std::nullopt) = 0;
  // Shows another virtual desktop and waits until it shows.
  virtual bool switchDesktop(uint32_t desktop) = 0;
  static constexpr int kBarWidth = 60, kBarHeight = 40;
  static OwnWindowTraits barTraits(bool clickThrough) {
    OwnWindowTraits traits;
    traits.level = kStatusWindowLevel;
    traits.clickThrough = clickThrough;
    return traits;
  }
};

class SimDesk : public InputDesk {
 public:
  SimDesk() {
    installQueues(queue_, std::make_shared<ManualBackgroundQueue>());
    desktop_ = SimDesktop::create(queue_);
    desktop_->addScreen(SimScreens::standardScreen());
    platform_ = makeSimPlatform(desktop_);
    SimWindowSpec spec;
    spec.frame = Rect{100, 500, 300, 200};
    own_ = desktop_->openWindow(desktop_->launchOwnProcess(), spec);
    SimAppSpec app;
    app.name = "Editor";
    spec.frame = Rect{800, 500, 300, 200};
    client_ = desktop_->openWindow(desktop_->launchApplication(app), spec);
    queue_->runPending();
  }
  Events& events() override { return *platform_.events; }
  HotKeys& hotKeys() override { return *platform_.hotKeys; }
  uint32_t ownWindow() const override { return own_; }
  uint32_t clientWindow() const override { return client_; }
  bool focus(uint32_t window) override {
    desktop_->focusWindow(window);
    return true;
  }
  void typeA() override { desktop_->pressKey(kKeyA, 0, "a"); }
  void pressCommandOptionK() override {
    desktop_->pressKey(kKeyK, keys::kModifierCommand | keys::kModifierOption, "k");
  }
  void typeShifted(uint16_t keyCode, const std::string& characters, const std::string&) override {
    desktop_->pressKey(keyCode, keys::kModifierShift, characters);
  }
  void typeKey(uint16_t keyCode, uint32_t) override { desktop_->pressKey(keyCode); }
  // Keys are named by their code here, whatever the layout.
  bool useFrenchNumberRow() override { return true; }
  // A position gives the top edge of the pixel the pointer is on.
  bool pointAt(uint32_t window, Spot spot) override {
    Rect f = *desktop_->windowFrame(window);
    const double y = spot == Spot::topRow        ? f.maxY()
                     : spot == Spot::bottomRow   ? f.minY() + 1
                     : spot == Spot::belowBottom ? f.minY()
                     : spot == Spot::titleBar    ? f.maxY() - 10
                                                 : f.midY();
    desktop_->moveMouse(Point{f.midX(), y});
    return true;
  }
  void click() override {
    Point at = platform_.events->mouseLocation();
    desktop_->mouseDown(at);
    desktop_->mouseUp(at);
  }
  void scrollUp() override { desktop_->scroll(0, 1); }
  // The program's button bits: left, right, middle, then the side buttons.
  static uint32_t bit(uint32_t button) {
    return button == 1   ? kLeftMouseButton
           : button == 3 ? kRightMouseButton
           : button == 2 ? kOtherMouseButton
                         : 1u << (button - 5);
  }
  void pressButton(uint32_t button) override {
    desktop_->mouseDown(platform_.events->mouseLocation(), bit(button));
  }
  void releaseButton(uint32_t button) override {
    desktop_->mouseUp(platform_.events->mouseLocation(), bit(button));
  }
  void nudge() override {
    Point at = platform_.events->mouseLocation();
    desktop_->moveMouse(Point{at.x + 3, at.y - 3});
  }
  void moveBy(int dx, int dy) override {
    Point at = platform_.events->mouseLocation();
    desktop_->mouseDrag(Point{at.x + dx, at.y - dy});
  }
  std::optional<Point> topLeftOf(uint32_t window) override {
    auto f = desktop_->windowFrame(window);
    if (!f) return std::nullopt;
    return Point{f->minX(), desktop_->simScreens().screens().front().frame.maxY() - f->maxY()};
  }
  bool waitFor(const std::function<bool()>& condition) override {
    queue_->runPending();
    return condition();
  }
  uint32_t showBar(int left, const OwnWindowTraits& traits,
                   const std::optional<std::vector<PixelRect>>& shape) override {
    // As the toolkit would: traits and shape, then placed and shown in front.
    const NativeWindowId bar = nextBar_++;
    OwnWindows& own = *platform_.ownWindows;
    if (!own.setTraits(bar, traits) || (shape && !own.setShape(bar, shape))) return 0;
    const Rect client = *desktop_->windowFrame(client_);
    const Rect frame{client.minX() + left, client.midY() - kBarHeight / 2.0, kBarWidth, kBarHeight};
    if (!desktop_->placeOwnWindow(bar, frame) || !own.orderFront(bar)) return 0;
    return desktop_->ownWindowNumber(bar).value_or(0);
  }
  bool switchDesktop(uint32_t desktop) override {
    desktop_->switchDesktop(desktop);
    return desktop_->currentDesktop() == desktop;
  }

 private:
  std::shared_ptr<ManualMainQueue> queue_ = std::make_shared<ManualMainQueue>();
  std::shared_ptr<SimDesktop> desktop_;
  NativeWindowId nextBar_ = 0x7001;
  Platform platform_;
  uint32_t own_ = 0, client_ = 0;
};

class X11Desk : public InputDesk {
 public:
  // Empty when the session could not be started; `error` says why.
  static std::unique_ptr<X11Desk> start(std::string* error) {
    std::unique_ptr<X11Desk> desk(new X11Desk);
    installQueues(desk->queue_, std::make_shared<ManualBackgroundQueue>());
    desk->session_ = XSession::start(SessionOptions{}, error);
    if (!desk->session_) return nullptr;
    desk->x_ = X11Connection::open(desk->session_->display().c_str(), error);
    if (!desk->x_) return nullptr;
    desk->screens_ = std::make_shared<X11Screens>(desk->x_);
    desk->desktop_ = std::make_shared<X11Desktop>(desk->x_, desk->screens_);
    // A real Qt window of ours on the test's display.
    desk->argv0_ = "tessellon_e2e_tests";
    desk->display_ = desk->session_->display();
    desk->argv_ = {desk->argv0_.data(),       desk->platformFlag_.data(), desk->xcb_.data(),
                   desk->displayFlag_.data(), desk->display_.data(),      nullptr};
    desk->argc_ = 5;
    desk->app_ = std::make_unique<QApplication>(desk->argc_, desk->argv_.data());
    desk->events_ = std::make_unique<X11Events>(desk->desktop_);
    desk->hotKeys_ = std::make_unique<X11HotKeys>(desk->x_);
    desk->window_ = std::make_unique<QWindow>();
    desk->window_->setTitle("Tessellon panel");
    desk->window_->setGeometry(100, 100, 300, 200);
    desk->window_->show();
    // It takes button presses, as toolkits' windows do: a press there makes
    // the server send the pointer's events to it until the release, wherever
    // the pointer goes (a window that takes none gets no such grab).
    desk->client_ =
        desk->session_->launch({"--window", "--class", "editor,Editor", "--title", "Editor",
                                "--size", "300x200", "--pos", "800,100", "--user-time", "input"});
    if (!desk->client_) return *error = "the client did not start", nullptr;
    uint32_t own = desk->ownWindow(), client = desk->clientWindow();
    if (!desk->waitFor(
            [&] { return desk->desktop_->isClient(own) && desk->desktop_->isClient(client); }))
      return *error = "the windows were not managed", nullptr;
    return desk;
  }
  ~X11Desk() override {
    hotKeys_.reset();
    events_.reset();
    popup_.reset();
    bar_.reset();
    bars_.clear();
    ownWindows_.reset();
    window_.reset();
    app_.reset();
    client_.reset();
    desktop_.reset();
    screens_.reset();
    x_.reset();
    session_.reset();
  }
  Events& events() override { return *events_; }
  HotKeys& hotKeys() override { return *hotKeys_; }
  uint32_t ownWindow() const override { return static_cast<uint32_t>(window_->winId()); }
  uint32_t clientWindow() const override { return client_->window(0); }
  bool focus(uint32_t window) override {
    if (!xdotool({"windowactivate", std::to_string(window)})) return false;
    return waitFor([&] {
      // Qt must have taken it too before keys are typed at it.
      return session_->inputFocus() == window && (window != ownWindow() || window_->isActive());
    });
  }
  void typeA() override { EXPECT_TRUE(xdotool({"key", "a"})); }
  void pressCommandOptionK() override { EXPECT_TRUE(xdotool({"key", "super+alt+k"})); }
  void typeShifted(uint16_t, const std::string&, const std::string& xKey) override {
    EXPECT_TRUE(xdotool({"key", "shift+" + xKey}));
  }
  void typeKey(uint16_t, uint32_t keysym) override {
    xcb_connection_t* c = session_->connection();
    uint8_t key = keyWith(keysym);
    EXPECT_NE(key, 0) << "no key gives " << keysym;
    for (uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
      xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
  }
  bool useFrenchNumberRow() override {
    // One request for the whole row: one mapping notice.
    const uint32_t french[] = {0xe0 /* agrave */,
                               '&',
                               0xe9 /* eacute */,
                               '"',
                               '\'',
                               '(',
                               '-',
                               0xe8 /* egrave */,
                               '_',
                               0xe7 /* ccedilla */};
    std::vector<uint8_t> digitKeys;
    for (uint32_t d = 0; d < 10; ++d) digitKeys.push_back(keyWith('0' + d));
    auto [low, high] = std::minmax_element(digitKeys.begin(), digitKeys.end());
    if (*low == 0) return false;
    Mapping mapping = keyboardMapping();
    std::vector<uint32_t> row;
    for (int key = *low; key <= *high; ++key) {
      auto first = mapping.symbols.begin() + (key - mapping.first) * mapping.perKey;
      std::vector<uint32_t> symbols(first, first + mapping.perKey);
      for (uint32_t d = 0; d < 10; ++d) {
        if (digitKeys[d] != key || mapping.perKey < 2) continue;
        std::fill(symbols.begin(), symbols.end(), 0);
        symbols[0] = french[d];
        symbols[1] = '0' + d;
      }
      row.insert(row.end(), symbols.begin(), symbols.end());
    }
    xcb_connection_t* c = session_->connection();
    xcb_change_keyboard_mapping(c, static_cast<uint8_t>(*high - *low + 1), *low, mapping.perKey,
                                row.data());
    xcb_flush(c);
    // Until the program reads the new mapping.
    return waitFor([&] { return xKeyForKeysym(*x_, '&') != 0; });
  }
  bool pointAt(uint32_t window, Spot spot) override {
    auto frame = session_->outerFrame(window);
    if (!frame) return false;
    const int y = spot == Spot::topRow        ? frame->y
                  : spot == Spot::bottomRow   ? frame->y + frame->height - 1
                  : spot == Spot::belowBottom ? frame->y + frame->height
                  : spot == Spot::titleBar    ? frame->y + 10
                                              : frame->y + frame->height / 2;
    return xdotool({"mousemove", std::to_string(frame->x + frame->width / 2), std::to_string(y)});
  }
  void click() override { EXPECT_TRUE(xdotool({"click", "1"})); }
  void scrollUp() override { EXPECT_TRUE(xdotool({"click", "4"})); }
  void pressButton(uint32_t button) override {
    EXPECT_TRUE(xdotool({"mousedown", std::to_string(button)}));
  }
  void releaseButton(uint32_t button) override {
    EXPECT_TRUE(xdotool({"mouseup", std::to_string(button)}));
  }
  void nudge() override { EXPECT_TRUE(xdotool({"mousemove_relative", "3", "3"})); }
  void moveBy(int dx, int dy) override {
    // "--" lets a negative step through as a number.
    EXPECT_TRUE(xdotool({"mousemove_relative", "--", std::to_string(dx), std::to_string(dy)}));
  }
  std::optional<Point> topLeftOf(uint32_t window) override {
    // As the backend follows it, the primary monitor at the root's origin.
    auto frame = desktop_->outerFrame(window);
    if (!frame) return std::nullopt;
    return Point{static_cast<double>(frame->x), static_cast<double>(frame->y)};
  }
  bool waitFor(const std::function<bool()>& condition) override {
    return session_->waitUntil(condition, 15, [this] {
      QCoreApplication::processEvents();
      x_->dispatchPending();
      queue_->runPending();
    });
  }
  uint32_t showBar(int left, const OwnWindowTraits& traits,
                   const std::optional<std::vector<PixelRect>>& shape) override {
    if (!ownWindows_) ownWindows_ = std::make_unique<X11OwnWindows>(desktop_);
    const auto client = session_->outerFrame(clientWindow());
    if (!client) return 0;
    QWidget& bar = *bars_.emplace_back(std::make_unique<QWidget>());
    if (!applyOwnWindowTraits(bar, traits, *ownWindows_)) return 0;
    const NativeWindowId id = nativeWindowId(bar);
    if (shape && !ownWindows_->setShape(id, shape)) return 0;
    bar.setGeometry(client->x + left, client->y + client->height / 2 - kBarHeight / 2, kBarWidth,
                    kBarHeight);
    bar.show();
    if (!waitFor([&] { return bar.windowHandle() && bar.windowHandle()->isExposed(); })) return 0;
    const auto window = static_cast<uint32_t>(id);
    if (traits.neverFocused) return window;
    // The window manager handles a focusable bar: until it has placed it, and
    // the backend has found its frame (a click on a frame it does not know
    // yet counts as another application's).
    if (!session_->waitForWindowManager() ||
        !waitFor([&] { return desktop_->clientForFrame(session_->topLevelOf(window)) == window; }))
      return 0;
    return window;
  }
  bool switchDesktop(uint32_t desktop) override {
    // As a pager asks for it; the window manager has shown it once it has
    // handled the request and names the desktop current.
    if (!xdotool({"set_desktop", std::to_string(desktop)})) return false;
    return session_->waitForWindowManager() && waitFor([&] {
             auto current = session_->cardinals(session_->root(), "_NET_CURRENT_DESKTOP");
             return current && !current->empty() && current->front() == desktop;
           });
  }

  // A popup of ours (as the status menu is one) at (400, 400), shown and
  // holding the keyboard; its window, 0 when it did not show.
  uint32_t openPopup() {
    // The focus is another client's (as the tests give it before): Qt takes
    // that as the application's deactivation only after a delay, and then
    // closes the popups that are open, so it is let catch up first.
    if (!waitFor([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }))
      return 0;
    popup_ = std::make_unique<QWidget>(nullptr, Qt::Popup);
    popup_->setGeometry(400, 400, 200, 100);
    popup_->show();
    if (!waitFor([&] { return popup_->isVisible() && keyboardHeld(); })) return 0;
    return static_cast<uint32_t>(popup_->winId());
  }
  // How long one pass of the backend's pump runs (see X11Connection).
  void setDispatchSlice(std::chrono::milliseconds slice) { x_->setDispatchSlice(slice); }
  // Hides the popup; false when Qt kept the keyboard.
  bool closePopup() {
    popup_->hide();
    return waitFor([&] { return !keyboardHeld(); });
  }
  // A bar of ours no window manager handles (override-redirect) at (100, 450)
  // with the pointer over it, shown; its window, 0 when it did not show.
  uint32_t openBarUnderThePointer() {
    bar_ = std::make_unique<QWindow>();
    bar_->setFlags(Qt::BypassWindowManagerHint | Qt::FramelessWindowHint);
    bar_->setGeometry(100, 450, 200, 40);
    bar_->show();
    if (!waitFor([&] { return bar_->isExposed(); }) || !xdotool({"mousemove", "200", "470"}))
      return 0;
    return static_cast<uint32_t>(bar_->winId());
  }
  // Another client (the session's connection) holds the pointer, as an open
  // menu of another application does.
  bool grabPointerElsewhere() {
    xcb_connection_t* c = session_->connection();
    auto* reply = xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(
            c, 0, session_->root(), XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    free(reply);
    return grabbed;
  }
  void ungrabPointerElsewhere() {
    xcb_ungrab_pointer(session_->connection(), XCB_CURRENT_TIME);
    xcb_flush(session_->connection());
  }
  // Whether a client holds the keyboard. Asked as a grab for a window never
  // mapped, which the server answers "already grabbed" while another client
  // holds it and "not viewable" otherwise, without taking it: a grab that
  // took the keyboard, even for a moment, could meet the popup's own grab
  // and make it fail.
  bool keyboardHeld() {
    xcb_connection_t* c = session_->connection();
    if (!unmapped_) {
      unmapped_ = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, unmapped_, session_->root(), 0, 0, 1, 1, 0,
                        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    auto* reply =
        xcb_grab_keyboard_reply(c,
                                xcb_grab_keyboard(c, 0, unmapped_, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    const uint8_t status =
        reply ? reply->status : static_cast<uint8_t>(XCB_GRAB_STATUS_NOT_VIEWABLE);
    free(reply);
    if (status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED;
  }

 private:
  X11Desk() = default;
  // The server's keyboard mapping, read on the session's connection.
  struct Mapping {
    int first = 0, perKey = 0;
    std::vector<uint32_t> symbols;
  };
  Mapping keyboardMapping() {
    xcb_connection_t* c = session_->connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    Mapping mapping;
    mapping.first = setup->min_keycode;
    auto* reply = xcb_get_keyboard_mapping_reply(
        c,
        xcb_get_keyboard_mapping(c, setup->min_keycode,
                                 static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    if (!reply) return mapping;
    mapping.perKey = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    mapping.symbols.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
    free(reply);
    return mapping;
  }
  // The first key with `keysym` in any column, 0 when none has it.
  uint8_t keyWith(uint32_t keysym) {
    Mapping mapping = keyboardMapping();
    for (size_t i = 0; i < mapping.symbols.size(); ++i)
      if (mapping.symbols[i] == keysym)
        return static_cast<uint8_t>(mapping.first + i / mapping.perKey);
    return 0;
  }
  bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return session_->run(args) == 0;
  }
  std::shared_ptr<ManualMainQueue> queue_ = std::make_shared<ManualMainQueue>();
  std::unique_ptr<XSession> session_;
  std::shared_ptr<X11Connection> x_;
  std::shared_ptr<X11Screens> screens_;
  std::shared_ptr<X11Desktop> desktop_;
  std::string argv0_, platformFlag_ = "-platform", xcb_ = "xcb", displayFlag_ = "-display",
                      display_;
  std::vector<char*> argv_;
  int argc_ = 0;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<X11Events> events_;
  std::unique_ptr<X11HotKeys> hotKeys_;
  std::unique_ptr<QWindow> window_;
  std::unique_ptr<QWidget> popup_;
  std::unique_ptr<QWindow> bar_;
  xcb_window_t unmapped_ = 0;  // never mapped: see keyboardHeld
  std::unique_ptr<X11OwnWindows> ownWindows_;
  std::vector<std::unique_ptr<QWidget>> bars_;  // shown by showBar
  std::unique_ptr<TestClient> client_;
};

class InputRoutingE2E : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sim") {
      desk = std::make_unique<SimDesk>();
    } else {
      std::string error;
      desk = X11Desk::start(&error);
      ASSERT_TRUE(desk) << error;
    }
  }
  void TearDown() override { desk.reset(); }

  // Records what each kind of receiver hears of `mask`.
  // A key xdotool types is held for as long as a loaded machine keeps it
  // from letting go, and held past the server's repeat delay it repeats to
  // the window focused: our window's copy (through Qt) reaches local monitors
  // with `isARepeat` set, while the raw path of taps and global monitors has
  // no repeats. The tests count presses, so repeats are left out.
  void listen(EventMask mask) {
    desk->events().createEventTap(mask, EventTapOption::listenOnly, [this](const InputEvent& e) {
      if (!e.isARepeat) tapped.push_back(e);
      return true;
    });
    desk->events().addGlobalMonitor(mask, [this](const InputEvent& e) {
      if (!e.isARepeat) global.push_back(e);
    });
    desk->events().addLocalMonitor(mask, [this](const InputEvent& e) -> std::optional<InputEvent> {
      if (!e.isARepeat) local.push_back(e);
      return e;
    });
  }
  // Records, in the order heard, which kind of receiver heard a key of
  // `mask` and its key code ("tap 40", "global 40", "local 40").
  void listenInOrder(EventMask mask, std::vector<std::string>& order) {
    auto heard = [&order](const char* who, const InputEvent& e) {
      if (e.isARepeat) return;  // as in `listen`
      order.push_back(std::string(who) + " " + std::to_string(e.keyCode));
    };
    desk->events().createEventTap(mask, EventTapOption::listenOnly, [heard](const InputEvent& e) {
      heard("tap", e);
      return true;
    });
    desk->events().addGlobalMonitor(mask, [heard](const InputEvent& e) { heard("global", e); });
    desk->events().addLocalMonitor(mask, [heard](const InputEvent& e) -> std::optional<InputEvent> {
      heard("local", e);
      return e;
    });
  }
  // Clicks where the pointer is; true once the taps and the local monitors
  // (`ours`) or the global ones have heard it, the other kind not.
  bool clickHeardBy(bool ours) {
    const size_t taps = tapped.size(), locals = local.size(), globals = global.size();
    desk->click();
    const bool heard = desk->waitFor([&] {
      return tapped.size() == taps + 1 &&
             (ours ? local.size() == locals + 1 : global.size() == globals + 1);
    });
    EXPECT_TRUE(heard) << tapped.size() - taps << " taps, " << local.size() - locals << " local, "
                       << global.size() - globals << " global";
    EXPECT_EQ(ours ? global.size() : local.size(), ours ? globals : locals);
    return heard && (ours ? global.size() == globals : local.size() == locals);
  }
  static std::vector<InputEvent> only(const std::vector<InputEvent>& list, EventType type) {
    std::vector<InputEvent> found;
    for (const auto& e : list)
      if (e.type == type) found.push_back(e);
    return found;
  }

  std::unique_ptr<InputDesk> desk;
  std::vector<InputEvent> tapped, global, local;
};

TEST_P(InputRoutingE2E, AKeyTypedIntoOurWindowReachesLocalMonitorsOnlyWithTheTapsTimestamp) {
  listen(eventMaskBit(EventType::keyDown));
  ASSERT_TRUE(desk->focus(desk->ownWindow()));
  desk->typeA();
  ASSERT_TRUE(desk->waitFor([&] { return local.size() == 1 && tapped.size() == 1; }))
      << local.size() << " local, " << tapped.size() << " taps, " << global.size() << " global";
  ASSERT_TRUE(desk->focus(desk->clientWindow()));
  desk->typeA();
  ASSERT_TRUE(desk->waitFor([&] { return global.size() == 1 && tapped.size() == 2; }));

  EXPECT_EQ(local.size(), 1u) << "the client's key is not ours";
  EXPECT_EQ(local[0].keyCode, kKeyA);
  EXPECT_EQ(local[0].windowNumber, desk->ownWindow());
  EXPECT_TRUE(local[0].isOwnWindow);
  EXPECT_EQ(local[0].timestamp, tapped[0].timestamp) << "one press, one timestamp";
  EXPECT_EQ(tapped[0].windowNumber, desk->ownWindow());
  EXPECT_TRUE(tapped[0].isOwnWindow);

  EXPECT_EQ(global[0].keyCode, kKeyA);
  EXPECT_EQ(global[0].windowNumber, desk->clientWindow());
  EXPECT_FALSE(global[0].isOwnWindow);
  EXPECT_EQ(global[0].timestamp, tapped[1].timestamp);
  EXPECT_GT(tapped[1].timestamp, tapped[0].timestamp);
}

TEST_P(InputRoutingE2E, ClicksAndWheelNotchesGoWhereThePointerIs) {
  listen(eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::scrollWheel));
  ASSERT_TRUE(desk->pointAt(desk->ownWindow()));
  desk->click();
  desk->scrollUp();
  ASSERT_TRUE(desk->waitFor([&] { return local.size() == 2 && tapped.size() == 2; }));
  ASSERT_TRUE(desk->pointAt(desk->clientWindow()));
  desk->scrollUp();
  desk->click();
  ASSERT_TRUE(desk->waitFor([&] { return global.size() == 2 && tapped.size() == 4; }));
  EXPECT_EQ(local.size(), 2u);
  EXPECT_EQ(global.size(), 2u);

  struct Expected {
    const std::vector<InputEvent>& heard;
    size_t index, tap;
    EventType type;
    uint32_t window;
  };
  const Expected expected[] = {
      {local, 0, 0, EventType::leftMouseDown, desk->ownWindow()},
      {local, 1, 1, EventType::scrollWheel, desk->ownWindow()},
      {global, 0, 2, EventType::scrollWheel, desk->clientWindow()},
      {global, 1, 3, EventType::leftMouseDown, desk->clientWindow()},
  };
  for (const auto& x : expected) {
    const InputEvent& e = x.heard[x.index];
    const InputEvent& t = tapped[x.tap];
    SCOPED_TRACE(x.tap);
    EXPECT_EQ(e.type, x.type);
    EXPECT_EQ(t.type, x.type);
    EXPECT_EQ(e.windowNumber, x.window);
    EXPECT_EQ(t.windowNumber, x.window);
    EXPECT_EQ(e.isOwnWindow, x.window == desk->ownWindow());
    EXPECT_EQ(e.timestamp, t.timestamp) << "one event, one timestamp";
    if (x.type == EventType::scrollWheel) {
      // A wheel notch up: one line, not precise, no phases, on both paths.
      for (const InputEvent* s : {&e, &t}) {
        EXPECT_DOUBLE_EQ(s->deltaY, 1);
        EXPECT_DOUBLE_EQ(s->scrollingDeltaY, 1);
        EXPECT_DOUBLE_EQ(s->deltaX, 0);
        EXPECT_FALSE(s->hasPreciseScrollingDeltas);
        EXPECT_EQ(s->phase, kEventPhaseNone);
        EXPECT_EQ(s->momentumPhase, kEventPhaseNone);
      }
    }
  }
}

// A click on a bar of ours is ours (local monitors only), unless the bar lets
// clicks through or its shape leaves the point out: then it is the window's
// below, and global monitors hear it.
TEST_P(InputRoutingE2E, ClicksOnOurBarsAreOursUnlessTheyLetThemThrough) {
  listen(eventMaskBit(EventType::leftMouseDown));
  // The pointer goes to the bar's middle, its row 20.
  const struct {
    const char* what;
    int left;
    bool clickThrough;
    std::optional<std::vector<PixelRect>> shape;
    bool ours;
  } cases[] = {
      {"a plain bar", 10, false, std::nullopt, true},
      {"a bar letting clicks through", 80, true, std::nullopt, false},
      {"a bar cut to its top rows", 150, false, std::vector<PixelRect>{{0, 0, 60, 10}}, false},
      {"a bar cut to its middle rows", 220, false, std::vector<PixelRect>{{0, 10, 60, 20}}, true},
  };
  std::vector<uint32_t> bars;
  for (const auto& c : cases) {
    bars.push_back(desk->showBar(c.left, InputDesk::barTraits(c.clickThrough), c.shape));
    ASSERT_NE(bars.back(), 0u) << c.what;
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(desk->pointAt(bars[i]));
    ASSERT_TRUE(clickHeardBy(c.ours));
    const InputEvent& heard = c.ours ? local.back() : global.back();
    EXPECT_EQ(tapped.back().windowNumber, c.ours ? bars[i] : desk->clientWindow());
    EXPECT_EQ(heard.windowNumber, tapped.back().windowNumber);
    EXPECT_EQ(heard.isOwnWindow, c.ours);
    EXPECT_EQ(heard.timestamp, tapped.back().timestamp);
  }
}

// A bar of ours that can take the focus and is not on every desktop is a
// window the window manager handles: it stays on the desktop it showed on,
// and its clicks are ours only there. A never-focused bar shows on every
// desktop, whatever its traits say.
TEST_P(InputRoutingE2E, AFocusableBarOfOursStaysOnTheDesktopItShowedOn) {
  listen(eventMaskBit(EventType::leftMouseDown));
  OwnWindowTraits focusable = InputDesk::barTraits(false);
  focusable.neverFocused = false;
  focusable.onAllDesktops = false;
  OwnWindowTraits overAll = InputDesk::barTraits(false);
  overAll.onAllDesktops = false;
  const uint32_t stays = desk->showBar(10, focusable);
  const uint32_t everywhere = desk->showBar(150, overAll);
  ASSERT_NE(stays, 0u);
  ASSERT_NE(everywhere, 0u);
  // Each click's position, taken while its bar shows; the pointer goes back
  // there on the desktop the click is on.
  const struct {
    const char* what;
    uint32_t bar;
    uint32_t desktop;
    bool ours;
  } cases[] = {
      {"the focusable bar where it showed", stays, 0, true},
      {"the never-focused bar where it showed", everywhere, 0, true},
      {"the focusable bar's place on another desktop", stays, 1, false},
      {"the never-focused bar on another desktop", everywhere, 1, true},
      {"the focusable bar back on its desktop", stays, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(desk->switchDesktop(0));
    ASSERT_TRUE(desk->pointAt(c.bar));
    ASSERT_TRUE(desk->switchDesktop(c.desktop));
    ASSERT_TRUE(clickHeardBy(c.ours));
    if (c.ours)
      EXPECT_EQ(tapped.back().windowNumber, c.bar);
    else
      EXPECT_NE(tapped.back().windowNumber, c.bar);
    EXPECT_EQ(tapped.back().isOwnWindow, c.ours);
  }
}

TEST_P(InputRoutingE2E, AWindowsTopAndBottomRowsAreItsOwnTheRowBelowItIsNot) {
  // A side button, which no window manager binds on a frame (the wheel on a
  // title bar shades the window under openbox).
  listen(eventMaskBit(EventType::otherMouseDown));
  using Spot = InputDesk::Spot;
  const struct {
    const char* what;
    Spot spot;
    uint32_t window;
  } cases[] = {
      {"bottom row", Spot::bottomRow, desk->clientWindow()},
      {"the row below", Spot::belowBottom, 0},
      {"top row", Spot::topRow, desk->clientWindow()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = tapped.size();
    ASSERT_TRUE(desk->pointAt(desk->clientWindow(), c.spot));
    desk->pressButton(8);
    desk->releaseButton(8);
    ASSERT_TRUE(desk->waitFor([&] { return tapped.size() == before + 1; }));
    EXPECT_EQ(tapped.back().windowNumber, c.window);
  }
}

TEST_P(InputRoutingE2E, OurWindowsClicksAndScrollsCarryTheTapsTimestamp) {
  listen(eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::leftMouseUp) |
         eventMaskBit(EventType::scrollWheel));
  ASSERT_TRUE(desk->pointAt(desk->ownWindow()));
  constexpr size_t kRounds = 3;
  for (size_t i = 0; i < kRounds; ++i) {
    desk->click();
    desk->scrollUp();
  }
  ASSERT_TRUE(
      desk->waitFor([&] { return local.size() == 3 * kRounds && tapped.size() == 3 * kRounds; }));
  EXPECT_TRUE(global.empty());
  for (size_t i = 0; i < tapped.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(local[i].type, tapped[i].type);
    EXPECT_EQ(local[i].timestamp, tapped[i].timestamp) << "one event, one timestamp";
  }
}

TEST_P(InputRoutingE2E, AHotKeysPressReachesTapsAndGlobalMonitorsBeforeTheHotKey) {
  std::vector<std::string> order;
  desk->hotKeys().installHandler([&](const HotKeyEvent& e) {
    order.push_back("hot key " + std::to_string(e.id ? e.id->id : 0));
    return kHotKeyNoErr;
  });
  ASSERT_EQ(desk->hotKeys()
                .registerHotKey(kKeyK, keys::kCarbonCmdKey | keys::kCarbonOptionKey, HotKeyID{1, 7})
                .status,
            kHotKeyNoErr);
  listenInOrder(eventMaskBit(EventType::keyDown), order);

  ASSERT_TRUE(desk->focus(desk->clientWindow()));
  desk->pressCommandOptionK();
  ASSERT_TRUE(desk->waitFor([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<std::string>{"tap 40", "global 40", "hot key 7"}));

  // With our window focused the grabbed key reaches no local monitor.
  order.clear();
  ASSERT_TRUE(desk->focus(desk->ownWindow()));
  desk->pressCommandOptionK();
  desk->typeA();  // a marker: our window gets it after the hot key
  ASSERT_TRUE(desk->waitFor([&] { return order.size() == 4; }));
  // Qt's path and the raw one are not ordered against each other: compare each.
  std::vector<std::string> raw, ours;
  for (const auto& o : order) (o.rfind("local", 0) == 0 ? ours : raw).push_back(o);
  EXPECT_EQ(raw, (std::vector<std::string>{"tap 40", "hot key 7", "tap 0"}));
  EXPECT_EQ(ours, (std::vector<std::string>{"local 0"}));
}

TEST_P(InputRoutingE2E, AShiftedKeyKeepsItsKeyCodeOnEveryPath) {
  listen(eventMaskBit(EventType::keyDown));
  ASSERT_TRUE(desk->focus(desk->ownWindow()));
  struct Key {
    uint16_t keyCode;
    std::string characters, xKey;
  };
  // Shift makes these keys' symbols "exclam" and "ISO_Left_Tab".
  const Key keys[] = {{kKey1, "!", "1"}, {kKeyTab, "", "Tab"}};
  for (size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i].xKey);
    desk->typeShifted(keys[i].keyCode, keys[i].characters, keys[i].xKey);
    ASSERT_TRUE(desk->waitFor([&] { return local.size() == i + 1 && tapped.size() == i + 1; }));
    EXPECT_EQ(local[i].keyCode, keys[i].keyCode);
    EXPECT_EQ(tapped[i].keyCode, keys[i].keyCode);
  }
  EXPECT_EQ(local[0].characters, "!") << "the text typed, shifted";
  EXPECT_TRUE(global.empty());
}

TEST_P(InputRoutingE2E, AKeyCarriesTheCodeItsHotKeyGrabsOnEveryPath) {
  ASSERT_TRUE(desk->useFrenchNumberRow());
  struct Key {
    uint16_t keyCode;
    uint32_t keysym;
    const char* what;
  };
  // Digits the key gives only with Shift or NumLock, and one it gives unshifted.
  const Key keys[] = {{keys::kVK_ANSI_Keypad1, 0xffb1, "keypad 1, NumLock off"},
                      {keys::kVK_ANSI_Keypad0, 0xffb0, "keypad 0, NumLock off"},
                      {keys::kVK_ANSI_KeypadDecimal, 0xffae, "keypad decimal, NumLock off"},
                      {keys::kVK_ANSI_1, '1', "AZERTY 1 under &"},
                      {keys::kVK_ANSI_0, '0', "AZERTY 0 under agrave"},
                      {kKeyA, 'a', "a"}};
  std::vector<std::string> heard;
  desk->hotKeys().installHandler([&](const HotKeyEvent& e) {
    heard.push_back("hot key " + std::to_string(e.id ? e.id->id : 0));
    return kHotKeyNoErr;
  });
  listenInOrder(eventMaskBit(EventType::keyDown), heard);

  // Grabbed as hot keys while another client has the focus.
  std::vector<HotKeyRef> refs;
  for (size_t i = 0; i < std::size(keys); ++i) {
    HotKeyRegistration r =
        desk->hotKeys().registerHotKey(keys[i].keyCode, 0, HotKeyID{1, static_cast<uint32_t>(i)});
    ASSERT_EQ(r.status, kHotKeyNoErr) << keys[i].what;
    refs.push_back(r.ref);
  }
  ASSERT_TRUE(desk->focus(desk->clientWindow()));
  for (size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i].what);
    heard.clear();
    desk->typeKey(keys[i].keyCode, keys[i].keysym);
    ASSERT_TRUE(desk->waitFor([&] { return heard.size() >= 3; }));
    std::string code = std::to_string(keys[i].keyCode);
    EXPECT_EQ(heard, (std::vector<std::string>{"tap " + code, "global " + code,
                                               "hot key " + std::to_string(i)}));
  }

  // Typed into our window, with no hot key.
  for (HotKeyRef ref : refs) EXPECT_EQ(desk->hotKeys().unregisterHotKey(ref), kHotKeyNoErr);
  ASSERT_TRUE(desk->focus(desk->ownWindow()));
  for (size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i].what);
    heard.clear();
    desk->typeKey(keys[i].keyCode, keys[i].keysym);
    ASSERT_TRUE(desk->waitFor([&] { return heard.size() >= 2; }));
    // Qt's path and the raw one are not ordered against each other.
    std::sort(heard.begin(), heard.end());
    std::string code = std::to_string(keys[i].keyCode);
    EXPECT_EQ(heard, (std::vector<std::string>{"local " + code, "tap " + code}));
  }
}

TEST_P(InputRoutingE2E, EachHeldButtonCountsOnItsOwn) {
  listen(eventMaskBit(EventType::otherMouseDown) | eventMaskBit(EventType::otherMouseUp) |
         eventMaskBit(EventType::otherMouseDragged) | eventMaskBit(EventType::mouseMoved));
  ASSERT_TRUE(desk->pointAt(desk->clientWindow()));
  // A side button pressed and released while the middle one is held: the
  // middle one still drags, in the window it was pressed in.
  desk->pressButton(2);
  desk->pressButton(8);
  desk->releaseButton(8);
  desk->nudge();
  desk->releaseButton(2);
  desk->nudge();
  std::vector<InputEvent> heard;  // from the first press on
  ASSERT_TRUE(desk->waitFor([&] {
    heard.clear();
    for (const InputEvent& e : global)
      if (!heard.empty() || e.type == EventType::otherMouseDown) heard.push_back(e);
    return heard.size() >= 6;
  }));
  std::vector<EventType> types;
  for (const InputEvent& e : heard) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<EventType>{EventType::otherMouseDown, EventType::otherMouseDown,
                                           EventType::otherMouseUp, EventType::otherMouseDragged,
                                           EventType::otherMouseUp, EventType::mouseMoved}));
  EXPECT_EQ(heard[3].windowNumber, desk->clientWindow());
}

// A drag from another application's window over one of ours stays the
// window's it began in, to the release: global monitors hear every step,
// local monitors none; the move after the release is ours again.
TEST_P(InputRoutingE2E, ADragKeepsTheWindowItBeganInWhereverThePointerGoes) {
  listen(eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::leftMouseDragged) |
         eventMaskBit(EventType::leftMouseUp) | eventMaskBit(EventType::mouseMoved));
  // Each step heard before the next: the backend reads where the pointer is
  // when it handles an event.
  ASSERT_TRUE(desk->pointAt(desk->clientWindow()));
  desk->pressButton(1);
  ASSERT_TRUE(desk->waitFor([&] { return !only(global, EventType::leftMouseDown).empty(); }));
  // (On X11 a warp of the pointer is no device's motion: the nudge is.)
  ASSERT_TRUE(desk->pointAt(desk->ownWindow()));
  desk->nudge();
  ASSERT_TRUE(desk->waitFor([&] { return !only(tapped, EventType::leftMouseDragged).empty(); }));
  desk->releaseButton(1);
  ASSERT_TRUE(desk->waitFor([&] { return !only(tapped, EventType::leftMouseUp).empty(); }));
  desk->nudge();
  ASSERT_TRUE(desk->waitFor([&] { return !only(local, EventType::mouseMoved).empty(); }))
      << tapped.size() << " taps, " << global.size() << " global";
  std::vector<EventType> types;
  for (const InputEvent& e : global)
    if (e.type != EventType::mouseMoved) {
      types.push_back(e.type);
      EXPECT_EQ(e.windowNumber, desk->clientWindow());
      EXPECT_FALSE(e.isOwnWindow);
    }
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types.front(), EventType::leftMouseDown);
  EXPECT_EQ(types.back(), EventType::leftMouseUp);
  EXPECT_EQ(std::count(types.begin(), types.end(), EventType::leftMouseDragged),
            static_cast<long>(types.size()) - 2);
  for (const InputEvent& e : local) EXPECT_EQ(e.type, EventType::mouseMoved);
  EXPECT_EQ(only(local, EventType::mouseMoved).back().windowNumber, desk->ownWindow());
}

// A press of the left, right or middle button in another application's
// window focuses it, as openbox and metacity bind those buttons (icewm and
// fluxbox focus with the left one only); a side button does not, but under
// xfwm4, which binds every button (its raise_with_any_button). A press on
// a bar of ours that never takes the focus leaves the focus where it was: no
// window manager handles the bar, nor does the toolkit ask for the focus.
// Where the focus is shows in the window that a key typed next goes to.
TEST_P(InputRoutingE2E, APressFocusesAWindowOnlyWhereTheWindowManagerDoes) {
  listen(eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::leftMouseDown) |
         eventMaskBit(EventType::rightMouseDown) | eventMaskBit(EventType::otherMouseDown));
  const uint32_t bar = desk->showBar(10, InputDesk::barTraits(false));
  ASSERT_NE(bar, 0u);
  const uint32_t own = desk->ownWindow(), client = desk->clientWindow();
  const bool leftOnly =
      GetParam() == "x11" && (windowManagerName() == "icewm" || windowManagerName() == "fluxbox");
  const uint32_t otherButtonsFocus = leftOnly ? own : client;
  const uint32_t sideButtonFocuses =
      GetParam() == "x11" && windowManagerName() == "xfwm4" ? client : own;
  const struct {
    const char* what;
    uint32_t focused;    // before the press
    uint32_t pressedIn;  // the window under the pointer
    uint32_t button;     // X's number
    uint32_t keyGoesTo;
  } cases[] = {
      {"a right press in the client's window", own, client, 3, otherButtonsFocus},
      {"a middle press in the client's window", own, client, 2, otherButtonsFocus},
      {"a side button's press in the client's window", own, client, 8, sideButtonFocuses},
      {"a left press on our bar", client, bar, 1, client},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(desk->focus(c.focused));
    ASSERT_TRUE(desk->pointAt(c.pressedIn));
    const size_t presses = tapped.size();
    desk->pressButton(c.button);
    desk->releaseButton(c.button);
    ASSERT_TRUE(desk->waitFor([&] { return tapped.size() == presses + 1; }));
    ASSERT_EQ(tapped.back().windowNumber, c.pressedIn);
    const size_t keys = only(tapped, EventType::keyDown).size();
    const size_t heard =
        only(local, EventType::keyDown).size() + only(global, EventType::keyDown).size();
    desk->typeA();
    ASSERT_TRUE(desk->waitFor([&] {
      return only(tapped, EventType::keyDown).size() == keys + 1 &&
             only(local, EventType::keyDown).size() + only(global, EventType::keyDown).size() ==
                 heard + 1;
    }));
    EXPECT_EQ(tapped.back().windowNumber, c.keyGoesTo);
    EXPECT_EQ(tapped.back().isOwnWindow, c.keyGoesTo == own);
  }
}

TEST_P(InputRoutingE2E, PressedMouseButtonsHoldsEveryButtonHeldSideOnesToo) {
  ASSERT_TRUE(desk->pointAt(desk->clientWindow()));
  constexpr uint32_t kBack = 1u << 3, kForward = 1u << 4;  // X buttons 8 and 9
  struct Step {
    bool press;
    uint32_t button;
    uint32_t held;  // pressedMouseButtons after the step
  };
  const Step steps[] = {
      {true, 8, kBack},
      {true, 2, kBack | kOtherMouseButton},
      {true, 9, kBack | kOtherMouseButton | kForward},
      {false, 8, kOtherMouseButton | kForward},
      {false, 2, kForward},
      {true, 1, kForward | kLeftMouseButton},
      {false, 9, kLeftMouseButton},
      {false, 1, 0},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    if (s.press)
      desk->pressButton(s.button);
    else
      desk->releaseButton(s.button);
    uint32_t held = 0;
    EXPECT_TRUE(desk->waitFor([&] {
      held = desk->events().pressedMouseButtons();
      return held == s.held;
    })) << "step "
        << i << ": held " << held << ", expected " << s.held;
  }
}

// The user drags a window by its title bar: the window manager moves it with
// the pointer, and every step of the drag reaches the taps and the global
// monitors as the window's, each where the pointer was.
TEST_P(InputRoutingE2E, DraggingAWindowByItsTitleBarMovesItAndEachStepIsHeard) {
  listen(eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::leftMouseDragged) |
         eventMaskBit(EventType::leftMouseUp));
  const uint32_t client = desk->clientWindow();
  const std::optional<Point> start = desk->topLeftOf(client);
  ASSERT_TRUE(start);
  ASSERT_TRUE(desk->pointAt(client, InputDesk::Spot::titleBar));
  desk->pressButton(1);
  ASSERT_TRUE(desk->waitFor([&] { return tapped.size() == 1; }));
  EXPECT_EQ(desk->events().pressedMouseButtons(), kLeftMouseButton);
  const std::pair<int, int> steps[] = {{20, 10}, {20, 10}, {-10, 15}};
  for (auto [dx, dy] : steps) {
    const size_t heard = tapped.size() + 1;
    desk->moveBy(dx, dy);
    ASSERT_TRUE(desk->waitFor([&] { return tapped.size() == heard; })) << dx << "," << dy;
  }
  // The window follows while the button is still held.
  EXPECT_TRUE(desk->waitFor([&] { return desk->topLeftOf(client) != start; }));
  desk->releaseButton(1);
  ASSERT_TRUE(desk->waitFor([&] { return tapped.size() == 5 && global.size() == 5; }));

  std::vector<EventType> types;
  for (const InputEvent& e : tapped) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<EventType>{EventType::leftMouseDown, EventType::leftMouseDragged,
                                           EventType::leftMouseDragged, EventType::leftMouseDragged,
                                           EventType::leftMouseUp}));
  const Point pressed = tapped[0].globalLocation;
  const Point travelled[] = {{0, 0}, {20, 10}, {40, 20}, {30, 35}, {30, 35}};
  for (size_t i = 0; i < tapped.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tapped[i].globalLocation,
              (Point{pressed.x + travelled[i].x, pressed.y + travelled[i].y}));
    EXPECT_EQ(tapped[i].windowNumber, client);
    EXPECT_FALSE(tapped[i].isOwnWindow);
    EXPECT_EQ(global[i].type, tapped[i].type);
    EXPECT_EQ(global[i].timestamp, tapped[i].timestamp);
  }
  EXPECT_TRUE(local.empty()) << "not ours";
  EXPECT_EQ(desk->events().pressedMouseButtons(), 0u);
  // Where the window manager left the window: moved as the pointer was.
  // fluxbox starts the move at the drag's first step, so the window trails
  // the pointer by that step.
  const bool fromFirstStep = GetParam() == "x11" && windowManagerName() == "fluxbox";
  const Point moved = fromFirstStep ? Point{10, 25} : Point{30, 35};
  std::optional<Point> now;
  EXPECT_TRUE(desk->waitFor([&] {
    now = desk->topLeftOf(client);
    return now == Point{start->x + moved.x, start->y + moved.y};
  })) << "from "
      << start->x << "," << start->y << " to "
      << (now ? std::to_string(now->x) + "," + std::to_string(now->y) : "nowhere");
}

INSTANTIATE_TEST_SUITE_P(Backends, InputRoutingE2E, ::testing::Values("sim", "x11"),
                         [](const auto& info) { return info.param; });

// Grabs, which only the X server has.
class GrabbedInputE2E : public InputRoutingE2E {
 protected:
  X11Desk& x11() { return static_cast<X11Desk&>(*desk); }
};

TEST_P(GrabbedInputE2E, WhileOurPopupShowsItsKeysAndWheelReachNoGlobalMonitor) {
  listen(eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::scrollWheel));
  ASSERT_TRUE(desk->focus(desk->clientWindow()));
  ASSERT_TRUE(desk->pointAt(desk->clientWindow()));
  desk->typeA();
  ASSERT_TRUE(desk->waitFor([&] { return global.size() == 1 && tapped.size() == 1; }));
  EXPECT_EQ(global[0].windowNumber, desk->clientWindow()) << "no popup: the client's key";

  uint32_t popup = x11().openPopup();
  ASSERT_NE(popup, 0u);
  desk->typeA();
  desk->scrollUp();
  ASSERT_TRUE(desk->waitFor([&] { return local.size() == 2 && tapped.size() == 3; }))
      << "Qt's grab gives the popup the key and the wheel";
  EXPECT_EQ(global.size(), 1u) << "the popup's input is ours";
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const InputEvent& t = tapped[i + 1];
    EXPECT_EQ(t.type, local[i].type);
    EXPECT_TRUE(t.isOwnWindow);
    EXPECT_EQ(t.windowNumber, popup);
    EXPECT_EQ(local[i].windowNumber, popup);
    EXPECT_EQ(t.timestamp, local[i].timestamp) << "one event, one timestamp";
  }

  ASSERT_TRUE(x11().closePopup());
  desk->typeA();
  ASSERT_TRUE(desk->waitFor([&] { return global.size() == 2 && tapped.size() == 4; }));
  EXPECT_EQ(global[1].windowNumber, desk->clientWindow()) << "the popup gone, the client's again";
}

// Our window's copy of a wheel turn is stamped with the raw event's time,
// which a pass of the pump may not have reached yet when the copy comes: a
// pass ends with its slice, here after a single event, with the keys' events
// still ahead of the wheel's. (Qt stamps its copy with the time the wheel's
// button was let go, so a pause before that tells the two stamps apart.)
TEST_P(GrabbedInputE2E, OurWindowsWheelKeepsTheRawTimeBehindWhatOnePassTakes) {
  listen(eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::scrollWheel));
  ASSERT_TRUE(desk->pointAt(desk->ownWindow()));
  ASSERT_TRUE(desk->waitFor([] { return true; }));  // one pump: the move taken
  x11().setDispatchSlice(std::chrono::milliseconds(0));
  for (int i = 0; i < 3; ++i) desk->typeA();
  desk->pressButton(4);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  desk->releaseButton(4);
  auto wheelOf = [](const std::vector<InputEvent>& heard) -> const InputEvent* {
    for (const InputEvent& e : heard)
      if (e.type == EventType::scrollWheel) return &e;
    return nullptr;
  };
  ASSERT_TRUE(desk->waitFor([&] { return wheelOf(local) && wheelOf(tapped); }));
  EXPECT_TRUE(wheelOf(tapped)->isOwnWindow);
  EXPECT_EQ(wheelOf(tapped)->windowNumber, desk->ownWindow());
  EXPECT_EQ(wheelOf(local)->timestamp, wheelOf(tapped)->timestamp)
      << std::fixed << wheelOf(local)->timestamp << " " << wheelOf(tapped)->timestamp;
  EXPECT_EQ(wheelOf(global), nullptr) << "ours";
}

TEST_P(GrabbedInputE2E, AClickAnotherClientsGrabKeptFromUsLendsNoTimeToTheNext) {
  TESSELLON_E2E_SKIP_UNDER("openbox",
                           "it replays clicks on override-redirect windows too (seen: Qt's copy "
                           "stamped 0-2 ms after the raw event), so no copy is known by its time");
  uint32_t bar = x11().openBarUnderThePointer();
  ASSERT_NE(bar, 0u);
  listen(eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::leftMouseUp));
  // A click Qt gets, before the grab.
  desk->click();
  ASSERT_TRUE(desk->waitFor([&] { return local.size() == 2 && tapped.size() == 2; }));
  // Another application's menu holds the pointer: our bar's click reaches
  // the taps, Qt never gets it.
  ASSERT_TRUE(x11().grabPointerElsewhere());
  desk->click();
  ASSERT_TRUE(desk->waitFor([&] { return tapped.size() == 4; }));
  EXPECT_EQ(local.size(), 2u) << "the grab kept Qt's copies from us";
  x11().ungrabPointerElsewhere();
  desk->click();
  ASSERT_TRUE(desk->waitFor([&] { return local.size() == 4 && tapped.size() == 6; }));
  EXPECT_GT(tapped[4].timestamp, tapped[2].timestamp);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const InputEvent& t = tapped[i < 2 ? i : i + 2];  // the grabbed click had no copy
    EXPECT_EQ(local[i].type, t.type);
    EXPECT_EQ(local[i].windowNumber, bar);
    EXPECT_EQ(local[i].timestamp, t.timestamp) << "each click's own time";
  }
}

INSTANTIATE_TEST_SUITE_P(X11, GrabbedInputE2E, ::testing::Values("x11"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tessellon::testing::e2e
