// Reading stored descriptions: what a good one builds, and the message every
// kind of bad one gives.
#include <gtest/gtest.h>

#include <string>

#include "gui/description.h"
#include "gui/exceptions.h"
#include "tests/gui/test_form.h"

namespace {

using ReaderTest = HeadlessAppTest;

// The good description must set the form's own properties, create btn and pnl and store them in
// the form's fields, and bind OnClick, as one Click raising clicks to 1 shows.
TEST_F(ReaderTest, BuildsBindsAndSetsEverything) {
  TTestForm form(*app_, kGoodTestForm);
  EXPECT_EQ(form.Name(), "Form");
  EXPECT_EQ(form.Caption(), "Test");
  ASSERT_NE(form.btn, nullptr);
  ASSERT_NE(form.pnl, nullptr);
  EXPECT_EQ(form.btn->Caption(), "Go");
  EXPECT_EQ(form.btn->Width(), 75) << "unset properties keep the class default";
  EXPECT_EQ(form.pnl->Height(), 50);
  form.btn->Click();
  EXPECT_EQ(form.clicks, 1);
}

TEST_F(ReaderTest, EnumerationsAndSetsAreReadByTheirStoredNames) {
  std::string text = kGoodTestForm;
  // The 18 replaced characters are the whole `  Caption = "Test"` line, which the replacement
  // keeps and follows with the new properties.
  text.replace(text.find("  Caption = \"Test\""), 18,
               "  Caption = \"Test\"\n  BorderStyle = bsDialog\n  WindowState = wsMaximized\n"
               "  BorderIcons = [biSystemMenu, biHelp]\n  Font.Style = [fsBold, fsStrikeOut]\n"
               "  Font.Charset = RUSSIAN_CHARSET");
  // Replaces exactly the 15 characters of the panel's Height line, keeping it and adding two bevel
  // lines after it.
  text.replace(text.find("    Height = 50"), 15, "    Height = 50\n    BevelOuter = bvLowered\n    BevelInner = bvSpace");
  TTestForm form(*app_, text);
  EXPECT_EQ(form.BorderStyle(), TFormBorderStyle::bsDialog);
  EXPECT_EQ(form.WindowState(), TWindowState::wsMaximized);
  EXPECT_EQ(form.BorderIcons(), unsigned{biSystemMenu | biHelp});
  EXPECT_EQ(form.Font().Style(), unsigned{fsBold | fsStrikeOut});
  EXPECT_EQ(form.Font().Charset(), RUSSIAN_CHARSET);
  EXPECT_EQ(form.pnl->BevelOuter(), TBevelCut::bvLowered);
  EXPECT_EQ(form.pnl->BevelInner(), TBevelCut::bvSpace);
  // An empty set is no flag at all, and an integer stands for a character set.
  text.replace(text.find("[biSystemMenu, biHelp]"), 22, "[]");
  // 238 is given as an integer and must reach Charset unchanged.
  text.replace(text.find("RUSSIAN_CHARSET"), 15, "238");
  TTestForm other(*app_, text);
  EXPECT_EQ(other.BorderIcons(), 0u);
  EXPECT_EQ(other.Font().Charset(), 238);
}

// Parses text alone, with no form or app: a line starting with # is skipped, properties keep their
// order, a child object is kept apart from the properties, and a dotted name stays one path.
TEST(DescriptionParser, ReadsEveryKindOfValue) {
  const auto d = ParseDescription(std::string_view(R"(# a comment
    Root: TThing {
      I = -42
      S = "a \"quoted\" \\ string Бросить"
      N = clBtnFace
      E = []
      F = [fsBold, fsItalic]
      B = <0A 54ff>
      Font.Height = 7
      child: TOther { }
    })"));
  ASSERT_EQ(d.properties.size(), 7u);
  EXPECT_EQ(d.properties[0].value.integer, -42);
  EXPECT_EQ(d.properties[1].value.text, "a \"quoted\" \\ string Бросить");
  EXPECT_EQ(d.properties[2].value.text, "clBtnFace");
  EXPECT_TRUE(d.properties[3].value.set.empty());
  EXPECT_EQ(d.properties[4].value.set, (std::vector<std::string>{"fsBold", "fsItalic"}));
  // Hex pairs may be split by blanks and written in either case: <0A 54ff> gives three bytes.
  EXPECT_EQ(d.properties[5].value.bytes, (std::vector<std::uint8_t>{0x0A, 0x54, 0xFF}));
  EXPECT_EQ(d.properties[6].path, "Font.Height");
  ASSERT_EQ(d.children.size(), 1u);
  EXPECT_EQ(d.children[0].class_name, "TOther");
}

// One damage to kGoodTestForm: the first occurrence of `from` becomes `to`, and `message` is the
// exact text expected.
struct BadCase {
  const char* what;
  std::string from;  // replaced in the good description
  std::string to;
  std::string message;  // the whole error
};

// Messages are compared whole, so each must name the object path, the property, the problem and
// the line; the line numbers are those of kGoodTestForm after the edit.
TEST_F(ReaderTest, MalformedDescriptionsNameTheObjectAndProperty) {
  const BadCase cases[] = {
      {"unknown class", "pnl: TPanel", "pnl: TGauge", "Error reading Form.pnl: unknown class TGauge (line 13)"},
      {"unknown property", "Caption = \"Go\"", "Colour = 5",
       "Error reading Form.btn.Colour: TButton has no property Colour (line 10)"},
      {"unknown nested property", "Caption = \"Go\"", "Font.Weight = 5",
       "Error reading Form.btn.Font.Weight: TFont has no property Weight (line 10)"},
      {"unknown handler", "OnClick = btnClick", "OnClick = btnPress",
       "Error reading Form.btn.OnClick: TTestForm has no handler btnPress (line 11)"},
      {"handler given as a string", "OnClick = btnClick", "OnClick = \"btnClick\"",
       "Error reading Form.btn.OnClick: expected a name, found \"btnClick\" (line 11)"},
      {"unknown field", "pnl: TPanel", "pnl2: TPanel", "Error reading Form.pnl2: TTestForm has no field pnl2 (line 13)"},
      {"field of another class", "pnl: TPanel", "pnl: TButton",
       "Error reading Form.pnl: the field pnl is a TPanel, not a TButton (line 13)"},
      {"a string for an integer", "Left = 8\n    Top = 8", "Left = \"eight\"\n    Top = 8",
       "Error reading Form.btn.Left: expected an integer, found \"eight\" (line 8)"},
      {"a word for a boolean", "Caption = \"Go\"", "Visible = Yes",
       "Error reading Form.btn.Visible: expected True or False, found Yes (line 10)"},
      {"a negative size", "Width = 50", "Width = -50",
       "Error reading Form.pnl.Width: expected a size of 0 or more, found -50 (line 16)"},
      {"an integer out of range", "Width = 50", "Width = 99999999999",
       "Error reading Form.pnl.Width: the integer 99999999999 is out of range (line 16)"},
      {"a size no window can have", "Width = 50", "Width = 70000",
       "Error reading Form.pnl.Width: the size 70000 is larger than a window can be (32767) (line 16)"},
      {"a position no window can have", "Top = 20", "Top = -40000",
       "Error reading Form.Top: the position -40000 is farther out than a window can be (32767) (line 3)"},
      {"an unknown colour", "Height = 50", "Height = 50\n    Color = clPuce",
       "Error reading Form.pnl.Color: unknown colour clPuce (line 18)"},
      {"a font colour out of range, as a colour is", "Caption = \"Go\"", "Font.Color = -1",
       "Error reading Form.btn.Font.Color: the colour -1 is out of range (line 10)"},
      {"an unknown bevel", "Height = 50", "Height = 50\n    BevelOuter = bvDeep",
       "Error reading Form.pnl.BevelOuter: unknown bevel bvDeep (line 18)"},
      {"a digit glued to a word", "Top = 20", "Top = 20px", "Error reading Form.Top: expected an integer, found \"px\" (line 3)"},
      {"an unclosed string", "\"Test\"", "\"Test", "Error reading Form.Caption: the string has no closing quote (line 6)"},
      {"the root of another class", "Form: TTestForm", "Form: TForm1",
       "Error reading Form: the description is of class TForm1, not TTestForm (line 1)"},
      {"a missing object", "    img: TImage {\n      Width = 20\n      Height = 20\n    }\n", "",
       "Error reading Form: the description has no object for the field img"},
      {"two objects of one name", "pnl: TPanel", "btn: TPanel", "Error reading Form.btn: a second object named btn (line 13)"},
      {"text after the end", "    }\n  }\n}\n", "    }\n  }\n}\n}\n", "Error reading window description: unexpected text after the last closing brace (line 24)"},
      {"a control inside an image", "      Height = 20\n", "      Height = 20\n      x: TButton { }\n",
       "Error reading Form.pnl.img.x: a control cannot be placed inside img, a TImage (line 21)"},
      {"a position the platform does not offer", "Caption = \"Test\"", "Position = poScreenCenter",
       "Error reading Form.Position: unknown or unsupported value poScreenCenter (line 6)"},
      {"an unknown window state", "Caption = \"Test\"", "WindowState = wsHidden",
       "Error reading Form.WindowState: unknown or unsupported value wsHidden (line 6)"},
      {"an unknown border icon", "Caption = \"Test\"", "BorderIcons = [biSystemMenu, biClose]",
       "Error reading Form.BorderIcons: unknown border icon biClose (line 6)"},
      {"one border icon for a set of them", "Caption = \"Test\"", "BorderIcons = biHelp",
       "Error reading Form.BorderIcons: expected a set, found biHelp (line 6)"},
      {"an unknown font style", "Caption = \"Go\"", "Font.Style = [fsBold, fsShadow]",
       "Error reading Form.btn.Font.Style: unknown font style fsShadow (line 10)"},
      {"one font style for a set of them", "Caption = \"Go\"", "Font.Style = fsBold",
       "Error reading Form.btn.Font.Style: expected a set of styles, found fsBold (line 10)"},
      {"an unknown character set", "Caption = \"Go\"", "Font.Charset = KOI8_CHARSET",
       "Error reading Form.btn.Font.Charset: unknown character set KOI8_CHARSET (line 10)"},
      {"missing '='", "Top = 20", "Top 20", "Error reading Form.Top: expected '=', found \"20\" (line 3)"},
      {"binary data of odd length", "Top = 20", "Top = <0A5>", "Error reading Form.Top: expected pairs of hexadecimal digits or '>', found \"5>\" (line 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = kGoodTestForm;
    const auto at = text.find(c.from);
    // A fragment missing from kGoodTestForm stops the test here rather than letting an unchanged
    // description pass.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    // Only EReadError is caught; any other exception fails the test.
    try {
      TTestForm form(*app_, text);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// Breaks the object header "btn: TButton {" (14 characters) over four lines, adding three line
// breaks.
TEST_F(ReaderTest, BlanksAndLineBreaksMayStandBetweenTheParts) {
  std::string text = kGoodTestForm;
  text.replace(text.find("btn: TButton {"), 14, "btn\n    :\n  TButton\n  {");
  TTestForm form(*app_, text);
  ASSERT_NE(form.btn, nullptr);
  EXPECT_EQ(form.btn->Caption(), "Go");
  // Line numbers still count every line break.
  text.replace(text.find("Caption = \"Go\""), 14, "Caption = 7");
  try {
    TTestForm broken(*app_, text);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Error reading Form.btn.Caption: expected a string, found 7 (line 13)");
  }
}

// Every prefix shorter than the full text, from the empty one up, must fail; the failure must be
// an EReadError whose message starts with "Error reading ".
TEST_F(ReaderTest, TruncatedDescriptionsFailAtEveryCut) {
  const std::string good = kGoodTestForm;
  const std::size_t last_brace = good.rfind('}');
  for (std::size_t cut = 0; cut < last_brace; ++cut) {
    try {
      TTestForm form(*app_, good.substr(0, cut));
      ADD_FAILURE() << "no error when cut at " << cut;
    } catch (const EReadError& e) {
      // rfind with start 0 can only match at 0, so the result is 0 exactly when the message starts
      // with the prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Error reading ", 0), 0u) << e.what();
    }
  }
}

// One hundred panels nested one inside another; ParseDescription must refuse them with EReadError.
TEST_F(ReaderTest, ObjectsNestedTooDeeplyAreRefused) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "p" + std::to_string(i) + ": TPanel {\n";
  for (int i = 0; i < 100; ++i) text += "}\n";
  EXPECT_THROW(ParseDescription(std::string_view(text)), EReadError);
}

TEST_F(ReaderTest, PictureDataIsCheckedBeforeItIsUsed) {
  // Each hex string is bad picture data; 05000000 claims a 5-byte stream while only the 2 bytes
  // 0102 follow.
  struct Case {
    std::string hex;
    std::string message;
  } cases[] = {
      {"", "the picture data is empty"},
      {"0A54", "the picture data ends inside its header"},
      {"03414243 05000000 0102", "the picture data says its stream holds 5 bytes, but 2 follow"},
      {"03414243 02000000 0102", "unknown picture class ABC"},
  };
  for (const auto& c : cases) {
    std::string text = kGoodTestForm;
    std::string data = "<" + c.hex + ">";
    text.insert(text.find("      Width = 20"), "      Picture.Data = " + data + "\n");
    try {
      TTestForm form(*app_, text);
      ADD_FAILURE() << c.hex;
    } catch (const EReadError& e) {
      // what() joins the prefix, the object path, the property, the message and the line; Message,
      // ObjectPath and Property return those parts separately.
      EXPECT_EQ(e.what(), "Error reading Form.pnl.img.Picture.Data: " + c.message + " (line 19)");
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.ObjectPath(), "Form.pnl.img");
      EXPECT_EQ(e.Property(), "Picture.Data");
    }
  }
}

}  // namespace
