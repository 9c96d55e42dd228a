// What the two screen-reader adapters share: the functions of the system's
// COM, MSAA and UI Automation libraries, looked up when a reader first asks
// (so that a program never asked loads none of them), the interfaces and
// numbers the compiler's headers lack, and the context each object answers
// from. Everything here runs on the GUI thread.
#pragma once

#include <windows.h>
#include <oleacc.h>
#include <uiautomationcore.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/accessibility.h"

namespace platform::win32::access {

namespace a11y = platform::a11y;

// The interfaces the adapters answer to, and the UI Automation numbers they
// use, as the system defines them.
extern const IID iid_unknown;
extern const IID iid_dispatch;
extern const IID iid_accessible;
extern const IID iid_provider_simple;
extern const IID iid_provider_fragment;
extern const IID iid_provider_fragment_root;
extern const IID iid_invoke_provider;

constexpr LONG uia_root_object_id = -25;
constexpr PATTERNID uia_invoke_pattern = 10000;
constexpr PROPERTYID uia_runtime_id = 30000, uia_control_type = 30003, uia_name = 30005,
                     uia_has_keyboard_focus = 30008, uia_is_keyboard_focusable = 30009, uia_is_enabled = 30010,
                     uia_automation_id = 30011, uia_help_text = 30013, uia_is_offscreen = 30022,
                     uia_framework_id = 30024;
constexpr CONTROLTYPEID uia_button = 50000, uia_image = 50006, uia_text = 50020, uia_window = 50032,
                        uia_pane = 50033;
constexpr EVENTID uia_structure_changed = 20002, uia_focus_changed = 20005, uia_invoked = 20009;
constexpr int uia_children_invalidated = 2;  // StructureChangeType
constexpr int uia_append_runtime_id = 3;
constexpr int uia_notification_action_completed = 2;  // NotificationKind
constexpr int uia_notification_all = 2;               // NotificationProcessing: each one said
constexpr HRESULT uia_element_not_available = static_cast<HRESULT>(0x80040201);
constexpr HRESULT uia_element_not_enabled = static_cast<HRESULT>(0x80040200);

// UI Automation's Invoke pattern.
struct IInvokeProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};

struct system_functions {
  // ole32, oleaut32 and oleacc; false when one is missing.
  bool load_com();
  // uiautomationcore; false when it is missing. UiaRaiseNotificationEvent
  // may stay null where the system has the rest.
  bool load_uia();

  HRESULT(WINAPI* CoInitializeEx)(void*, DWORD) = nullptr;
  void(WINAPI* CoUninitialize)() = nullptr;
  HRESULT(WINAPI* CoDisconnectObject)(IUnknown*, DWORD) = nullptr;
  BSTR(WINAPI* SysAllocStringLen)(const OLECHAR*, UINT) = nullptr;
  void(WINAPI* SysFreeString)(BSTR) = nullptr;
  HRESULT(WINAPI* VariantClear)(VARIANT*) = nullptr;
  SAFEARRAY*(WINAPI* SafeArrayCreateVector)(VARTYPE, LONG, ULONG) = nullptr;
  HRESULT(WINAPI* SafeArrayPutElement)(SAFEARRAY*, LONG*, void*) = nullptr;
  LRESULT(WINAPI* LresultFromObject)(REFIID, WPARAM, IUnknown*) = nullptr;
  HRESULT(WINAPI* CreateStdAccessibleObject)(HWND, LONG, REFIID, void**) = nullptr;

  LRESULT(WINAPI* UiaReturnRawElementProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
  HRESULT(WINAPI* UiaHostProviderFromHwnd)(HWND, IRawElementProviderSimple**) = nullptr;
  HRESULT(WINAPI* UiaRaiseAutomationEvent)(IRawElementProviderSimple*, EVENTID) = nullptr;
  HRESULT(WINAPI* UiaRaiseAutomationPropertyChangedEvent)(IRawElementProviderSimple*, PROPERTYID, VARIANT,
                                                          VARIANT) = nullptr;
  HRESULT(WINAPI* UiaRaiseStructureChangedEvent)(IRawElementProviderSimple*, int, int*, int) = nullptr;
  BOOL(WINAPI* UiaClientsAreListening)() = nullptr;
  HRESULT(WINAPI* UiaDisconnectProvider)(IRawElementProviderSimple*) = nullptr;
  HRESULT(WINAPI* UiaRaiseNotificationEvent)(IRawElementProviderSimple*, int, int, BSTR, BSTR) = nullptr;
};

class msaa_object;
class uia_object;

// How calls from other threads reach the GUI thread: the window they are sent
// to and the calls now waiting. Shared by the context and every object it
// handed out, so that an object outliving its context still has a safe way
// to learn it can no longer answer.
class gui_calls {
 public:
  explicit gui_calls(DWORD gui_thread) : gui_thread_(gui_thread) {}
  // Runs `work` on the GUI thread: at once when called there, else through
  // a message sent to `window`, given up after a few seconds or when the
  // window is gone; then uia_element_not_available, and `work` never runs
  // after this returns.
  HRESULT run(const std::function<HRESULT()>& work);
  void set_window(HWND w) { window_.store(w); }
  DWORD gui_thread() const { return gui_thread_; }
  // The window procedure's part: runs the call `lparam` names if its sender
  // still waits.
  LRESULT deliver(LPARAM lparam);

 private:
  struct call {
    const std::function<HRESULT()>* work;
    enum { waiting, running, done } state = waiting;
    HRESULT result = uia_element_not_available;
  };
  const DWORD gui_thread_;
  std::atomic<HWND> window_{nullptr};
  std::mutex mutex_;
  std::condition_variable finished_;
  std::set<call*> waiting_;  // calls whose sender still waits
};

// The bridge's state once a reader has asked: the tree, the system's
// functions, the objects handed out (one per node, so that a reader sees
// the same object each time), and what the last announcement put where.
class context {
 public:
  context(a11y::tree& tree, const system_functions& api);
  // Disconnects every object handed out, then lets it go.
  ~context();
  context(const context&) = delete;
  context& operator=(const context&) = delete;

  const system_functions& api() const { return api_; }
  // Runs `work` on the GUI thread, where the tree may be read: at once when
  // called there, else through a message sent to the context's own window
  // (Wine calls UI Automation providers on threads of its own).
  HRESULT on_gui_thread(const std::function<HRESULT()>& work) { return calls_->run(work); }
  const std::shared_ptr<gui_calls>& calls() const { return calls_; }
  // Whether a UI Automation client listens for events.
  bool uia_listening() const { return api_.UiaClientsAreListening && api_.UiaClientsAreListening(); }
  bool describe(a11y::node_id id, a11y::node& out) { return tree_.describe(id, out); }
  a11y::tree& tree() { return tree_; }

  // The node of the form whose window is `hwnd`; no_node when none.
  a11y::node_id form_of_window(HWND hwnd);
  // The form node `id` lies in (itself for a form); no_node when none.
  a11y::node_id form_of(a11y::node_id id);
  // The window of form node `form`; null when it has none.
  HWND window_of_form(a11y::node_id form);
  // The node at screen point (x, y) within `top`, deepest first; no_node
  // when the point is outside it.
  a11y::node_id hit(a11y::node_id top, int x, int y);
  // The focused node within `top` (itself included); no_node when none.
  a11y::node_id focused_within(a11y::node_id top);

  // MSAA's child ids, as every object reads them: CHILDID_SELF is the
  // object itself, 1 to n its children in their order (what AccessibleChildren
  // asks get_accChild for), and a negative id one node below it anywhere in
  // its window, by an id unique within the window (what WinEvents carry, read
  // through the window's client object). The node `child` names from `from`
  // (whose node is `from_node`); no_node when it names none.
  a11y::node_id node_of_child(a11y::node_id from, const a11y::node& from_node, LONG child);
  // The negative child id a WinEvent names node `id` by; CHILDID_SELF for a
  // node that has none.
  static LONG event_child_id(a11y::node_id id);

  // A reader's request waits for the loop: wakes it through `id`'s window.
  void wake(a11y::node_id id);
  bool take_pending();
  bool pending() const { return pending_; }

  // What a reader reads as the node's description: an announcement that
  // went to it, else its own.
  std::string description_of(a11y::node_id id, const std::string& own) const;
  void set_announcement(a11y::node_id id, std::string text);
  a11y::node_id announced_in() const { return announced_in_; }
  void forget_announcement() { announced_in_ = a11y::no_node; }

  // The objects of node `id`, each a new reference; null when there is no
  // such node.
  msaa_object* msaa(a11y::node_id id);
  uia_object* uia(a11y::node_id id);
  // The UIA provider already handed out for `id`, not a new reference; null
  // when none, so that events go only to what a client has seen.
  uia_object* uia_if_made(a11y::node_id id) const;

  BSTR text(const std::string& utf8) const;

  // UI Automation has been handed a root provider (UiaReturnRawElementProvider).
  void uia_served() { uia_served_ = true; }

 private:
  static LRESULT CALLBACK call_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  a11y::tree& tree_;
  system_functions api_;
  std::shared_ptr<gui_calls> calls_;
  ATOM call_class_ = 0;
  HWND call_window_ = nullptr;
  std::map<a11y::node_id, msaa_object*> msaa_;
  std::map<a11y::node_id, uia_object*> uia_;
  bool pending_ = false;
  bool uia_served_ = false;
  a11y::node_id announced_in_ = a11y::no_node;
  std::string announced_;
};

// MSAA: the IAccessible of one node; the client object of a window is its
// form's.
class msaa_object final : public IAccessible {
 public:
  msaa_object(context& ctx, a11y::node_id id) : ctx_(&ctx), id_(id) {}
  void disconnect() { ctx_ = nullptr; }
  a11y::node_id id() const { return id_; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;
  // IDispatch: readers call IAccessible directly; no type information.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  ~msaa_object() = default;
  // The node `child` names from here (see context::node_of_child).
  HRESULT resolve(const VARIANT& child, a11y::node_id& id, a11y::node& node);
  // `id` as a VARIANT answer from here: CHILDID_SELF or its object.
  void answer(a11y::node_id id, VARIANT* out);

  context* ctx_;
  a11y::node_id id_;
  ULONG refs_ = 1;
};

// UI Automation: the provider of one node; a form's is its window's
// fragment root, hosted by the window.
class uia_object final : public IRawElementProviderSimple,
                         public IRawElementProviderFragment,
                         public IRawElementProviderFragmentRoot,
                         public IInvokeProvider {
 public:
  uia_object(context& ctx, a11y::node_id id) : ctx_(&ctx), calls_(ctx.calls()), id_(id) {}
  void disconnect() { ctx_ = nullptr; }
  a11y::node_id id() const { return id_; }
  IRawElementProviderSimple* simple() { return this; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;
  // IRawElementProviderSimple
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override;
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override;
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override;
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override;
  // IRawElementProviderFragment
  HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** out) override;
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override;
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override;
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override;
  HRESULT STDMETHODCALLTYPE SetFocus() override;
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override;
  // IRawElementProviderFragmentRoot
  HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) override;
  HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override;
  // IInvokeProvider
  HRESULT STDMETHODCALLTYPE Invoke() override;

 private:
  ~uia_object() = default;
  HRESULT look(a11y::node& node);
  IRawElementProviderFragment* fragment_of(a11y::node_id id);
  template <class Work>
  HRESULT on_gui(Work work) {
    return calls_->run(work);
  }

  // Read and cleared only on the GUI thread (in what on_gui runs); other
  // threads go through calls_, which outlives the context.
  context* ctx_;
  const std::shared_ptr<gui_calls> calls_;
  a11y::node_id id_;
  std::atomic<ULONG> refs_ = 1;  // UI Automation may hold and let go on its own threads
};

}  // namespace platform::win32::access
