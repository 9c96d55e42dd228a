// The face pictures and their JPEG picture class: what the six streams hold,
// what they decode to, that each is decoded once and only when shown, and
// what a broken stream does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "faces/jpeg_image.h"
#include "gui/dialogs.h"
#include "tests/support/face_reading.h"
#include "tests/ui/main_window_fixture.h"

namespace {

// The marker codes of a JPEG stream, in order, up to EOI.
std::vector<std::string> MarkerWalk(const std::vector<std::uint8_t>& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  auto name = [](std::uint8_t m) -> std::string {
    switch (m) {
      case 0xD8: return "SOI";
      case 0xE0: return "APP0";
      case 0xDB: return "DQT";
      case 0xC0: return "SOF0";
      case 0xC4: return "DHT";
      case 0xDA: return "SOS";
      case 0xD9: return "EOI";
      default: return "0x" + std::to_string(m);
    }
  };
  while (i + 1 < s.size()) {
    if (s[i] != 0xFF) return {"no marker"};
    const std::uint8_t m = s[i + 1];
    out.push_back(name(m));
    if (m == 0xD8) {
      i += 2;
      continue;
    }
    if (m == 0xD9) {
      if (i + 2 != s.size()) out.push_back("bytes after EOI");
      break;
    }
    const std::size_t len = (s[i + 2] << 8) | s[i + 3];
    i += 2 + len;
    if (m == 0xDA) {  // entropy-coded data up to the next real marker
      while (i + 1 < s.size()) {
        if (s[i] == 0xFF && s[i + 1] >= 0xD0 && s[i + 1] <= 0xD7) return {"restart marker"};
        if (s[i] == 0xFF && s[i + 1] != 0x00) break;
        ++i;
      }
    }
  }
  return out;
}

TEST(FacePictures, EachStreamHasTheStoredFormAndLength) {
  const std::size_t lengths[6] = {2061, 2519, 3042, 2515, 2576, 3175};
  const std::vector<std::string> order = {"SOI", "APP0", "DQT", "DQT", "SOF0", "DHT",
                                          "DHT", "DHT", "DHT", "SOS", "EOI"};
  for (int face = 1; face <= 6; ++face) {
    SCOPED_TRACE(face);
    const auto s = ReadFaceFile(face);
    EXPECT_EQ(s.size(), lengths[face - 1]);
    EXPECT_EQ(MarkerWalk(s), order);
    // APP0: JFIF 1.01, dots per inch, 96 x 96, no thumbnail.
    const std::vector<std::uint8_t> app0(s.begin() + 2, s.begin() + 20);
    EXPECT_EQ(app0, (std::vector<std::uint8_t>{0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 1,
                                               0, 96, 0, 96, 0, 0}));
    TJPEGImage image;
    image.LoadFromStream(s);
    EXPECT_EQ(image.Width(), 105);
    EXPECT_EQ(image.Height(), 105);
    EXPECT_FALSE(image.Grayscale());
    EXPECT_FALSE(image.MultipleScans());
  }
}

TEST(FacePictures, EachDecodesToItsNumeralOnPureWhite) {
  for (int face = 1; face <= 6; ++face) {
    SCOPED_TRACE(face);
    TJPEGImage image;
    image.LoadFromStream(ReadFaceFile(face));
    const TBitmap& b = image.Bitmap();
    const DarkExtent e = DarkExtentOf(105, 105, [&](int x, int y) { return b.Pixel(x, y); });
    EXPECT_EQ(e, kFaceExtents[face - 1]) << e.left << ".." << e.right << " x " << e.top << ".." << e.bottom;
    EXPECT_LE(e.right, 96) << "the numeral stays inside the part the panel shows";
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(b.Pixel(104, 104), 0xFFFFFFu);
    EXPECT_EQ(b.Pixel(100, 50), 0xFFFFFFu);
  }
}

TEST(JPEGImage, ABadHeaderFailsAtLoad) {
  const std::vector<std::vector<std::uint8_t>> bad = {
      {}, {0xFF}, {0xFF, 0xD8}, {0x89, 'P', 'N', 'G'}, {0xFF, 0xD8, 0xFF, 0xD9}};
  for (const auto& s : bad) {
    TJPEGImage image;
    try {
      image.LoadFromStream(s);
      ADD_FAILURE() << "loaded " << s.size() << " bytes";
    } catch (const EJPEG& e) {
      EXPECT_EQ(std::string(e.what()), "JPEG error #" + std::to_string(e.Code()));
    }
  }
}

class FacesOnTheWindow : public MainWindowTest {
 protected:
  TJPEGImage& Face(int n) {
    TImage* faces[] = {Form1->img1, Form1->img2, Form1->img3, Form1->img4, Form1->img5, Form1->img6};
    return *dynamic_cast<TJPEGImage*>(faces[n - 1]->Picture().Graphic());
  }
  void Roll(int face) {
    reading_ = kReadingFor[face];
    Press(platform::key::enter);
    Pump();
  }
  // The face the window shows, told from the panel's pixels alone.
  int ShownFace() {
    const platform::rect client = display_->client_rect(Window());
    return FaceInMainWindow(client.width, client.height,
                            [&](int x, int y) { return display_->pixel(Window(), x, y); });
  }
};

TEST_F(FacesOnTheWindow, AFaceIsDecodedTheFirstTimeItIsShownAndNeverAgain) {
  Create();
  Start();
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(Face(n).DecodeCount(), 0) << "nothing decoded at start";
  Roll(3);
  EXPECT_EQ(Face(3).DecodeCount(), 1);
  Roll(5);
  Roll(3);
  display_->resize_client(Window(), 150, 170);  // a full repaint
  Pump();
  EXPECT_EQ(Face(3).DecodeCount(), 1);
  EXPECT_EQ(Face(5).DecodeCount(), 1);
  for (int n : {1, 2, 4, 6}) EXPECT_EQ(Face(n).DecodeCount(), 0) << "face " << n << " never shown";
}

TEST_F(FacesOnTheWindow, TheShownFaceIsToldFromThePixels) {
  Create();
  Start();
  EXPECT_EQ(ShownFace(), 0);
  for (int face : {1, 2, 3, 4, 5, 6, 6, 2}) {
    Roll(face);
    EXPECT_EQ(ShownFace(), face);
  }
}

TEST_F(FacesOnTheWindow, ThePanelClipsThePictureAtTheStoredScale) {
  Create();
  Start();
  Roll(1);
  // The picture covers the panel, bevel included: its bottom-right pixel is
  // the picture's white, not the bevel's shadow.
  EXPECT_EQ(display_->pixel(Window(), 104, 112), 0xFFFFFFu);
  EXPECT_EQ(display_->pixel(Window(), 8, 112), 0xFFFFFFu);
  // The picture's last 8 columns (97..104) would fall at client x 105..112.
  for (int y = 8; y <= 112; ++y) {
    for (int x = 105; x <= 112; ++x) {
      ASSERT_EQ(display_->pixel(Window(), x, y), 0xD4D0C8u) << x << "," << y;
    }
  }
}

// A stream that loads but cannot be decoded, made from face 2.
struct broken_stream {
  const char* name;
  std::vector<std::uint8_t> (*damage)(std::vector<std::uint8_t>);
};

void PrintTo(const broken_stream& c, std::ostream* os) { *os << c.name; }

class BrokenStream : public FacesOnTheWindow, public ::testing::WithParamInterface<broken_stream> {};

TEST_P(BrokenStream, IsReportedOnceAndNotDecodedAgain) {
  Create();
  Start();
  Face(2).LoadFromStream(GetParam().damage(ReadFaceFile(2)));
  std::vector<std::string> boxes;
  display_->set_on_show([&](platform::window_id w) {
    if (auto* box = dynamic_cast<TMessageForm*>(app_->ModalForm())) {
      boxes.push_back(box->Text());
      display_->push_key(w, platform::key::enter, true);
    }
  });
  Roll(2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("JPEG error #", 0), 0u) << boxes[0];
  EXPECT_EQ(boxes[0].back(), '.');
  EXPECT_EQ(Face(2).DecodeCount(), 1);
  EXPECT_FALSE(app_->Terminated());

  // The loop goes on: other faces show, and the broken one is drawn from
  // what was decoded, without another try or another box.
  Roll(4);
  EXPECT_EQ(ShownFace(), 4);
  Roll(2);
  EXPECT_EQ(Face(2).DecodeCount(), 1);
  EXPECT_EQ(boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    FacesOnTheWindow, BrokenStream,
    ::testing::Values(
        broken_stream{"CutOffInsideTheScan",
                      [](std::vector<std::uint8_t> s) {
                        s.resize(s.size() / 2);
                        return s;
                      }},
        broken_stream{"ItsScanNamesAHuffmanTableThatIsNotThere",
                      [](std::vector<std::uint8_t> s) {
                        for (std::size_t i = 0; i + 6 < s.size(); ++i) {
                          if (s[i] == 0xFF && s[i + 1] == 0xDA) s[i + 6] = 0x33;  // Y: DC 3, AC 3
                        }
                        return s;
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

