// The form's back buffer as its window is resized: the memory follows the
// size down as well as up, and a size whose memory cannot be had leaves the
// form as it was, with the failure shown and the program going on.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gui/dialogs.h"
#include "tests/gui/test_form.h"

namespace {

using ResizeTest = HeadlessAppTest;

platform::event Resize(platform::window_id w, int width, int height) {
  platform::event e;
  e.type = platform::event::kind::resize;
  e.window = w;
  e.width = width;
  e.height = height;
  return e;
}

TEST_F(ResizeTest, TheBackBufferFollowsTheSizeDownAsWellAsUp) {
  TTestForm* form = nullptr;
  app_->CreateForm(form);
  form->Show();
  app_->ProcessMessages();
  const std::size_t pixel = sizeof(std::uint32_t);

  display_->resize_client(form->Window(), 3000, 2000);
  app_->ProcessMessages();
  EXPECT_GE(form->BackBuffer().AllocatedBytes(), 3000u * 2000u * pixel);

  display_->resize_client(form->Window(), 200, 100);
  app_->ProcessMessages();
  EXPECT_EQ(form->BackBuffer().Width(), 200);
  EXPECT_LE(form->BackBuffer().AllocatedBytes(), 200u * 100u * pixel * 5 / 4)
      << "what the large size took is given back";

  // Small changes within the slack reuse what is held.
  display_->resize_client(form->Window(), 195, 100);
  app_->ProcessMessages();
  EXPECT_EQ(form->BackBuffer().AllocatedBytes(), 200u * 100u * pixel);
}

// The address space the process uses now, in bytes.
rlim_t AddressSpaceInUse() {
  unsigned long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(ResizeTest, ASizeWhoseMemoryCannotBeHadLeavesTheFormAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves far more address space than the limit leaves";
#endif
  TTestForm* form = nullptr;
  app_->CreateForm(form);
  form->Show();
  app_->ProcessMessages();
  const int width = form->ClientWidth();
  const int height = form->ClientHeight();
  std::vector<std::string> boxes;
  display_->set_on_show([&](platform::window_id w) {
    if (auto* box = dynamic_cast<TMessageForm*>(app_->ModalForm())) {
      boxes.push_back(box->Text());
      display_->push_key(w, platform::key::enter, true);
    }
  });

  // 30000 x 30000 pixels would take 3.6 GB; the process may have 256 MB more.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = AddressSpaceInUse() + (rlim_t{256} << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
  display_->push(Resize(form->Window(), 30000, 30000));
  app_->ProcessMessages();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);

  EXPECT_EQ(form->ClientWidth(), width);
  EXPECT_EQ(form->ClientHeight(), height);
  EXPECT_EQ(form->BackBuffer().Width(), width);
  EXPECT_EQ(form->BackBuffer().Height(), height);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "There is not enough memory to draw the window at 30000 x 30000 pixels.");
  EXPECT_FALSE(app_->Terminated());

  // The form goes on: the next resize that can be had is taken.
  display_->resize_client(form->Window(), 300, 200);
  app_->ProcessMessages();
  EXPECT_EQ(form->ClientWidth(), 300);
  EXPECT_EQ(form->BackBuffer().Width(), 300);
}

}  // namespace
