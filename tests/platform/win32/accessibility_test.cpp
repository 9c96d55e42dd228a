// The Windows accessibility bridge in the process, over a tree of its own:
// what Wine cannot carry to another process (UI Automation's patterns and
// bounds), a reader's requests and how they wake the loop, what an
// announcement puts where, providers called from other threads, and objects
// that outlive the bridge.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>

#include "platform/win32/accessible_objects.h"
#include "platform/win32/object_requests.h"
#include "platform/win32/win32_accessibility.h"
#include "tests/support/fake_tree.h"

namespace {

namespace a11y = platform::a11y;
namespace access = platform::win32::access;

// Node ids in the fake tree, beside a11y::root_node and a11y::no_node; the tests pass them to
// changed() and to access::context::event_child_id.
constexpr a11y::node_id kForm = 2, kButton = 3, kPanel = 4, kFace = 5;

// The main window's tree as the class library gives it: a form, its button,
// its panel with one face, hidden.
void SetOutMainWindow(test_support::fake_tree& tree) {
  // Every node the tests expect to see carries all three of enabled, visible and showing; the face
  // gets only enabled, which is why the tests expect it to be offscreen, with zero bounds, and
  // never hit.
  const unsigned shown = a11y::enabled | a11y::visible | a11y::showing;
  // The root node has no parent and only the form as its child; it does not appear in either walk,
  // which both start at the form.
  tree.add(a11y::root_node, a11y::no_node, {kForm}, a11y::role::application, "Nubrel", shown);
  // The form's window number 7 matches the value SetUp stores in the test window's
  // window_id_property, tying this node to that window.
  tree.add(kForm, a11y::root_node, {kButton, kPanel}, a11y::role::frame, "Nubrel", shown | a11y::active,
           {100, 100, 124, 163}, "Form1")
      .window = 7;
  // The button is the only focused node and its one action "click" is index 0, the pair the invoke
  // test reads back from tree_.last_action.
  tree.add(kButton, kForm, {}, a11y::role::push_button, "Бросить кости", shown | a11y::focusable | a11y::focused,
           {108, 220, 97, 25}, "btn1")
      .actions = {"click"};
  // The panel has no actions, so its Invoke pattern comes back null and its MSAA default action is
  // refused.
  tree.add(kPanel, kForm, {kFace}, a11y::role::panel, "Ничего не выпало", shown | a11y::focusable,
           {108, 108, 97, 105}, "pnl1");
  // Its own bounds are wider than the panel (105 against 97), yet the bridge reports it with zero
  // bounds because it is not showing.
  tree.add(kFace, kPanel, {}, a11y::role::image, "Выпало 1", a11y::enabled, {108, 108, 105, 105}, "img1");
}

// A VT_I4 VARIANT holds no resource, so these values are passed by copy and never cleared.
VARIANT ChildId(LONG id) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

// A child by its position among its parent's children (1 to n).
VARIANT Position(LONG n) { return ChildId(n); }

// A node below the window's client object as a WinEvent names it.
VARIANT EventChild(a11y::node_id id) { return ChildId(access::context::event_child_id(id)); }

// Takes ownership of the BSTR: the copy uses SysStringLen rather than a terminator, a null BSTR
// gives an empty string, and the BSTR is freed either way.
std::wstring Take(BSTR b) {
  std::wstring out = b ? std::wstring(b, SysStringLen(b)) : std::wstring();
  SysFreeString(b);
  return out;
}

// The test's window answers WM_GETOBJECT through the bridge, as the
// display's windows do, so that oleacc's own functions reach the objects.
WNDPROC static_procedure = nullptr;

// Any message other than WM_GETOBJECT, and any WM_GETOBJECT while no object_requests is current or
// get_object declines, goes on to the STATIC class procedure saved in static_procedure.
LRESULT CALLBACK AnswerThroughTheBridge(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT answer = 0;
  platform::win32::object_requests* requests = platform::win32::current_object_requests();
  if (message == WM_GETOBJECT && requests && requests->get_object(hwnd, wparam, lparam, answer)) return answer;
  return CallWindowProcW(static_procedure, hwnd, message, wparam, lparam);
}

// Consumes the VARIANT: the IDispatch reference is released and the VARIANT marked empty, so the
// caller owns only the returned IAccessible; a VT_I4 child id or a null dispatch gives null.
IAccessible* AccessibleOf(VARIANT& v) {
  IAccessible* acc = nullptr;
  if (v.vt == VT_DISPATCH && v.pdispVal) {
    v.pdispVal->QueryInterface(access::iid_accessible, reinterpret_cast<void**>(&acc));
    v.pdispVal->Release();
  }
  v.vt = VT_EMPTY;
  return acc;
}

// Anything but S_OK, including S_FALSE, reads as "(none)", as does a null object; the tests use
// that text to see that an id was refused.
std::wstring NameOf(IAccessible* acc, VARIANT child = ChildId(CHILDID_SELF)) {
  BSTR b = nullptr;
  return acc && acc->get_accName(child, &b) == S_OK ? Take(b) : L"(none)";
}

// The HRESULT is not checked; role starts as VT_EMPTY, so a failed call, like a role given as
// text, yields -1.
long RoleOf(IAccessible* acc) {
  VARIANT role;
  role.vt = VT_EMPTY;
  acc->get_accRole(ChildId(CHILDID_SELF), &role);
  return role.vt == VT_I4 ? role.lVal : -1;
}

// What a screen reader's walk lists: each object's depth, role and name,
// its children found through AccessibleChildren, each a full object whose
// parent is the object it was found in.
void Walk(IAccessible* acc, int depth, std::vector<std::wstring>& out) {
  // One line per object, for example "1 <role> Бросить кости" for the button one level below the
  // client.
  out.push_back(std::to_wstring(depth) + L" " + std::to_wstring(RoleOf(acc)) + L" " + NameOf(acc));
  long count = -1;
  ASSERT_EQ(acc->get_accChildCount(&count), S_OK);
  // One slot more than count, so data() points at storage even for an object with no children.
  std::vector<VARIANT> children(static_cast<std::size_t>(count) + 1);
  LONG obtained = -1;
  ASSERT_TRUE(SUCCEEDED(AccessibleChildren(acc, 0, count, children.data(), &obtained)));
  ASSERT_EQ(obtained, count);
  // The ASSERTs here return only from the current Walk call, so a failure in one branch still lets
  // the caller walk the siblings.
  for (LONG i = 0; i < obtained; ++i) {
    SCOPED_TRACE(::testing::PrintToString(NameOf(acc)) + " child " + std::to_string(i + 1));
    ASSERT_EQ(children[i].vt, VT_DISPATCH) << "every child is an object of its own";
    IAccessible* child = AccessibleOf(children[i]);
    ASSERT_NE(child, nullptr);
    IDispatch* parent = nullptr;
    EXPECT_EQ(child->get_accParent(&parent), S_OK);
    IAccessible* parent_acc = nullptr;
    if (parent) parent->QueryInterface(access::iid_accessible, reinterpret_cast<void**>(&parent_acc));
    // The parent is checked by name, not identity, so a separate object with the same name also
    // passes.
    EXPECT_EQ(NameOf(parent_acc), NameOf(acc)) << "the parent it names";
    if (parent_acc) parent_acc->Release();
    if (parent) parent->Release();
    // The child is walked before its reference is released, so the object stays alive throughout
    // its subtree.
    Walk(child, depth + 1, out);
    child->Release();
  }
}

// Each test gets a fresh tree, a STATIC window subclassed to answer through the bridge, and a
// bridge started over that tree.
class WindowsBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetOutMainWindow(tree_);
    // Placed at the form's top-left corner (100, 100), so screen points the tests pick within the
    // tree's bounds fall inside this window.
    window_ = CreateWindowExW(0, L"STATIC", L"Nubrel", WS_OVERLAPPEDWINDOW, 100, 100, 132, 190, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    // SetWindowLongPtrW returns the class procedure, which AnswerThroughTheBridge forwards to; the
    // subclass and the property are in place before the bridge starts.
    static_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AnswerThroughTheBridge)));
    SetPropW(window_, platform::win32::window_id_property, reinterpret_cast<HANDLE>(std::uintptr_t{7}));
    bridge_ = std::make_unique<platform::win32::win32_bridge>();
    bridge_->start(tree_);
  }

  // The bridge goes before the window it answers for, and the property is removed before
  // DestroyWindow, as Win32 requires of properties an application added.
  void TearDown() override {
    bridge_.reset();
    RemovePropW(window_, platform::win32::window_id_property);
    DestroyWindow(window_);
  }

  // The root provider as UI Automation is handed it, as its fragment root.
  IRawElementProviderFragmentRoot* Root() {
    // The returned reference is owned here: it is released after QueryInterface, leaving the
    // caller one reference to the fragment root or null.
    IRawElementProviderSimple* simple = bridge_->root_provider(window_);
    EXPECT_NE(simple, nullptr) << "the system has UI Automation's library";
    if (!simple) return nullptr;
    IRawElementProviderFragmentRoot* root = nullptr;
    simple->QueryInterface(access::iid_provider_fragment_root, reinterpret_cast<void**>(&root));
    simple->Release();
    return root;
  }

  // Null when there is nothing in that direction; a non-null result is a reference the caller must
  // release.
  static IRawElementProviderFragment* Go(IRawElementProviderFragment* from, NavigateDirection d) {
    IRawElementProviderFragment* to = nullptr;
    EXPECT_EQ(from->Navigate(d, &to), S_OK);
    return to;
  }

  // VT_EMPTY when the element lacks IRawElementProviderSimple; a BSTR result is the caller's to
  // free, which Text does through Take.
  static VARIANT Property(IUnknown* element, PROPERTYID id) {
    IRawElementProviderSimple* simple = nullptr;
    element->QueryInterface(access::iid_provider_simple, reinterpret_cast<void**>(&simple));
    VARIANT v;
    v.vt = VT_EMPTY;
    if (simple) {
      EXPECT_EQ(simple->GetPropertyValue(id, &v), S_OK);
      simple->Release();
    }
    return v;
  }

  static std::wstring Text(IUnknown* element, PROPERTYID id) {
    VARIANT v = Property(element, id);
    return v.vt == VT_BSTR ? Take(v.bstrVal) : L"(not text)";
  }

  // UI Automation's tree walk over the providers, as its walkers go: first
  // child, then each next sibling, every element's parent the one it was
  // reached from and its fragment root the window's.
  static void WalkFragments(IRawElementProviderFragment* e, IRawElementProviderFragmentRoot* root, int depth,
                              std::vector<std::wstring>& out) {
    // For example "1 Бросить кости" for the button, one level below the form.
    out.push_back(std::to_wstring(depth) + L" " + Text(e, access::uia_name));
    IRawElementProviderFragmentRoot* its_root = nullptr;
    EXPECT_EQ(e->get_FragmentRoot(&its_root), S_OK);
    // Compared by pointer, so each element must hand back the same root object that Root() gave.
    EXPECT_EQ(its_root, root);
    if (its_root) its_root->Release();
    IRawElementProviderFragment* child = nullptr;
    EXPECT_EQ(e->Navigate(NavigateDirection_FirstChild, &child), S_OK);
    while (child) {
      IRawElementProviderFragment* parent = nullptr;
      EXPECT_EQ(child->Navigate(NavigateDirection_Parent, &parent), S_OK);
      // Pointer identity again: navigating back up must reach the very provider that was navigated
      // from.
      EXPECT_EQ(parent, e) << "the parent of what was reached from it";
      if (parent) parent->Release();
      WalkFragments(child, root, depth + 1, out);
      IRawElementProviderFragment* next = nullptr;
      // The next sibling is fetched before the child is released, since it is reached from the
      // child.
      EXPECT_EQ(child->Navigate(NavigateDirection_NextSibling, &next), S_OK);
      child->Release();
      child = next;
    }
  }

  // Removes at most one wake message aimed at the test window; the filter's bounds are both the
  // bridge's wake message, so other messages stay queued.
  bool WakeWasPosted() {
    MSG m;
    return PeekMessageW(&m, window_, platform::win32::bridge_wake_message(), platform::win32::bridge_wake_message(),
                        PM_REMOVE) != 0;
  }

  HWND window_ = nullptr;
  test_support::fake_tree tree_;
  std::unique_ptr<platform::win32::win32_bridge> bridge_;
};

TEST_F(WindowsBridgeTest, FragmentsNavigateAndGiveTheirTypesNamesIdsFocusAndBounds) {
  IRawElementProviderFragmentRoot* root = Root();
  ASSERT_NE(root, nullptr);
  IRawElementProviderFragment* form = nullptr;
  root->QueryInterface(access::iid_provider_fragment, reinterpret_cast<void**>(&form));
  ASSERT_NE(form, nullptr);
  // Null is the expected answer here, and Go still checks that the call succeeded.
  EXPECT_EQ(Go(form, NavigateDirection_Parent), nullptr) << "the window's own parent is UI Automation's";

  IRawElementProviderFragment* button = Go(form, NavigateDirection_FirstChild);
  ASSERT_NE(button, nullptr);
  IRawElementProviderFragment* panel = Go(button, NavigateDirection_NextSibling);
  ASSERT_NE(panel, nullptr);
  // Null confirms the panel is the form's last child.
  EXPECT_EQ(Go(panel, NavigateDirection_NextSibling), nullptr);
  IRawElementProviderFragment* face = Go(panel, NavigateDirection_FirstChild);
  ASSERT_NE(face, nullptr);
  IRawElementProviderFragment* back = Go(face, NavigateDirection_Parent);
  // Pointer equality holds only if the bridge hands out one provider per node, not a new one per
  // navigation.
  EXPECT_EQ(back, panel) << "one provider a node";

  struct expected {
    IRawElementProviderFragment* element;
    long type;
    const wchar_t* name;
    const wchar_t* id;
    bool focused, focusable, offscreen;
    UiaRect bounds;
  };
  // The face's bounds are zero, not its tree bounds, and it is offscreen, because it lacks
  // showing.
  const expected cases[] = {
      {button, access::uia_button, L"Бросить кости", L"btn1", true, true, false, {108, 220, 97, 25}},
      {panel, access::uia_pane, L"Ничего не выпало", L"pnl1", false, true, false, {108, 108, 97, 105}},
      {face, access::uia_image, L"Выпало 1", L"img1", false, false, true, {0, 0, 0, 0}},
  };
  for (const expected& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
    VARIANT type = Property(c.element, access::uia_control_type);
    EXPECT_EQ(type.vt, VT_I4);
    EXPECT_EQ(type.lVal, c.type);
    EXPECT_EQ(Text(c.element, access::uia_name), c.name);
    EXPECT_EQ(Text(c.element, access::uia_automation_id), c.id);
    EXPECT_EQ(Property(c.element, access::uia_has_keyboard_focus).boolVal, c.focused ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(Property(c.element, access::uia_is_keyboard_focusable).boolVal,
              c.focusable ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(Property(c.element, access::uia_is_offscreen).boolVal, c.offscreen ? VARIANT_TRUE : VARIANT_FALSE);
    UiaRect r{};
    EXPECT_EQ(c.element->get_BoundingRectangle(&r), S_OK);
    EXPECT_EQ(r.left, c.bounds.left);
    EXPECT_EQ(r.top, c.bounds.top);
    EXPECT_EQ(r.width, c.bounds.width);
    EXPECT_EQ(r.height, c.bounds.height);
    SAFEARRAY* runtime = nullptr;
    EXPECT_EQ(c.element->GetRuntimeId(&runtime), S_OK);
    ASSERT_NE(runtime, nullptr);
    LONG index = 0;
    int first = 0;
    SafeArrayGetElement(runtime, &index, &first);
    // Only the first element of the runtime id is read.
    EXPECT_EQ(first, access::uia_append_runtime_id) << "UI Automation puts the window's id before ours";
    SafeArrayDestroy(runtime);
  }

  IRawElementProviderFragment* hit = nullptr;
  // (156, 232) lies inside the button's {108, 220, 97, 25}, which spans x 108 to 205 and y 220 to
  // 245.
  EXPECT_EQ(root->ElementProviderFromPoint(108 + 48, 220 + 12, &hit), S_OK);
  EXPECT_EQ(hit, button) << "the button under the point";
  IRawElementProviderFragment* in_panel = nullptr;
  // (110, 110) is inside both the panel and the face's tree bounds; the panel answers because the
  // face is not showing.
  EXPECT_EQ(root->ElementProviderFromPoint(110, 110, &in_panel), S_OK);
  EXPECT_EQ(in_panel, panel) << "a hidden face is not hit";
  // Points another process sends: far away is nowhere, not a number is refused.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x, y;
    HRESULT answer;
  } far_points[] = {{1e300, -1e300, S_OK}, {3e9, 5, S_OK}, {nan, 5, E_INVALIDARG}, {5, inf, E_INVALIDARG}};
  for (const auto& p : far_points) {
    // Seeded with a non-null pointer so the check below proves the call wrote null.
    auto* nowhere = reinterpret_cast<IRawElementProviderFragment*>(root);  // not left as it was
    EXPECT_EQ(root->ElementProviderFromPoint(p.x, p.y, &nowhere), p.answer) << p.x << ", " << p.y;
    EXPECT_EQ(nowhere, nullptr) << p.x << ", " << p.y;
  }
  IRawElementProviderFragment* focus = nullptr;
  EXPECT_EQ(root->GetFocus(&focus), S_OK);
  EXPECT_EQ(focus, button);

  // back is a separate reference to the panel provider, so it is released alongside panel.
  for (IUnknown* u : std::initializer_list<IUnknown*>{hit, in_panel, focus, back, face, panel, button, form, root}) {
    if (u) u->Release();
  }
}

TEST_F(WindowsBridgeTest, UiAutomationsWalkFromTheRootFindsEveryElement) {
  IRawElementProviderFragmentRoot* root = Root();
  ASSERT_NE(root, nullptr);
  IRawElementProviderFragment* top = nullptr;
  root->QueryInterface(access::iid_provider_fragment, reinterpret_cast<void**>(&top));
  ASSERT_NE(top, nullptr);
  std::vector<std::wstring> walked;
  WalkFragments(top, root, 0, walked);
  // The walk starts at the form, so the root node never appears; the depths follow the tree from
  // SetOutMainWindow.
  EXPECT_EQ(walked, (std::vector<std::wstring>{L"0 Nubrel", L"1 Бросить кости", L"1 Ничего не выпало", L"2 Выпало 1"}));
  top->Release();
  root->Release();
}

TEST_F(WindowsBridgeTest, OleaccsWalkFromTheWindowFindsEveryObject) {
  IAccessible* client = nullptr;
  // This sends WM_GETOBJECT to the window, which reaches the bridge through
  // AnswerThroughTheBridge.
  ASSERT_EQ(AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_CLIENT), access::iid_accessible,
                                       reinterpret_cast<void**>(&client)),
            S_OK);
  ASSERT_NE(client, nullptr);
  std::vector<std::wstring> walked;
  Walk(client, 0, walked);
  // Role numbers are as get_accRole reports them; the client at depth 0 carries the form's name
  // and children.
  EXPECT_EQ(walked, (std::vector<std::wstring>{L"0 10 Nubrel", L"1 43 Бросить кости", L"1 16 Ничего не выпало",
                                               L"2 40 Выпало 1"}));
  client->Release();
}

TEST_F(WindowsBridgeTest, ChildIdsArePositionsOrTheIdsEventsCarry) {
  // An owned reference, released at the end of the test.
  IAccessible* client = bridge_->client_object(window_);
  ASSERT_NE(client, nullptr);
  VARIANT v;
  v.vt = VT_EMPTY;
  // The client's last child is the panel, which supplies the "panel" rows below.
  ASSERT_EQ(client->accNavigate(NAVDIR_LASTCHILD, ChildId(CHILDID_SELF), &v), S_OK);
  IAccessible* panel = AccessibleOf(v);
  ASSERT_NE(panel, nullptr);
  const LONG kNoSuchNode = -999;
  const struct {
    const char* from;
    IAccessible* object;
    LONG child;
    HRESULT answer;
    const wchar_t* name;
  } cases[] = {
      {"client", client, 1, S_OK, L"Бросить кости"},
      {"client", client, 2, S_OK, L"Ничего не выпало"},
      {"client", client, 3, E_INVALIDARG, nullptr},
      {"client", client, CHILDID_SELF, E_INVALIDARG, nullptr},  // itself is not its child
      {"client", client, access::context::event_child_id(kButton), S_OK, L"Бросить кости"},
      {"client", client, access::context::event_child_id(kFace), S_OK, L"Выпало 1"},
      {"client", client, access::context::event_child_id(kForm), E_INVALIDARG, nullptr},
      {"client", client, kNoSuchNode, E_INVALIDARG, nullptr},
      {"client", client, std::numeric_limits<LONG>::min(), E_INVALIDARG, nullptr},
      {"panel", panel, 1, S_OK, L"Выпало 1"},
      {"panel", panel, 2, E_INVALIDARG, nullptr},
      {"panel", panel, access::context::event_child_id(kFace), S_OK, L"Выпало 1"},
      {"panel", panel, access::context::event_child_id(kButton), E_INVALIDARG, nullptr},  // not below it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " child " + std::to_string(c.child));
    // Seeded with a non-null pointer so a refused id is seen to clear the output.
    IDispatch* child = reinterpret_cast<IDispatch*>(client);  // not left as it was
    EXPECT_EQ(c.object->get_accChild(ChildId(c.child), &child), c.answer);
    if (!c.name) {
      EXPECT_EQ(child, nullptr);
      // CHILDID_SELF is skipped here because get_accName on self would answer with the client's
      // own name.
      if (c.child != CHILDID_SELF) {
        EXPECT_EQ(NameOf(c.object, ChildId(c.child)), L"(none)");
      }
      continue;
    }
    ASSERT_NE(child, nullptr);
    VARIANT as_object;
    as_object.vt = VT_DISPATCH;
    as_object.pdispVal = child;
    // AccessibleOf takes over the reference get_accChild returned.
    IAccessible* acc = AccessibleOf(as_object);
    EXPECT_EQ(NameOf(acc), c.name) << "the object";
    EXPECT_EQ(NameOf(c.object, ChildId(c.child)), c.name) << "its parent's answer for the same id";
    if (acc) acc->Release();
  }
  // What stands under a point and what has the focus come as the objects
  // the walk finds.
  v.vt = VT_EMPTY;
  // The same screen point as the UI Automation hit test, so both bridges must agree on the button.
  ASSERT_EQ(client->accHitTest(108 + 48, 220 + 12, &v), S_OK);
  IAccessible* hit = AccessibleOf(v);
  EXPECT_EQ(NameOf(hit), L"Бросить кости");
  ASSERT_EQ(client->get_accFocus(&v), S_OK);
  IAccessible* focus = AccessibleOf(v);
  EXPECT_EQ(NameOf(focus), L"Бросить кости");
  for (IAccessible* acc : {hit, focus, panel, client}) {
    if (acc) acc->Release();
  }
}

// WinEvents as an out-of-context hook receives them: each one's object
// and child id read back through oleacc.
std::vector<std::wstring> told;

// Appends one line per event; a failed lookup records "unreadable" rather than stopping, so the
// count of lines still reaches the number of events.
void CALLBACK HearEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
  IAccessible* acc = nullptr;
  VARIANT which;
  which.vt = VT_EMPTY;
  if (FAILED(AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(object), static_cast<DWORD>(child), &acc, &which)) ||
      !acc) {
    told.push_back(L"unreadable");
    return;
  }
  // When oleacc resolves the event to its own object, which is VT_I4 CHILDID_SELF, the name is
  // that object's; otherwise it is asked by child id and marked so.
  const bool itself = which.vt == VT_I4 && which.lVal == CHILDID_SELF;
  const wchar_t* kind = event == EVENT_OBJECT_FOCUS         ? L"focus "
                       : event == EVENT_OBJECT_STATECHANGE ? L"state "
                       : event == EVENT_OBJECT_NAMECHANGE  ? L"name "
                                                           : L"other ";
  told.push_back(kind + NameOf(acc, which) +
                 (itself ? L"" : L" (as a child id)"));
  acc->Release();
}

TEST_F(WindowsBridgeTest, AccessibleObjectFromEventGivesTheObjectThatChanged) {
  IAccessible* client = bridge_->client_object(window_);  // a reader has asked: events are told
  ASSERT_NE(client, nullptr);
  told.clear();
  // Out-of-context hooks are delivered through this thread's message queue, which is why the test
  // pumps messages below; the range covers focus, state change and name change.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_NAMECHANGE, nullptr, HearEvent,
                                       GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  // One focused-state change is expected to produce two events, a state change then a focus event,
  // both on the panel.
  bridge_->changed({.what = a11y::change::kind::state, .id = kPanel, .bit = a11y::focused, .on = true});
  bridge_->changed({.what = a11y::change::kind::name, .id = kFace, .text = "Выпало 1"});
  bridge_->changed({.what = a11y::change::kind::name, .id = kForm, .text = "Nubrel"});
  // Pumps in 20 ms slices, at most 100 times, until four events have arrived.
  for (int i = 0; i < 100 && told.size() < 4; ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  UnhookWinEvent(hook);
  // No line carries "(as a child id)": every event must resolve to the changed object itself.
  EXPECT_EQ(told, (std::vector<std::wstring>{L"state Ничего не выпало", L"focus Ничего не выпало", L"name Выпало 1",
                                             L"name Nubrel"}));
  client->Release();
}

TEST_F(WindowsBridgeTest, TheButtonsInvokeAndMsaasDefaultActionAreCarriedOutOnlyOnceTheLoopWakes) {
  IRawElementProviderFragmentRoot* root = Root();
  ASSERT_NE(root, nullptr);
  IRawElementProviderFragment* form = nullptr;
  root->QueryInterface(access::iid_provider_fragment, reinterpret_cast<void**>(&form));
  IRawElementProviderFragment* button = Go(form, NavigateDirection_FirstChild);
  IRawElementProviderFragment* panel = Go(button, NavigateDirection_NextSibling);
  ASSERT_NE(panel, nullptr);
  // Drains wake messages already queued, so the check after Invoke sees only one that Invoke
  // posted.
  while (WakeWasPosted()) {
  }

  IRawElementProviderSimple* simple = nullptr;
  panel->QueryInterface(access::iid_provider_simple, reinterpret_cast<void**>(&simple));
  // Seeded with a non-null value so the null check proves the call wrote its output.
  IUnknown* pattern = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(simple->GetPatternProvider(access::uia_invoke_pattern, &pattern), S_OK);
  EXPECT_EQ(pattern, nullptr) << "the panel cannot be invoked";
  simple->Release();
  button->QueryInterface(access::iid_provider_simple, reinterpret_cast<void**>(&simple));
  ASSERT_EQ(simple->GetPatternProvider(access::uia_invoke_pattern, &pattern), S_OK);
  ASSERT_NE(pattern, nullptr);
  simple->Release();

  EXPECT_EQ(bridge_->source().timeout_ms, -1) << "nothing waits";
  // The tree's action count rises as soon as Invoke returns; the lines after it check the wake
  // message and timeout_ms, which stays 0 until dispatch() runs.
  EXPECT_EQ(static_cast<access::IInvokeProvider*>(pattern)->Invoke(), S_OK);
  EXPECT_EQ(tree_.actions, 1);
  EXPECT_EQ(tree_.last_action, (std::pair<a11y::node_id, int>{kButton, 0}));
  EXPECT_TRUE(WakeWasPosted()) << "the loop is woken through the window";
  EXPECT_EQ(bridge_->source().timeout_ms, 0) << "and then asks the bridge to be dispatched at once";
  bridge_->dispatch();
  EXPECT_EQ(bridge_->source().timeout_ms, -1);

  IAccessible* client = bridge_->client_object(window_);
  ASSERT_NE(client, nullptr);
  // Position 1 is the button and position 2 the panel, in the order of the form's children.
  EXPECT_EQ(client->accDoDefaultAction(Position(1)), S_OK);
  EXPECT_EQ(client->accDoDefaultAction(Position(2)), DISP_E_MEMBERNOTFOUND) << "the panel has no action";
  EXPECT_EQ(tree_.actions, 2);
  EXPECT_TRUE(WakeWasPosted());
  // Asks for focus on the panel; the tree records one focus request naming it.
  EXPECT_EQ(client->accSelect(SELFLAG_TAKEFOCUS, Position(2)), S_OK);
  EXPECT_EQ(tree_.focus_requests, 1);
  EXPECT_EQ(tree_.last_focus_request, kPanel);

  client->Release();
  pattern->Release();
  for (IUnknown* u : std::initializer_list<IUnknown*>{panel, button, form, root}) u->Release();
}

TEST_F(WindowsBridgeTest, AnAnnouncementIsTheFocusedControlsDescriptionUntilTheFocusMoves) {
  IAccessible* client = bridge_->client_object(window_);
  ASSERT_NE(client, nullptr);
  // The button takes focus first, so the announcement below attaches to it.
  bridge_->changed({.what = a11y::change::kind::state, .id = kButton, .bit = a11y::focused, .on = true});
  BSTR d = nullptr;
  EXPECT_EQ(client->get_accDescription(EventChild(kButton), &d), S_FALSE) << "no description of its own";
  // The same text twice: a repeated announcement still reads as the single text, not doubled.
  for (const char* face : {"Выпало 3", "Выпало 3"}) {
    // Announced on the panel, yet read back as the focused button's description.
    bridge_->changed({.what = a11y::change::kind::announcement, .id = kPanel, .text = face});
    EXPECT_EQ(client->get_accDescription(EventChild(kButton), &d), S_OK);
    EXPECT_EQ(Take(d), L"Выпало 3");
  }
  IRawElementProviderSimple* root = bridge_->root_provider(window_);
  ASSERT_NE(root, nullptr);
  IRawElementProviderFragment* fragment = nullptr;
  root->QueryInterface(access::iid_provider_fragment, reinterpret_cast<void**>(&fragment));
  IRawElementProviderFragment* button = Go(fragment, NavigateDirection_FirstChild);
  // The same text is exposed to UI Automation as the button's help text.
  EXPECT_EQ(Text(button, access::uia_help_text), L"Выпало 3") << "UI Automation reads it as the help text";
  // A second focused-state change on the button, with on not given, after which the description is
  // gone.
  bridge_->changed({.what = a11y::change::kind::state, .id = kButton, .bit = a11y::focused});
  d = nullptr;
  EXPECT_EQ(client->get_accDescription(EventChild(kButton), &d), S_FALSE) << "gone with the focus";
  button->Release();
  fragment->Release();
  root->Release();
  client->Release();
}

TEST_F(WindowsBridgeTest, ProvidersCalledFromOtherThreadsReadTheTreeOnTheGuiThread) {
  IRawElementProviderSimple* root = bridge_->root_provider(window_);
  ASSERT_NE(root, nullptr);
  // Counters reset so only this test's reads are counted.
  tree_.described = 0;
  tree_.described_elsewhere = 0;
  std::wstring name;
  std::atomic<bool> done = false;
  std::thread other([&] {
    VARIANT v;
    v.vt = VT_EMPTY;
    // Runs on a thread that did not create the tree; the call is expected to come back to the GUI
    // thread.
    root->GetPropertyValue(access::uia_name, &v);
    if (v.vt == VT_BSTR) name = Take(v.bstrVal);
    done = true;
  });
  // The call is sent to this thread, which handles it while it waits here.
  while (!done) {
    // Waits up to 10 ms for any input, then dispatches everything queued, which includes the call
    // sent from the other thread.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  other.join();
  EXPECT_EQ(name, L"Nubrel");
  // described above zero shows the tree was actually read, so zero reads elsewhere is meaningful.
  ASSERT_GT(tree_.described, 0);
  EXPECT_EQ(tree_.described_elsewhere, 0) << "every describe on the thread that made the tree";
  root->Release();
}

TEST_F(WindowsBridgeTest, ObjectsHeldPastTheBridgeAnswerThatTheyAreGone) {
  IAccessible* client = bridge_->client_object(window_);
  IRawElementProviderSimple* root = bridge_->root_provider(window_);
  ASSERT_NE(client, nullptr);
  ASSERT_NE(root, nullptr);
  // Both objects outlive the bridge through the references taken above.
  bridge_.reset();
  long count = -1;
  EXPECT_EQ(client->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
  VARIANT v;
  v.vt = VT_EMPTY;
  EXPECT_EQ(root->GetPropertyValue(access::uia_name, &v), access::uia_element_not_available);
  // The same from another thread, as Wine calls: nothing is sent to a GUI
  // thread that no longer answers, and every output is set.
  std::thread other([&] {
    VARIANT late;
    // Seeded as VT_I4 so the check shows the output is reset to VT_EMPTY.
    late.vt = VT_I4;
    EXPECT_EQ(root->GetPropertyValue(access::uia_name, &late), access::uia_element_not_available);
    EXPECT_EQ(late.vt, VT_EMPTY);
    // Seeded with a non-null pointer so each refusal is seen to write null.
    void* out = root;
    EXPECT_EQ(root->QueryInterface(access::iid_invoke_provider, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    out = nullptr;
    EXPECT_EQ(root->QueryInterface(access::iid_dispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The fragment interface still succeeds after the bridge is gone.
    EXPECT_EQ(root->QueryInterface(access::iid_provider_fragment, &out), S_OK) << "what it is needs no tree";
    // Released only when the query filled it in.
    if (out) static_cast<IUnknown*>(out)->Release();
  });
  other.join();
  client->Release();
  root->Release();
}

}  // namespace
