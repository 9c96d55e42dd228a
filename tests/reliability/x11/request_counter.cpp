// Recording another client's requests with RECORD: one connection sets the
// context up and takes it down, the other receives what is recorded.
#include "tests/reliability/x11/request_counter.h"

#include <X11/Xproto.h>
#include <poll.h>

#include <stdexcept>

namespace hostile {
namespace {

// The listed core opcodes are the requests the server answers with a reply. Any other opcode
// counts as unanswered, and that includes every extension major from 128 up. So replies() measures
// only core round trips.
bool has_reply(int opcode) {
  switch (opcode) {
    case X_GetWindowAttributes:
    case X_GetGeometry:
    case X_QueryTree:
    case X_InternAtom:
    case X_GetAtomName:
    case X_GetProperty:
    case X_ListProperties:
    case X_GetSelectionOwner:
    case X_GrabPointer:
    case X_GrabKeyboard:
    case X_QueryPointer:
    case X_GetMotionEvents:
    case X_TranslateCoords:
    case X_GetInputFocus:
    case X_QueryKeymap:
    case X_QueryFont:
    case X_QueryTextExtents:
    case X_ListFonts:
    case X_ListFontsWithInfo:
    case X_GetFontPath:
    case X_GetImage:
    case X_ListInstalledColormaps:
    case X_AllocColor:
    case X_AllocNamedColor:
    case X_AllocColorCells:
    case X_AllocColorPlanes:
    case X_QueryColors:
    case X_LookupColor:
    case X_QueryBestSize:
    case X_QueryExtension:
    case X_ListExtensions:
    case X_GetKeyboardMapping:
    case X_GetKeyboardControl:
    case X_GetPointerControl:
    case X_GetScreenSaver:
    case X_ListHosts:
    case X_SetPointerMapping:
    case X_GetPointerMapping:
    case X_SetModifierMapping:
    case X_GetModifierMapping:
      return true;
    default:
      return false;
  }
}

}  // namespace

long request_tally::total() const {
  long n = 0;
  for (const auto& [opcode, count] : by_opcode) n += count;
  return n;
}

// Sums the answered opcodes only. For example, with by_opcode {20 (GetProperty): 3, 3
// (GetWindowAttributes): 2, 18 (ChangeProperty): 5}, replies() gives 5 and total() gives 10.
long request_tally::replies() const {
  long n = 0;
  for (const auto& [opcode, count] : by_opcode) {
    if (has_reply(opcode)) n += count;
  }
  return n;
}

// data_ only receives what is recorded, while control_ creates, disables and frees the context.
request_counter::request_counter(const std::string& display_name, XID resource) {
  control_ = XOpenDisplay(display_name.c_str());
  data_ = XOpenDisplay(display_name.c_str());
  int major = 0;
  int minor = 0;
  if (!control_ || !data_ || !XRecordQueryVersion(control_, &major, &minor)) {
    if (control_) XCloseDisplay(control_);
    if (data_) XCloseDisplay(data_);
    throw std::runtime_error("request counter: no RECORD extension on " + display_name);
  }
  XRecordRange* range = XRecordAllocRange();
  // These ranges cover every core major opcode and every extension major with all its minors, so
  // each request the client sends is intercepted.
  range->core_requests.first = 1;
  range->core_requests.last = 127;
  range->ext_requests.ext_major.first = 128;
  range->ext_requests.ext_major.last = 255;
  range->ext_requests.ext_minor.first = 0;
  range->ext_requests.ext_minor.last = 0xffff;
  // The server resolves a resource id to the client that owns it, so any window the program made
  // selects the program.
  XRecordClientSpec client = resource;
  context_ = XRecordCreateContext(control_, 0, &client, 1, &range, 1);
  XFree(range);
  // Create and enable travel on different connections, so this sync makes the context exist on the
  // server before data_ names it.
  XSync(control_, False);
  if (!context_ || !XRecordEnableContextAsync(data_, context_, on_data, reinterpret_cast<XPointer>(this))) {
    XCloseDisplay(control_);
    XCloseDisplay(data_);
    throw std::runtime_error("request counter: the server refused to record the client of window " +
                             std::to_string(resource));
  }
  XFlush(data_);
  // Recording has begun once the server says so (StartOfData).
  while (tally_.by_opcode.count(-1) == 0) {
    pollfd p{ConnectionNumber(data_), POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) throw std::runtime_error("request counter: recording did not start");
    XRecordProcessReplies(data_);
  }
  // Drops the -1 marker so that neither total() nor replies() counts it.
  tally_.by_opcode.clear();
}

request_counter::~request_counter() {
  try {
    // finish can throw on a timeout, and the destructor must not let that escape.
    finish();
  } catch (const std::runtime_error&) {
    // The recording is taken down with the connections below.
  }
  XRecordFreeContext(control_, context_);
  XCloseDisplay(control_);
  XCloseDisplay(data_);
}

void request_counter::on_data(XPointer self, XRecordInterceptData* data) {
  auto* counter = reinterpret_cast<request_counter*>(self);
  if (data->category == XRecordStartOfData) counter->tally_.by_opcode[-1] = 1;
  if (data->category == XRecordEndOfData) counter->ended_ = true;
  // data[0] is the request's major opcode byte, so extension requests are tallied under their
  // extension's major.
  if (data->category == XRecordFromClient && data->data_len > 0) ++counter->tally_.by_opcode[data->data[0]];
  // Each intercepted block is freed here once it has been counted.
  XRecordFreeData(data);
}

request_tally request_counter::finish() {
  // Calling finish again returns the same tally without disabling twice. The destructor relies on
  // this after a test has already called it.
  if (finished_) return tally_;
  finished_ = true;
  // Disabling makes the server send what it still holds, then EndOfData.
  XRecordDisableContext(control_, context_);
  // The sync makes the disable reach the server before this loop waits on data_ for EndOfData.
  XSync(control_, False);
  while (!ended_) {
    pollfd p{ConnectionNumber(data_), POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) throw std::runtime_error("request counter: the recording did not end");
    XRecordProcessReplies(data_);
  }
  return tally_;
}

}  // namespace hostile
